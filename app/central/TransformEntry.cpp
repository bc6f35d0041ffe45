// Typed transform values from the object properties panel (translation, rotation, scale, local or
// world), and the parent commands: picking a new parent in the viewport, detaching from the parent.
#include "app/central/CommandHooks.h"
#include "app/central/CommandMessages.h"
#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"

#include "core/Globals.h"
#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/NodeType.h"
#include "core/values/ik/IKEnums.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/core/TemporaryEffector.h"

#include <iostream>
#include <mutex>

namespace TAVO::Central {

namespace {

using Math::Mat4x4;
using Math::Quaternion;
using Math::Vec3;
using SG::SceneGraph;
using SG::SGBaseNode;

// Tells the helpers below which of their two value arguments counts: they receive both a vector
// and a quaternion, read the vector for Translation and the quaternion for Rotation, and ignore
// the other one.
enum class Channel { Translation, Rotation };

bool IsKind(SGBaseNode& node, TAVO::NodeType kind)
{
    return node.GetType() == ToInt(kind);
}

// Multiplied on the right of a world matrix, this gives the local one: world = local x parent, so
// local = world x inverse(parent). With an unrotated, unscaled parent at x = 10, a world x of 12
// becomes a local x of 2.
Mat4x4 InverseParentWorld(const SGBaseNode& node)
{
    return node.ValueOf<Mat4x4>("ParentWorldTransform").Inverse();
}

void WriteTranslation(SGBaseNode& node, const Vec3& t)
{
    node.SetValueOf("TransX", t.x);
    node.SetValueOf("TransY", t.y);
    node.SetValueOf("TransZ", t.z);
}

// The local values that put the node's world matrix at the typed world translation or rotation.
void WriteWorldValue(SGBaseNode& node, Channel channel, const Vec3& t, const Quaternion& q)
{
    if (channel == Channel::Translation) {
        // Starts from the current world matrix and replaces just its translation, held in elements
        // 12 to 14. Only the local translation taken from the product is written back, so the
        // rotation and scale channels keep their values.
        Mat4x4 world = node.ValueOf<Mat4x4>("WorldTransform");
        world.m[12] = t.x;
        world.m[13] = t.y;
        world.m[14] = t.z;
        WriteTranslation(node, world.Multiply(InverseParentWorld(node)).GetTranslation());
    } else {
        // Needs no current world matrix: the typed rotation replaces the old one completely, and
        // just the orientation is taken from the product. The translation channels are not
        // touched.
        node.SetValueOf("Rotation", q.ToMat4x4().Multiply(InverseParentWorld(node)).ToQuaternion());
    }
}

// Poses the joint's skeleton so that the joint reaches the value: a one-shot temporary effector, an
// IK solve now, the effector deleted again. The joint keeps the effector link it had.
void PlaceJointWithIK(SGBaseNode& joint, Channel channel, const Vec3& t, const Quaternion& q)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    // Must be read before the temporary effector is created, because the joint's link is put back
    // from this copy at the end.
    const std::string oldLink = joint.ValueOf<std::string>("Effector");
    SGBaseNode* effector = graph.GetSGNode(SG::CreateTmpEffector(joint.GetUUID()));
    if (!effector)
        return;
    // The effector type has to match the goal that is written, so that the solve pulls on the
    // edited channel. The goal of the other channel stays as the effector was created with it.
    if (channel == Channel::Translation) {
        effector->SetValueOf("EffectorType", IKSolver::EffectorType::Translation);
        effector->SetValueOf("TransGoalX", t.x);
        effector->SetValueOf("TransGoalY", t.y);
        effector->SetValueOf("TransGoalZ", t.z);
    } else {
        effector->SetValueOf("EffectorType", IKSolver::EffectorType::Orientation);
        effector->SetValueOf("RotGoal", q);
    }
    // The solve has to come after the goals are written and before the effector is deleted, or it
    // would have no goal to reach. The old link is restored after the deletion, so that it is the
    // last value the joint's link receives.
    Application::GlobalRenderer().RequestIKRun();
    graph.DeleteNode(effector->GetUUID(), false);
    joint.SetValueOf("Effector", oldLink);
    joint.SetValueOf("SelectedIn", true);
}

// A default-constructed result means refusal; the caller then stops before it flags the pose,
// creates a key or stores a point.
struct EntryResult {
    bool accepted = false;      // a node the command may act on
    bool effectorEdited = false;
};

// The edit of SetTransValues / SetRotValues by node kind. The caller holds GlobalSceneMutex.
EntryResult ApplyEntryLocked(SGBaseNode& node, Channel channel, const Vec3& v, bool global, bool setUsingIK,
                             bool effWrtprev)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    const Quaternion q = Quaternion::FromEulerDegrees(v.x, v.y, v.z);
    const bool translation = channel == Channel::Translation;
    // Starts out as accepted. A node kind that no branch below matches is left unchanged but is
    // still reported as accepted, so the caller's follow-up steps run for it too.
    EntryResult result{true, false};
    // A Transform takes the typed values straight into its own channels whatever global says; a
    // Joint does so only when global is off. A Joint with global on falls through to the next
    // branch.
    if (IsKind(node, TAVO::NodeType::Transform) || (IsKind(node, TAVO::NodeType::Joint) && !global)) {
        if (translation)
            WriteTranslation(node, v);
        else
            node.SetValueOf("Rotation", q);
    } else if (IsKind(node, TAVO::NodeType::Joint)) {
        // Two ways to the same world value: the IK solve may move other joints of the skeleton to
        // reach it, while the direct write changes this joint's own channels.
        if (setUsingIK)
            PlaceJointWithIK(node, channel, v, q);
        else
            WriteWorldValue(node, channel, v, q);
    } else if (IsKind(node, TAVO::NodeType::IKEffector)) {
        // Set for both channels, because a moved goal has no effect on the skeleton until the
        // caller requests an IK run.
        result.effectorEdited = true;
        if (translation && effWrtprev) {
            // In this mode the typed numbers are offsets from the present goal: a goal x of 1.0
            // and a typed 0.5 give 1.5. Without it, as in the next branch, the goal x would become
            // 0.5.
            const Vec3 sum(node.ValueOf<double>("TransGoalX") + v.x, node.ValueOf<double>("TransGoalY") + v.y,
                           node.ValueOf<double>("TransGoalZ") + v.z);
            std::cout << "New Values : [ " << sum.x << ", " << sum.y << ", " << sum.z << " ]\n";
            node.SetValueOf("TransGoalX", sum.x);
            node.SetValueOf("TransGoalY", sum.y);
            node.SetValueOf("TransGoalZ", sum.z);
        } else if (translation) {
            node.SetValueOf("TransGoalX", v.x);
            node.SetValueOf("TransGoalY", v.y);
            node.SetValueOf("TransGoalZ", v.z);
        } else if (effWrtprev) {
            const auto current = node.ValueOf<Quaternion>("RotGoal").ToMat3x3();
            node.SetValueOf("RotGoal", current.Transpose().Multiply(q.ToMat3x3()).ToQuaternion());
        } else {
            node.SetValueOf("RotGoal", q.ToMat3x3().ToQuaternion());
        }
    } else if (IsKind(node, TAVO::NodeType::Light)) {
        // Lights take the typed values as world values even when global is off, so the parent's
        // matrix is divided out here in both cases.
        WriteWorldValue(node, channel, v, q);
        graph.AddModifiedNode(node.GetUUID());
    } else if (IsKind(node, TAVO::NodeType::Mesh)) {
        // A mesh is placed through its parent: the channels written are the parent's, while the
        // mesh itself is recorded as modified. If the parent can't be found, the entry is refused
        // and nothing has been written.
        SGBaseNode* parent = graph.GetSGNode(node.ValueOf<std::string>("Parent"));
        if (!parent)
            return {};
        WriteWorldValue(*parent, channel, v, q);
        graph.AddModifiedNode(node.GetUUID());
    }
    return result;
}

} // namespace

void TAVOCentral::SetTransValues(float x, float y, float z, QString UUID, bool global, bool setUsingIK,
                                 bool effWrtprev)
{
    EnterTransformValues(Vec3(x, y, z), UUID, global, setUsingIK, effWrtprev, true);
}

void TAVOCentral::SetRotValues(float x, float y, float z, QString UUID, bool global, bool setUsingIK,
                               bool effWrtprev)
{
    EnterTransformValues(Vec3(x, y, z), UUID, global, setUsingIK, effWrtprev, false);
}

// Common path of both setters. It applies the edit under the lock, reads ForceUpdate for its
// effect (the value is discarded) and flags the renderer; then come the optional key, the GUI
// signal and the store point. An unknown UUID or a refused entry ends the call before these
// follow-up steps.
void TAVOCentral::EnterTransformValues(const Vec3& values, const QString& uuid, bool global, bool setUsingIK,
                                       bool effWrtprev, bool translation)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SGBaseNode* node = graph.GetSGNode(uuid.toStdString());
        if (!node)
            return;
        const EntryResult result = ApplyEntryLocked(*node, translation ? Channel::Translation : Channel::Rotation,
                                                    values, global, setUsingIK, effWrtprev);
        if (!result.accepted)
            return;
        (void)node->ValueOf<bool>("ForceUpdate");
        Application::GlobalRenderer().FlagPoseChanged();
        if (result.effectorEdited)
            Application::GlobalRenderer().RequestIKRun();
    }
    // Runs after the first lock has been released and before the store point, so that the point is
    // taken with the new key in place.
    if (AutoKey)
        CommandHooks::CreateKeyForSelected();
    // Taken again because StorePointUnlessPlayingLocked expects its caller to hold the mutex.
    std::scoped_lock lock(GlobalSceneMutex);
    emit graph.UpdateGUISignal(true);
    StorePointUnlessPlayingLocked();
}

// Changes one axis per call: axis 0, 1 or 2 picks x, y or z, and the other two numbers don't enter
// the result. With global on, the picked number is a world scale and is converted to local
// channels.
void TAVOCentral::SetScaleValues(float x, float y, float z, int axis, QString inUUID, bool global)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    SGBaseNode* target = nullptr;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SGBaseNode* node = graph.GetSGNode(inUUID.toStdString());
        // As with typed translations, a mesh hands the edit to its parent; other kinds are scaled
        // themselves.
        target = node && IsKind(*node, TAVO::NodeType::Mesh) ? graph.GetSGNode(node->ValueOf<std::string>("Parent"))
                                                              : node;
        if (!target)
            return;
        // All three channels must exist. Without them no scale is written, yet the update, key,
        // store point and signals further down still run.
        if (target->HasAttribute("ScaleX") && target->HasAttribute("ScaleY") && target->HasAttribute("ScaleZ")) {
            // The identity stands in where the node has no parent matrix, which makes its world
            // and local values the same.
            const Mat4x4 toLocal =
                target->HasAttribute("ParentWorldTransform") ? InverseParentWorld(*target) : Mat4x4();
            // Applied to the local or the world scale alike. With axis 1 and y = 2, (1, 1, 1)
            // becomes (1, 2, 1); an axis outside 0 to 2 returns the scale unchanged.
            auto replaced = [&](Vec3 s) {
                if (axis == 0)
                    s.x = x;
                else if (axis == 1)
                    s.y = y;
                else if (axis == 2)
                    s.z = z;
                return s;
            };
            const Vec3 old(target->ValueOf<double>("ScaleX"), target->ValueOf<double>("ScaleY"),
                           target->ValueOf<double>("ScaleZ"));
            Vec3 s = replaced(old);
            if (global) {
                Quaternion r;
                Vec3 worldScale;
                Vec3 t;
                // Splits the world matrix, swaps one scale component and rebuilds it with the same
                // rotation and translation. Under an unrotated parent of scale 2, a local scale of
                // 1 is 2 in world; typing 3 for x gives world (3, 2, 2) and local (1.5, 1, 1).
                target->ValueOf<Mat4x4>("WorldTransform").Decompose(r, worldScale, t);
                const Mat4x4 world = Mat4x4::ComposeSRT(replaced(worldScale), r.ToMat4x4(), t);
                Quaternion localR;
                Vec3 localT;
                // Overwrites the s computed for the local case. The local rotation and translation
                // that come out are printed but not written to the node.
                world.Multiply(toLocal).Decompose(localR, s, localT);
                auto print = [](const char* label, const Vec3& v) {
                    std::cout << label << v.x << " " << v.y << " " << v.z << "\n";
                };
                print("Old Scale was: ", old);
                print("Input new Scale was: ", Vec3(x, y, z));
                print("New Computed LT Scale is: ", s);
                print("New Computed LT trans is: ", localT);
                print("New Computed LT rot is: ", localR.ToEuler(static_cast<Math::EulerRotationSequence>(0)));
            }
            // Writes all three components, since the conversion from world can change more than
            // the axis that was typed.
            target->SetValueOf("ScaleX", s.x);
            target->SetValueOf("ScaleY", s.y);
            target->SetValueOf("ScaleZ", s.z);
            graph.AddModifiedNode(inUUID.toStdString());
        }
    }
    {
        std::scoped_lock lock(GlobalSceneMutex);
        (void)target->ValueOf<bool>("ForceUpdate");
    }
    if (AutoKey)
        CommandHooks::CreateKeyForSelected();
    std::scoped_lock lock(GlobalSceneMutex);
    StorePointUnlessPlayingLocked();
    Application::GlobalRenderer().FlagPoseChanged();
    Application::GlobalRenderer().FlagStructureChanged();
    Application::GlobalRenderer().FlagGhostsChanged();
    emit graph.UpdateGUISignal(false);
    emit graph.UpdateACsSignal(true);
}

void TAVOCentral::SetTransParentMode(QString uuid, bool val)
{
    {
        // The frame reads the stored UUID text when it hands the pick over.
        std::scoped_lock lock(GlobalSceneMutex);
        Application::GlobalRenderer().SetTransParentMode(uuid.toStdString(), val);
    }
    emit SceneGraph::GetInstance()->UpdateGUISignal(false);
}

bool TAVOCentral::getSetTransParentMode()
{
    return Application::GlobalRenderer().GetTransParentMode();
}

// Moves a Transform from its parent to directly below the current scene. Its local channels are
// not recalculated: a local x of 2 under a parent at x = 10 stood at 12 and stands at 2
// afterwards.
void TAVOCentral::RemoveTransParent(QString uuid)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    std::scoped_lock lock(GlobalSceneMutex);
    // Ends a pending parent pick first, so that this happens even when the node isn't found or has
    // nothing to detach from.
    Application::GlobalRenderer().SetTransParentMode(std::string(), false);
    SGBaseNode* node = graph.GetSGNode(uuid.toStdString());
    if (!node)
        return;
    if (IsKind(*node, TAVO::NodeType::Transform)) {
        SGBaseNode* parent = graph.GetSGNode(node->ValueOf<std::string>("Parent"));
        SGBaseNode* scene = graph.GetSGNode(graph.GetCurrentScene());
        // A transform without a parent, or already below the scene, has nothing to detach from.
        if (!parent || !scene || parent == scene)
            return;
        // Tested once and reused, so that the commits, the disconnect and the reset agree on
        // whether the matrix link exists at both ends.
        const bool parentHasWorld = parent->HasAttribute("WorldTransform");
        const bool hasParentWorld = node->HasAttribute("ParentWorldTransform");
        parent->GetAttribute("Self")->Commit(false);
        if (parentHasWorld)
            parent->GetAttribute("WorldTransform")->Commit(false);
        node->GetAttribute("Parent")->Commit(false);
        if (hasParentWorld)
            node->GetAttribute("ParentWorldTransform")->Commit(false);
        // Two links tie a child to its parent, the identity link (Self to Parent) and the matrix
        // link. Both are cut before the new values are set, so that the old parent no longer feeds
        // these inputs.
        graph.DisConnectByName(parent->GetUUID(), "Self", node->GetUUID(), "Parent", false);
        if (parentHasWorld && hasParentWorld)
            graph.DisConnectByName(parent->GetUUID(), "WorldTransform", node->GetUUID(), "ParentWorldTransform",
                                   false);
        node->SetValueOf("Parent", scene->GetUUID());
        // The scene has no world matrix: the detached transform stands in world space.
        if (hasParentWorld)
            node->SetValueOf("ParentWorldTransform", Mat4x4());
        // This point is taken with the old links cut and the new values set, but before the scene
        // is connected; the one at the end of the method follows the finished change.
        StorePointUnlessPlayingLocked();
        graph.ConnectByName(scene->GetUUID(), "Self", node->GetUUID(), "Parent", false);
    }
    Application::GlobalRenderer().FlagStructureChanged();
    UpdateTreeViewModel();
    StorePointUnlessPlayingLocked();
    emit graph.UpdateGUISignal(true);
}

} // namespace TAVO::Central
