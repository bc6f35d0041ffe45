/*
 * Builds named lights, scenes and mirror planes by handing the name and node type to the base
 * class.
 */
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/scene/Light.h"
#include "core/objectmodel/scene/Mirroring.h"
#include "core/objectmodel/scene/Scene.h"

#include <iostream>

namespace TAVO::SceneObj {

Light::Light(std::string name)
    : Transform(std::move(name), ToInt(NodeType::Light))
{
}

Scene::Scene(std::string name)
    : BaseNode(std::move(name), ToInt(NodeType::Scene))
{
}

Mirroring::Mirroring(std::string name)
    : Transform(std::move(name), ToInt(NodeType::Mirroring))
{
    // The name parameter has been moved from, so the text comes from GetName().
    std::cout << "Creating a New Mirroring Named: " << GetName() << "\n";
}

} // namespace TAVO::SceneObj
