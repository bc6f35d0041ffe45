/*
 * Ties a drawn object to its scene node and reads or writes that node's attributes by name. The
 * helpers reach the node through Node(), which keeps the pointer until the registry's generation
 * changes. A missing node gives false, the identity or no action.
 */
#include "renderer/renderables/BaseRenderable.h"

#include "scenegraph/core/NodeRegistry.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

namespace TAVO::Renderer {

BaseRenderable::BaseRenderable(int gizmoKind_) : gizmoKind(gizmoKind_) {}

BaseRenderable::~BaseRenderable() = default;

SG::SGBaseNode* BaseRenderable::Node()
{
    const std::uint64_t generation = SG::NodeRegistry::Generation();
    if (generation != nodeFoundIn) {
        // A null result is kept too, so a missing node is not searched for again until the
        // registry changes.
        heldNode = FindNode(GetNodeID());
        nodeFoundIn = generation;
    }
    return heldNode;
}

SG::SGBaseNode* BaseRenderable::FindNode(const std::string& nodeId)
{
    return nodeId.empty() ? nullptr : SG::SceneGraph::GetInstance()->GetSGNode(nodeId);
}

bool BaseRenderable::NodeIsSelected()
{
    SG::SGBaseNode* node = Node();
    return node && node->ValueOf<bool>("SelectedOut");
}

void BaseRenderable::SelectNode(bool selected)
{
    SG::SGBaseNode* node = Node();
    if (!node)
        return;
    node->SetValueOf<bool>("SelectedIn", selected);
    Evaluate(*node);
}

Mat4x4 BaseRenderable::NodeWorldTransform()
{
    SG::SGBaseNode* node = Node();
    return node ? node->ValueOf<Mat4x4>("WorldTransform", Mat4x4()) : Mat4x4();
}

void BaseRenderable::Evaluate(SG::SGBaseNode& node)
{
    (void)node.ValueOf<bool>("ForceUpdate");
}

Mat4x4 CameraFacingTransform(const Vec3& p, const Vec3& eye, const Vec3& up)
{
    Vec3 z = eye.Subtract(p);
    z.Normalize();
    // With the eye at (0, 0, 5), p at the origin and up (0, 1, 0), x, y and z come out as the
    // world axes. An up parallel to z makes both cross products zero.
    Vec3 x = up.Cross(z);
    Vec3 y = z.Cross(x);
    x.Normalize();
    y.Normalize();
    Mat4x4 m;
    const Vec3 rows[4] = {x, y, z, p};
    for (int r = 0; r < 4; ++r) {
        m.m[4 * r] = rows[r].x;
        m.m[4 * r + 1] = rows[r].y;
        m.m[4 * r + 2] = rows[r].z;
    }
    return m;
}

} // namespace TAVO::Renderer
