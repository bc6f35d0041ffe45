// Nodes that wrap object-model nodes: names, types, the object map and temporary effectors.
#include "SceneGraphFixture.h"

#include "core/objectmodel/base/BaseNode.h"
#include "scenegraph/nodes/SGNode.h"

#include <algorithm>

namespace TAVO::Testing {

using namespace SG;
namespace {

TEST_F(SceneGraphTest, RootWrapsAPlainObjectOfTypeNode)
{
    // The test looks the root up by UUID, then goes the other way, from the wrapped object back to
    // the node and to its UUID, so both directions of the object map are covered.
    SGBaseNode* root = Graph->GetSGNode(Graph->GetRootUUID());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetType(), 1);
    EXPECT_EQ(root->GetObject()->GetName(), "SGRoot");
    EXPECT_EQ(root->GetAttributeAs<std::string>("Name")->GetValue(), "SGRoot");
    EXPECT_EQ(Graph->GetSGNodeForBaseNode(root->GetObject()), root);
    EXPECT_EQ(Graph->GetSGNodeUUIDForBaseNode(root->GetObject()), root->GetUUID());
    // An object that no node wraps maps to the empty string, even though its type number is a
    // valid one.
    EXPECT_EQ(Graph->GetSGNodeUUIDForBaseNode(std::make_shared<Base::Node>("stranger", 1)), "");
}

// Setting Name only marks Self dirty. The wrapped object keeps its old name until Self is read
// again, so code that needs the new name on the object must evaluate the node first.
TEST_F(SceneGraphTest, WritingNameRenamesTheObjectAtTheNextEvaluation)
{
    SGBaseNode* node = Graph->GetSGNode(Graph->CreateNode(1, "Before", false));
    auto* self = node->GetAttributeAs<std::string>("Self");
    // This read leaves Self clean, so the dirty flag checked below can only come from the write to
    // Name.
    self->GetValue();
    EXPECT_TRUE(node->GetAttributeAs<std::string>("Name")->SetValue("After"));
    EXPECT_TRUE(self->IsDirty());
    EXPECT_EQ(node->GetObject()->GetName(), "Before");
    self->GetValue();
    EXPECT_EQ(node->GetObject()->GetName(), "After");
}

TEST_F(SceneGraphTest, NodesOfATypeAreListedOnceEach)
{
    const std::string a = Graph->CreateNode(1, "a", false);
    const std::string b = Graph->CreateNode(1, "b", false);
    auto uuids = Graph->GetUUIDsOfType(1);
    // Both lists are sorted because the test does not depend on the order in which the graph
    // returns UUIDs.
    std::sort(uuids.begin(), uuids.end());
    std::vector<std::string> expected{Graph->GetRootUUID(), a, b};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(uuids, expected);
    EXPECT_TRUE(Graph->GetUUIDsOfType(3).empty());

    SGBaseNode* node = Graph->GetSGNode(a);
    Graph->UnregisterNode(node);
    EXPECT_EQ(Graph->GetSGNodeForBaseNode(node->GetObject()), nullptr);
    // UnregisterNode takes the node out of the maps but does not free it, so the caller has to.
    delete node;
}

// Both source nodes have type 1 and differ only in name, so it is the name TmpEffector that keeps
// a connection out of the record.
TEST_F(SceneGraphTest, ConnectionsOfATemporaryEffectorAreNotRecorded)
{
    SGBaseNode* tmp = Graph->GetSGNode(Graph->CreateNode(1, "TmpEffector", false));
    SGBaseNode* plain = Graph->GetSGNode(Graph->CreateNode(1, "Plain", false));
    auto* target = new CountingNode();
    target->AddStringAttribute("Target", Input, FromInputs, true, "");
    Graph->AddNode(target);
    Graph->InitStorePoints();

    ASSERT_TRUE(Link(tmp->GetAttribute("Self"), target->GetAttribute("Target")));
    EXPECT_TRUE(Graph->GetNewlyModifiedConns().empty());

    // Moving the input to a normal source records the new ends, not the temporary old source.
    ASSERT_TRUE(Link(plain->GetAttribute("Self"), target->GetAttribute("Target")));
    // The input holds one source at a time: linking the second one has already removed the first.
    EXPECT_TRUE(tmp->GetAttribute("Self")->GetInfo().DestinationUUIDs.empty());
    EXPECT_EQ(Graph->GetNewlyModifiedConns(),
              (std::set<std::string>{plain->GetAttribute("Self")->GetUUIDString(),
                                     target->GetAttribute("Target")->GetUUIDString()}));

    // The record is emptied here, otherwise the two ends noted above would still be in it and hide
    // what the next link does.
    Graph->InitStorePoints();
    ASSERT_TRUE(Link(tmp->GetAttribute("Self"), target->GetAttribute("Target")));
    // This link also pushes out the normal source Plain, and that loss is not recorded either.
    EXPECT_EQ(Graph->GetNewlyModifiedConns(), std::set<std::string>{});
    EXPECT_TRUE(Graph->DisConnect(tmp->GetAttribute("Self")->GetUUIDString(),
                                  target->GetAttribute("Target")->GetUUIDString(), false));
    EXPECT_TRUE(Graph->GetNewlyModifiedConns().empty());
}

} // namespace
} // namespace TAVO::Testing
