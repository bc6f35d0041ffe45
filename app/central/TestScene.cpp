// A small fixed scene for trying the posing tools without a file: a thin box two units tall and a
// two-joint skeleton standing in it.
#include "app/central/TAVOCentral.h"

#include "core/Globals.h"
#include "core/math/Mat3x3.h"
#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/mesh/Mesh.h"
#include "core/objectmodel/skeleton/AnatomicalJoint.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "core/objectmodel/skeleton/Joint.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <array>
#include <mutex>

namespace TAVO::Central {

namespace {

// Corners 0 to 3 go round the bottom face at y = 0 and 4 to 7 repeat that round at y = 2, so
// corner i + 4 stands straight above corner i. The triangle table relies on this numbering:
// reordering rows here means renumbering there.
constexpr std::array<std::array<float, 3>, 8> kBoxVertices = {{
    {-0.05f, 0.f, -0.05f}, {-0.05f, 0.f, 0.05f}, {0.05f, 0.f, 0.05f}, {0.05f, 0.f, -0.05f},
    {-0.05f, 2.f, -0.05f}, {-0.05f, 2.f, 0.05f}, {0.05f, 2.f, 0.05f}, {0.05f, 2.f, -0.05f},
}};
// Two triangles for each of the six faces, as indices into kBoxVertices. All twelve wind the same
// way round; {0, 4, 5} and {0, 5, 1}, for instance, share the edge 0-5 and make up the side at x =
// -0.05. Swapping two indices of one triangle would turn it against its neighbours.
constexpr std::array<std::array<int, 3>, 12> kBoxTriangles = {{
    {0, 1, 3}, {3, 1, 2}, {0, 4, 5}, {0, 5, 1}, {1, 5, 6}, {1, 6, 2},
    {2, 6, 7}, {2, 7, 3}, {3, 7, 4}, {3, 4, 0}, {4, 6, 5}, {4, 7, 6},
}};

std::shared_ptr<SceneObj::Mesh> BuildBoxMesh()
{
    SceneObj::VertexInfo vertices(kBoxVertices.size());
    for (size_t i = 0; i < kBoxVertices.size(); ++i)
        for (int axis = 0; axis < 3; ++axis)
            vertices[i].position[axis] = kBoxVertices[i][axis];
    SceneObj::PrimitiveInfo triangles(kBoxTriangles.size());
    for (size_t i = 0; i < kBoxTriangles.size(); ++i)
        triangles[i].indices.assign(kBoxTriangles[i].begin(), kBoxTriangles[i].end());
    auto mesh = std::make_shared<SceneObj::Mesh>("TestMesh");
    mesh->SetGeometry(vertices, triangles);
    return mesh;
}

} // namespace

// Sets the joint up as a plain object first and hands it to the graph only then. Takes no lock
// itself: CreateTestScene calls it with GlobalSceneMutex held. The returned UUID is what the
// caller needs to parent the joint, which is not done here.
std::string TAVOCentral::CreateNewJoint(const std::string& name, const Math::Vec3& translation,
                                        const std::string& skeletonUUID)
{
    auto joint = std::make_shared<Skeleton::Joint>(name);
    joint->SetAnatomicalType(1); // ball and socket
    const std::shared_ptr<Skeleton::AnatomicalJoint> constraint = joint->GetAnatomicalJoint();
    Math::Mat3x3 axes;
    axes.SetIdentity();
    constraint->SetLocalAxisOfRotation(axes);
    constraint->SetOrientMatrix(Math::Mat4x4());
    joint->SetRotation(Math::Quaternion());
    joint->SetTranslation(translation);
    joint->SetIKRotWeight(1.0);
    joint->SetIKTransWeight(1.0);
    // The constraint copies its state from the joint's getters, so this has to follow the setters
    // above; run earlier, it would miss the translation passed in.
    constraint->SetState(joint->GetRotation(), joint->GetScale(), joint->GetTranslation());
    joint->UpdateLocalTransformFromConstraint();

    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    const std::string uuid = graph.CreateSGNodeFromBaseNode(ToInt(TAVO::NodeType::Joint), joint, true);
    // The joint names its skeleton by UUID. ComputeTrajectoryTask follows this attribute to reach
    // the skeleton's ghost frames.
    if (SG::SGBaseNode* node = graph.GetSGNode(uuid))
        node->SetValueOf<std::string>("Skeleton", skeletonUUID);
    return uuid;
}

void TAVOCentral::CreateTestScene()
{
    std::scoped_lock lock(GlobalSceneMutex);
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    const std::string scene = graph.GetCurrentScene();

    const std::string meshTransform = graph.CreateNode(ToInt(TAVO::NodeType::Transform), "MeshTransform1", true);
    const std::string mesh = graph.CreateSGNodeFromBaseNode(ToInt(TAVO::NodeType::Mesh), BuildBoxMesh(), true);
    graph.ConnectByName(meshTransform, "Self", mesh, "Parent", true);
    graph.ConnectByName(meshTransform, "WorldTransform", mesh, "ParentWorldTransform", true);
    graph.ConnectByName(scene, "Self", meshTransform, "Parent", true);

    const std::string skel = graph.CreateNode(ToInt(TAVO::NodeType::Skeleton), "skel0", true);
    graph.ConnectByName(scene, "Self", skel, "Parent", true);

    const std::string root = CreateNewJoint("Root", Math::Vec3(0, 0, 0), skel);
    // Replaces the type 1 that CreateNewJoint gives every joint. Type 2 is the one for which
    // ModifyJointKeys writes translation keys besides rotation keys.
    if (SG::SGBaseNode* rootNode = graph.GetSGNode(root))
        rootNode->SetValueOf<Skeleton::AnatomicalType>("AnatomicalType", static_cast<Skeleton::AnatomicalType>(2));
    // With the root at the origin, the offset of 2 along y puts this joint level with the top of
    // the box.
    const std::string joint1 = CreateNewJoint("Joint1", Math::Vec3(0, 2, 0), skel);
    graph.ConnectByName(root, "Self", joint1, "Parent", true);
    graph.ConnectByName(root, "WorldTransform", joint1, "ParentWorldTransform", true);
    if (SG::SGBaseNode* skelNode = graph.GetSGNode(skel))
        skelNode->SetValueOf<std::string>("Root", root);

    const std::string rootTransform = graph.CreateNode(ToInt(TAVO::NodeType::Transform), "RootTransform1", true);
    graph.ConnectByName(scene, "Self", rootTransform, "Parent", true);
    graph.ConnectByName(rootTransform, "Self", root, "Parent", true);

    // Comes last, so that each node is committed and recorded with its connections and attributes
    // already in place.
    for (const std::string& uuid : {meshTransform, mesh, skel, root, joint1, rootTransform}) {
        graph.CommitNode(uuid);
        graph.AddNewNodeToStorePoint(uuid);
    }
}

} // namespace TAVO::Central
