/*
 * Carries one effector's values from node attributes to the IKEffector object and its resulting
 * position back out. ReadInputs pushes the attributes into the object and binds the joint, Compute
 * turns the goal or end joint into a world matrix, and WriteOutputs publishes it; they depend on
 * each other in that order. Two pairs of goals are kept beside the object: one taken at a
 * requested stash, and the saved copy that the getters return. The joint is looked up again only
 * when its UUID changes.
 */
#include "ik/nodes/SGIKEffector.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/ik/IKEffector.h"
#include "core/objectmodel/skeleton/Joint.h"
#include "core/values/ik/IKEnums.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/NodeInputs.h"
#include "ik/nodes/WrappedObject.h"


namespace TAVO::SG {

using namespace NodeInputs;
using IKSolver::EffectorType;
using IKSolver::IKEffector;
using Math::Mat4x4;
using Math::Quaternion;
using Math::Vec3;

namespace {

std::shared_ptr<IKEffector> AsEffector(const std::shared_ptr<Base::BaseNode>& object)
{
    return WrappedObjectOrNew<IKEffector>(object, "SGIKEffector", "IKEffector", [](const std::string& name) {
        return SGIKEffector::MakeObject(name, ToInt(NodeType::IKEffector));
    });
}

// An effector without a position part yields a default vector, so the goal attributes can still be
// created.
Vec3 PositionGoal(const IKEffector& effector)
{
    const auto position = effector.GetPositionEffector();
    return position ? position->GetGoal() : Vec3();
}

Quaternion RotationGoal(const IKEffector& effector)
{
    const auto orientation = effector.GetOrientationEffector();
    return orientation ? orientation->GetGoal().ToQuaternion() : Quaternion();
}

// The identity with its translation row at p.
Mat4x4 TranslationMatrix(const Vec3& p)
{
    Mat4x4 m;
    m.m[12] = p.x;
    m.m[13] = p.y;
    m.m[14] = p.z;
    return m;
}

} // namespace

std::shared_ptr<Base::BaseNode> SGIKEffector::MakeObject(const std::string& name, int)
{
    auto position = std::make_shared<IKSolver::PositionEffector>();
    auto orientation = std::make_shared<IKSolver::OrientationEffector>();
    // The parts exist before the effector because its constructor takes them; their link back to
    // the owner can only be set afterwards. LayerGoals follows that link to find the node of a
    // part.
    auto effector = std::make_shared<IKEffector>(name, EffectorType::Both, position, orientation);
    position->SetIKEffector(effector);
    orientation->SetIKEffector(effector);
    return effector;
}

SGIKEffector::SGIKEffector(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(AsEffector(object))
    , Effector(std::static_pointer_cast<IKEffector>(Object))
{
    // The start matrix follows the active position part, while the goal attributes below take the
    // position part's goal whether it is active or not.
    const auto active = Effector->GetActivePositionEffector();
    worldMatrix = TranslationMatrix(active ? active->GetGoal() : Vec3());
    const Vec3 goal = PositionGoal(*Effector);

    // Attributes start from the object's own values, so the first evaluation hands the same type,
    // goals and flags back instead of overwriting them with defaults.
    AddEffectorTypeAttribute("EffectorType", Input, FromInputs, true, static_cast<int>(Effector->GetEffectorType()));
    AddTypedAttribute<Quaternion>("RotGoal", Input, FromInputs, true, RotationGoal(*Effector));
    AddDoubleAttribute("TransGoalX", Input, FromInputs, true, goal.x);
    AddDoubleAttribute("TransGoalY", Input, FromInputs, true, goal.y);
    AddDoubleAttribute("TransGoalZ", Input, FromInputs, true, goal.z);
    AddBoolAttribute("NonSticky", Input, FromInputs, true, Effector->GetNonSticky());
    AddBoolAttribute("Enabled", Input, FromInputs, true, Effector->GetEnabled());
    // ReadInputs does not read this one; the handler node does, to let a non-sticky effector take
    // part while it is dragged.
    AddBoolAttribute("MovingUsingGizmo", Input, NeverDirty, false, false);
    // Empty like cachedJointUUID, so BindJoint does nothing until a joint is named.
    AddStringAttribute("Joint", Input, FromInputs, true, std::string());
    AddStringAttribute("Parent", Input, FromInputs, true, std::string());
    AddStringAttribute("IKHandler", Input, FromInputs, true, std::string());
    AddBoolAttribute("SelectedIn", Input, FromInputs, true, Effector->GetSelected());
    AddBoolAttribute("StashLocalParams", Input, FromInputs, true, true);
    AddIntAttribute("Priority", Input, FromInputs, true, 0);
    AddBoolAttribute("Visible", Input, FromInputs, true, true);
    AddMat4x4Attribute("ParentWorldTransform", Input, FromInputs, true, Mat4x4());
    AddMat4x4Attribute("WorldTransform", Output, FromInputs, true, worldMatrix);
    AddBoolAttribute("SelectedOut", Output, FromInputs, true, Effector->GetSelected());
    AddBoolAttribute("TempEffector", Output, FromInputs, true, false);
}

SGIKEffector::~SGIKEffector() = default;

int SGIKEffector::GetType()
{
    return Effector->GetType();
}

void SGIKEffector::StashAttribVal()
{
    savedTransGoal = stashTransGoal;
    savedRotGoal = stashRotGoal;
}

void SGIKEffector::ReadInputs()
{
    const auto type = Read<EffectorType>(*this, "EffectorType");
    const double z = Read<double>(*this, "TransGoalZ");
    const double y = Read<double>(*this, "TransGoalY");
    const double x = Read<double>(*this, "TransGoalX");
    const Vec3 positionGoal(x, y, z);
    const Quaternion rotationGoal = Read<Quaternion>(*this, "RotGoal");

    Effector->SetNonSticky(Read<bool>(*this, "NonSticky"));
    // The setter is called only on a real change, unlike the other flags, which are set at each
    // evaluation.
    if (const bool enabled = Read<bool>(*this, "Enabled"); enabled != Effector->GetEnabled())
        Effector->SetEnabled(enabled);
    (void)Read<std::string>(*this, "Parent");
    // The node has one priority for both parts; whichever parts exist receive the same value.
    const int priority = Read<int>(*this, "Priority");
    if (const auto position = Effector->GetPositionEffector())
        position->SetPriority(priority);
    if (const auto orientation = Effector->GetOrientationEffector())
        orientation->SetPriority(priority);
    const bool selected = Read<bool>(*this, "SelectedIn");

    Effector->SetEffectorType(type);
    Effector->SetPositionGoal(positionGoal);
    Effector->SetOrientationGoal(rotationGoal.ToMat3x3());

    BindJoint(Read<std::string>(*this, "Joint"));
    Effector->SetSelected(selected);

    // The stash takes the values just read from the attributes, and StashAttribVal then copies
    // them on at once, so GetStashedRotGoal and GetStashedTransGoal return this evaluation's
    // goals.
    if (StashRequested(*this)) {
        stashTransGoal = positionGoal;
        stashRotGoal = rotationGoal;
        StashAttribVal();
    }
    (void)Read<bool>(*this, "Visible");
}

void SGIKEffector::BindJoint(const std::string& uuid)
{
    // Spares the graph lookups and the chain rebuild when, for example, only a goal moves.
    if (uuid == cachedJointUUID)
        return;
    cachedJointUUID = uuid;
    SceneGraph* graph = SceneGraph::GetInstance();
    SGBaseNode* jointNode = graph->GetSGNode(uuid);
    // A UUID with no node, or with a node around something other than a joint, leaves the effector
    // without a joint.
    Effector->SetJoint(jointNode ? std::dynamic_pointer_cast<Skeleton::Joint>(jointNode->GetObject()) : nullptr);
    if (jointNode) {
        const std::string skelUUID = Read<std::string>(*jointNode, "Skeleton");
        // The skeleton's ID goes to the position part only, and stays as it was when the joint's
        // skeleton has no node.
        if (SGBaseNode* skelNode = graph->GetSGNode(skelUUID)) {
            if (const auto position = Effector->GetPositionEffector())
                position->SetSkelID(Read<int>(*skelNode, "SkelID"));
        }
    }
    // Runs after a failed lookup too, so that the chain does not keep following the previous
    // joint.
    Effector->UpdateJointChain();
}

void SGIKEffector::Compute()
{
    const auto endJoint = Effector->GetEndJoint();
    // Without an end joint worldMatrix keeps its last value, and WriteOutputs publishes that one.
    if (!endJoint)
        return;
    // Fallback for an effector with no active position part. With the joint at (0, 10, 0) and a
    // goal of (2, 10, 0), the node sits at (2, 10, 0) while the position part is active and at (0,
    // 10, 0) otherwise.
    Vec3 p = endJoint->GetWorldTransform().GetTranslation();
    if (const auto active = Effector->GetActivePositionEffector())
        p = active->GetGoal();
    // Goals are world values (the solvers, the gizmos and the temporary effectors read them so), so
    // the effector sits at its goal whatever transform it hangs from.
    (void)Read<Mat4x4>(*this, "ParentWorldTransform");
    worldMatrix = TranslationMatrix(p);
}

void SGIKEffector::WriteOutputs()
{
    Write(*this, "WorldTransform", worldMatrix);
    Write(*this, "SelectedOut", Effector->GetSelected());
}

} // namespace TAVO::SG
