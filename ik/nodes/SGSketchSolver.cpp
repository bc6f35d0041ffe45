#include "ik/nodes/SGSketchSolver.h"

#include "ik/sketch/SketchSolver.h"
#include "ik/sketch/ViewProjection.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/NodeInputs.h"
#include "scenegraph/nodes/SGSketchSpline.h"

#include "core/curves/CurveSampling.h"
#include "core/math/Mat4x4.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/camera/Camera.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "core/objectmodel/skeleton/Joint.h"
#include "core/objectmodel/sketch/SketchSpline.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <iostream>
#include <limits>
#include <vector>

namespace TAVO::SG {

using Math::Quaternion;
using Math::Vec3;
using NodeInputs::Read;

namespace {

constexpr int JointType = ToInt(NodeType::Joint);
// A start joint's image must lie this near to the stroke's end on the sketch plane.
constexpr double StartJointReach = 0.03;
constexpr double NoDistance = 1000000.0;

std::shared_ptr<Sketch::SketchSolver> AsSketchSolver(const std::shared_ptr<Base::BaseNode>& object)
{
    if (auto solver = std::dynamic_pointer_cast<Sketch::SketchSolver>(object))
        return solver;
    const std::string name = object ? object->GetName() : std::string("SketchSolver");
    spdlog::error("SGSketchSolver: object \"{}\" is not a sketch solver; a new one is wrapped", name);
    return std::make_shared<Sketch::SketchSolver>(name);
}

Vec3 WorldPositionOf(const SGBaseNode& node)
{
    return Read<Math::Mat4x4>(node, "WorldTransform").GetTranslation();
}

std::shared_ptr<Skeleton::Joint> JointOf(const SGBaseNode& node)
{
    return std::dynamic_pointer_cast<Skeleton::Joint>(node.GetObject());
}

// The smallest distance from the point to any of the images.
double DistanceToImages(const Vec3& point, const std::vector<Vec3>& images)
{
    double best = NoDistance;
    for (const Vec3& image : images)
        best = std::min(best, point.Subtract(image).Length());
    return best;
}

// The chain as grown: joint nodes and their joint objects, start joint first.
struct JointChain {
    std::vector<SGBaseNode*> Nodes;
    std::vector<std::shared_ptr<Skeleton::Joint>> Joints;

    bool Holds(const SGBaseNode* node) const { return std::find(Nodes.begin(), Nodes.end(), node) != Nodes.end(); }
};

// Appends, from the chain's last joint on, the visible child joint whose image (on the plane
// through refPoint) lies nearest to the stroke, until no child is left or the images' path
// gets longer than the stroke.
void GrowChain(JointChain& chain, const Sketch::ViewProjection& view, const Vec3& refPoint,
               const std::vector<Vec3>& strokeImages, double strokeLength)
{
    SceneGraph* graph = SceneGraph::GetInstance();
    bool hasPrevious = false;
    Vec3 previous;
    double length = 0.0;
    for (;;) {
        SGBaseNode* winner = nullptr;
        std::shared_ptr<Skeleton::Joint> winnerJoint;
        Vec3 winnerImage;
        double best = std::numeric_limits<double>::infinity();
        for (const std::string& uuid : graph->GetChildren(chain.Nodes.back()->GetUUID())) {
            SGBaseNode* child = graph->GetSGNode(uuid);
            if (!child || child->GetType() != JointType || !Read<bool>(*child, "Visible"))
                continue;
            auto joint = JointOf(*child);
            if (!joint || chain.Holds(child))
                continue;
            const Vec3 image = view.OntoPlane(WorldPositionOf(*child), refPoint);
            const double distance = DistanceToImages(image, strokeImages);
            if (distance < best) {
                best = distance;
                winner = child;
                winnerJoint = std::move(joint);
                winnerImage = image;
            }
        }
        if (!winner)
            return;
        if (hasPrevious)
            length += winnerImage.Subtract(previous).Length();
        if (length > strokeLength)
            return;
        previous = winnerImage;
        hasPrevious = true;
        chain.Nodes.push_back(winner);
        chain.Joints.push_back(std::move(winnerJoint));
    }
}

// The world matrix of the chain's first joint's parent when that parent is a joint with a node
// (a chain too short to solve reads nothing).
Math::Mat4x4 ParentWorldOf(const std::vector<std::shared_ptr<Skeleton::Joint>>& chain)
{
    const auto parent = chain.size() < 2 || !chain.front() ? nullptr : std::dynamic_pointer_cast<Skeleton::Joint>(chain.front()->GetParent());
    const SGBaseNode* node = parent ? SceneGraph::GetInstance()->GetSGNodeForBaseNode(parent) : nullptr;
    return node ? node->ValueOf<Math::Mat4x4>("WorldTransform") : Math::Mat4x4();
}

// The joint's solved local rotation handed through its constraint, so that rotation and DOFs agree.
void ConformToConstraint(Skeleton::Joint& joint)
{
    if (const auto constraint = joint.GetAnatomicalJoint())
        constraint->SetFromLocalRotation(joint.GetRotation(), joint.GetScale(), joint.GetTranslation());
    joint.UpdateLocalTransformFromConstraint();
}

} // namespace

SGSketchSolver::SGSketchSolver(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(AsSketchSolver(object))
    , Solver(std::static_pointer_cast<Sketch::SketchSolver>(Object))
{
    AddStringAttribute("Spline", Input, NeverDirty, true, std::string());
    AddStringAttribute("Parent", Input, FromInputs, true, std::string());
    AddBoolAttribute("CPsChanged", Input, NeverDirty, false, false);
    AddStringVectorAttribute("MovedSGJoints", Output, FromInputs, false, std::vector<std::string>());
}

SGSketchSolver::~SGSketchSolver() = default;

int SGSketchSolver::GetType()
{
    return Solver->GetType();
}

void SGSketchSolver::ReadInputs()
{
    (void)Read<std::string>(*this, "Parent");
    (void)Read<bool>(*this, "CPsChanged");
}

SGSketchSolver::SketchScene SGSketchSolver::DefaultSketchScene()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    SketchScene scene;
    scene.Spline = dynamic_cast<SGSketchSpline*>(graph->GetSGNode(graph->GetDefaultSpline()));
    if (SGBaseNode* camera = graph->GetSGNode(graph->GetDefaultCamera()))
        scene.Camera = std::dynamic_pointer_cast<SceneObj::Camera>(camera->GetObject());
    if (SGBaseNode* settings = graph->GetSGNode(graph->GetDefaultAllSettingsNode())) {
        if (auto* sceneScale = settings->GetAttributeAs<double>("SceneScale"))
            scene.SceneScale = sceneScale->GetValue();
    }
    return scene;
}

void SGSketchSolver::Compute()
{
    Solve(DefaultSketchScene());
}

std::string SGSketchSolver::CollectJointsNearCameraRay(const Vec3& point)
{
    const SketchScene scene = DefaultSketchScene();
    return scene.Camera ? CollectJointsNearCameraRay(*scene.Camera, point) : std::string();
}

std::string SGSketchSolver::CollectJointsNearCameraRay(const SceneObj::Camera& camera, const Vec3& point)
{
    const Sketch::ViewProjection view(camera);
    const Vec3 Q = view.Eye.Subtract(view.Back.Scale(camera.GetNear() + 1.0));
    Vec3 n = view.Eye.Subtract(Q);
    SceneGraph* graph = SceneGraph::GetInstance();
    double best = NoDistance;
    std::string result;
    for (const std::string& uuid : graph->GetUUIDsOfType(JointType)) {
        SGBaseNode* node = graph->GetSGNode(uuid);
        if (!node)
            continue;
        const Vec3 J = WorldPositionOf(*node);
        Vec3 v = view.Orthographic ? view.Target.Subtract(view.Eye) : view.Eye.Subtract(J);
        v.Normalize();
        if (!(n.Dot(v) > 1e-6))
            n.Negate();
        const double nv = n.Dot(v);
        if (nv == 0.0) // the joint's ray runs along the sketch plane: it has no image
            continue;
        const Vec3 image = J.Add(v.Scale(Q.Subtract(J).Dot(n) / nv));
        const double distance = point.Subtract(image).Length();
        if (distance < best) {
            best = distance;
            result = uuid;
        }
    }
    return best < StartJointReach ? result : std::string();
}

// What one sketch solve reads of the graph: the stroke (turned round when it starts at the chain's
// far end), its images on the sketch plane and their length, and the chain grown along it.
struct SGSketchSolver::SketchProblem {
    std::vector<Vec3> stroke;
    Vec3 strokePlane;
    std::vector<Vec3> strokeImages;
    double strokeLength = 0.0;
    JointChain chain;
};

void SGSketchSolver::Solve(const SketchScene& scene)
{
    auto* moved = GetAttributeAs<std::vector<std::string>>("MovedSGJoints");
    moved->SetValue({});
    SketchProblem problem;
    if (!ReadSketchProblem(scene, problem))
        return;
    if (Read<bool>(*this, "CPsChanged"))
        RestoreSketchedRotations();
    const std::vector<std::shared_ptr<Skeleton::Joint>> solved = JointsToSolve(problem, *scene.Camera, scene.SceneScale);
    Solver->SolvePaperMethod(scene.Camera, problem.stroke, solved, ParentWorldOf(solved));
    WriteChainToNodes(problem);

    std::vector<std::string> movedNodes;
    for (size_t i = 0; i < solved.size(); ++i)
        movedNodes.push_back(problem.chain.Nodes[i]->GetUUID());
    moved->SetValue(movedNodes);
}

bool SGSketchSolver::ReadSketchProblem(const SketchScene& scene, SketchProblem& problem)
{
    Sketch::SketchSpline* spline = scene.Spline ? scene.Spline->GetSketchSpline() : nullptr;
    if (!spline)
        return false;
    spline->SetInverted(false);
    std::vector<Vec3>& stroke = problem.stroke;
    if (!Read<bool>(*scene.Spline, "FitSpline")) {
        std::cout << "Using standard Sketch\n";
        stroke = spline->GetPoints();
    } else {
        std::cout << "Using Fitted Spline\n";
        for (const auto& sample : Math::InterpBezierACVec3::CopyPoints(*spline->GetCurve(), false))
            stroke.push_back(sample.value);
    }
    if (stroke.empty())
        return false;
    if (!scene.Camera) {
        spdlog::warn("SGSketchSolver: no camera to see the stroke through; nothing posed");
        return false;
    }

    // The start joint lies at the stroke's first point, or else at its last (the stroke is then
    // marked inverted).
    const SceneObj::Camera& camera = *scene.Camera;
    std::string start = CollectJointsNearCameraRay(camera, stroke.front());
    bool startsAtEnd = false;
    if (start.empty()) {
        start = CollectJointsNearCameraRay(camera, stroke.back());
        if (!start.empty()) {
            spline->SetInverted(true);
            startsAtEnd = true;
            spdlog::info("SETTING INVERTED SPLINE POINTS TO TRUE");
        }
    }
    SceneGraph* graph = SceneGraph::GetInstance();
    SGBaseNode* startNode = start.empty() ? nullptr : graph->GetSGNode(start);
    auto joint = startNode ? JointOf(*startNode) : nullptr;
    if (!joint)
        return false;
    problem.chain.Nodes.push_back(startNode);
    problem.chain.Joints.push_back(std::move(joint));

    // The spline named by Spline says which end of the stroke the chain starts from; a name that
    // is not a sketch spline falls back to the stroke's own.
    auto* named = dynamic_cast<SGSketchSpline*>(graph->GetSGNode(Read<std::string>(*this, "Spline")));
    const Sketch::SketchSpline* namedSpline = named && named->GetSketchSpline() ? named->GetSketchSpline() : spline;
    const Vec3 refPoint = namedSpline->IsInverted() ? stroke.back() : stroke.front();
    // The fit lays the chain from the stroke's first point on, so a stroke that starts at the
    // chain's far end is turned round first.
    if (startsAtEnd)
        std::reverse(stroke.begin(), stroke.end());

    const Sketch::ViewProjection view(camera);
    problem.strokePlane = stroke.front();
    problem.strokeImages.reserve(stroke.size());
    for (const Vec3& point : stroke) {
        problem.strokeImages.push_back(view.OntoPlane(point, problem.strokePlane));
        if (problem.strokeImages.size() > 1)
            problem.strokeLength += problem.strokeImages.back().Subtract(problem.strokeImages[problem.strokeImages.size() - 2]).Length();
    }
    GrowChain(problem.chain, view, refPoint, problem.strokeImages, problem.strokeLength);
    spdlog::info("Using No Of Joints: {0}", problem.chain.Joints.size());
    return true;
}

void SGSketchSolver::RestoreSketchedRotations()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    for (const auto& [uuid, rotation] : sketchedRotations) {
        SGBaseNode* node = graph->GetSGNode(uuid);
        if (!node || !node->SetValueOf("Rotation", rotation))
            continue;
        (void)Read<bool>(*node, "ForceUpdate");
    }
}

std::vector<std::shared_ptr<Skeleton::Joint>> SGSketchSolver::JointsToSolve(const SketchProblem& problem, const SceneObj::Camera& camera,
                                                                             double sceneScale)
{
    // A last joint that already sits on the stroke's end has nothing left to follow.
    std::vector<std::shared_ptr<Skeleton::Joint>> solved = problem.chain.Joints;
    const Sketch::ViewProjection view(camera);
    const Vec3 lastImage = view.OntoPlane(WorldPositionOf(*problem.chain.Nodes.back()), problem.strokePlane);
    if (lastImage.Subtract(problem.strokeImages.back()).Length() < 0.01 * sceneScale)
        solved.pop_back();
    return solved;
}

void SGSketchSolver::WriteChainToNodes(const SketchProblem& problem)
{
    sketchedRotations.clear();
    for (size_t i = 0; i < problem.chain.Nodes.size(); ++i) {
        SGBaseNode& node = *problem.chain.Nodes[i];
        Skeleton::Joint& joint = *problem.chain.Joints[i];
        ConformToConstraint(joint);
        const Quaternion rotation = joint.GetRotation();
        sketchedRotations.emplace(node.GetUUID(), rotation);
        NodeInputs::Write(node, "Rotation", rotation);
        if (joint.GetAnatomicalType() == static_cast<int>(Skeleton::AnatomicalType::SixDOF)) {
            const Vec3 translation = joint.GetTranslation();
            NodeInputs::Write(node, "TransX", translation.x);
            NodeInputs::Write(node, "TransY", translation.y);
            NodeInputs::Write(node, "TransZ", translation.z);
        }
        (void)Read<bool>(node, "ForceUpdate");
    }
}

} // namespace TAVO::SG
