/*
 * Turns the postures stored on a node into spheres and bones, one set per skeleton. PosRenderables
 * reads "SkelRefPos", has the first record of each skeleton converted to a DOF vector and hands
 * that to a PostureRenderable, which works out joint positions and places its shapes. Construction
 * gets the positions by posing the live skeleton for a moment, while UpdatePosture computes them
 * from matrices. Spheres follow the skeleton's joint order and bones follow the order of the
 * joints that have a parent in the list; construction and Place both depend on this pairing.
 * Drawing does not read the stored postures again, so a changed record shows only after
 * RefreshPostures.
 */
#include "renderer/renderables/PostureRenderables.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/records/Color.h"
#include "core/objectmodel/skeleton/Joint.h"
#include "core/objectmodel/skeleton/Skel.h"
#include "core/values/ik/IKEnums.h"
#include "core/values/ik/SkelRefPos.h"
#include "ik/nodes/SkeletonPostures.h"
#include "ik/postures/JointChainMatrices.h"
#include "renderer/objects/DisplayScale.h"
#include "renderer/objects/SolidPrimitives.h"
#include "renderer/renderables/SimpleRenderable.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <spdlog/spdlog.h>

#include <cmath>

namespace TAVO::Renderer {

namespace {

const Color StartColour{0.8f, 0.0f, 0.8f, 0.7f};

// The index of each joint's parent joint in the skeleton's list, -1 for a root or another parent.
std::vector<int> ParentIndices(const Skeleton::Skel& skeleton)
{
    const auto& joints = skeleton.GetJoints();
    std::vector<int> parents(joints.size(), -1);
    for (std::size_t i = 0; i < joints.size(); ++i) {
        // The result holds positions in the joint list, so it can index the joint positions
        // directly: a chain of hip, knee and ankle gives {-1, 0, 1}.
        const auto parent = std::dynamic_pointer_cast<Skeleton::Joint>(joints[i]->GetParent());
        if (!parent)
            continue;
        for (std::size_t j = 0; j < joints.size(); ++j)
            if (joints[j] == parent)
                parents[i] = static_cast<int>(j);
    }
    return parents;
}

// The stored posture of the skeleton as a DOF vector. Reading it poses the live skeleton, which is
// given back the pose it had.
Math::MatMxN PostureDOFs(const IKSolver::posture& stored, const std::string& skeletonId, Skeleton::Skel& skeleton)
{
    const Math::MatMxN saved = skeleton.GetDOFVector();
    Math::MatMxN dofs = saved;
    IKSolver::ApplyPostureMapsToSkeleton(stored, dofs, skeletonId);
    // The world transforms are updated after the DOFs are set back, so that the joints' matrices
    // belong to the restored pose again.
    skeleton.SetPosture(saved);
    skeleton.UpdateWorldTransforms();
    return dofs;
}

// Null when the node is gone or its object is not a skeleton; both callers then skip the entry.
std::shared_ptr<Skeleton::Skel> SkeletonOf(const std::string& skeletonId)
{
    const SG::SGBaseNode* node = SG::SceneGraph::GetInstance()->GetSGNode(skeletonId);
    return node ? std::dynamic_pointer_cast<Skeleton::Skel>(node->GetObject()) : nullptr;
}

} // namespace

// ---- PostureRenderable ----

PostureRenderable::PostureRenderable(std::string skeletonId_, const Math::MatMxN& dofs_,
                                     const std::shared_ptr<Skeleton::Skel>& skeleton, QOpenGLShaderProgram* mainProgram_,
                                     QOpenGLShaderProgram* basicProgram_, double size)
    : BaseRenderable(static_cast<int>(GizmoKind::None)), skeletonId(std::move(skeletonId_)), dofs(dofs_),
      mainProgram(mainProgram_), basicProgram(basicProgram_)
{
    // Without a skeleton both lists stay empty, and the other methods then have nothing to place,
    // colour or draw.
    if (!skeleton)
        return;
    // The live skeleton stands in the posture while the positions are read, then gets its own back.
    const Math::MatMxN saved = skeleton->GetDOFVector();
    skeleton->SetPosture(dofs);
    skeleton->UpdateWorldTransforms();
    std::vector<Vec3> positions;
    for (const auto& joint : skeleton->GetJoints())
        positions.push_back(joint->GetWorldTransform().GetTranslation());
    // The positions are copies by now, so the live pose can go back before the shapes are built.
    skeleton->SetPosture(saved);
    skeleton->UpdateWorldTransforms();

    const std::vector<int> parents = ParentIndices(*skeleton);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        auto sphere = std::make_unique<SimpleRenderable>(std::string(), mainProgram,
                                                         static_cast<int>(SimpleRenderableKind::Sphere), size,
                                                         static_cast<int>(GizmoKind::None),
                                                         std::vector<std::string>(), std::string(), 5);
        sphere->GetRenderObject()->SetColor(StartColour.r, StartColour.g, StartColour.b, StartColour.a);
        spheres.push_back(std::move(sphere));
        // A joint without a parent in the list gets a sphere but no bone, so a bone's index can
        // lag behind its joint's index.
        if (parents[i] < 0)
            continue;
        auto bone = std::make_unique<Cone>();
        // The length is the distance between the two joints in this posture: a joint at (3, 4, 0)
        // with its parent at the origin gets a bone of length 5. UpdatePosture does not build the
        // bone again; it only realigns it.
        const double length = positions[i].Subtract(positions[static_cast<std::size_t>(parents[i])]).Length();
        bone->Build(mainProgram, 0.0, 360.0, length, 0.4 * size, 0.4 * size, 5);
        bone->SetColor(StartColour.r, StartColour.g, StartColour.b, StartColour.a);
        bones.push_back(std::move(bone));
    }
    Place(positions, parents);
}

PostureRenderable::~PostureRenderable()
{
    ReleaseRenderObjects();
}

void PostureRenderable::ReleaseRenderObjects()
{
    // The destructor calls this too; a second call finds both lists empty and does nothing.
    dofs = Math::MatMxN();
    for (auto& bone : bones)
        bone->ReleaseGL();
    for (auto& sphere : spheres)
        sphere->ReleaseRenderObjects();
    bones.clear();
    spheres.clear();
}

BaseRenderObject* PostureRenderable::GetRenderObject()
{
    // The first joint's sphere stands for the whole posture.
    return spheres.empty() ? nullptr : spheres.front()->GetRenderObject();
}

void PostureRenderable::SetSelection(bool selected, int)
{
    if (!Node())
        return;
    SelectNode(selected);
    spdlog::warn("PostureRenderable::SetSelection: {}", selected);
}

void PostureRenderable::Place(const std::vector<Vec3>& positions, const std::vector<int>& parents)
{
    // Counts bones apart from joints, in the order construction added them: parents {-1, 0, 1, 0}
    // give joints 1, 2 and 3 the bones 0, 1 and 2. The bounds checks below cover a joint list that
    // has grown or shrunk since.
    std::size_t bone = 0;
    for (std::size_t i = 0; i < positions.size() && i < spheres.size(); ++i) {
        Mat4x4 at;
        at.m[12] = positions[i].x;
        at.m[13] = positions[i].y;
        at.m[14] = positions[i].z;
        if (BaseRenderObject* object = spheres[i]->GetRenderObject())
            object->SetLocalTransform(at);
        if (i < parents.size() && parents[i] >= 0 && static_cast<std::size_t>(parents[i]) < positions.size() &&
            bone < bones.size())
            bones[bone++]->AlignBetweenPoints(positions[i], positions[static_cast<std::size_t>(parents[i])]);
    }
}

void PostureRenderable::UpdatePosture(const Math::MatMxN& newDofs, const std::shared_ptr<Skeleton::Skel>& skeleton)
{
    if (!skeleton)
        return;
    dofs = newDofs;
    IKSolver::JointMatrixMap locals;
    // Local matrices come first because the world matrices are chained from them. Neither step
    // poses the skeleton.
    IKSolver::BuildLocalTransformsFromSkelDOFVector(locals, skeleton, dofs);
    IKSolver::JointMatrixMap worlds;
    IKSolver::BuildWorldTransformsFromLocals(worlds, skeleton, locals);
    // Construction stands the posture under the skeleton's parent; the refresh keeps it there.
    const Mat4x4 parentWorld = skeleton->GetParentWorldTransform();
    std::vector<Vec3> positions;
    for (const auto& joint : skeleton->GetJoints()) {
        const auto found = worlds.find(joint);
        // A joint without a matrix falls back to the identity instead of being skipped, which
        // would shift every later position onto the wrong sphere.
        const Mat4x4 world = found != worlds.end() ? found->second : Mat4x4();
        // The parent's transform is applied last: a joint at (0, 10, 0) under a parent moved by
        // (5, 0, 0) lands at (5, 10, 0).
        positions.push_back(world.Multiply(parentWorld).GetTranslation());
    }
    Place(positions, ParentIndices(*skeleton));
}

void PostureRenderable::SetPostureColor(double r, double g, double b, double a)
{
    for (auto& sphere : spheres)
        if (BaseRenderObject* object = sphere->GetRenderObject())
            object->SetColor(r, g, b, a);
    for (auto& bone : bones)
        bone->SetColor(r, g, b, a);
}

void PostureRenderable::Update(Vec3, Vec3, Vec3, bool, bool)
{
    Mat4x4 thickness;
    // Only x and z are scaled; y, the bone's long axis, keeps the factor 1.
    thickness.m[0] = thickness.m[10] = RenderableDisplayScale;
    for (auto& bone : bones) {
        const Mat4x4 along = bone->GetParentTransform();
        bone->SetParentTransform(thickness.Multiply(along));
        bone->Draw();
        // Without this the thickness would build up from draw to draw: a display scale of 2 would
        // give 2, then 4, then 8.
        bone->SetParentTransform(along);
    }
    const Vec3 zero;
    for (auto& sphere : spheres)
        sphere->Update(zero, zero, zero, false, false);
}

// ---- PosRenderables ----

PosRenderables::PosRenderables(std::string nodeId_, QOpenGLShaderProgram* mainProgram,
                               QOpenGLShaderProgram* basicProgram, double size)
    : BaseRenderable(static_cast<int>(GizmoKind::None)), nodeId(std::move(nodeId_))
{
    SG::SGBaseNode* node = Node();
    if (!node)
        return;
    const auto stored = node->ValueOf<IKSolver::SkelRefPos>("SkelRefPos");
    for (const auto& [skeletonId, records] : stored.postures) {
        const std::shared_ptr<Skeleton::Skel> skeleton = SkeletonOf(skeletonId);
        // A skeleton without a stored record, or gone, has nothing to show.
        if (records.empty() || !skeleton)
            continue;
        // Only the first record of a skeleton is shown. The live skeleton is posed and restored
        // twice here, once for the DOFs and once in the constructor for the positions.
        const Math::MatMxN dofs = PostureDOFs(records.front(), skeletonId, *skeleton);
        postures.push_back(
            std::make_unique<PostureRenderable>(skeletonId, dofs, skeleton, mainProgram, basicProgram, size));
    }
}

PosRenderables::~PosRenderables()
{
    ReleaseRenderObjects();
}

void PosRenderables::ReleaseRenderObjects()
{
    for (auto& posture : postures)
        posture->ReleaseRenderObjects();
    postures.clear();
}

BaseRenderObject* PosRenderables::GetRenderObject()
{
    return postures.empty() ? nullptr : postures.front()->GetRenderObject();
}

void PosRenderables::SetSelection(bool selected, int)
{
    if (!Node())
        return;
    SelectNode(selected);
    spdlog::warn("PosRenderables::SetSelection: {}", selected);
}

bool PosRenderables::IsShown()
{
    SG::SGBaseNode* node = Node();
    // Type None hides the node even when it is current or selected.
    if (!node || node->ValueOf<IKSolver::RefPosType>("RefPosType") == IKSolver::RefPosType::None)
        return false;
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    const SG::SGBaseNode* settings = graph.GetSGNode(graph.GetDefaultAllSettingsNode());
    // A missing settings node counts as no current posture.
    const std::string current = settings ? settings->ValueOf<std::string>("CurrentRefPos") : std::string();
    if (current == nodeId || node->ValueOf<bool>("SelectedOut"))
        return true;
    // When another node is current, the frame no longer matters. Otherwise a "KnotValue" of 12
    // shows at "Frame" 12 but not at 12.5; the tolerance absorbs rounding in the doubles.
    return current.empty() && std::abs(node->ValueOf<double>("Frame") - node->ValueOf<double>("KnotValue")) < 1e-5;
}

void PosRenderables::Update(Vec3 eye, Vec3 target, Vec3 up, bool scaleWithDistance, bool faceCamera)
{
    if (!IsShown())
        return;
    // IsShown has already returned false for a missing node, so Node() can be used here without
    // its own check. The colour is read at each draw, so a change needs no refresh.
    const Color colour = Node()->ValueOf<Color>("RefPosColor");
    for (auto& posture : postures) {
        posture->SetPostureColor(colour.r, colour.g, colour.b, colour.a);
        posture->Update(eye, target, up, scaleWithDistance, faceCamera);
    }
}

void PosRenderables::RefreshPostures()
{
    SG::SGBaseNode* node = Node();
    if (!node)
        return;
    const auto stored = node->ValueOf<IKSolver::SkelRefPos>("SkelRefPos");
    // Paired by skeleton: a skeleton added since construction gets no posture, a posture whose
    // skeleton lost its record keeps its place.
    for (auto& posture : postures) {
        const auto entry = stored.postures.find(posture->GetNodeID());
        const std::shared_ptr<Skeleton::Skel> skeleton = SkeletonOf(posture->GetNodeID());
        if (entry == stored.postures.end() || entry->second.empty() || !skeleton)
            continue;
        // Runs whether or not the node is shown, so the postures are already in place when it next
        // appears.
        posture->UpdatePosture(PostureDOFs(entry->second.front(), entry->first, *skeleton), skeleton);
    }
}

} // namespace TAVO::Renderer
