// What a gizmo drag does to the object behind it. Every edit starts from the values the node stashed
// at the press and applies the whole offset or turn since then, so a drag never drifts and a gizmo
// brought back to the press point gives the stashed values back exactly. Render thread, inside the
// frame (scene mutex held).
#include "renderer/gizmos/GizmoHandler.h"

#include "core/curves/CurveKeys.h"
#include "core/math/Mat4x4.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/Transform.h"
#include "core/values/ik/IKEnums.h"
#include "ik/nodes/SGIKEffector.h"
#include "renderer/gizmos/Orient3DGizmo.h"
#include "renderer/gizmos/Translate2DGizmo.h"
#include "renderer/gizmos/Translate3DGizmo.h"
#include "renderer/renderables/BaseRenderable.h"
#include "renderer/renderables/HollowRenderable.h"
#include "renderer/renderables/RetargetRenderables.h"
#include "scenegraph/attributes/SGAttribute.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/SGSketchSpline.h"
#include "scenegraph/nodes/SGTrajectory.h"

#include <algorithm>
#include <cmath>

namespace TAVO::Renderer {

using IKSolver::EffectorType;
using Math::ControlPoint;
using Math::CPs;
using Math::Quaternion;
using SG::SceneGraph;
using SG::SGBaseNode;

namespace {

// A scale component nearer zero than this would make every child invert a singular matrix.
constexpr double MinScaleMagnitude = 1e-4;

SGBaseNode* NodeById(const std::string& id)
{
    return SceneGraph::GetInstance()->GetSGNode(id);
}

Base::Transform* TransformOf(SGBaseNode& node)
{
    return dynamic_cast<Base::Transform*>(node.GetObject().get());
}

// Row vector times the upper 3×3 block.
Vec3 TimesBlock(const Vec3& v, const Mat4x4& m)
{
    return {v.x * m.m[0] + v.y * m.m[4] + v.z * m.m[8], v.x * m.m[1] + v.y * m.m[5] + v.z * m.m[9],
            v.x * m.m[2] + v.y * m.m[6] + v.z * m.m[10]};
}

Mat4x4 ParentWorld(const SGBaseNode& node)
{
    return node.ValueOf<Mat4x4>("ParentWorldTransform", Mat4x4());
}

// A world direction in the frame of the parent world matrix (its translation does not apply).
Vec3 InParentFrame(const Vec3& d, const Mat4x4& parentWorld)
{
    return TimesBlock(d, parentWorld.Inverse());
}

// (mask ⊙ offset) in world axes, when the gizmo is one of the classes; no move otherwise.
template <class... Classes>
Vec3 MaskedWorldOffset(BaseRenderObject* gizmo, const Vec3& offset)
{
    if (!(... || dynamic_cast<Classes*>(gizmo)))
        return {};
    const auto* shape = static_cast<GizmoShape*>(gizmo);
    const Vec3 mask = shape->GetAxisMask();
    return TimesBlock(Vec3(mask.x * offset.x, mask.y * offset.y, mask.z * offset.z), shape->GetLocalTransform());
}

// The node the mesh hangs from: meshes move, turn and scale through it.
SGBaseNode* MeshParent(const SGBaseNode& mesh)
{
    return NodeById(mesh.ValueOf<std::string>("Parent"));
}

void SetTriple(SGBaseNode& node, const char* const (&names)[3], const Vec3& v)
{
    node.SetValueOf(names[0], v.x);
    node.SetValueOf(names[1], v.y);
    node.SetValueOf(names[2], v.z);
}

constexpr const char* TransNames[3] = {"TransX", "TransY", "TransZ"};
constexpr const char* ScaleNames[3] = {"ScaleX", "ScaleY", "ScaleZ"};
constexpr const char* GoalNames[3] = {"TransGoalX", "TransGoalY", "TransGoalZ"};

// The stashed translation plus the world offset carried into the node's parent frame.
void MoveFromStash(SGBaseNode& node, const Vec3& worldOffset)
{
    const Base::Transform* transform = TransformOf(node);
    if (!transform)
        return;
    SetTriple(node, TransNames, transform->GetStashedTranslation().Add(InParentFrame(worldOffset, ParentWorld(node))));
}

// The drag turn in the gizmo's axes carried into world axes.
Quaternion InWorldAxes(const Quaternion& rotation, const Mat4x4& gizmoLocal)
{
    const Quaternion qG = gizmoLocal.ToQuaternion();
    return qG.Multiply(rotation).Multiply(qG.Conjugate());
}

// The drag turn in world axes carried into the parent's frame. The parent's rotation comes without
// its scale: imported files often hang characters below a parent scaled by 0.01.
Quaternion InParentAxes(const Quaternion& worldRotation, const Mat4x4& parentWorld)
{
    Quaternion toWorld;
    Vec3 scale, translation;
    parentWorld.Decompose(toWorld, scale, translation);
    const Quaternion qP = toWorld.Conjugate();
    return qP.Multiply(worldRotation).Multiply(qP.Conjugate());
}

void TurnFromStash(SGBaseNode& node, const Quaternion& rotation, const Mat4x4& gizmoLocal)
{
    const Base::Transform* transform = TransformOf(node);
    if (!transform)
        return;
    const Quaternion w = InParentAxes(InWorldAxes(rotation, gizmoLocal), ParentWorld(node));
    node.SetValueOf("Rotation", w.Multiply(transform->GetStashedRotation()));
}

// Keeps a scale off zero: a component that would come nearer than the bound takes the bound with the
// sign of the value it started from; one that went past zero stays (a mirror).
double KeptOffZero(double value, double start)
{
    if (std::abs(value) >= MinScaleMagnitude)
        return value;
    return start < 0.0 ? -MinScaleMagnitude : MinScaleMagnitude;
}

void ScaleFromStash(SGBaseNode& node, const Vec3& worldOffset)
{
    const Base::Transform* transform = TransformOf(node);
    if (!transform)
        return;
    Quaternion rotation;
    Vec3 scale, translation;
    node.ValueOf<Mat4x4>("WorldTransform", Mat4x4()).Decompose(rotation, scale, translation);
    const Vec3 d = rotation.ToMat4x4().TransformDirection(worldOffset); // in the object's own axes
    const Vec3 start = transform->GetStashedScale();
    const Vec3 target = start.Add(d);
    SetTriple(node, ScaleNames,
              {KeptOffZero(target.x, start.x), KeptOffZero(target.y, start.y), KeptOffZero(target.z, start.z)});
}

// A joint scales uniformly by 1 + the offset's largest component (the first of equal magnitudes).
double UniformScaleFactor(const Vec3& offset)
{
    double chosen = 0.0, largest = -10000.0;
    for (double c : {offset.x, offset.y, offset.z}) {
        if (std::abs(c) < MinScaleMagnitude)
            c = MinScaleMagnitude;
        if (std::abs(c) > largest) {
            chosen = c;
            largest = std::abs(c);
        }
    }
    return KeptOffZero(static_cast<double>(static_cast<float>(chosen)) + 1.0, 1.0);
}

// The key lists a curve node stashed at the press, sorted by knot as key indices count.
template <class T>
CPs<T> SortedByKnot(CPs<T> keys)
{
    std::stable_sort(keys.cps.begin(), keys.cps.end(), Math::KnotLess<T>);
    return keys;
}

CPs<Vec3> StashedKeys(SGBaseNode& node)
{
    if (auto* trajectory = dynamic_cast<SG::SGTrajectory*>(&node))
        return SortedByKnot(trajectory->GetControlPointCache());
    if (auto* spline = dynamic_cast<SG::SGSketchSpline*>(&node))
        return SortedByKnot(spline->GetControlPointCache());
    return {};
}

// An in-place key edit enters the next store point as a value change does.
void RecordKeyEdit(SGBaseNode& node, SG::SGBaseAttribute& attribute)
{
    if (attribute.GetDirection() != SG::AttributeDirection::Input)
        return;
    SceneGraph::GetInstance()->GetUndoHistory().RecordInputChange(node, attribute);
    node.MarkDirty(true);
}

// The edit of every key index both lists hold (nothing adds or removes keys during a drag, and no
// edit reads or writes past the end of either).
template <class T, class Edit>
void EditKeys(CPs<T>& keys, const CPs<T>& stashed, Edit&& edit)
{
    const std::size_t count = std::min(keys.cps.size(), stashed.cps.size());
    for (std::size_t i = 0; i < count; ++i)
        edit(keys.cps[i], stashed.cps[i]);
}

void AddToKey(ControlPoint<Vec3>& key, const ControlPoint<Vec3>& stashed, const Vec3& d)
{
    key.value = stashed.value.Add(d);
    key.tanIn = stashed.tanIn.Add(d);
    key.tanOut = stashed.tanOut.Add(d);
}

// After a key of a trajectory or of the sketch spline moved: the trajectory refits at the release, the
// camera-path store takes the spline at once.
void KeysMoved(SGBaseNode& node)
{
    if (dynamic_cast<SG::SGTrajectory*>(&node)) {
        node.SetValueOf("ControlPointsChanged", true);
        return;
    }
    SceneGraph* graph = SceneGraph::GetInstance();
    if (SGBaseNode* store = NodeById(graph->GetDefaultCamStore())) {
        store->SetValueOf("StoredSplineUpdated", true);
        (void)store->ValueOf<bool>("ForceUpdate");
    }
}

// A key or one tangent handle of a trajectory or sketch spline, moved by d in world axes.
void MoveKeyHandle(SGBaseNode& node, HollowRenderable& handle, bool wholeKey, const Vec3& d)
{
    if (!dynamic_cast<SG::SGTrajectory*>(&node) && !dynamic_cast<SG::SGSketchSpline*>(&node))
        return;
    auto* attribute = node.GetAttributeAs<CPs<Vec3>>("ControlPoints");
    const int i = handle.GetControlPointIndex();
    if (!attribute || i < 0)
        return;
    const CPs<Vec3> stashed = StashedKeys(node);
    CPs<Vec3>* keys = attribute->GetControlPoints();
    const auto at = static_cast<std::size_t>(i);
    if (!keys || at >= keys->cps.size() || at >= stashed.cps.size())
        return;
    ControlPoint<Vec3>& key = keys->cps[at];
    const ControlPoint<Vec3>& start = stashed.cps[at];
    if (wholeKey) {
        AddToKey(key, start, d);
    } else {
        if (handle.HasFirstHandle())
            key.tanIn = start.tanIn.Add(d);
        if (handle.HasSecondHandle())
            key.tanOut = start.tanOut.Add(d);
    }
    RecordKeyEdit(node, *attribute);
    KeysMoved(node);
}

void MoveTrajectory(SG::SGTrajectory& trajectory, const Vec3& worldOffset)
{
    const Vec3 d = InParentFrame(worldOffset, ParentWorld(trajectory));
    if (auto* attribute = trajectory.GetAttributeAs<CPs<Vec3>>("ControlPoints"))
        if (CPs<Vec3>* keys = attribute->GetControlPoints()) {
            EditKeys(*keys, SortedByKnot(trajectory.GetControlPointCache()),
                     [&d](ControlPoint<Vec3>& key, const ControlPoint<Vec3>& start) { AddToKey(key, start, d); });
            RecordKeyEdit(trajectory, *attribute);
        }
    Mat4x4 local = trajectory.ValueOf<Mat4x4>("LocalTransform", Mat4x4());
    const Vec3 at = trajectory.GetLocalTransform().GetTranslation().Add(d);
    local.m[12] = at.x;
    local.m[13] = at.y;
    local.m[14] = at.z;
    trajectory.SetValueOf("LocalTransform", local);
    trajectory.SetValueOf("ControlPointsChanged", true);
}

// Rotation keys turned by the inverse of the drag turn w (multiplied on the right), as the
// trajectory's own rotation turns by w on the left.
void TurnRotationKeys(SGBaseNode& node, const CPs<Quaternion>& stashed, const Quaternion& inverseTurn,
                      int onlyIndex)
{
    auto* attribute = node.GetAttributeAs<CPs<Quaternion>>("RotControlPoints");
    CPs<Quaternion>* keys = attribute ? attribute->GetRotControlPoints() : nullptr;
    if (!keys)
        return;
    std::size_t index = 0;
    EditKeys(*keys, stashed, [&](ControlPoint<Quaternion>& key, const ControlPoint<Quaternion>& start) {
        if (onlyIndex < 0 || index++ == static_cast<std::size_t>(onlyIndex)) {
            key.value = start.value.Multiply(inverseTurn);
            key.tanIn = start.tanIn.Multiply(inverseTurn);
            key.tanOut = start.tanOut.Multiply(inverseTurn);
        }
    });
    RecordKeyEdit(node, *attribute);
}

// The column-vector matrix that turns points by w about the pivot c.
Mat4x4 TurnAbout(const Quaternion& w, const Vec3& c)
{
    const Mat4x4 r = w.ToMat4x4().Transpose();
    Mat4x4 to, back;
    to.m[3] = c.x, to.m[7] = c.y, to.m[11] = c.z;
    back.m[3] = -c.x, back.m[7] = -c.y, back.m[11] = -c.z;
    return to.Multiply(r).Multiply(back);
}

void TurnTrajectory(SG::SGTrajectory& trajectory, const Quaternion& w)
{
    const Quaternion r = w.Multiply(trajectory.GetLocalTransform().ToQuaternion());
    Mat4x4 local = trajectory.ValueOf<Mat4x4>("LocalTransform", Mat4x4());
    const Mat4x4 m = TurnAbout(w, local.GetTranslation());
    if (auto* attribute = trajectory.GetAttributeAs<CPs<Vec3>>("ControlPoints"))
        if (CPs<Vec3>* keys = attribute->GetControlPoints()) {
            EditKeys(*keys, SortedByKnot(trajectory.GetControlPointCache()),
                     [&m](ControlPoint<Vec3>& key, const ControlPoint<Vec3>& start) {
                         key.value = m.TransformPointProjective(start.value);
                         key.tanIn = m.TransformPointProjective(start.tanIn);
                         key.tanOut = m.TransformPointProjective(start.tanOut);
                     });
            RecordKeyEdit(trajectory, *attribute);
        }
    TurnRotationKeys(trajectory, SortedByKnot(trajectory.GetRotControlPointCache()), m.ToQuaternion(), -1);
    const Math::Mat3x3 block = r.ToMat3x3();
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            local.m[row * 4 + col] = block.m[row * 3 + col];
    trajectory.SetValueOf("LocalTransform", local);
    trajectory.SetValueOf("ControlPointsChanged", true);
}

// The marker stays where the gizmo holds it (its press position plus the drag) until the release
// snaps it to a joint; its retargeter learns which joint's marker moved, once per drag frame.
void MoveRetargetMarker(SGBaseNode& retargeter, RetargetEndRenderable& marker, const Vec3& worldOffset)
{
    const Vec3 d = retargeter.GetAttribute("ParentWorldTransform") ? InParentFrame(worldOffset, ParentWorld(retargeter))
                                                                     : worldOffset;
    Mat4x4 moved = marker.GetDragOrigin();
    moved.m[12] += d.x;
    moved.m[13] += d.y;
    moved.m[14] += d.z;
    marker.HoldWorldTransform(moved);
    auto changed = retargeter.ValueOf<std::vector<std::string>>("GizmoChangedJoints");
    changed.push_back(marker.GetFollowedNodeID());
    retargeter.SetValueOf("GizmoChangedJoints", changed);
    retargeter.SetValueOf("GizmoMappingChanged", true);
}

EffectorType EffectorTypeOf(const SGBaseNode& effector)
{
    return effector.ValueOf<EffectorType>("EffectorType", EffectorType::None);
}

bool Moves(EffectorType type)
{
    return type == EffectorType::Translation || type == EffectorType::Both;
}

bool Turns(EffectorType type)
{
    return type == EffectorType::Orientation || type == EffectorType::Both;
}

} // namespace

void GizmoHandler::ApplyTranslateDrag(BaseRenderable* owner, BaseRenderObject* gizmo, const Vec3& offset, bool fkMode)
{
    SGBaseNode* node = owner ? NodeById(owner->GetNodeID()) : nullptr;
    if (!node || !gizmo)
        return;
    switch (static_cast<NodeType>(owner->GetObjectTypeId())) {
    case NodeType::Joint:
        if (!fkMode)
            return; // in IK mode the joint's temporary effector carries the drag
        [[fallthrough]];
    case NodeType::Transform:
    case NodeType::Light:
    case NodeType::Mirroring:
        MoveFromStash(*node, MaskedWorldOffset<Translate3DGizmo, Translate2DGizmo>(gizmo, offset));
        return;
    case NodeType::Mesh:
        if (SGBaseNode* parent = MeshParent(*node)) {
            MoveFromStash(*parent, MaskedWorldOffset<Translate3DGizmo, Translate2DGizmo>(gizmo, offset));
            SceneGraph::GetInstance()->AddModifiedNode(node->GetUUID());
        }
        return;
    case NodeType::IKEffector:
        if (Moves(EffectorTypeOf(*node))) {
            // Goals are world positions: the goal is where the gizmo stands.
            SetTriple(*node, GoalNames, gizmo->GetLocalTransform().GetTranslation());
            node->SetValueOf("MovingUsingGizmo", true);
        }
        return;
    case NodeType::CP:
    case NodeType::Tangent:
        if (auto* handle = dynamic_cast<HollowRenderable*>(owner))
            MoveKeyHandle(*node, *handle, owner->GetObjectTypeId() == ToInt(NodeType::CP),
                          MaskedWorldOffset<Translate3DGizmo, Translate2DGizmo>(gizmo, offset));
        return;
    case NodeType::Trajectory:
        if (auto* trajectory = dynamic_cast<SG::SGTrajectory*>(node))
            MoveTrajectory(*trajectory, MaskedWorldOffset<Translate3DGizmo>(gizmo, offset));
        return;
    case NodeType::RetargetLineStart:
    case NodeType::RetargetLineEnd:
        if (auto* marker = dynamic_cast<RetargetEndRenderable*>(owner))
            MoveRetargetMarker(*node, *marker, MaskedWorldOffset<Translate3DGizmo>(gizmo, offset));
        return;
    default:
        return;
    }
}

void GizmoHandler::ApplyRotateDrag(BaseRenderable* owner, BaseRenderObject* gizmo, const Quaternion& rotation,
                                   bool fkMode)
{
    SGBaseNode* node = owner ? NodeById(owner->GetNodeID()) : nullptr;
    if (!node || !gizmo)
        return;
    const Mat4x4 gizmoLocal = gizmo->GetLocalTransform();
    auto* shape = dynamic_cast<GizmoShape*>(gizmo);
    switch (static_cast<NodeType>(owner->GetObjectTypeId())) {
    case NodeType::Transform:
    case NodeType::Light:
    case NodeType::Mirroring:
        TurnFromStash(*node, rotation, gizmoLocal);
        return;
    case NodeType::Joint:
        if (fkMode)
            TurnFromStash(*node, rotation, gizmoLocal);
        // The gizmo turns about its own centre; it stays on the joint whatever moved it.
        if (shape)
            shape->SetPosition(owner->GetWorldTransform().GetTranslation());
        return;
    case NodeType::Mesh:
        if (SGBaseNode* parent = MeshParent(*node)) {
            TurnFromStash(*parent, rotation, gizmoLocal);
            (void)node->ValueOf<bool>("ForceUpdate");
        }
        return;
    case NodeType::IKEffector:
        if (Turns(EffectorTypeOf(*node))) {
            const auto* effector = dynamic_cast<SG::SGIKEffector*>(node);
            const Quaternion stashed = effector ? effector->GetStashedRotGoal() : Quaternion();
            // Goals are world rotations: the world turn applies to the stashed goal.
            node->SetValueOf("RotGoal", InWorldAxes(rotation, gizmoLocal).Multiply(stashed));
            if (shape)
                shape->SetPosition(owner->GetWorldTransform().GetTranslation());
            node->SetValueOf("MovingUsingGizmo", true);
        }
        return;
    case NodeType::CP:
        if (auto* trajectory = dynamic_cast<SG::SGTrajectory*>(node))
            if (auto* handle = dynamic_cast<HollowRenderable*>(owner); handle && handle->GetControlPointIndex() >= 0) {
                const Quaternion w = InParentAxes(InWorldAxes(rotation, gizmoLocal), ParentWorld(*node));
                TurnRotationKeys(*trajectory, SortedByKnot(trajectory->GetRotControlPointCache()),
                                 w.ToMat4x4().Transpose().ToQuaternion(), handle->GetControlPointIndex());
                trajectory->SetValueOf("ControlPointsChanged", true);
            }
        return;
    case NodeType::Trajectory:
        if (auto* trajectory = dynamic_cast<SG::SGTrajectory*>(node))
            TurnTrajectory(*trajectory, InParentAxes(InWorldAxes(rotation, gizmoLocal), ParentWorld(*node)));
        return;
    default:
        return; // tangent handles and retarget markers do not turn

    }
}

void GizmoHandler::ApplyScaleDrag(BaseRenderable* owner, BaseRenderObject* gizmo, const Vec3& offset)
{
    SGBaseNode* node = owner ? NodeById(owner->GetNodeID()) : nullptr;
    if (!node || !gizmo)
        return;
    switch (static_cast<NodeType>(owner->GetObjectTypeId())) {
    case NodeType::Transform:
        ScaleFromStash(*node, MaskedWorldOffset<Scale3DGizmo>(gizmo, offset));
        return;
    case NodeType::Mesh:
        if (SGBaseNode* parent = MeshParent(*node)) {
            ScaleFromStash(*parent, MaskedWorldOffset<Scale3DGizmo>(gizmo, offset));
            SceneGraph::GetInstance()->AddModifiedNode(node->GetUUID());
        }
        return;
    case NodeType::Joint:
        if (const Base::Transform* transform = TransformOf(*node)) {
            const double f = UniformScaleFactor(offset);
            SetTriple(*node, ScaleNames, transform->GetStashedScale().MultiplyComponents(Vec3(f, f, f)));
        }
        return;
    default:
        // Lights, mirroring planes and effectors keep their size.
        return;
    }
}

} // namespace TAVO::Renderer
