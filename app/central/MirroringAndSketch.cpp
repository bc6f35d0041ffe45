// Pose mirroring (the plane, its display, mirroring the selected chains) and the sketch commands
// (sketch mode and how a stroke is fitted to a spline).
#include "app/central/MirroringMath.h"

#include "app/central/CommandMessages.h"
#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"

#include "core/Globals.h"
#include "core/log/EscapeHtml.h"
#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/HierarchyQueries.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/SGMirroring.h"

#include <cmath>
#include <iostream>
#include <mutex>

namespace TAVO::Central {

using Math::Mat4x4;
using Math::Quaternion;
using Math::Vec3;
using SG::SceneGraph;
using SG::SGBaseNode;

// An unrotated plane gives (0, 0, 1), the normal of the XY plane. The result is unit length, which
// the reflection in MirroredWorldRotation relies on.
Vec3 MirrorNormal(const Quaternion& planeRotation)
{
    Vec3 n = planeRotation.ToMat4x4().Inverse().TransformPointProjective(Vec3(0, 0, 1));
    n.Normalize();
    return n;
}

Quaternion MirroredWorldRotation(const Quaternion& parentWorld, const Vec3& bone, const Vec3& n)
{
    // The normal as a pure quaternion, with the scalar last and zero. The product n L n keeps the
    // part of the rotation axis along n and reverses the part in the plane. With n = (0, 0, 1), a
    // turn about Z stays the same turn and a turn about X becomes the opposite one.
    Quaternion pureN(n.x, n.y, n.z, 0.0);
    pureN.Normalize();
    Quaternion mirrored = pureN.Multiply(parentWorld).Multiply(pureN);
    // Reflection v - 2(n.v)n: with n = (0, 0, 1), the bone (0.6, 0, 0.8) becomes (0.6, 0, -0.8).
    Vec3 mirroredBone = bone.Subtract(n.Scale(2.0 * n.Dot(bone)));
    mirroredBone.Normalize();
    // The bone is rigidly attached to its parent, so it swings along when the parent goes from
    // parentWorld to mirrored; this is the direction it would then have.
    Vec3 turned = mirrored.ToMat4x4().Inverse().Multiply(parentWorld.ToMat4x4()).TransformPointProjective(bone);
    turned.Normalize();
    // The sum of two unit vectors has length 2 when they agree and 0 when they are opposite. Below
    // 0.2 they are within about 11.5 degrees of opposite.
    if (turned.Add(mirroredBone).Length() < 0.2) {
        Vec3 axis = mirroredBone.Cross(n);
        // A bone along the normal has no plane with it: any axis in the mirror plane turns it over.
        if (axis.Normalize() == 0.0) {
            // The 0.9 test avoids a world axis nearly parallel to n, whose cross product would
            // vanish: n = (1, 0, 0) is crossed with Y and gives (0, 0, 1).
            axis = n.Cross(std::abs(n.x) < 0.9 ? Vec3(1, 0, 0) : Vec3(0, 1, 0));
            axis.Normalize();
        }
        // A quaternion holds half the angle, so pi / 2 makes a half turn: s is 1 and the scalar
        // part practically 0. A half turn about an axis normal to the bone reverses it.
        const double s = std::sin(M_PI / 2.0);
        mirrored = Quaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(M_PI / 2.0)).Multiply(mirrored);
    }
    return mirrored;
}

Quaternion LocalRotationForWorld(const Quaternion& currentLocal, const Mat4x4& parentWorld, const Quaternion& world,
                                 const Quaternion& target)
{
    // The transpose equals the inverse only for a pure rotation, so parentWorld must carry no
    // scale. Its translation is dropped by the 3x3 part.
    const Quaternion inverseParent = parentWorld.ToMat3x3().Transpose().ToQuaternion();
    // With row vectors, target = world * change, hence the inverse of world on the left.
    Quaternion change = world.ToMat4x4().Inverse().Multiply(target.ToMat4x4()).ToQuaternion();
    change.Normalize();
    // The world-space change is re-expressed in the parent's frame and then put in front of the
    // current local rotation. If target equals world, the change is the identity, the two parent
    // factors cancel and currentLocal comes back.
    return inverseParent.Multiply(change).Multiply(inverseParent.Conjugate()).Multiply(currentLocal);
}

namespace {

// The caller must hold GlobalSceneMutex, and keep it while using the returned node pointers.
std::vector<SGBaseNode*> SelectedJointsLocked()
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    std::vector<SGBaseNode*> joints;
    for (const std::string& uuid : graph.GetUUIDsOfType(ToInt(TAVO::NodeType::Joint)))
        if (SGBaseNode* joint = graph.GetSGNode(uuid); joint && joint->ValueOf<bool>("SelectedOut"))
            joints.push_back(joint);
    return joints;
}

// Names the attributes MirrorChainLocked reads from or writes to a parent, so it is tested before
// any of them is touched.
bool HasTransform(const SGBaseNode& node)
{
    return node.HasAttribute("Rotation") && node.HasAttribute("WorldTransform") &&
           node.HasAttribute("ParentWorldTransform");
}

// Mirrors the parents of the selected joint's processing list (its recruited ancestors above the
// nearest); the entries keep their world orientations. The caller holds GlobalSceneMutex.
void MirrorChainLocked(SGBaseNode& selected, const Vec3& n)
{
    SceneGraph& graph = *SceneGraph::GetInstance();
    const std::vector<std::string> chain = SG::GetRecruitedJointChain(selected.GetUUID());
    std::vector<SGBaseNode*> entries;
    // Walks the chain backwards and leaves out its last element: with three entries it visits
    // chain[1], then chain[0]. A chain of one or none adds nothing, and only the selected joint
    // remains.
    for (std::size_t i = chain.size(); i-- > 1;)
        if (SGBaseNode* node = graph.GetSGNode(chain[i - 1]))
            entries.push_back(node);
    entries.push_back(&selected);
    // The world matrices are taken before any rotation is written, because turning a parent moves
    // the entries below it.
    std::vector<Mat4x4> before;
    for (SGBaseNode* entry : entries)
        before.push_back(entry->ValueOf<Mat4x4>("WorldTransform"));

    for (std::size_t k = 0; k < entries.size(); ++k) {
        SGBaseNode& entry = *entries[k];
        std::cout << entry.ValueOf<std::string>("Name") << " ";
        SGBaseNode* parent = graph.GetSGNode(entry.ValueOf<std::string>("Parent"));
        // Only this entry is skipped; the rest of the chain is still mirrored.
        if (!parent || !HasTransform(*parent)) {
            Show("orange",
                 "Cannot mirror the parent of " + Logger::EscapeHtml(entry.ValueOf<std::string>("Name")) +
                     ": it has no transform",
                 true);
            continue;
        }
        const Mat4x4 parentWorld = parent->ValueOf<Mat4x4>("WorldTransform");
        const Quaternion orientation = parentWorld.ToQuaternion();
        // Read from the scene now and not from before, since earlier rounds may already have moved
        // both ends of the bone.
        Vec3 bone = entry.ValueOf<Mat4x4>("WorldTransform").GetTranslation().Subtract(parentWorld.GetTranslation());
        bone.Normalize();
        const Quaternion target = MirroredWorldRotation(orientation, bone, n);
        parent->SetValueOf("Rotation", LocalRotationForWorld(parent->ValueOf<Quaternion>("Rotation"),
                                                             parent->ValueOf<Mat4x4>("ParentWorldTransform"),
                                                             orientation, target));
        (void)parent->ValueOf<bool>("ForceUpdate");
        // The selected joint keeps its local rotation and so turns with its parent; the other
        // entries are turned back to their earlier world orientation.
        if (&entry != &selected) {
            // Read again after the parent's update: parentWorld above still holds the orientation
            // before mirroring.
            const Mat4x4 newParentWorld = parent->ValueOf<Mat4x4>("WorldTransform");
            // Row-vector order: world = local * parent, so local = world * inverse(parent). Only
            // the rotation is written back.
            entry.SetValueOf("Rotation", before[k].Multiply(newParentWorld.Inverse()).ToQuaternion());
            (void)entry.ValueOf<bool>("ForceUpdate");
        }
    }
}

} // namespace

void TAVOCentral::OrientMirroring(int val)
{
    static constexpr const char* Messages[] = {"Mirroring Plane Set to XY (Z Axis)", "Mirroring Plane Set to ZX (Y Axis)",
                                               "Mirroring Plane Set to YZ (X Axis)"};
    // Any other value sets the plane to orientation 0 without a message.
    const bool known = val >= 0 && val <= 2;
    if (known)
        Show("gray", Messages[val], false);
    std::scoped_lock lock(GlobalSceneMutex);
    SceneGraph& graph = *SceneGraph::GetInstance();
    SGBaseNode* plane = graph.GetSGNode(graph.GetDefaultMirroring());
    if (!plane)
        return;
    plane->SetValueOf("Rotation", SG::SGMirroring::PlaneRotation(known ? static_cast<unsigned>(val) : 0u));
    (void)plane->ValueOf<bool>("ForceUpdate");
    StorePointUnlessPlayingLocked();
}

// The plane is moved to the selection whether it is being shown or hidden, and no store point is
// taken here.
void TAVOCentral::SetShowMirroring(bool val)
{
    std::scoped_lock lock(GlobalSceneMutex);
    SceneGraph& graph = *SceneGraph::GetInstance();
    const std::vector<SGBaseNode*> joints = SelectedJointsLocked();
    Vec3 centre;
    if (joints.size() == 1) {
        // The plane passes through the parent of the topmost joint the selection recruits.
        SGBaseNode* node = graph.GetSGNode(joints[0]->ValueOf<std::string>("Parent"));
        const unsigned level = joints[0]->ValueOf<unsigned>("RecruitmentLevel");
        // Starts at the joint's direct parent and climbs level more steps: level 0 stays there,
        // level 2 ends two ancestors higher. The climb stops early at the last node whose parent
        // can be found.
        for (unsigned step = 0; node && step < level; ++step)
            if (SGBaseNode* up = graph.GetSGNode(node->ValueOf<std::string>("Parent")))
                node = up;
            else
                break;
        if (node)
            centre = node->ValueOf<Mat4x4>("WorldTransform").GetTranslation();
    } else if (!joints.empty()) {
        // Several joints place the plane at the average of their positions: x = 1 and x = 3 give x
        // = 2.
        for (SGBaseNode* joint : joints)
            centre = centre.Add(joint->ValueOf<Mat4x4>("WorldTransform").GetTranslation());
        centre = centre.Scale(1.0 / static_cast<double>(joints.size()));
    }
    if (SGBaseNode* plane = graph.GetSGNode(graph.GetDefaultMirroring())) {
        plane->SetValueOf("TransX", centre.x);
        plane->SetValueOf("TransY", centre.y);
        plane->SetValueOf("TransZ", centre.z);
        (void)plane->ValueOf<bool>("ForceUpdate");
    }
    // Applied even when there is no mirroring plane node to move.
    Application::GlobalRenderer().SetShowMirroring(val);
}

void TAVOCentral::PerformMirroring()
{
    std::scoped_lock lock(GlobalSceneMutex);
    SceneGraph& graph = *SceneGraph::GetInstance();
    const std::vector<SGBaseNode*> joints = SelectedJointsLocked();
    if (joints.empty()) {
        Show("orange", "Select a Joint to mirror its IK Chain", true);
        return;
    }
    const SGBaseNode* plane = graph.GetSGNode(graph.GetDefaultMirroring());
    const Vec3 n = MirrorNormal(plane ? plane->ValueOf<Quaternion>("Rotation") : Quaternion());
    // The chains are handled one after another, each starting from the pose the one before it
    // left.
    for (SGBaseNode* joint : joints)
        MirrorChainLocked(*joint, n);
    std::cout << "\n";
    Show("grey", "Mirroring performed on given IK chain", false);
    // Taken once after the loop, so one store point covers all selected chains.
    StorePointUnlessPlayingLocked();
    Application::GlobalRenderer().FlagPoseChanged();
    Application::GlobalRenderer().FlagStructureChanged();
    Application::GlobalRenderer().FlagEffectorsChanged();
}

void TAVOCentral::setSketchMode(bool val)
{
    if (val) {
        pushCursor(QStringLiteral("Sketch"));
        Show("gray", "Selected Sketching", false);
    } else if (Application::GlobalRenderer().GetSketchMode()) {
        // The cursor is popped only if sketch mode was on, so switching off twice does not remove
        // a cursor pushed by another tool.
        popCursor();
    }
    // Must come last: the branch above needs the renderer's previous mode.
    Application::GlobalRenderer().SetSketchMode(val);
}

namespace {

// The fitting setters: one attribute of the sketch spline node, a store point unless playing.
template <class T>
void SetSplineSetting(const QString& uuid, const char* attribute, T value)
{
    std::scoped_lock lock(GlobalSceneMutex);
    SGBaseNode* node = SceneGraph::GetInstance()->GetSGNode(uuid.toStdString());
    // A missing node or one without the attribute is left alone without a message, so other node
    // types are not given spline settings.
    if (!node || !node->HasAttribute(attribute))
        return;
    // T comes from the setter's argument, so FitSpline is written as bool, FitIters as int and the
    // other two as double. Changing a setter's parameter type changes the type written.
    node->SetValueOf(attribute, value);
    (void)node->ValueOf<bool>("ForceUpdate");
    StorePointUnlessPlayingLocked();
}

} // namespace

void TAVOCentral::setSplineFitSpline(QString uuid, bool val)
{
    SetSplineSetting(uuid, "FitSpline", val);
}

void TAVOCentral::setSplineFitIters(QString uuid, int val)
{
    SetSplineSetting(uuid, "FitIters", val);
}

void TAVOCentral::setSplineFitThreshold(QString uuid, double val)
{
    // The threshold the panel sets is held in the node's MaxCurvature attribute.
    SetSplineSetting(uuid, "MaxCurvature", val);
}

void TAVOCentral::setSplineFitDist(QString uuid, double val)
{
    SetSplineSetting(uuid, "DistBWCPts", val);
}

} // namespace TAVO::Central
