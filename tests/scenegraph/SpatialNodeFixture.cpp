/*
 * Makes nodes through the graph and drives them by attribute name for the spatial node tests. Both
 * makers register a node first and then fetch it by UUID, so what they return belongs to the
 * graph. Values are set first and links made by name; Evaluate then updates ForceUpdate to run the
 * node.
 */
#include "SpatialNodeFixture.h"

namespace TAVO::Testing {

using namespace SG;

SGBaseNode* SpatialNodeTest::Make(int nodeType, const std::string& name)
{
    SGBaseNode* node = Graph->GetSGNode(Graph->CreateNode(nodeType, name, true));
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void; a null node still
    // reaches the caller.
    EXPECT_NE(node, nullptr) << "type " << nodeType;
    return node;
}

SGBaseNode* SpatialNodeTest::Wrap(int nodeType, std::shared_ptr<Base::BaseNode> object)
{
    SGBaseNode* node = Graph->GetSGNode(Graph->CreateSGNodeFromBaseNode(nodeType, std::move(object), true));
    EXPECT_NE(node, nullptr) << "type " << nodeType;
    return node;
}

void SpatialNodeTest::SetTranslation(SGBaseNode* node, const Math::Vec3& t)
{
    Set(node, "TransX", t.x);
    Set(node, "TransY", t.y);
    Set(node, "TransZ", t.z);
}

void SpatialNodeTest::SetScale(SGBaseNode* node, const Math::Vec3& s)
{
    Set(node, "ScaleX", s.x);
    Set(node, "ScaleY", s.y);
    Set(node, "ScaleZ", s.z);
}

void SpatialNodeTest::ConnectParentPair(SGBaseNode* parent, SGBaseNode* child)
{
    ConnectSelfToParent(parent, child);
    Graph->ConnectByName(parent->GetUUID(), "WorldTransform", child->GetUUID(), "ParentWorldTransform", false);
}

void SpatialNodeTest::ConnectSelfToParent(SGBaseNode* parent, SGBaseNode* child)
{
    Graph->ConnectByName(parent->GetUUID(), "Self", child->GetUUID(), "Parent", false);
}

void SpatialNodeTest::Evaluate(SGBaseNode* node)
{
    node->GetAttribute("ForceUpdate")->Update();
}

} // namespace TAVO::Testing
