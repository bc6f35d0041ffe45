/*
 * Runs a counting node through three steps, taking In into Read, Read plus Offset into Result, and
 * Result out to Out. The fixture empties the graph before and after each test, so nodes one test
 * adds do not reach the next.
 */
#include "SceneGraphFixture.h"

#include "core/Globals.h"

#include "tests/support/EmptyGraph.h"

namespace TAVO::Testing {

using namespace SG;

CountingNode::CountingNode(double offset, DirtyPolicy outPolicy)
    : SGBaseNode(nullptr)
    , Offset(offset)
{
    AddDoubleAttribute("In", Input, FromInputs, true, 0.0);
    AddDoubleAttribute("Out", Output, outPolicy, true, 0.0);
}

void CountingNode::ReadInputs()
{
    // Counts calls, not changes: reading an equal input again still adds one.
    ++Updates;
    Read = In()->GetValue();
}

void CountingNode::WriteOutputs()
{
    Out()->SetValue(Result);
}

void SceneGraphTest::SetUp()
{
    Graph = TAVO::Testing::ResetToEmptyGraph();
    Graph->InitStorePoints();
}

void SceneGraphTest::TearDown()
{
    TAVO::Testing::ResetToEmptyGraph();
}

CountingNode* SceneGraphTest::AddCountingNode(double offset, DirtyPolicy outPolicy)
{
    auto* node = new CountingNode(offset, outPolicy);
    Graph->AddNode(node);
    return node;
}

bool SceneGraphTest::Link(SGBaseAttribute* source, SGBaseAttribute* destination)
{
    return Graph->Connect(source->GetUUIDString(), destination->GetUUIDString(), false);
}

} // namespace TAVO::Testing
