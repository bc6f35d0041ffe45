/*
 * Finds where an effector's goal comes from and evaluates it for a frame. GoalSource does the
 * graph lookups once in its constructor, then At answers for each frame from the stored values and
 * curve pointers. The single-goal functions, the ghost table and the interactive read all go
 * through it, so they share the same fallbacks. The pointers it keeps belong to the graph, so a
 * source is used at once and dropped.
 */
#include "ik/nodes/LayerGoals.h"

#include "core/math/Quaternion.h"
#include "core/objectmodel/ik/IKEffector.h"
#include "ik/layers/SolutionLayer.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/SGInterpBezierAC.h"

#include <string>

namespace TAVO::IKSolver {

namespace {

constexpr const char* PositionNames[3] = {"TransGoalX", "TransGoalY", "TransGoalZ"};

// The curve node that drives the node's attribute through its "OutVal", if one does.
template <class T>
SG::SGInterpBezierAC<T>* CurveOf(const SG::SGBaseNode& node, const std::string& attribute)
{
    auto* graph = SG::SceneGraph::GetInstance();
    // Several nodes can be connected to one attribute; the first one that is a curve of the right
    // value type wins, and the others are passed over.
    for (const std::string& uuid : graph->GetConnectedNodes(node.GetUUID(), attribute, "OutVal"))
        if (auto* curve = dynamic_cast<SG::SGInterpBezierAC<T>*>(graph->GetSGNode(uuid)))
            return curve;
    return nullptr;
}

template <class T>
T CurveValueAt(SG::SGInterpBezierAC<T>& curve, double frame)
{
    // A curve node without an "Interpolation" attribute is evaluated with mode 2.
    return curve.EvaluateLayered(frame, curve.template ValueOf<int>("Interpolation", 2));
}

// Where one effector's goals come from, looked up once for all the frames read: its owner's node
// (null: the effector's own goal), the node's current goal values and, for ghost frames, the
// curves that drive them.
class GoalSource {
public:
    GoalSource(const Effector& effector, bool ghostFrames) : effector(effector)
    {
        const auto owner = effector.GetIKEffector();
        node = owner ? SG::SceneGraph::GetInstance()->GetSGNodeForBaseNode(owner) : nullptr;
        if (const auto* position = dynamic_cast<const PositionEffector*>(&effector)) {
            // A node lacking the goal attribute is treated like no node at all, so At falls back
            // to the effector's own goals.
            if (node && !node->HasAttribute("TransGoalX"))
                node = nullptr;
            if (!node)
                return;
            // Fills in for a single missing channel: with "TransGoalX" present but no
            // "TransGoalZ", z comes from the effector's own goal.
            const Math::Vec3 fallback = position->GetGoal();
            for (int i = 0; i < 3; ++i) {
                current.position.At(i) = node->ValueOf<double>(PositionNames[i], fallback.At(i));
                // Curves are looked up only for ghost frames; an interactive read returns the
                // current values before it would use them.
                positionCurves[i] = ghostFrames ? CurveOf<double>(*node, PositionNames[i]) : nullptr;
            }
        } else if (const auto* orientation = dynamic_cast<const OrientationEffector*>(&effector)) {
            if (node && !node->HasAttribute("RotGoal"))
                node = nullptr;
            if (!node)
                return;
            current.rotation = node->ValueOf<Math::Quaternion>("RotGoal", orientation->GetGoal().ToQuaternion()).ToMat3x3();
            rotationCurve = ghostFrames ? CurveOf<Math::Quaternion>(*node, "RotGoal") : nullptr;
        }
    }

    // frame: a ghost frame, or none for an interactive layer.
    EffectorGoal At(std::optional<double> frame) const
    {
        if (!node)
            return frame ? effector.GoalAtFrame(*frame) : effector.StaticGoal();
        if (!frame)
            return current;
        // Starts from the current values so that channels without a curve keep them. With current
        // position (1, 2, 3) and a curve on "TransGoalY" alone that gives 5 at the frame, the
        // result is (1, 5, 3).
        EffectorGoal goal = current;
        for (int i = 0; i < 3; ++i)
            if (positionCurves[i])
                goal.position.At(i) = CurveValueAt(*positionCurves[i], *frame);
        if (rotationCurve)
            goal.rotation = CurveValueAt(*rotationCurve, *frame).ToMat3x3().Transpose();
        return goal;
    }

private:
    // Held by reference, so the effector must outlive the source.
    const Effector& effector;
    SG::SGBaseNode* node = nullptr;
    EffectorGoal current;
    SG::SGInterpBezierAC<double>* positionCurves[3] = {};
    SG::SGInterpBezierAC<Math::Quaternion>* rotationCurve = nullptr;
};

std::optional<double> GhostFrameOr(double frame)
{
    // Frame 0 is a real ghost frame: -1 gives no frame, 0 gives frame 0.
    return frame < 0.0 ? std::nullopt : std::optional<double>(frame);
}

// GoalSource fills its values for these two kinds only; another kind whose owner has a node would
// get a default goal, so callers filter with this first.
bool IsTask(const Effector& effector)
{
    return dynamic_cast<const PositionEffector*>(&effector) || dynamic_cast<const OrientationEffector*>(&effector);
}

} // namespace

Math::Vec3 PositionGoalFor(const PositionEffector& effector, double frame)
{
    return GoalSource(effector, frame >= 0.0).At(GhostFrameOr(frame)).position;
}

Math::Mat3x3 OrientationGoalFor(const OrientationEffector& effector, double frame)
{
    return GoalSource(effector, frame >= 0.0).At(GhostFrameOr(frame)).rotation;
}

std::map<double, EffectorGoalTable> GoalsAtGhostFrames(const std::vector<std::shared_ptr<Effector>>& effectors, const std::vector<double>& frames)
{
    std::map<double, EffectorGoalTable> goals;
    for (const auto& effector : effectors) {
        if (!effector || !IsTask(*effector))
            continue;
        // Built outside the frame loop, so the node and its curves are searched once per effector
        // and not once per frame.
        const GoalSource source(*effector, true);
        // Tables are keyed by the exact frame value and created on first use, so without a
        // position or orientation effector the map is empty even when frames are given.
        for (const double frame : frames)
            goals[frame].emplace(effector.get(), source.At(frame));
    }
    return goals;
}

void ReadInteractiveGoals(SolutionLayer& layer)
{
    EffectorGoalTable goals;
    for (const auto& effector : layer.GetEffectors())
        if (effector && IsTask(*effector))
            goals.emplace(effector.get(), GoalSource(*effector, false).At(std::nullopt));
    // The table is handed over even when empty, so the layer gets the result of this read in one
    // step.
    layer.SetGoals(std::move(goals));
}

} // namespace TAVO::IKSolver
