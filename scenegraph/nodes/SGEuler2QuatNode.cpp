/*
 * Converts three angles into a quaternion through the wrapped Euler2QuatNode. ReadInputs hands
 * angles and type to the object and keeps Angles and Frame; Compute forms Quat from the object, or
 * from the curves behind the angle inputs; WriteOutputs decides whether Quat is pushed. The three
 * must run in that order, since they pass their results on through these members.
 */
#include "scenegraph/nodes/SGEuler2QuatNode.h"

#include "scenegraph/attributes/AttributeValueTypes.h"
#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/nodes/AnimNodeIO.h"
#include "scenegraph/nodes/AnimatedOutput.h"
#include "scenegraph/nodes/SGInterpBezierAC.h"

#include "core/animation/Euler2QuatNode.h"

namespace TAVO::SG {

using Math::E2QInterpolationType;
using Animation::Euler2QuatNode;

namespace {

// The curve of the curve node whose output feeds `angle`, or null when the input is unconnected or
// fed by anything else.
std::shared_ptr<Animation::InterpBezierAC<double>> DrivingCurve(SGBaseAttribute* angle)
{
    if (!angle)
        return nullptr;
    const auto source = angle->GetSource();
    if (!source)
        return nullptr;
    // The cast also yields null when the source has no owner node, so that case needs no test of
    // its own.
    const auto* curveNode = dynamic_cast<SGInterpBezierAC<double>*>(source->GetOwnerNode());
    return curveNode ? curveNode->GetCurve() : nullptr;
}

} // namespace

SGEuler2QuatNode::SGEuler2QuatNode(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(std::move(object))
{
    // Stands in for an object of another type, so that the attributes below always have values to
    // start from.
    const Euler2QuatNode defaults("");
    const Euler2QuatNode& e2q = AnimIO::ObjectAs<Euler2QuatNode>(Object) ? *AnimIO::ObjectAs<Euler2QuatNode>(Object) : defaults;
    AddStringAttribute("Parent", Input, FromInputs, true, "");
    AddDoubleAttribute("RotX", Input, FromInputs, true, e2q.GetRotX());
    AddDoubleAttribute("RotY", Input, FromInputs, true, e2q.GetRotY());
    AddDoubleAttribute("RotZ", Input, FromInputs, true, e2q.GetRotZ());
    AddDoubleAttribute("Frame", Input, FromInputs, true, 0.0);
    AddTypedAttribute<E2QInterpolationType>("E2QInterpolationType", Input, FromInputs, true,
                                            e2q.GetInterpolationType());
    AddAttribute(CreateQuaternionAttribute("Quat", Output, FromInputs, this, true, e2q.GetQuaternion()));
    AddBoolAttribute("ForceUpdateOutput", Output, NeverDirty, true, true);
}

SGEuler2QuatNode::~SGEuler2QuatNode() = default;

int SGEuler2QuatNode::GetType()
{
    return ObjectModel::TypeOf(Object.get());
}

void SGEuler2QuatNode::ReadInputs()
{
    (void)AnimIO::Read<std::string>(*this, "Parent");
    const E2QInterpolationType type = AnimIO::Read<E2QInterpolationType>(*this, "E2QInterpolationType");
    const double x = AnimIO::Read<double>(*this, "RotX");
    const double y = AnimIO::Read<double>(*this, "RotY");
    const double z = AnimIO::Read<double>(*this, "RotZ");
    Frame = AnimIO::Read<double>(*this, "Frame");
    // Angles and Frame are kept even without a fitting object, because WriteOutputs uses them
    // either way.
    Angles = Math::Vec3(x, y, z);
    Euler2QuatNode* e2q = AnimIO::ObjectAs<Euler2QuatNode>(Object);
    if (!e2q)
        return;
    if (type != e2q->GetInterpolationType())
        e2q->SetInterpolationType(type);
    e2q->SetRotX(x);
    e2q->SetRotY(y);
    e2q->SetRotZ(z);
}

void SGEuler2QuatNode::Compute()
{
    Euler2QuatNode* e2q = AnimIO::ObjectAs<Euler2QuatNode>(Object);
    if (!e2q)
        return;
    e2q->ComputeQuaternion();
    // The plain quaternion is stored first, so each early return below leaves a result that
    // matches the current angles.
    Quat = e2q->GetQuaternion();
    const E2QInterpolationType type = e2q->GetInterpolationType();
    if (type != E2QInterpolationType::Slerp && type != E2QInterpolationType::Squad)
        return;
    auto xCurve = DrivingCurve(GetAttribute("RotX"));
    auto yCurve = DrivingCurve(GetAttribute("RotY"));
    auto zCurve = DrivingCurve(GetAttribute("RotZ"));
    // All three channels are needed. With RotX and RotY driven by curves but RotZ typed in by
    // hand, zCurve is null and the plain quaternion stands.
    if (!xCurve || !yCurve || !zCurve)
        return;
    // The object forms type 3 as type 2 (see the header), so a SQUAD node keeps its rotation.
    Quat = e2q->BuildQuatCurve(std::move(xCurve), std::move(yCurve), std::move(zCurve), Frame);
}

void SGEuler2QuatNode::WriteOutputs()
{
    auto* out = GetAttributeAs<Math::Quaternion>("Quat");
    if (!out)
        return;
    // The comparison is exact, with no tolerance. A NaN angle never equals itself, so it counts as
    // changed at each evaluation.
    const bool anglesChanged = !(Angles.x == PushedAngles.x && Angles.y == PushedAngles.y && Angles.z == PushedAngles.z);
    // PushedAngles moves on only when the write reports success. If angles go from (0, 0, 0) to
    // (10, 0, 0) and the write is held back, the next evaluation still compares with (0, 0, 0) and
    // reports the change again.
    if (WriteAnimatedOutput(*out, GetAttributeAs<bool>("ForceUpdateOutput"), Quat, Frame, LastWrittenFrame,
                            anglesChanged))
        PushedAngles = Angles;
}

} // namespace TAVO::SG
