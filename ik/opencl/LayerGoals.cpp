#include "ik/opencl/LayerGoals.h"

#include "core/math/Quaternion.h"
#include "core/objectmodel/ik/IKEffector.h"
#include "scenegraph/attributes/SGAttribute.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/SGInterpBezierAC.h"

#include <optional>
#include <string>

namespace TAVO::IKSolver {

namespace {

SG::SGBaseNode* NodeOf(const Effector& effector)
{
    const auto owner = effector.GetIKEffector();
    return owner ? SG::SceneGraph::GetInstance()->GetSGNodeForBaseNode(owner) : nullptr;
}

// The value at frame of the curve that drives the node's attribute, if one does.
template <class T>
std::optional<T> CurveValueAt(SG::SGBaseNode& node, const std::string& attribute, double frame)
{
    auto* graph = SG::SceneGraph::GetInstance();
    for (const std::string& uuid : graph->GetConnectedNodes(node.GetUUID(), attribute, "OutVal")) {
        auto* curve = dynamic_cast<SG::SGInterpBezierAC<T>*>(graph->GetSGNode(uuid));
        if (!curve)
            continue;
        auto* interpolation = curve->template GetAttributeAs<int>("Interpolation");
        return curve->EvaluateLayered(frame, interpolation ? interpolation->GetValue() : 2);
    }
    return std::nullopt;
}

template <class T>
T AttributeValue(SG::SGBaseNode& node, const std::string& name, const T& fallback)
{
    auto* attribute = node.GetAttributeAs<T>(name);
    return attribute ? attribute->GetValue() : fallback;
}

} // namespace

Math::Vec3 PositionGoalFor(const PositionEffector& effector, double frame)
{
    SG::SGBaseNode* node = NodeOf(effector);
    if (!node || !node->HasAttribute("TransGoalX"))
        return frame < 0.0 ? effector.GetGoal() : effector.GetGoalAtFrame(frame);
    const Math::Vec3 fallback = effector.GetGoal();
    const char* names[3] = {"TransGoalX", "TransGoalY", "TransGoalZ"};
    Math::Vec3 goal;
    for (int i = 0; i < 3; ++i) {
        const double current = AttributeValue<double>(*node, names[i], fallback.At(i));
        goal.At(i) = frame < 0.0 ? current : CurveValueAt<double>(*node, names[i], frame).value_or(current);
    }
    return goal;
}

Math::Mat3x3 OrientationGoalFor(const OrientationEffector& effector, double frame)
{
    SG::SGBaseNode* node = NodeOf(effector);
    if (!node || !node->HasAttribute("RotGoal"))
        return frame < 0.0 ? effector.GetGoal() : effector.GetGoalAtFrame(frame);
    const Math::Quaternion current = AttributeValue<Math::Quaternion>(*node, "RotGoal", effector.GetGoal().ToQuaternion());
    if (frame < 0.0)
        return current.ToMat3x3();
    if (const auto curve = CurveValueAt<Math::Quaternion>(*node, "RotGoal", frame))
        return curve->ToMat3x3().Transpose();
    return current.ToMat3x3();
}

} // namespace TAVO::IKSolver
