// The FBX loader through the recording fake of the kit: units, axes, the node tree, lights, meshes,
// skins and bind poses, materials and textures, animation, and the files it must refuse.
#include "tests/importexport/FbxKitFake.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/mesh/Material.h"
#include "core/objectmodel/mesh/Mesh.h"
#include "core/objectmodel/records/TextureInfo.h"
#include "core/objectmodel/scene/Light.h"

#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <cmath>

namespace TAVO::Testing {

namespace {

using FbxKit::AttributeType;

std::string SettingsNode()
{
    std::lock_guard lock(GlobalSceneMutex);
    return SG::SceneGraph::GetInstance()->GetDefaultAllSettingsNode();
}

// The braces pick the constructor from a pair of iterators, since pointers do not convert to
// float, so the result holds the four slots of the record. Joint indices are compared as floats
// like the weights.
std::vector<float> Joints(const SceneObj::VertexRecord& v) { return {v.jointIndices, v.jointIndices + 4}; }
std::vector<float> Weights(const SceneObj::VertexRecord& v) { return {v.jointWeights, v.jointWeights + 4}; }

// Armature (null) → Hips (skeleton, 100 cm up) → Spine (skeleton, 50 cm up); Body carries a quad
// skinned to Hips (points 0, 1) and Spine (points 2, 3).
void Character(FbxKit::Scene& scene)
{
    // The order of creation matters: NullsStayTransformsAboveSkeletonsToo reaches Armature and
    // Hips as kit nodes 1 and 2.
    FbxKit::Node& armature = AddNode(scene, "Armature", AttributeType::Null);
    FbxKit::Node& hips = AddNode(scene, "Hips", AttributeType::Skeleton, &armature, {0, 100, 0});
    FbxKit::Node& spine = AddNode(scene, "Spine", AttributeType::Skeleton, &hips, {0, 50, 0});
    FbxKit::Node& body = AddNode(scene, "Body", AttributeType::Unknown);
    FbxKit::Mesh& mesh = AddQuadMesh(body);
    // Link translations are given in the space of the whole scene, not relative to the parent:
    // Spine's is Hips' 100 plus its own 50, so 150.
    AddCluster(mesh, &hips, {{0, 1.0}, {1, 1.0}}, {0, 100, 0});
    AddCluster(mesh, &spine, {{2, 1.0}, {3, 1.0}}, {0, 150, 0});
}

} // namespace

TEST_F(FbxImportTest, UnitScaleReachesTheLoaderTheSceneNodeAndTheSettings)
{
    // The expected scale is metres per file unit times the import scale: 1 cm gives 0.01, 100 cm
    // gives 1, and 1 cm at an import scale of 2 gives 0.02.
    struct Case {
        double centimetresPerUnit;
        double importScale;
        double expected;
    };
    for (const Case& c : {Case{1.0, 1.0, 0.01}, Case{100.0, 1.0, 1.0}, Case{1.0, 2.0, 0.02}}) {
        // Each case starts from a new graph, so that the first node named Thing is the one just
        // imported.
        SG::SceneGraph::NewScene();
        ImportFake([&](FbxKit::Scene& scene) {
            scene.GetGlobalSettings().systemUnit.centimetres = c.centimetresPerUnit;
            AddNode(scene, "Thing", AttributeType::Null, nullptr, {100, 0, 0});
        }, "walk.fbx", c.importScale);
        EXPECT_DOUBLE_EQ(Fbx->GetUnitScale(), c.expected);
        EXPECT_DOUBLE_EQ(Value<double>(CurrentScene(), "ScaleFactor"), c.expected);
        EXPECT_DOUBLE_EQ(Value<double>(SettingsNode(), "SceneScale"), c.expected);
        const auto things = NodesNamed("Thing");
        ASSERT_FALSE(things.empty());
        // The node's translation must carry the same factor as the settings: 100 units at 0.01 end
        // up at 1, and at 0.02 at 2.
        EXPECT_DOUBLE_EQ(Triple(things.front(), "Trans").x, 100.0 * c.expected);
    }
}

TEST_F(FbxImportTest, OnlyAFileInAnotherAxisSystemIsConvertedWithItsTopNodesTranslationCurves)
{
    // "Up" stands 1 m along the file's Z and 0.3 m along its Y; its curves move it from 1 to 2 m on
    // Z and hold 0.3 m on Y.
    struct Case {
        const char* name;
        FbxKit::AxisSystem axes;
        bool converted;
        Math::Vec3 translation;
        std::array<std::vector<double>, 3> curves; // "TransX", "TransY", "TransZ" key values
    };
    // Axis numbers count from 0 for X, so this is Z up with the front along −Y.
    FbxKit::AxisSystem zUp;
    zUp.upAxis = 2;
    zUp.frontAxis = 1;
    zUp.frontSign = -1;
    FbxKit::AxisSystem leftHanded; // Y up, front −Z
    leftHanded.frontSign = -1;
    // Guards the test's own setup: flipping the front sign alone must make the system left-handed,
    // or the third case would test nothing new.
    ASSERT_FALSE(leftHanded.IsRightHanded());
    // Z up takes (x, y, z) to (x, z, −y), so (0, 0.3, 1) becomes (0, 1, −0.3); the Z keys 1 and 2
    // move to TransY and the Y key lands negated on TransZ. The left-handed case only negates Z.
    // An empty list means that the channel must have no keys.
    const Case cases[] = {
        {"OpenGL", FbxKit::AxisSystem::OpenGL(), false, {0, 0.3, 1}, {{{}, {0.3}, {1, 2}}}},
        {"Z up", zUp, true, {0, 1, -0.3}, {{{}, {1, 2}, {-0.3}}}},
        {"left-handed", leftHanded, true, {0, 0.3, -1}, {{{}, {0.3}, {-1, -2}}}},
    };
    for (const Case& c : cases) {
        SG::SceneGraph::NewScene();
        // The old capture is destroyed first; assigning the new one directly would construct it
        // while the old one still exists.
        Log.reset();
        Log = std::make_unique<LogCapture>();
        ImportFake([&](FbxKit::Scene& scene) {
            scene.GetGlobalSettings().axisSystem = c.axes;
            FbxKit::Node& up = AddNode(scene, "Up", AttributeType::Null, nullptr, {0, 30, 100});
            auto stack = std::make_shared<FbxKit::AnimStack>();
            stack->layers.push_back(std::make_shared<FbxKit::AnimLayer>("Base"));
            // The last argument is the axis, here Z. Its first key equals the node's own Z of 100,
            // so the curve and the static translation must agree after conversion.
            stack->layers[0]->CreateCurve(&up, FbxKit::TransformProperty::Translation, 2).keys = {{0.0, 100.0f}, {1.0, 200.0f}};
            stack->layers[0]->CreateCurve(&up, FbxKit::TransformProperty::Translation, 1).keys = {{0.0, 30.0f}};
            scene.animStacks.push_back(stack);
        });
        const bool logged = LogText().find("Converting the Scene to use eOpenGL Axis System") != std::string::npos;
        EXPECT_EQ(logged, c.converted) << c.name;
        const auto& calls = Fbx->LastKitCalls();
        // The log line and the kit call are checked separately, so a conversion that is announced
        // but not made, or made twice, fails.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "ConvertScene"), c.converted ? 1 : 0) << c.name;
        const std::string up = NodeNamed("Up");
        const Math::Vec3 t = Triple(up, "Trans");
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(t.At(axis), c.translation.At(axis), 1e-9) << c.name << " axis " << axis;
        const auto stacks = StacksOf(CurrentScene());
        ASSERT_EQ(stacks.size(), 1u) << c.name;
        const char* channels[] = {"TransX", "TransY", "TransZ"};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            // A channel without a curve gives an empty uuid, which is turned into an empty key
            // list. The size check below then covers both a missing curve and one that should not
            // be there.
            const std::string curve = CurveOf(up, channels[axis], LayerOf(stacks[0]));
            std::vector<double> values;
            for (const auto& key : curve.empty() ? std::vector<Math::ControlPoint<double>>{} : KeysOf(curve).cps)
                values.push_back(key.value);
            // Has to be an ASSERT, since the loop after it indexes the expected keys by the number
            // of keys found.
            ASSERT_EQ(values.size(), c.curves[axis].size()) << c.name << " " << channels[axis];
            for (std::size_t k = 0; k < values.size(); ++k)
                EXPECT_NEAR(values[k], c.curves[axis][k], 1e-6) << c.name << " " << channels[axis];
        }
    }
}

TEST_F(FbxImportTest, ALeftHandedFileIsMirroredInZWithItsRotationsSkinsAndFaces)
{
    ImportFake([](FbxKit::Scene& scene) {
        scene.GetGlobalSettings().axisSystem.frontSign = -1; // Y up, front −Z: left-handed
        // Translation and rotation are non-zero and different on every axis, so a wrong sign or a
        // swapped axis shows up in the result.
        FbxKit::Node& hips = AddNode(scene, "Hips", AttributeType::Skeleton, nullptr, {10, 20, 30});
        hips.lclRotation = {10, 20, 30};
        FbxKit::Node& spine = AddNode(scene, "Spine", AttributeType::Skeleton, &hips, {0, 0, 50});
        FbxKit::Mesh& mesh = AddQuadMesh(AddNode(scene, "Body", AttributeType::Unknown));
        // The quad is moved away from z = 0, where mirroring would change nothing: 100 cm must
        // come out as −1 m.
        for (Math::Vec3& point : mesh.controlPoints)
            point.z = 100;
        AddCluster(mesh, &spine, {{0, 1.0}}, {0, 0, 80});
        auto stack = std::make_shared<FbxKit::AnimStack>();
        stack->layers.push_back(std::make_shared<FbxKit::AnimLayer>("Base"));
        // Only X and Z are keyed, one axis whose sign must turn and one whose sign must stay.
        stack->layers[0]->CreateCurve(&spine, FbxKit::TransformProperty::Rotation, 0).keys = {{0.0, 10.0f}, {1.0, 40.0f}};
        stack->layers[0]->CreateCurve(&spine, FbxKit::TransformProperty::Rotation, 2).keys = {{0.0, 30.0f}};
        scene.animStacks.push_back(stack);
    });
    const std::string hips = NodeNamed("Hips");
    const Math::Vec3 t = Triple(hips, "Trans");
    EXPECT_NEAR(t.x, 0.1, 1e-9);
    EXPECT_NEAR(t.y, 0.2, 1e-9);
    EXPECT_NEAR(t.z, -0.3, 1e-9);
    // The child's offset is relative to Hips, yet it is mirrored too: 50 cm along Z becomes −0.5
    // m.
    EXPECT_NEAR(Triple(NodeNamed("Spine"), "Trans").z, -0.5, 1e-9);
    // Mirroring in Z turns rotations about X and Y the other way and keeps those about Z.
    const Math::Quaternion expected = Math::Quaternion::FromEulerDegrees(-10, -20, 30);
    const Math::Quaternion rotation = Value<Math::Quaternion>(hips, "Rotation");
    EXPECT_NEAR(SameRotation(expected, rotation), 1.0, 1e-9);
    // Rotation keys are not read from the joint itself but from the single node connected to its
    // Rotation through Quat, so that node has to be found first.
    const auto drivers = Connected(NodeNamed("Spine"), "Rotation", "Quat");
    ASSERT_EQ(drivers.size(), 1u);
    const std::string layer = LayerOf(StacksOf(CurrentScene())[0]);
    const auto turnX = KeysOf(CurveOf(drivers[0], "RotX", layer)).cps;
    ASSERT_EQ(turnX.size(), 2u);
    // Both keys change sign, 10 to −10 and 40 to −40, while the Z key below stays at 30. The
    // tolerance is wider than for the static values because the kit's keys are given as floats.
    EXPECT_NEAR(turnX[0].value, -10.0, 1e-4);
    EXPECT_NEAR(turnX[1].value, -40.0, 1e-4);
    EXPECT_NEAR(KeysOf(CurveOf(drivers[0], "RotZ", layer)).cps.at(0).value, 30.0, 1e-4);

    // Positions and normals change side, and the winding turns with them, so the face still points
    // along its normals.
    const auto mesh = MeshNamed("Quad");
    ASSERT_TRUE(mesh);
    const auto& vertices = mesh->GetVertexInfos();
    ASSERT_EQ(mesh->GetPrimitiveInfos().size(), 1u);
    const auto& corners = mesh->GetPrimitiveInfos()[0].indices;
    ASSERT_EQ(corners.size(), 4u);
    for (const auto& vertex : vertices) {
        EXPECT_FLOAT_EQ(vertex.position[2], -1.0f);
        EXPECT_FLOAT_EQ(vertex.normal[2], -1.0f);
    }
    // Looks a corner up through the face's index list, so the points come in winding order and not
    // in the order the vertices are stored.
    const auto at = [&](int corner) {
        const auto& p = vertices.at(static_cast<std::size_t>(corners[static_cast<std::size_t>(corner)])).position;
        return Math::Vec3{p[0], p[1], p[2]};
    };
    const Math::Vec3 a = at(1).Subtract(at(0));
    const Math::Vec3 b = at(2).Subtract(at(0));
    // This is the Z part of the cross product of two edges from corner 0. With the file's order 0,
    // 1, 2 in metres it would be 1·1 − 0·1 = 1; with the winding turned to 0, 3, 2 it is 0·1 − 1·1
    // = −1.
    EXPECT_LT(a.x * b.y - a.y * b.x, 0.0); // the face turns towards −Z, where its normal points
    // The cluster's link at 80 cm along the file's Z binds at −0.8 m.
    const auto binds = Value<SceneObj::bindMatrices>(NodeNamed("Quad"), "BindMatrices");
    // Hips is a joint as well, but no cluster links it, so Spine has the only entry.
    ASSERT_EQ(binds.entries.size(), 1u);
    // The bind matrix is the inverse of the link's, which is why a link at −0.8 m shows up as
    // +0.8.
    EXPECT_NEAR(binds.entries[0].matrix.m[14], 0.8, 1e-9);
}

TEST_F(FbxImportTest, KitCallsComeInTheLoadersOrder)
{
    ImportFake(Character);
    const std::vector<std::string> expected = {"Create", "Initialize", "Import", "RemoveBadPolygonsFromMeshes"};
    const auto& calls = Fbx->LastKitCalls();
    // Keeps the range of four below within bounds. Further kit calls may follow those four, so
    // only the start of the list is compared.
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4), expected);
    // The fake's own log is compared as a whole: the file is opened once, under the path given to
    // the loader, and read once.
    EXPECT_EQ(Fake.calls, (std::vector<std::string>{"Open walk.fbx", "Read"}));
}

TEST_F(FbxImportTest, ASceneWithoutANameIsNamedAfterItsFile)
{
    // Covers a slash path, a backslash path and a bare file name. Extension and letter case are
    // kept, so the second one must give "run.FBX".
    for (const std::string path : {"/tmp/anims/walk.fbx", "C:\\anims\\run.FBX", "jump.dae"}) {
        ImportFake([](FbxKit::Scene& scene) {
            // The name has to be cleared by hand, since a kit scene that is left alone does not
            // count as unnamed; the import after the loop shows this.
            scene.SetName("");
            AddNode(scene, "A", AttributeType::Null);
        }, path);
        const std::string expected = path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
        EXPECT_EQ(NameOf(CurrentScene()), expected) << path;
    }
    // Here the kit scene keeps the name it has, which must win over the file name "named.fbx".
    ImportFake([](FbxKit::Scene& scene) { AddNode(scene, "A", AttributeType::Null); }, "named.fbx");
    EXPECT_EQ(NameOf(CurrentScene()), "FBXScene");
}

// Only skeleton nodes are joints: a null above the bones (an armature's object) stays a transform
// with its own scale.
TEST_F(FbxImportTest, NullsStayTransformsAboveSkeletonsToo)
{
    ImportFake([](FbxKit::Scene& scene) {
        Character(scene);
        FbxKit::Node& prop = AddNode(scene, "Prop", AttributeType::Null);
        // Prop and Handle are a chain of nulls with no bone near it, the counterpart to Armature,
        // which has bones below it.
        AddNode(scene, "Handle", AttributeType::Null, &prop);
        scene.GetNode(1)->lclScaling = {2, 2, 2}; // Armature keeps it as a transform
        scene.GetNode(2)->lclScaling = {3, 3, 3}; // Hips keeps it
        AddNode(scene, "Cam", AttributeType::Camera);
    });
    struct Case {
        const char* name;
        NodeType type;
    };
    // Body stays a transform although it carries a mesh, because the mesh goes into a node of its
    // own, found elsewhere under the name "Quad". A camera node is likewise expected as a plain
    // transform.
    for (const Case& c : {Case{"Armature", NodeType::Transform}, Case{"Hips", NodeType::Joint}, Case{"Spine", NodeType::Joint},
                          Case{"Prop", NodeType::Transform}, Case{"Handle", NodeType::Transform},
                          Case{"Body", NodeType::Transform}, Case{"Cam", NodeType::Transform}, Case{"RootNode", NodeType::Transform}})
        EXPECT_EQ(TypeOf(NodeNamed(c.name)), ToInt(c.type)) << c.name;
    // Scale is a bare factor, so the unit scale of 0.01 must not touch it and the values are
    // compared without tolerance; Spine's offset is a length and does shrink, from 50 to 0.5.
    EXPECT_EQ(Triple(NodeNamed("Armature"), "Scale").x, 2.0);
    EXPECT_EQ(Triple(NodeNamed("Hips"), "Scale").x, 3.0);
    EXPECT_NEAR(Triple(NodeNamed("Spine"), "Trans").y, 0.5, 1e-9);
}

TEST_F(FbxImportTest, LightColourIsScaledByItsIntensity)
{
    ImportFake([](FbxKit::Scene& scene) {
        FbxKit::Node& sun = AddNode(scene, "Sun", AttributeType::Light);
        // The cast holds because AddNode attaches an FbxKit::Light to nodes of type Light.
        auto* light = static_cast<FbxKit::Light*>(sun.GetNodeAttribute());
        light->lightType = FbxKit::LightKind::Directional;
        light->color = {1, 0.5, 0};
        light->intensity = 50;
        light->castShadows = false;
        FbxKit::Node& spot = AddNode(scene, "Spot", AttributeType::Light);
        static_cast<FbxKit::Light*>(spot.GetNodeAttribute())->lightType = FbxKit::LightKind::Spot;
    });
    const auto objectOf = [this](const std::string& name) {
        const std::string uuid = NodeNamed(name);
        std::lock_guard lock(GlobalSceneMutex);
        return std::dynamic_pointer_cast<SceneObj::Light>(SG::SceneGraph::GetInstance()->GetSGNode(uuid)->GetObject());
    };
    const auto sun = objectOf("Sun");
    const auto spot = objectOf("Spot");
    ASSERT_TRUE(sun && spot);
    const Color colour = sun->GetLightColor();
    // Intensity counts in percent: 50 becomes 0.5, and the colour (1, 0.5, 0) times 0.5 gives
    // (0.5, 0.25, 0). Alpha is left at 1.
    EXPECT_FLOAT_EQ(colour.r, 0.5f);
    EXPECT_FLOAT_EQ(colour.g, 0.25f);
    EXPECT_FLOAT_EQ(colour.b, 0.0f);
    EXPECT_FLOAT_EQ(colour.a, 1.0f);
    EXPECT_FLOAT_EQ(sun->GetLightIntensity(), 0.5f);
    // Light types are plain numbers in the scene object: 1 for a directional light and 0 for a
    // spot, as checked below.
    EXPECT_EQ(sun->GetLightType(), 1);
    EXPECT_FALSE(sun->GetIsCastingShadows());
    EXPECT_EQ(spot->GetLightType(), 0);
}

TEST_F(FbxImportTest, ACubeHas24Or8VerticesByItsUVMapping)
{
    // Six faces with four corners each give 24 vertices when every corner has its own UV; when UVs
    // go by control point, the corners at a point share one vertex and 8 are enough.
    for (const bool perCorner : {true, false}) {
        SG::SceneGraph::NewScene();
        ImportFake([perCorner](FbxKit::Scene& scene) {
            FbxKit::Node& node = AddNode(scene, "Box", AttributeType::Unknown);
            auto mesh = std::make_shared<FbxKit::Mesh>("");
            // The bits of i are the coordinates: bit 0 is x, bit 1 is y and bit 2 is z, so point 5
            // lies at (1, 0, 1).
            for (int i = 0; i < 8; ++i)
                mesh->controlPoints.push_back({double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)});
            const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
            for (const auto& f : faces)
                mesh->AddPolygon({f[0], f[1], f[2], f[3]});
            auto& uvs = mesh->LayerAt(0).uvs = std::make_shared<FbxKit::LayerElement<FbxKit::UV>>();
            uvs->mapping = perCorner ? FbxKit::MappingMode::ByPolygonVertex : FbxKit::MappingMode::ByControlPoint;
            // Every UV differs from the others, so no two corners could be merged for having equal
            // values in the per-corner case.
            for (int i = 0; i < (perCorner ? 24 : 8); ++i)
                uvs->directArray.push_back({i * 0.01, 0});
            auto& normals = mesh->LayerAt(0).normals = std::make_shared<FbxKit::LayerElement<Math::Vec3>>();
            // Eight normals go with the eight control points and all are equal, so only the UV
            // mapping can cause vertices to be split.
            normals->directArray.assign(8, {0, 1, 0});
            node.AddNodeAttribute(mesh);
        });
        // The kit mesh has an empty name, so the imported node is named after the node that
        // carries it.
        const auto mesh = MeshNamed("Box_mesh_0");
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->GetVertexInfos().size(), perCorner ? 24u : 8u);
        ASSERT_EQ(mesh->GetPrimitiveInfos().size(), 6u);
        for (const auto& primitive : mesh->GetPrimitiveInfos())
            EXPECT_EQ(primitive.indices.size(), 4u);
        // Vertex 1 is control point 1 in both cases: with vertices by corner it is the second
        // corner of the first face, {0, 1, 3, 2}.
        EXPECT_FLOAT_EQ(mesh->GetVertexInfos()[1].position[0], 0.01f); // control point 1 at x = 1 cm
    }
}

// The four strongest influences are kept and scaled to sum to one; a vertex without any keeps none.
TEST_F(FbxImportTest, FiveClustersKeepTheTopFourWeightsNormalised)
{
    ImportFake([](FbxKit::Scene& scene) {
        FbxKit::Node* parent = nullptr;
        std::vector<FbxKit::Node*> bones;
        // Each bone becomes the parent of the next, giving a single chain in which the cluster
        // order and the joint order agree.
        for (int b = 0; b < 5; ++b)
            bones.push_back(parent = &AddNode(scene, "Bone" + std::to_string(b), AttributeType::Skeleton, parent));
        FbxKit::Mesh& mesh = AddQuadMesh(AddNode(scene, "Body", AttributeType::Unknown));
        const double weights[5] = {0.1, 0.2, 0.3, 0.25, 0.15};
        // Point 0 is weighted by all five bones. Point 1 gets 0.5 from the first two and an
        // explicit zero from the other three, to show that zeros take no slot.
        for (int b = 0; b < 5; ++b)
            AddCluster(mesh, bones[static_cast<std::size_t>(b)], {{0, weights[b]}, {1, b < 2 ? 0.5 : 0.0}});
    });
    const auto mesh = MeshNamed("Quad");
    ASSERT_TRUE(mesh);
    const auto& vertices = mesh->GetVertexInfos();
    // The slots are filled in cluster order and are not sorted by weight. Bone 4 with 0.15 is
    // heavier than the weakest one held, bone 0 with 0.1, and takes over its slot, hence 4, 1, 2,
    // 3.
    EXPECT_EQ(Joints(vertices[0]), (std::vector<float>{4, 1, 2, 3}));
    // The kept weights sum to 0.15 + 0.2 + 0.3 + 0.25 = 0.9, and each is divided by that sum in
    // the order of the slots.
    const std::vector<float> kept{0.15f / 0.9f, 0.2f / 0.9f, 0.3f / 0.9f, 0.25f / 0.9f};
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(Weights(vertices[0])[k], kept[k], 1e-6) << k;
    EXPECT_EQ(Joints(vertices[1]), (std::vector<float>{0, 1, 0, 0}));
    EXPECT_EQ(Weights(vertices[1]), (std::vector<float>{0.5f, 0.5f, 0, 0}));
    // No cluster lists point 2, so there is no sum to divide by and its weights must stay zero.
    EXPECT_EQ(Weights(vertices[2]), (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(FbxImportTest, ClustersWithoutAJointWeighNothingAndTheRestFollowTheBindList)
{
    // Cluster 0 links to a null (no joint), cluster 1 to Hips: Hips is bind-list entry 0.
    ImportFake([](FbxKit::Scene& scene) {
        FbxKit::Node& marker = AddNode(scene, "Marker", AttributeType::Null);
        FbxKit::Node& hips = AddNode(scene, "Hips", AttributeType::Skeleton);
        FbxKit::Mesh& mesh = AddQuadMesh(AddNode(scene, "Body", AttributeType::Unknown));
        // The null gets the larger share of point 0, so the result would be clearly wrong if its
        // weight were kept or counted in the sum.
        AddCluster(mesh, &marker, {{0, 0.6}});
        AddCluster(mesh, &hips, {{0, 0.4}, {1, 1.0}});
    });
    const auto mesh = MeshNamed("Quad");
    ASSERT_TRUE(mesh);
    // Two different slots read index 0 here: slot 0 comes from Marker's cluster and weighs
    // nothing, slot 1 is Hips, entry 0 of the bind list. Indices must follow that list and not the
    // cluster numbers, or Hips would be 1.
    EXPECT_EQ(Joints(mesh->GetVertexInfos()[0]), (std::vector<float>{0, 0, 0, 0}));
    // What is left of vertex 0 (Hips' 0.4) carries it whole.
    EXPECT_EQ(Weights(mesh->GetVertexInfos()[0]), (std::vector<float>{0, 1, 0, 0}));
    // Marker's cluster does not list point 1, so Hips takes its first slot.
    EXPECT_EQ(Weights(mesh->GetVertexInfos()[1]), (std::vector<float>{1, 0, 0, 0}));
    const auto binds = Value<SceneObj::bindMatrices>(NodeNamed("Quad"), "BindMatrices");
    ASSERT_EQ(binds.entries.size(), 1u);
    EXPECT_EQ(binds.entries[0].jointUUID, NodeNamed("Hips"));
}

TEST_F(FbxImportTest, BindTranslationsAreScaledWhileBindPoseMatStaysAsStored)
{
    ImportFake([](FbxKit::Scene& scene) {
        Character(scene);
        // Spine is looked up by name, since Character does not return its nodes. The loop ends
        // right after Tip is added because the new node changes the count it runs over.
        for (int n = 0; n < scene.GetNodeCount(); ++n) {
            if (scene.GetNode(n)->GetName() == "Spine") {
                AddNode(scene, "Tip", AttributeType::Skeleton, scene.GetNode(n));
                break;
            }
        }
    });
    const std::string quad = NodeNamed("Quad");
    EXPECT_TRUE(Value<bool>(quad, "IsSkinableIn"));
    const auto binds = Value<SceneObj::bindMatrices>(quad, "BindMatrices");
    ASSERT_EQ(binds.entries.size(), 2u);
    EXPECT_EQ(binds.entries[0].jointUUID, NodeNamed("Hips"));
    EXPECT_NEAR(binds.entries[0].matrix.m[13], -1.0, 1e-9);  // inverse of the link at 100 cm
    // Spine's link lies at 150 cm, so its inverse moves by −1.5 m.
    EXPECT_NEAR(binds.entries[1].matrix.m[13], -1.5, 1e-9);
    EXPECT_EQ(binds.poses.size(), 2u);
    // The interim matrices must not carry the translation of the links; both links are raised
    // along Y, so that element would reveal it.
    for (const auto& entry : Value<SceneObj::bindMatrices>(quad, "InterimBindMatTrans").entries)
        EXPECT_EQ(entry.matrix.m[13], 0.0);
    // Unlike the bind matrices above, this one keeps the file's units: 150, neither inverted nor
    // scaled to 1.5.
    EXPECT_DOUBLE_EQ(Value<Math::Mat4x4>(NodeNamed("Spine"), "BindPoseMat").m[13], 150.0);
    // No cluster links Tip, so it is reported.
    EXPECT_NE(LogText().find("No Bind Pose matrix found for: Tip"), std::string::npos);
    // Hips is linked by a cluster and must not be reported, which shows that the search above does
    // not match a line written for every joint.
    EXPECT_EQ(LogText().find("No Bind Pose matrix found for: Hips"), std::string::npos);
    ASSERT_FALSE(MessageLines().empty());
    EXPECT_EQ(MessageLines().back(), "<br><span style='color:orange'>Some BindPose matrices are missing, will be computed.</span>");
}

TEST_F(FbxImportTest, BadIndicesLeaveTheMeshOutWithAMessage)
{
    struct Case {
        const char* what;
        std::function<void(FbxKit::Mesh&)> damage;
    };
    const Case cases[] = {
        {"UV index array", [](FbxKit::Mesh& mesh) {
             mesh.layers[0].uvs->reference = FbxKit::ReferenceMode::IndexToDirect;
             // Four UVs are stored, so index 9 points past their end while the other three are
             // valid.
             mesh.layers[0].uvs->indexArray = {0, 1, 2, 9};
         }},
        {"normal index array too short", [](FbxKit::Mesh& mesh) {
             mesh.layers[0].normals->reference = FbxKit::ReferenceMode::IndexToDirect;
             // One index for four control points: the stored index itself is valid, but the
             // lookups for points 1 to 3 run past the array.
             mesh.layers[0].normals->indexArray = {0};
         }},
        {"cluster control point", [](FbxKit::Mesh& mesh) { mesh.skins.front()->clusters.front()->indices = {7}; }},
        {"polygon vertex with per-corner UVs", [](FbxKit::Mesh& mesh) {
             // With UVs by corner, the UV lookup does not use the control point index, so the bad
             // value 40 has to be noticed when the position is fetched.
             mesh.layers[0].uvs->mapping = FbxKit::MappingMode::ByPolygonVertex;
             mesh.polygonVertices[2] = 40;
         }},
    };
    for (const Case& c : cases) {
        // Messages are cleared for each case so that the first line belongs to this import and not
        // to the one before it.
        Messages.clear();
        ImportFake([&](FbxKit::Scene& scene) {
            Character(scene);
            // Character makes a single mesh, so the first geometry is its quad.
            c.damage(*static_cast<FbxKit::Mesh*>(scene.GetGeometries().front()));
        });
        // The graph is not reset between the cases, so a mesh let through by one of them would
        // also fail those after it.
        EXPECT_TRUE(NodesNamed("Quad").empty()) << c.what;
        // Only the mesh is dropped; the node that carried it is still imported. Several nodes
        // named Body exist by now, and the last one is checked.
        EXPECT_EQ(TypeOf(NodesNamed("Body").back()), ToInt(NodeType::Transform)) << c.what;
        ASSERT_FALSE(MessageLines().empty()) << c.what;
        EXPECT_NE(MessageLines().front().find("Mesh Quad was left out"), std::string::npos) << c.what;
    }
}

TEST_F(FbxImportTest, AFileThatCannotBeOpenedOrReadLeavesTheGraphUnchanged)
{
    ImportFake(Character); // an earlier import stays as it is
    const std::string scene = CurrentScene();
    const std::size_t before = NodeCount();
    const double sceneScale = Value<double>(SettingsNode(), "SceneScale");
    // The first pass fails at opening, before anything is built; the second opens and fails at
    // reading, after the fake has already put the joint Half into the kit scene.
    for (const bool opens : {false, true}) {
        Fake.opens = opens;
        Fake.reads = false;
        Messages.clear();
        Log.reset();
        Log = std::make_unique<LogCapture>();
        // The import scale of 3 would turn SceneScale from 0.01 into 0.03, so a failed import that
        // still wrote its settings would be noticed.
        ImportFake([](FbxKit::Scene& kit) { AddNode(kit, "Half", AttributeType::Skeleton); }, "broken.fbx", 3.0);
        EXPECT_EQ(NodeCount(), before) << opens;
        EXPECT_EQ(CurrentScene(), scene) << opens;
        EXPECT_EQ(Value<double>(SettingsNode(), "SceneScale"), sceneScale) << opens;
        // Progress must stop at the first step and not run on to the end as if the import had
        // succeeded.
        EXPECT_EQ(Fbx->GetImportProgress(), 0.1) << opens;
        EXPECT_EQ(Fbx->GetImportProgressText(), "Starting to Load") << opens;
        ASSERT_EQ(MessageLines().size(), 1u) << opens;
        EXPECT_EQ(MessageLines()[0], "<br><span style='color:red'>File could not be loaded: broken.fbx</span>");
        EXPECT_EQ(LogText().find("FBX file was successfully loaded"), std::string::npos);
    }
}

// An import that brings nothing of use is never silent: a scene of its root alone is refused (the
// graph and its settings unchanged), nodes alone come with a line saying so, and so does a mesh
// without faces, which the conversion passes over.
TEST_F(FbxImportTest, AnImportOfNothingIsRefusedOrSaysWhatItLacks)
{
    struct Case {
        const char* file;
        std::function<void(FbxKit::Scene&)> build;
        const char* line; // the expected message line's text, empty: no line names the file
        bool refused;
    };
    const Case cases[] = {
        {"empty.fbx", [](FbxKit::Scene&) {},
         "<br><span style='color:red'>File could not be loaded: empty.fbx (the reader found no mesh, skeleton or animation in it)</span>",
         true},
        {"nulls.fbx", [](FbxKit::Scene& scene) { AddNode(scene, "Group", AttributeType::Null); },
         "<br><span style='color:orange'>nulls.fbx holds no mesh, skeleton or animation: only its nodes were imported</span>", false},
        {"faceless.fbx", [](FbxKit::Scene& scene) {
             Character(scene);
             // The control points stay but no polygon starts are left, so the mesh has no faces.
             // The rest of the scene is a complete character, which lets the import succeed with a
             // warning.
             AddQuadMesh(AddNode(scene, "Empty", AttributeType::Unknown), "Faceless").polygonStarts.clear();
         },
         "<br><span style='color:orange'>faceless.fbx was imported without 1 mesh(es) without faces, which the reader could not read</span>",
         false},
        {"walk.fbx", Character, "", false},
    };
    ImportFake(Character); // an earlier import stays as it is
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Read again for every case, because the accepted ones add nodes and may change the
        // current scene and its scale.
        const std::string scene = CurrentScene();
        const std::size_t before = NodeCount();
        const double sceneScale = Value<double>(SettingsNode(), "SceneScale");
        Messages.clear();
        // A scale other than the earlier import's 1.0 makes a change of SceneScale by the refused
        // file visible.
        ImportFake(c.build, c.file, 3.0);
        const std::vector<std::string> lines = MessageLines();
        if (c.refused) {
            EXPECT_EQ(NodeCount(), before);
            EXPECT_EQ(CurrentScene(), scene);
            EXPECT_EQ(Value<double>(SettingsNode(), "SceneScale"), sceneScale);
        } else {
            // An accepted import adds to the graph rather than replacing what is there, so the
            // count has to grow.
            EXPECT_GT(NodeCount(), before);
        }
        // With an expected text, that line must appear once among possibly other messages. Without
        // one, messages are allowed as long as none of them names the file.
        if (*c.line)
            EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(c.line)), 1) << (lines.empty() ? "no line" : lines.front());
        else
            EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.find(c.file) != std::string::npos;
            }));
    }
}

TEST_F(FbxImportTest, AnImportScaleOfZeroOrLessIsRefused)
{
    // NaN is listed because it compares false with everything: a test for scale <= 0 alone would
    // let it through.
    for (const double scale : {0.0, -1.0, std::nan("")}) {
        // A valid scale is set anew before each bad one, so the check shows that the refused call
        // leaves the previous value in place and does not fall back to a default.
        Fbx->SetImportParams(true, true, true, true, 2.5);
        Fbx->SetImportParams(true, true, true, true, scale);
        EXPECT_EQ(Fbx->GetImportScale(), 2.5) << scale;
    }
}

TEST_F(FbxImportTest, MaterialsTakeTheirFactorsAndFindRelativeTextures)
{
    // A real image is written to disk, since the loader has to find the file and decode it.
    QImage red(2, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(PathOf("skin.png"))));
    const std::string fbxPath = PathOf("walk.fbx");
    const auto build = [](FbxKit::Scene& scene) {
        FbxKit::Node& body = AddNode(scene, "Body", AttributeType::Unknown);
        FbxKit::Mesh& mesh = AddQuadMesh(body);
        mesh.layers[0].materials = std::make_shared<FbxKit::LayerElement<int>>();
        // AllSame assigns one material to the whole mesh, so no index per polygon is needed.
        mesh.layers[0].materials->mapping = FbxKit::MappingMode::AllSame;
        auto material = std::make_shared<FbxKit::SurfaceMaterial>("Skin");
        material->SetProperty("DiffuseColor", {1, 0.5, 0.25});
        // The factor multiplies the colour: (1, 0.5, 0.25) times 0.5 must arrive as (0.5, 0.25,
        // 0.125). SpecularColor has no factor and must keep its 1.
        material->SetProperty("DiffuseFactor", {0.5});
        material->SetProperty("SpecularColor", {1, 1, 1});
        // FindProperty gives read-only access, so the const is cast away to attach the textures;
        // the material itself was created as a non-const object.
        auto& diffuse = const_cast<FbxKit::MaterialProperty&>(*material->FindProperty("DiffuseColor"));
        auto texture = std::make_shared<FbxKit::FileTexture>();
        // A bare file name, which must be resolved against the folder of the imported file.
        texture->fileName = "skin.png";
        texture->uScale = 2;
        diffuse.textures.push_back(texture);
        // A second texture on the same property whose file does not exist; it must be logged and
        // left out without harming the first.
        auto missing = std::make_shared<FbxKit::FileTexture>();
        missing->fileName = "/nowhere/gone.png";
        diffuse.textures.push_back(missing);
        body.materials.push_back(material);
    };
    ImportFake(build, fbxPath);
    const auto mesh = MeshNamed("Quad");
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->GetMaterials().size(), 1u);
    const auto& material = *mesh->GetMaterials()[0];
    EXPECT_EQ(material.GetName(), "Skin");
    EXPECT_FLOAT_EQ(material.GetDiffuse().r, 0.5f);
    EXPECT_FLOAT_EQ(material.GetDiffuse().g, 0.25f);
    EXPECT_FLOAT_EQ(material.GetDiffuse().b, 0.125f);
    EXPECT_FLOAT_EQ(material.GetSpecular().g, 1.0f);
    // The first tiling value comes from the texture's uScale of 2.
    EXPECT_EQ(material.GetTiling().first, 2.0f);
    EXPECT_NE(LogText().find("FILE DOES NOT EXIST, " + PathOf("/nowhere/gone.png")), std::string::npos);

    // The uuid is taken before the second import adds another material named Skin, so the last
    // check still reads the first one.
    const std::string node = NodeNamed("Skin");
    const auto info = Value<SceneObj::TextureInfo>(node, "TexInfo");
    // Only the texture that was found is listed, under its full path; names, kinds and images each
    // have one entry.
    EXPECT_EQ(info.fileNames, std::vector<std::string>{PathOf("skin.png")});
    EXPECT_EQ(info.kinds, std::vector<int32_t>{0});
    ASSERT_EQ(info.images.size(), 1u);
    EXPECT_EQ(info.images[0].name, "PNG");
    EXPECT_EQ(QImageReader::allocationLimit(), 256); // megabytes, for every texture read

    // A second import makes a second material and reads its image; the first one's stays as it is.
    Log.reset();
        Log = std::make_unique<LogCapture>();
    ImportFake(build, fbxPath);
    const std::string text = LogText();
    std::size_t reads = 0;
    // Counts the log lines written for image reads by stepping one character past each match. One
    // read means that the second import loads its own image and does not load the first material's
    // again.
    for (std::size_t at = text.find("QImage DATA Size"); at != std::string::npos; at = text.find("QImage DATA Size", at + 1))
        ++reads;
    EXPECT_EQ(reads, 1u);
    EXPECT_EQ(Value<SceneObj::TextureInfo>(node, "TexInfo"), info);
}

TEST_F(FbxImportTest, AnImportsMeshAndMaterialLiveOnlyAsLongAsTheSceneGraphHoldsThem)
{
    ImportFake(
        [](FbxKit::Scene& scene) {
            FbxKit::Node& body = AddNode(scene, "Body", AttributeType::Unknown);
            FbxKit::Mesh& mesh = AddQuadMesh(body);
            mesh.layers[0].materials = std::make_shared<FbxKit::LayerElement<int>>();
            mesh.layers[0].materials->mapping = FbxKit::MappingMode::AllSame;
            body.materials.push_back(std::make_shared<FbxKit::SurfaceMaterial>("Skin"));
        },
        PathOf("skin.fbx"));
    std::shared_ptr<SceneObj::Mesh> mesh = MeshNamed("Quad");
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->GetMaterials().size(), 1u);
    // Weak pointers watch the two objects without keeping them alive.
    const std::weak_ptr<SceneObj::Mesh> importedMesh = mesh;
    const std::weak_ptr<SceneObj::Material> importedMaterial = mesh->GetMaterials()[0];
    // The test's own reference has to go as well, or the mesh, and through it the material, could
    // not expire.
    mesh.reset();
    // Once the scene is gone, nothing of the import stays in memory until the next import.
    SG::SceneGraph::NewScene();
    // The loader and the fake still exist at this point, so the check also shows that neither of
    // them holds on to the imported objects.
    EXPECT_TRUE(importedMesh.expired());
    EXPECT_TRUE(importedMaterial.expired());
}

} // namespace TAVO::Testing
