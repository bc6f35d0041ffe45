/*
 * Passes the current animation stack through a Scene and the selection through the node itself.
 * ReadInputs stores both, and WriteOutputs must follow it to publish them.
 */
#include "scenegraph/nodes/SGScene.h"

#include "scenegraph/core/ObjectModelBridge.h"
#include "scenegraph/nodes/AnimNodeIO.h"

#include "core/objectmodel/scene/Scene.h"

namespace TAVO::SG {

using SceneObj::Scene;

SGScene::SGScene(std::shared_ptr<Base::BaseNode> object)
    : SGBaseNode(std::move(object))
{
    const Scene* scene = AnimIO::ObjectAs<Scene>(Object);
    // An object that is no Scene gives an empty stack name, used for both the input and the
    // output.
    const std::string current = scene ? scene->GetCurrentAnimStack() : std::string();
    AddStringAttribute("Parent", Input, FromInputs, true, "");
    AddStringAttribute("CurrentAnimStack", Input, FromInputs, true, current);
    AddBoolAttribute("SelectedIn", Input, FromInputs, true, Selected);
    // Keeps this start value until something outside this class writes it.
    AddDoubleAttribute("ScaleFactor", Output, FromInputs, true, 0.01);
    AddBoolAttribute("SelectedOut", Output, FromInputs, true, Selected);
    AddStringAttribute("CurrentAnimStackOut", Output, FromInputs, true, current);
}

int SGScene::GetType()
{
    return ObjectModel::TypeOf(Object.get());
}

void SGScene::ReadInputs()
{
    const std::string current = AnimIO::Read<std::string>(*this, "CurrentAnimStack");
    if (Scene* scene = AnimIO::ObjectAs<Scene>(Object))
        scene->SetCurrentAnimStack(current);
    (void)AnimIO::Read<std::string>(*this, "Parent");
    Selected = AnimIO::Read<bool>(*this, "SelectedIn");
}

void SGScene::WriteOutputs()
{
    // Read back from the Scene, so the output shows what the object holds; without one it keeps
    // its last value.
    if (const Scene* scene = AnimIO::ObjectAs<Scene>(Object))
        AnimIO::Write<std::string>(*this, "CurrentAnimStackOut", scene->GetCurrentAnimStack());
    AnimIO::Write<bool>(*this, "SelectedOut", Selected);
}

} // namespace TAVO::SG
