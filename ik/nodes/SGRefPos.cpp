/*
 * Keeps a wrapped reference posture object in step with the attributes of its graph node, and can
 * fill the stored postures from the scene's current pose. Input reading copies attribute values
 * into the object, and output writing then mirrors the object's selected flag back. A capture goes
 * the other way: it walks the skeleton nodes, reads their joint nodes and writes the result into
 * the node's own input attribute, not into the object. Colour is held by the node alone.
 */
#include "ik/nodes/SGRefPos.h"

#include "core/objectmodel/ik/RefPos.h"
#include "core/objectmodel/skeleton/Joint.h"
#include "core/objectmodel/skeleton/Skel.h"
#include "core/values/ik/IKEnums.h"
#include "core/values/ik/SkelRefPos.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/NodeInputs.h"
#include "ik/nodes/WrappedObject.h"


namespace TAVO::SG {

using namespace NodeInputs;
using IKSolver::RefPos;
using IKSolver::RefPosType;
using IKSolver::SkelRefPos;

namespace {
std::shared_ptr<RefPos> AsRefPos(const std::shared_ptr<Base::BaseNode>& object)
{
    return WrappedObjectOrNew<RefPos>(object, "SGRefPos", "RefPos",
                                      [](const std::string& name) { return std::make_shared<RefPos>(name); });
}
} // namespace

// The base is built first, so Object already holds what AsRefPos returned; that is a RefPos in
// either case, which the unchecked static cast relies on. Posture must be set before the body,
// which takes the attributes' starting values from it.
SGRefPos::SGRefPos(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(AsRefPos(object))
    , Posture(std::static_pointer_cast<RefPos>(Object))
{
    AddSkelRefPosAttribute("SkelRefPos", Input, FromInputs, true, Posture->GetSkelRefPos());
    AddBoolAttribute("SelectedIn", Input, FromInputs, true, Posture->GetSelected());
    AddBoolAttribute("SetPrevAsRef", Input, FromInputs, true, false);
    AddDoubleAttribute("KnotValue", Input, FromInputs, true, Posture->GetKnotValue());
    AddRefPosTypeAttribute("RefPosType", Input, FromInputs, true, static_cast<int>(Posture->GetRefPosType()));
    AddDoubleAttribute("Frame", Input, FromInputs, true, 0.0);
    AddStringAttribute("Parent", Input, FromInputs, true, std::string());
    AddColorAttribute("RefPosColor", Input, FromInputs, true, color);
    AddBoolAttribute("AlwaysActive", Input, FromInputs, true, Posture->GetAlwaysActive());
    AddBoolAttribute("SelectedOut", Output, FromInputs, true, Posture->GetSelected());
}

SGRefPos::~SGRefPos() = default;

int SGRefPos::GetType()
{
    return Posture->GetType();
}

void SGRefPos::ReadInputs()
{
    // Held as a local value because a capture further down may overwrite the attribute; reading it
    // after that would hand over the new pose in the same evaluation.
    const SkelRefPos postures = Read<SkelRefPos>(*this, "SkelRefPos");
    const bool selected = Read<bool>(*this, "SelectedIn");
    const double knot = Read<double>(*this, "KnotValue");
    if (const bool always = Read<bool>(*this, "AlwaysActive"); always != Posture->GetAlwaysActive())
        Posture->SetAlwaysActive(always);
    (void)Read<double>(*this, "Frame");
    // The capture lands in the attribute now and reaches the object at the next evaluation.
    if (Read<RefPosType>(*this, "RefPosType") == RefPosType::Previous)
        CaptureSkelRefPos();
    (void)Read<std::string>(*this, "Parent");
    (void)Read<bool>(*this, "SetPrevAsRef");
    color = Read<Color>(*this, "RefPosColor");
    Posture->SetSkelRefPos(postures);
    Posture->SetSelected(selected);
    Posture->SetKnotValue(knot);
}

void SGRefPos::WriteOutputs()
{
    Write(*this, "SelectedOut", Posture->GetSelected());
}

SkelRefPos SGRefPos::CurrentSkeletonPoses()
{
    SkelRefPos value;
    SceneGraph* graph = SceneGraph::GetInstance();
    for (const std::string& skelUUID : graph->GetUUIDsOfType(ToInt(NodeType::Skeleton))) {
        SGBaseNode* skelNode = graph->GetSGNode(skelUUID);
        auto* skel = skelNode ? dynamic_cast<Skeleton::Skel*>(skelNode->GetObject().get()) : nullptr;
        if (!skel)
            continue;
        // The three maps share the same keys: a joint without a node is left out of all of them.
        // With two joints, one lacking a node, each map gets one entry.
        IKSolver::posture pose;
        for (const auto& joint : skel->GetJoints()) {
            SGBaseNode* jointNode = graph->GetSGNodeForBaseNode(joint);
            if (!jointNode)
                continue;
            // Keyed by the joint node's UUID, and the values come from that node's attributes; the
            // joint object only serves to find the node.
            const std::string uuid = jointNode->GetUUID();
            pose.rotations[uuid] = Read<Math::Quaternion>(*jointNode, "Rotation");
            pose.translations[uuid] = ReadTranslation(*jointNode);
            pose.scales[uuid] = ReadScale(*jointNode);
        }
        // A list of exactly one posture, stored even when no joint had a node, so its maps may be
        // empty.
        value.postures[skelUUID] = {pose};
    }
    return value;
}

void SGRefPos::CaptureSkelRefPos()
{
    Write(*this, "SkelRefPos", CurrentSkeletonPoses());
}

} // namespace TAVO::SG
