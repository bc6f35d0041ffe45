/*
 * Gives a scene node, or one key or tangent of a curve, a pick box and answers where it is and
 * whether it is selected. Curve nodes are read through their ControlPoints list at keyIndex, other
 * nodes through held attributes that are read again only when they may have changed; IsCurve
 * decides between the two. Update places the box, and the ray tests use it as the last Update left
 * it. An index outside the list gives an identity transform and an unselected state.
 */
#include "renderer/renderables/HollowRenderable.h"

#include "core/curves/CurveKeys.h"
#include "core/curves/InterpBezierAC.h"
#include "core/objectmodel/NodeType.h"
#include "renderer/renderables/RenderableDrawing.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

namespace TAVO::Renderer {

namespace {

using Math::CPs;
using Math::Quaternion;

bool IsCurveNode(SG::SGBaseNode& node)
{
    const int nodeType = node.GetType();
    return nodeType == ToInt(NodeType::Trajectory) || nodeType == ToInt(NodeType::SketchSpline);
}

// The node's key list as evaluated, without a copy; null when it has none.
std::shared_ptr<const CPs<Vec3>> KeysOf(SG::SGBaseNode& node)
{
    auto* keys = node.GetAttributeAs<CPs<Vec3>>("ControlPoints");
    return keys ? keys->GetSnapshot() : nullptr;
}

// keyIndex can outlast the key it was made for and the list can be missing, so accesses to cps
// pass this check first.
bool ValidIndex(const CPs<Vec3>* keys, int index)
{
    return keys && index >= 0 && static_cast<std::size_t>(index) < keys->cps.size();
}

void SetTranslation(Mat4x4& m, const Vec3& p)
{
    m.m[12] = p.x;
    m.m[13] = p.y;
    m.m[14] = p.z;
}

} // namespace

HollowRenderable::HollowRenderable(std::string nodeId_, double size, int gizmoKind_, int keyIndex_, bool tangentIn_,
                                   bool tangentOut_)
    : BaseRenderable(gizmoKind_), nodeId(std::move(nodeId_)), keyIndex(keyIndex_), tangentIn(tangentIn_),
      tangentOut(tangentOut_)
{
    pickBox.SetUniformSize(size);
}

Mat4x4 HollowRenderable::GetWorldTransform()
{
    Mat4x4 world;
    SG::SGBaseNode* node = Node();
    if (!node)
        return world;
    if (!IsCurve(*node)) {
        worldValue.Refresh(node);
        return worldValue.Get();
    }
    // The shared pointer keeps the evaluated list alive while a key inside it is in use.
    const auto keys = KeysOf(*node);
    if (!ValidIndex(keys.get(), keyIndex))
        return world;
    Animation::InterpBezierAC<Quaternion> rotation;
    // Only the keys of a trajectory turn with its rotation curve; the keys of a sketch spline and
    // the tangent handles keep the identity rotation.
    const bool rotated = type == ToInt(NodeType::CP) && node->GetType() == ToInt(NodeType::Trajectory);
    if (rotated)
        if (auto* rotationKeys = node->GetAttributeAs<CPs<Quaternion>>("RotControlPoints"))
            rotation.SetCPs(*rotationKeys->GetSnapshot());
    return KeyWorldTransform(type, keys->cps[static_cast<std::size_t>(keyIndex)], tangentIn, tangentOut,
                             rotated ? &rotation : nullptr);
}

// The rotation has to come first: assigning it replaces the whole matrix, and SetTranslation then
// fills elements 12 to 14. With both tangent flags set the outgoing point wins, being written
// last; with neither, or for another kind, the result is the identity.
Mat4x4 HollowRenderable::KeyWorldTransform(int kind, const Math::ControlPoint<Vec3>& key, bool tangentIn,
                                           bool tangentOut, Animation::InterpBezierAC<Quaternion>* rotation)
{
    Mat4x4 world;
    if (kind == ToInt(NodeType::CP)) {
        if (rotation)
            world = rotation->Evaluate(key.knot, Math::InterpolationType::Bezier, false).ToMat4x4().Transpose();
        SetTranslation(world, key.value);
    } else if (kind == ToInt(NodeType::Tangent)) {
        if (tangentIn)
            SetTranslation(world, key.tanIn);
        if (tangentOut)
            SetTranslation(world, key.tanOut);
    }
    return world;
}

// The answer is kept until the node, the registry generation or the body version changes. The
// address alone would not do, since a new node may sit where a deleted one was.
bool HollowRenderable::IsCurve(SG::SGBaseNode& node)
{
    const std::uint64_t generation = SG::NodeRegistry::Generation(), body = node.GetBodyVersion();
    if (&node != kindAskedOf || generation != kindAskedIn || body != kindAskedBody) {
        curve = IsCurveNode(node);
        kindAskedOf = &node;
        kindAskedIn = generation;
        kindAskedBody = body;
    }
    return curve;
}

// A curve node is passed on as null, which yields the held fallback, because its renderables take
// their place from the key list. The returned reference is to the held value, so a later refresh
// can change what it shows.
const Mat4x4& HollowRenderable::HeldWorldTransform(std::uint64_t* stamp)
{
    SG::SGBaseNode* node = Node();
    worldValue.Refresh(node && !IsCurve(*node) ? node : nullptr);
    *stamp = worldValue.Stamp();
    return worldValue.Get();
}

bool HollowRenderable::IsSelected()
{
    SG::SGBaseNode* node = Node();
    if (!node)
        return false;
    if (!IsCurve(*node)) {
        selectedOut.Refresh(node);
        return selectedOut.Get();
    }
    const auto keys = KeysOf(*node);
    if (!ValidIndex(keys.get(), keyIndex))
        return false;
    const Math::ControlPoint<Vec3>& key = keys->cps[static_cast<std::size_t>(keyIndex)];
    if (type == ToInt(NodeType::CP))
        return key.selected;
    if (type == ToInt(NodeType::Tangent))
        return tangentOut ? key.tanOutSelected : (tangentIn && key.tanInSelected);
    return false;
}

void HollowRenderable::SetSelection(bool selected, int)
{
    SG::SGBaseNode* node = Node();
    if (!node)
        return;
    if (!IsCurve(*node)) {
        node->SetValueOf<bool>("SelectedIn", selected);
        Evaluate(*node);
        return;
    }
    auto* attribute = node->GetAttributeAs<CPs<Vec3>>("ControlPoints");
    // The selection bytes are written in place: no value-change notice, so undo and evaluation are
    // told below, and only when a byte really changed. An unchanged list is not even lent out.
    bool changed = false;
    // Compared on the snapshot first, before GetControlPoints gives write access to the list.
    // Selecting a key that is already selected leaves changed false, so no undo entry is made.
    const auto current = KeysOf(*node);
    if (attribute && ValidIndex(current.get(), keyIndex)) {
        const Math::ControlPoint<Vec3>& now = current->cps[static_cast<std::size_t>(keyIndex)];
        const bool differs = type == ToInt(NodeType::CP)
            ? now.selected != selected
            : type == ToInt(NodeType::Tangent)
                && ((tangentIn && now.tanInSelected != selected) || (tangentOut && now.tanOutSelected != selected));
        CPs<Vec3>* keys = differs ? attribute->GetControlPoints() : nullptr;
        if (keys && ValidIndex(keys, keyIndex)) {
            Math::ControlPoint<Vec3>& key = keys->cps[static_cast<std::size_t>(keyIndex)];
            if (type == ToInt(NodeType::CP))
                key.selected = selected;
            if (type == ToInt(NodeType::Tangent) && tangentIn)
                key.tanInSelected = selected;
            if (type == ToInt(NodeType::Tangent) && tangentOut)
                key.tanOutSelected = selected;
            changed = true;
        }
    }
    if (node->GetType() == ToInt(NodeType::Trajectory) && !selected)
        node->SetValueOf<bool>("ControlPointsChanged", false);
    // changed is set only where the attribute was found, so the pointer is not null here. A list
    // that is not an input gets neither an undo entry nor the dirty mark.
    if (changed && attribute->GetDirection() == SG::AttributeDirection::Input) {
        SG::SceneGraph::GetInstance()->GetUndoHistory().RecordInputChange(*node, *attribute);
        node->MarkDirty(true);
    }
    Evaluate(*node);
}

void HollowRenderable::Update(Vec3, Vec3, Vec3, bool, bool)
{
    // Visibility is set again on each call, because the previous one may have hidden the box for
    // an unselected key.
    if (IsHandle()) {
        // A handle made invisible (a curve end's missing tangent) is never shown.
        pickBox.SetVisible(visible);
        if (!visible)
            return;
        SG::SGBaseNode* node = Node();
        const auto keys = node ? KeysOf(*node) : nullptr;
        bool keySelected = false;
        if (ValidIndex(keys.get(), keyIndex)) {
            const Math::ControlPoint<Vec3>& key = keys->cps[static_cast<std::size_t>(keyIndex)];
            // Any selected part of the key counts: with only the outgoing tangent selected, the
            // incoming handle stays visible too.
            keySelected = key.selected || key.tanInSelected || key.tanOutSelected;
        }
        if (!keySelected) {
            pickBox.SetVisible(false);
            return;
        }
    } else if (SG::SGBaseNode* node = Node(); node && !IsCurve(*node)) {
        // A joint's or transform's box is placed again only when its world matrix was read anew.
        std::uint64_t stamp = 0;
        const Mat4x4& world = HeldWorldTransform(&stamp);
        if (stamp != pickBoxStamp) {
            pickBox.SetLocalTransform(world);
            pickBoxStamp = stamp;
        }
        return;
    }
    pickBox.SetLocalTransform(GetWorldTransform());
    // Stamps start at 1 and grow, so 0 matches none: if the node later takes the branch above, the
    // box is placed anew.
    pickBoxStamp = 0;
}

// The two output pointers are not written; the caller learns only hit or miss.
bool HollowRenderable::IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4], double*, float*)
{
    return BoxWithObject(visible, &pickBox, planePoints, planeNormals);
}

bool HollowRenderable::PickRay(Vec3 origin, Vec3 direction, double* distance, double, double)
{
    return PickWithObject(visible, &pickBox, origin, direction, distance);
}

} // namespace TAVO::Renderer
