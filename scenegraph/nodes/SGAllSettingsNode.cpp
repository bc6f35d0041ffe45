/*
 * Declares the scene settings with their starting values and gives the node its small evaluation.
 * The constructor adds one string input, Parent, and puts the settings beside it as outputs that
 * inputs do not mark dirty. Evaluation pulls Parent, computes nothing and puts two of the scales
 * back to 1.0.
 */
#include "scenegraph/nodes/SGAllSettingsNode.h"

#include "scenegraph/attributes/AttributeValueTypes.h"
#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/nodes/AnimNodeIO.h"

namespace TAVO::SG {

namespace {

// The default ghost colours: green, yellow, orange, dark red.
std::vector<Color> DefaultGhostPalette()
{
    return {Color(0.2039f, 0.5411f, 0.145f, 1.0f), Color(0.7764f, 0.7764f, 0.16f, 1.0f),
            Color(0.97f, 0.36f, 0.1568f, 1.0f), Color(0.7019f, 0.0f, 0.0f, 1.0f)};
}

} // namespace

SGAllSettingsNode::SGAllSettingsNode(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(std::move(object))
{
    constexpr bool undoable = false;
    // The attribute's type is deduced from the value passed, and typed reads look up by name and
    // type. The literals therefore matter: 10.0 makes a double, while 10 would make an int that a
    // read as double does not find. Fixed expects names that are literals.
    const auto setting = [this](const char* name, const auto& value) {
        AddTypedAttribute(AttributeName::Fixed(name), Output, NeverDirty, undoable, value);
    };
    AddStringAttribute("Parent", Input, FromInputs, undoable, "");
    for (const char* visible : {"JointVisible", "BoneVisible", "LightVisible", "MeshVisible", "IKEffectorVisible",
                                "SplineVisible", "ControlPointVisible", "GroundVisible", "PreffPostureVisible",
                                "TransformVisible"})
        setting(visible, true);
    setting("GhostsVisible", false);
    setting("JointsScale", 1.0);
    setting("GizmosScale", 1.0);
    setting("SceneScale", 1.0);
    setting("ThresPercent", 0.1);
    setting("FittingThres", 0.25);
    setting("Gap", 10.0);
    setting("LastNodeRedoState", LastNodeRedoState());
    setting("FirstStorePoint", std::string());
    setting("StorePointHead", std::string());
    setting("SelectionQueue", std::vector<std::string>());
    setting("GhostMode", 0);
    setting("GhostSnap", 1.0);
    setting("GhostStart", 10.0);
    setting("GhostEnd", 20.0);
    setting("GhostPalatte", DefaultGhostPalette());
    setting("GhostTransparency", 0.1);
    setting("RestPostures", IKSolver::RefPostures());
    setting("CurrentRefPos", std::string());
}

int SGAllSettingsNode::GetType()
{
    return ObjectModel::TypeOf(Object.get());
}

// The text is dropped; the read is made to evaluate the input.
void SGAllSettingsNode::ReadInputs()
{
    (void)AnimIO::Read<std::string>(*this, "Parent");
}

void SGAllSettingsNode::WriteOutputs()
{
    // A GizmosScale set to 2.5 lasts until the next evaluation, whereas SceneScale keeps what was
    // set.
    AnimIO::Write(*this, "JointsScale", 1.0);
    AnimIO::Write(*this, "GizmosScale", 1.0);
}

} // namespace TAVO::SG
