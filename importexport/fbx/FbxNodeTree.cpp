// The kit's node tree into object-model nodes: transforms (null nodes too), joints (from skeleton
// nodes), lights and mesh-carrying transforms. Runs without any lock.
#include "importexport/fbx/FBXLoader.h"
#include "importexport/common/ImportHelpers.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/Transform.h"
#include "core/objectmodel/scene/Light.h"
#include "core/objectmodel/skeleton/Joint.h"

#include <iostream>

namespace TAVO::ImportExport {

namespace {

struct LocalPose {
    Math::Quaternion rotation;
    Math::Vec3 translation; // times the unit scale
    Math::Vec3 scale;
};

LocalPose Split(const Math::Mat4x4& matrix, double unitScale)
{
    LocalPose pose;
    matrix.DecomposeRows(pose.rotation, pose.scale, pose.translation);
    pose.translation = {pose.translation.x * unitScale, pose.translation.y * unitScale, pose.translation.z * unitScale};
    return pose;
}

FbxKit::AttributeType TypeOf(const FbxKit::Node& node)
{
    const FbxKit::NodeAttribute* attribute = node.GetNodeAttribute();
    return attribute ? attribute->GetAttributeType() : FbxKit::AttributeType::Unknown;
}

void SetPose(Base::Transform& transform, const LocalPose& pose)
{
    transform.SetRotation(pose.rotation);
    transform.SetTranslation(pose.translation);
    transform.SetScale(pose.scale);
}

// A damaged tree deeper than this is cut off.
constexpr int MaxTreeDepth = 4096;

} // namespace

std::shared_ptr<Base::BaseNode> FBXLoader::CollectNodes(FbxKit::Node* node, int depth)
{
    const bool rootCall = node == nullptr;
    if (rootCall)
        node = KitScene->GetRootNode();
    if (!node || depth > MaxTreeDepth)
        return nullptr;
    SetProgress("Loading... " + node->GetName(), 0.2 / std::max(1, KitScene->GetNodeCount()), true);
    const FbxKit::AttributeType type = TypeOf(*node);

    std::vector<std::shared_ptr<Base::BaseNode>> children;
    bool jointChild = false;
    for (int c = 0; c < node->GetChildCount(); ++c) {
        if (auto child = CollectNodes(node->GetChild(c), depth + 1)) {
            jointChild = jointChild || child->GetType() == ToInt(NodeType::Joint);
            children.push_back(std::move(child));
        }
    }

    std::shared_ptr<Base::BaseNode> object;
    // A null above the bones (an armature's own object) stays a transform: as a joint it would put its
    // scale and turn into every joint's world matrix and its name into the skeleton.
    (void)jointChild;
    (void)rootCall;
    switch (type) {
    case FbxKit::AttributeType::Skeleton: object = CreateJoint(*node, true); break;
    case FbxKit::AttributeType::Mesh:
        if (LoadMeshes)
            object = ImportMesh(*node);
        break;
    case FbxKit::AttributeType::Light:
        if (LoadLights)
            object = CreateLight(*node);
        break;
    default: object = CreateTransform(*node); break;
    }
    if (object) {
        for (const auto& child : children)
            AttachChild(object, child);
    }
    return object;
}

std::shared_ptr<Base::Transform> FBXLoader::CreateTransform(FbxKit::Node& node)
{
    auto transform = std::make_shared<Base::Transform>(node.GetName(), ToInt(NodeType::Transform));
    const LocalPose pose = Split(node.GeometricOffset().Multiply(node.EvaluateLocalTransform()), UnitScale);
    SetPose(*transform, pose);
    FbxNode2Node[&node] = transform;
    return transform;
}

std::shared_ptr<Skeleton::Joint> FBXLoader::CreateJoint(FbxKit::Node& node, bool fromSkeleton)
{
    FbxKit::Node* owner = &node;
    if (fromSkeleton && node.GetNodeAttribute() && node.GetNodeAttribute()->GetNode())
        owner = node.GetNodeAttribute()->GetNode();
    const LocalPose pose = Split(owner->EvaluateLocalTransform(), UnitScale);
    // A joint made from a null keeps scale 1 whatever the file says.
    auto joint = MakeImportedJoint(node.GetName(), pose.rotation, fromSkeleton ? &pose.scale : nullptr, pose.translation);
    if (fromSkeleton)
        FbxNode2Joint[&node] = joint;
    FbxNode2Node[&node] = joint;
    return joint;
}

std::shared_ptr<SceneObj::Light> FBXLoader::CreateLight(FbxKit::Node& node)
{
    auto light = std::make_shared<SceneObj::Light>(node.GetName());
    const auto* kitLight = dynamic_cast<const FbxKit::Light*>(node.GetNodeAttribute());
    if (kitLight) {
        light->SetLightType(kitLight->lightType == FbxKit::LightKind::Directional ? 1 : 0);
        const double factor = kitLight->intensity * 0.01;
        light->SetLightColor({static_cast<float>(kitLight->color.x * factor), static_cast<float>(kitLight->color.y * factor),
                              static_cast<float>(kitLight->color.z * factor), 1.0f});
        light->SetLightIntensity(static_cast<float>(factor));
        light->SetIsCastingShadows(kitLight->castShadows);
        light->SetEnabled(kitLight->castLightOnObject);
    }
    // A half turn about X after the node's rotation turns the kit's light axis into the program's.
    node.postRotation = {180.0, 0.0, 0.0};
    SetPose(*light, Split(node.GeometricOffset().Multiply(node.EvaluateLocalTransform()), UnitScale));
    FbxNode2Node[&node] = light;
    return light;
}

} // namespace TAVO::ImportExport
