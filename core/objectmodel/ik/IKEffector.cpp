/*
 * Keeps a position and an orientation task together on one joint and decides which of them are
 * active. Each task lives in either its active or its parked slot, and SetEffectorType moves it
 * between the two. The getters, goal setters and chain updates look in both slots, so a parked
 * task stays current and can be activated without being set up again. After SetJoint,
 * UpdateJointChain has to run: until then this node and its tasks still hold the chain of the
 * former joint.
 */
#include "core/objectmodel/ik/IKEffector.h"

#include "core/objectmodel/NodeType.h"

#include <spdlog/spdlog.h>

namespace TAVO::IKSolver {

namespace {

template <class T>
void Park(std::shared_ptr<T>& active, std::shared_ptr<T>& parked)
{
    // An empty active slot must not overwrite the parked one. Going from None to Orientation parks
    // the position task a second time; without this test the null would replace the parked task
    // and lose it.
    if (active) {
        parked = std::move(active);
        active.reset();
    }
}

template <class T>
void Activate(std::shared_ptr<T>& active, std::shared_ptr<T>& parked)
{
    // A task that is already active has an empty parked slot, so it stays where it is.
    if (parked) {
        active = std::move(parked);
        parked.reset();
    }
}

} // namespace

IKEffector::IKEffector()
    : IKEffector(std::string())
{
}

IKEffector::IKEffector(std::string name)
    : BaseNode(std::move(name), static_cast<int>(NodeType::IKEffector))
{
}

IKEffector::IKEffector(std::string name, EffectorType type, std::shared_ptr<PositionEffector> position,
                       std::shared_ptr<OrientationEffector> orientation)
    : BaseNode(std::move(name), static_cast<int>(NodeType::IKEffector))
    , ActivePositionEffector(std::move(position))
    , ActiveOrientationEffector(std::move(orientation))
{
    // Differing joints are only logged. Construction goes on, and the chain then follows the
    // position task's joint if it has one.
    if (ActivePositionEffector && ActiveOrientationEffector
        && ActivePositionEffector->GetJoint() != ActiveOrientationEffector->GetJoint())
        spdlog::critical("There is a major problem, both peff and oeff of IKeffector have different joints");
    UpdateJointChain();
    // Both slots start active: store the type first so that the slots follow it.
    Type = static_cast<EffectorType>(-1);
    // Type starts as None, so without the -1 a request for None would return early and leave both
    // tasks active.
    SetEffectorType(type);
    EndJoint = ActivePositionEffector ? ActivePositionEffector->GetJoint()
               : ParkedPositionEffector ? ParkedPositionEffector->GetJoint()
               : GetOrientationEffector() ? GetOrientationEffector()->GetJoint()
                                          : nullptr;
}

IKEffector::~IKEffector() = default;

bool IKEffector::SetEffectorType(EffectorType t)
{
    if (t == Type)
        return false;
    Type = t;
    switch (t) {
    case EffectorType::None:
        Park(ActivePositionEffector, ParkedPositionEffector);
        Park(ActiveOrientationEffector, ParkedOrientationEffector);
        break;
    case EffectorType::Orientation:
        Park(ActivePositionEffector, ParkedPositionEffector);
        Activate(ActiveOrientationEffector, ParkedOrientationEffector);
        break;
    case EffectorType::Translation:
        Activate(ActivePositionEffector, ParkedPositionEffector);
        Park(ActiveOrientationEffector, ParkedOrientationEffector);
        break;
    case EffectorType::Both:
        Activate(ActivePositionEffector, ParkedPositionEffector);
        Activate(ActiveOrientationEffector, ParkedOrientationEffector);
        break;
    }
    return true;
}

std::shared_ptr<PositionEffector> IKEffector::GetPositionEffector() const
{
    return ActivePositionEffector ? ActivePositionEffector : ParkedPositionEffector;
}

std::shared_ptr<OrientationEffector> IKEffector::GetOrientationEffector() const
{
    return ActiveOrientationEffector ? ActiveOrientationEffector : ParkedOrientationEffector;
}

void IKEffector::SetPositionGoal(const Math::Vec3& goal)
{
    if (const auto p = GetPositionEffector())
        p->SetGoal(goal);
}

void IKEffector::SetOrientationGoal(const Math::Mat3x3& goal)
{
    if (const auto o = GetOrientationEffector())
        o->SetGoal(goal);
}

void IKEffector::SetJoint(const JointPtr& joint)
{
    if (const auto p = GetPositionEffector())
        p->SetJoint(joint);
    if (const auto o = GetOrientationEffector())
        o->SetJoint(joint);
}

JointPtr IKEffector::TaskJoint() const
{
    // The position task decides when it has a joint; otherwise the orientation task's joint is
    // used, which may be null.
    if (const auto p = GetPositionEffector(); p && p->GetJoint())
        return p->GetJoint();
    if (const auto o = GetOrientationEffector())
        return o->GetJoint();
    return nullptr;
}

void IKEffector::UpdateJointChain()
{
    // Without a task joint the chain stays empty and is still handed to both tasks, so they drop
    // their old one. EndJoint then keeps its previous value.
    JointChain.clear();
    JointPtr joint = TaskJoint();
    if (joint) {
        EndJoint = joint;
        // The task's joint is added even without a constraint; ForEachSolvedChainJoint skips it
        // later in that case.
        JointChain.push_back(joint);
        std::shared_ptr<Base::BaseNode> node = joint;
        // The level is read from the task's joint alone and counts parents, not chain entries.
        // With level 3 and parents that are constrained, unconstrained and constrained, the chain
        // holds the joint, the first and the third parent. Level 0 leaves just the joint.
        for (int step = 0; step < joint->GetRecruitmentLevel(); ++step) {
            node = node->GetParent();
            auto parent = std::dynamic_pointer_cast<Skeleton::Joint>(node);
            // Breaking on a null parent also keeps the next step from calling GetParent on null.
            if (!parent || parent->GetType() != static_cast<int>(NodeType::Joint))
                break;
            if (parent->GetAnatomicalJoint())
                JointChain.push_back(parent);
        }
    }
    if (const auto p = GetPositionEffector())
        p->SetJointChain(JointChain);
    if (const auto o = GetOrientationEffector())
        o->SetJointChain(JointChain);
}

} // namespace TAVO::IKSolver
