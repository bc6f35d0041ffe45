// SceneGraph: turning an imported object-model tree into scene-graph nodes below a scene node.
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/objectmodel/mesh/Mesh.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "core/objectmodel/skeleton/Joint.h"
#include "core/objectmodel/skeleton/Skel.h"

#include <iostream>
#include <map>

namespace TAVO::SG {

namespace {
constexpr int TransformType = 2;
constexpr int JointType = 3;
constexpr int SkeletonType = 4;
constexpr int LightType = 10;
constexpr int MeshType = 19;
constexpr int MaterialType = 20;
constexpr int SixDOFType = 2;

bool IsRootJoint(const Base::BaseNode& object)
{
    if (object.GetType() != JointType)
        return false;
    const auto parent = object.GetParent();
    return !parent || parent->GetType() != JointType;
}

template <class T>
void SetNodeValue(SGBaseNode* node, const char* name, const T& value)
{
    if (!node)
        return;
    if (auto* attribute = node->GetAttributeAs<T>(name))
        attribute->SetValue(value);
}

void ForceUpdate(SGBaseNode* node)
{
    if (SGBaseAttribute* force = node ? node->GetAttribute("ForceUpdate") : nullptr)
        force->Update();
}
} // namespace

void SceneGraph::AddSGNodesFromBaseNodes(std::string sceneUUID, const std::set<std::shared_ptr<Base::BaseNode>>& objects,
                                         double* progress, std::string* progressText)
{
    const double step = objects.empty() ? 0.0 : 0.3 / static_cast<double>(objects.size());

    ImportedObjects.assign(objects.begin(), objects.end());

    std::vector<std::shared_ptr<Skeleton::Joint>> rootJoints;
    for (const auto& object : ImportedObjects) {
        if (object && IsRootJoint(*object)) {
            if (auto joint = std::dynamic_pointer_cast<Skeleton::Joint>(object))
                rootJoints.push_back(std::move(joint));
        }
    }
    for (std::size_t i = 0; i < rootJoints.size(); ++i) {
        auto skel = std::make_shared<Skeleton::Skel>("Skeleton_" + rootJoints[i]->GetName());
        skel->SetSkelID(static_cast<int>(i));
        skel->SetRoot(rootJoints[i]);
        skel->SetJointsFromRoot(rootJoints[i]);
        skel->UpdateWorldTransforms();
        ImportedObjects.push_back(std::move(skel));
    }

    // Nodes first, so that every connection below finds both ends.
    std::map<std::shared_ptr<Base::BaseNode>, std::string> rootJointNodes;
    for (const auto& object : ImportedObjects) {
        if (!object)
            continue;
        std::string uuid = CreateSGNodeFromBaseNode(object->GetType(), object, false);
        if (IsRootJoint(*object))
            rootJointNodes[object] = std::move(uuid);
    }

    auto connectParentPair = [this](const std::string& parentUUID, const std::string& childUUID) {
        ConnectByName(parentUUID, "Self", childUUID, "Parent", false);
        ConnectByName(parentUUID, "WorldTransform", childUUID, "ParentWorldTransform", false);
    };
    auto connectToParentOr = [&](const std::shared_ptr<Base::BaseNode>& object, const std::string& uuid,
                                 const std::string& fallbackParent) {
        if (const auto parent = object->GetParent())
            connectParentPair(GetSGNodeUUIDForBaseNode(parent), uuid);
        else
            ConnectByName(fallbackParent, "Self", uuid, "Parent", false);
    };

    for (const auto& object : ImportedObjects) {
        if (!object)
            continue;
        if (progress)
            *progress += step;
        if (progressText)
            *progressText = "Adding " + object->GetName() + " To SceneGraph ";
        emit UpdateProgressImport();

        SGBaseNode* node = GetSGNodeForBaseNode(object);
        const std::string uuid = node ? node->GetUUID() : std::string();
        switch (object->GetType()) {
        case TransformType:
            connectToParentOr(object, uuid, sceneUUID);
            break;
        case JointType: {
            auto joint = std::dynamic_pointer_cast<Skeleton::Joint>(object);
            if (!joint)
                break;
            if (const auto parent = joint->GetParent()) {
                if (parent->GetType() != JointType) {
                    SetNodeValue(node, "AnatomicalType", Skeleton::AnatomicalType::SixDOF);
                    connectParentPair(GetSGNodeUUIDForBaseNode(parent), uuid);
                    ForceUpdate(node); // gives the joint its six-DOF constraint
                } else {
                    connectParentPair(GetSGNodeUUIDForBaseNode(parent), uuid);
                }
            }
            if (const auto constraint = joint->GetAnatomicalJoint()) {
                constraint->SetFromLocalRotation(joint->GetRotation(), joint->GetScale(), joint->GetTranslation());
                joint->UpdateLocalTransformFromConstraint();
            }
            SetNodeValue(node, "Rotation", joint->GetRotation());
            if (joint->GetAnatomicalType() == SixDOFType) {
                const Math::Vec3 translation = joint->GetTranslation();
                SetNodeValue(node, "TransX", translation.x);
                SetNodeValue(node, "TransY", translation.y);
                SetNodeValue(node, "TransZ", translation.z);
            }
            ForceUpdate(node);
            break;
        }
        case SkeletonType: {
            auto skel = std::dynamic_pointer_cast<Skeleton::Skel>(object);
            const auto root = skel ? rootJointNodes.find(skel->GetRoot()) : rootJointNodes.end();
            // A skeleton whose root has no node is reported by the connection and the import goes on.
            ConnectByName(root != rootJointNodes.end() ? root->second : std::string(), "Self", uuid, "Root", false);
            ConnectByName(sceneUUID, "Self", uuid, "Parent", false);
            break;
        }
        case LightType:
            connectToParentOr(object, uuid, GetRootUUID());
            break;
        case MeshType: {
            if (auto mesh = std::dynamic_pointer_cast<SceneObj::Mesh>(object)) {
                const auto materials = mesh->GetMaterials();
                if (!materials.empty()) {
                    std::vector<std::string> materialUUIDs;
                    for (const auto& material : materials)
                        materialUUIDs.push_back(GetSGNodeUUIDForBaseNode(material));
                    SetNodeValue(node, "Materials", materialUUIDs);
                }
            }
            connectToParentOr(object, uuid, sceneUUID);
            break;
        }
        case MaterialType:
            ConnectByName(sceneUUID, "Self", uuid, "Parent", false);
            break;
        default:
            break;
        }
    }

    for (const auto& object : ImportedObjects) {
        auto skel = std::dynamic_pointer_cast<Skeleton::Skel>(object);
        if (!skel || skel->GetType() != SkeletonType)
            continue;
        SGBaseNode* skelNode = GetSGNodeForBaseNode(skel);
        if (SGBaseNode* rootNode = GetSGNodeForBaseNode(skel->GetRoot())) {
            if (auto* parentWorld = rootNode->GetAttributeAs<Math::Mat4x4>("ParentWorldTransform"))
                skel->SetParentWorldTransform(parentWorld->GetValue());
        }
        const std::string skelUUID = skelNode ? skelNode->GetUUID() : std::string();
        for (const auto& joint : skel->GetJoints())
            SetNodeValue(GetSGNodeForBaseNode(joint), "Skeleton", skelUUID);
    }

    std::cout << "\n--------- SceneGraph Hierarchy\n";
    PrintHierarchy(GetRootUUID(), 1);
    std::cout << "\n";
}

} // namespace TAVO::SG
