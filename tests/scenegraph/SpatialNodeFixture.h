#pragma once
// Helpers of the spatial node tests: nodes made through the factory, typed attribute access by
// name, and the parent pair of connections.
#include "SceneGraphFixture.h"

#include "scenegraph/attributes/AttributeValueTypes.h"

#include <string>

namespace TAVO::Testing {

using namespace SG;

class SpatialNodeTest : public SceneGraphTest {
protected:
    // A node made by CreateNode (quiet); fails the test when the type has no node.
    SGBaseNode* Make(int nodeType, const std::string& name);
    // A node wrapping an existing object (quiet).
    SGBaseNode* Wrap(int nodeType, std::shared_ptr<Base::BaseNode> object);

    template <class T>
    SGAttribute<T>* Attr(SGBaseNode* node, const std::string& name)
    {
        auto* attribute = node->GetAttributeAs<T>(name);
        EXPECT_NE(attribute, nullptr) << name;
        return attribute;
    }
    template <class T>
    void Set(SGBaseNode* node, const std::string& name, const T& value)
    {
        EXPECT_TRUE(node->SetValueOf(name, value)) << name;
    }
    template <class T>
    T Get(SGBaseNode* node, const std::string& name)
    {
        return Attr<T>(node, name) ? node->ValueOf<T>(name) : T{};
    }
    void SetTranslation(SGBaseNode* node, const Math::Vec3& t);
    void SetScale(SGBaseNode* node, const Math::Vec3& s);
    // parent "Self" -> child "Parent", parent "WorldTransform" -> child "ParentWorldTransform".
    void ConnectParentPair(SGBaseNode* parent, SGBaseNode* child);
    void ConnectSelfToParent(SGBaseNode* parent, SGBaseNode* child);
    // Evaluates the node (reads "ForceUpdate").
    void Evaluate(SGBaseNode* node);
};

} // namespace TAVO::Testing
