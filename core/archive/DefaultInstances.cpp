// The blank objects that archive loading creates before it reads their archived members. They take
// no name or type id (the archive brings both), draw no counter and build nothing outside the object.
#include "core/animation/Euler2QuatNode.h"
#include "core/animation/Trajectory.h"
#include "core/objectmodel/animation/AnimationLayer.h"
#include "core/objectmodel/animation/AnimationStack.h"
#include "core/objectmodel/animation/TimeLine.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/base/Transform.h"
#include "core/objectmodel/camera/Camera.h"
#include "core/objectmodel/mesh/Material.h"
#include "core/objectmodel/mesh/Mesh.h"
#include "core/objectmodel/scene/ImageOverlay.h"
#include "core/objectmodel/scene/Light.h"
#include "core/objectmodel/scene/Mirroring.h"
#include "core/objectmodel/scene/Scene.h"
#include "core/objectmodel/skeleton/Joint.h"
#include "core/objectmodel/skeleton/Skel.h"

namespace TAVO {

Base::BaseNode::BaseNode() = default;

// Scale zero rather than one: nothing reads it before the load overwrites it, except for a light,
// whose transform is not archived and comes back from its node on the next evaluation.
Base::Transform::Transform()
    : Scale(0.0, 0.0, 0.0)
{
}

// No constraint: a joint archived without one must come back without one.
Skeleton::Joint::Joint() = default;

Skeleton::Skel::Skel() = default;

SceneObj::Camera::Camera()
    : Eye()
    , StashedEye()
    , Up()
    , StashedUp()
{
}

SceneObj::Light::Light()
    : LightColor()
{
}

SceneObj::Mirroring::Mirroring() = default;

SceneObj::Scene::Scene() = default;

SceneObj::Material::Material()
    : Ambient()
    , Diffuse()
    , Specular()
    , Emissive()
    , Transparency()
    , Reflectivity()
    , STiling(0.0f)
    , TTiling(0.0f)
{
}

SceneObj::Mesh::Mesh() = default;

// No placeholder image is encoded: the archive brings the image.
SceneObj::ImageOverlay::ImageOverlay()
    : PencilColor()
    , TransColor()
{
}

Animation::AnimationLayer::AnimationLayer()
    : LayerColor()
{
}

// The stack number comes from the archive; the counter of new stacks is left alone.
Animation::AnimationStack::AnimationStack() = default;

Animation::TimeLine::TimeLine() = default;

Animation::Euler2QuatNode::Euler2QuatNode() = default;

Animation::Trajectory::Trajectory() = default;

} // namespace TAVO
