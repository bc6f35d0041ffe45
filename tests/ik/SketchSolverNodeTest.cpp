// The sketch solver node as the factory makes it, and the solver object's archive.
#include "ik/nodes/SGSketchSolver.h"
#include "ik/sketch/SketchSolver.h"

#include "core/archive/ObjectRegistry.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SceneGraph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TAVO;
using namespace TAVO::SG;

namespace {

class SketchSolverNodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Graph = SceneGraph::GetInstance();
        Graph->ClearScene();
        Graph->CreateRootNode();
    }
    void TearDown() override
    {
        Graph->ClearScene();
        Graph->CreateRootNode();
    }

    SceneGraph* Graph = nullptr;
};

struct AttributeRow {
    const char* Name;
    AttributeDirection Direction;
    DirtyPolicy Policy;
    bool Undoable;
};

} // namespace

TEST_F(SketchSolverNodeTest, FactoryMakesTheNodeWithItsAttributes)
{
    const std::string uuid = Graph->CreateNode(ToInt(NodeType::SketchSolver), "DefaultSketchSolver", true);
    auto* node = dynamic_cast<SGSketchSolver*>(Graph->GetSGNode(uuid));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetType(), ToInt(NodeType::SketchSolver));
    ASSERT_NE(node->GetSketchSolver(), nullptr);
    EXPECT_EQ(node->GetSketchSolver()->GetName(), "DefaultSketchSolver");
    EXPECT_EQ(SceneGraph::GetNodeTypeName(ToInt(NodeType::SketchSolver)), "SketchSolver");

    const AttributeRow rows[] = {
        {"Spline", Input, NeverDirty, true},
        {"Parent", Input, FromInputs, true},
        {"CPsChanged", Input, NeverDirty, false},
        {"MovedSGJoints", Output, FromInputs, false},
    };
    for (const AttributeRow& row : rows) {
        SGBaseAttribute* attribute = node->GetAttribute(row.Name);
        ASSERT_NE(attribute, nullptr) << row.Name;
        EXPECT_EQ(attribute->GetDirection(), row.Direction) << row.Name;
        EXPECT_EQ(attribute->GetDirtyPolicy(), row.Policy) << row.Name;
        EXPECT_EQ(attribute->IsUndoable(), row.Undoable) << row.Name;
    }
    EXPECT_EQ(node->GetAttributeAs<std::string>("Spline")->GetValue(), "");
    EXPECT_EQ(node->GetAttributeAs<std::string>("Parent")->GetValue(), "");
    EXPECT_FALSE(node->GetAttributeAs<bool>("CPsChanged")->GetValue());
    EXPECT_TRUE(node->GetAttributeAs<std::vector<std::string>>("MovedSGJoints")->GetValue().empty());
    // Base attributes plus the four of the table, nothing else.
    EXPECT_EQ(node->GetAttributes().size(), 7u);
}

TEST_F(SketchSolverNodeTest, NodeAroundAnotherObjectWrapsANewSolver)
{
    auto stranger = std::make_shared<Base::Node>("Stranger", ToInt(NodeType::Node));
    const std::string uuid = Graph->CreateSGNodeFromBaseNode(ToInt(NodeType::SketchSolver), stranger, true);
    auto* node = dynamic_cast<SGSketchSolver*>(Graph->GetSGNode(uuid));
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->GetSketchSolver(), nullptr);
    EXPECT_EQ(node->GetSketchSolver()->GetName(), "Stranger");
    EXPECT_EQ(node->GetType(), ToInt(NodeType::SketchSolver));
}

TEST(SketchSolverArchive, LoadsUnderItsRegisteredNameAndHoldsTheBaseOnly)
{
    auto solver = std::make_shared<Sketch::SketchSolver>("DefaultSketchSolver");
    const std::string bytes = Persist::SaveObjectArchive(solver);
    EXPECT_NE(bytes.find("TAVO::Sketch::SketchSolver"), std::string::npos);

    auto loaded = std::dynamic_pointer_cast<Sketch::SketchSolver>(Persist::LoadObjectArchive(bytes));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetName(), "DefaultSketchSolver");
    EXPECT_EQ(loaded->GetType(), ToInt(NodeType::SketchSolver));

    // A plain node of the same name and type archives the same members: only the class names differ.
    auto plain = std::make_shared<Base::Node>("DefaultSketchSolver", ToInt(NodeType::SketchSolver));
    const std::string plainBytes = Persist::SaveObjectArchive(plain);
    EXPECT_EQ(bytes.size() - std::string("TAVO::Sketch::SketchSolver").size(),
              plainBytes.size() - std::string("TAVO::Base::Node").size());
}
