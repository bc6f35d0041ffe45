// The FBX loader and the asset loader on files another tool wrote (shared/fixtures/peer), compared
// with what that tool's own importer reads from them: the skeleton, the skinned mesh, the clip's key
// times and poses, a motion clip without a mesh, and lights.
#include "importexport/fbx/FBXLoader.h"
#include "tests/importexport/ImportFixture.h"
#include "tests/importexport/PeerFixtures.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/mesh/Mesh.h"
#include "core/objectmodel/records/BindMatrices.h"
#include "core/objectmodel/records/VertexInfo.h"
#include "core/objectmodel/scene/Light.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace TAVO::Testing {

namespace {

// The other tool's (x, y, z) (Z up) in our Y-up scene.
Math::Vec3 FromPeer(const QJsonArray& xyz, int at = 0)
{
    return {xyz[at].toDouble(), xyz[at + 2].toDouble(), -xyz[at + 1].toDouble()};
}

Math::Vec3 Translation(const Math::Mat4x4& m)
{
    return {m.m[12], m.m[13], m.m[14]};
}

// A point through a transform in the row form (translation in row 3).
Math::Vec3 Place(const Math::Mat4x4& m, const Math::Vec3& p)
{
    return {p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12], p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
            p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]};
}

double Distance(const Math::Vec3& a, const Math::Vec3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

} // namespace

class PeerImport : public ImportTest {
protected:
    void ImportPeer(const std::string& file, bool meshes = true)
    {
        ImportExport::FBXLoader loader;
        loader.SetFileName(PeerFixture(file));
        loader.SetImportParams(true, meshes, true, true, 1.0);
        ASSERT_TRUE(loader.Load()) << (MessageLines().empty() ? "" : MessageLines().back());
        JumpTo(0.0);
    }

    void JumpTo(double frame)
    {
        std::lock_guard lock(GlobalSceneMutex);
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        if (SG::SGBaseNode* timeline = graph.GetSGNode(graph.GetDefaultTimeline())) {
            timeline->SetValueOf("CurrentFrame", frame);
            (void)timeline->ValueOf<bool>("ForceUpdate");
        }
    }

    std::vector<std::string> Joints() const
    {
        std::lock_guard lock(GlobalSceneMutex);
        return SG::SceneGraph::GetInstance()->GetUUIDsOfType(ToInt(NodeType::Joint));
    }

    std::string ParentName(const std::string& uuid) const
    {
        const std::string parent = Value<std::string>(uuid, "Parent");
        return parent.empty() ? std::string() : NameOf(parent);
    }

    // The bones of the reading: name, parent name, rest head.
    struct Bone {
        std::string name;
        std::string parent;
        Math::Vec3 head;
    };
    static std::vector<Bone> BonesOf(const QJsonObject& reading)
    {
        std::vector<Bone> bones;
        const QJsonArray list = reading["bones"].toArray();
        for (const QJsonValue& b : list) {
            const QJsonArray bone = b.toArray();
            const int parent = bone[1].toInt();
            bones.push_back({bone[0].toString().toStdString(),
                             parent < 0 ? std::string() : list[parent].toArray()[0].toString().toStdString(), FromPeer(bone[2].toArray())});
        }
        return bones;
    }

    void ExpectSkeleton(const QJsonObject& reading)
    {
        const std::vector<Bone> bones = BonesOf(reading);
        ASSERT_EQ(Joints().size(), bones.size());
        for (const Bone& bone : bones) {
            const std::string joint = NodeNamed(bone.name);
            EXPECT_EQ(TypeOf(joint), ToInt(NodeType::Joint)) << bone.name;
            if (!bone.parent.empty())
                EXPECT_EQ(ParentName(joint), bone.parent) << bone.name;
            else
                EXPECT_NE(TypeOf(Value<std::string>(joint, "Parent")), ToInt(NodeType::Joint)) << bone.name;
        }
    }

    // The poses at the reading's sampled frames (ourFrame gives the timeline's frame of one): heads
    // within 0.1 mm, and with rotations each joint's world rotation relative to its rest (the bind
    // pose) within 0.5°.
    template <class OurFrame>
    void ExpectPoses(const QJsonObject& reading, OurFrame ourFrame, bool rotations = true)
    {
        const std::vector<Bone> bones = BonesOf(reading);
        const QJsonObject poses = reading["pose"].toObject();
        ASSERT_FALSE(poses.isEmpty());
        const auto rotationOf = [](const Math::Mat4x4& m) {
            Math::Quaternion rotation;
            Math::Vec3 scale;
            Math::Vec3 translation;
            m.DecomposeRows(rotation, scale, translation);
            return rotation.ToMat4x4();
        };
        for (const QString& frame : poses.keys()) {
            JumpTo(ourFrame(frame.toDouble()));
            const QJsonArray pose = poses[frame].toArray();
            for (std::size_t b = 0; b < bones.size(); ++b) {
                const QJsonArray p = pose[static_cast<int>(b)].toArray();
                const std::string joint = NodeNamed(bones[b].name);
                const Math::Mat4x4 world = Value<Math::Mat4x4>(joint, "WorldTransform");
                EXPECT_LT(Distance(Translation(world), FromPeer(p)), 1e-4) << bones[b].name << " frame " << frame.toStdString();
                if (!rotations)
                    continue;
                // Rest first, then the pose, in the row form.
                const Math::Mat4x4 relative = rotationOf(Value<Math::Mat4x4>(joint, "BindPoseMat")).Transpose().Multiply(rotationOf(world));
                const Math::Vec3 axis = FromPeer(p, 8);
                const Math::Mat4x4 theirs = Math::Quaternion(axis.x, axis.y, axis.z, p[7].toDouble()).ToMat4x4();
                const Math::Mat4x4 difference = relative.Multiply(theirs.Transpose());
                const double cosine = std::clamp((difference.m[0] + difference.m[5] + difference.m[10] - 1.0) / 2.0, -1.0, 1.0);
                EXPECT_LT(std::acos(cosine) * 180.0 / M_PI, 0.5) << bones[b].name << " frame " << frame.toStdString();
            }
        }
    }
};

TEST_F(PeerImport, TheSkinnedArmArrivesAsTheOtherToolReadsIt)
{
    if (!PeerFixturesPresent())
        GTEST_SKIP() << "the peer fixtures are not at " << PeerFixture("");
    const QJsonObject reading = PeerReading("arm_30fps.fbx");
    ImportPeer("arm_30fps.fbx");
    ExpectSkeleton(reading);
    // The armature's own object stays a transform above the bones.
    EXPECT_EQ(TypeOf(NodeNamed("ArmRig")), ToInt(NodeType::Transform));

    // The clip starts at the other tool's frame 1, at 30 frames a second.
    ExpectPoses(reading, [](double frame) { return (frame - 1.0) / 30.0 * 24.0; });
    const std::vector<Bone> bones = BonesOf(reading);

    // The clip: its key times at the file's 30 frames a second, over 1.0 s.
    const auto stacks = StacksOf(CurrentScene());
    ASSERT_EQ(stacks.size(), 1u);
    std::set<long> knots;
    for (const Bone& bone : bones) {
        const std::string joint = NodeNamed(bone.name);
        std::vector<std::string> owners{joint};
        for (const std::string& driver : Connected(joint, "Rotation", "Quat"))
            owners.push_back(driver);
        for (const std::string& owner : owners) {
            for (const char* channel : {"TransX", "TransY", "TransZ", "RotX", "RotY", "RotZ"}) {
                const std::string curve = CurveOf(owner, channel, LayerOf(stacks[0]));
                if (curve.empty())
                    continue;
                for (const auto& key : KeysOf(curve).cps)
                    knots.insert(std::lround(key.knot * 1000.0));
            }
        }
    }
    // The writer dropped the keys that lay on a straight line: 27 of the 31 frames carry one.
    ASSERT_EQ(knots.size(), 27u);
    EXPECT_NEAR((*knots.rbegin() - *knots.begin()) / 1000.0 / 24.0, 1.0, 1e-6);
    for (long knot : knots) {
        const double fileFrame = knot / 1000.0 / 24.0 * 30.0;
        EXPECT_NEAR(fileFrame, std::round(fileFrame), 2e-3) << knot;
    }

    // The mesh: its vertices, weights (top four, normalised) and bind list.
    const QJsonObject peerMesh = reading["meshes"].toArray()[0].toObject();
    std::string meshNode;
    std::shared_ptr<SceneObj::Mesh> mesh;
    {
        std::lock_guard lock(GlobalSceneMutex);
        const auto meshes = SG::SceneGraph::GetInstance()->GetUUIDsOfType(ToInt(NodeType::Mesh));
        ASSERT_EQ(meshes.size(), 1u);
        meshNode = meshes.front();
        mesh = std::dynamic_pointer_cast<SceneObj::Mesh>(SG::SceneGraph::GetInstance()->GetSGNode(meshNode)->GetObject());
    }
    ASSERT_TRUE(mesh);
    std::set<std::array<long, 3>> positions;
    for (const auto& v : mesh->GetVertexInfos()) {
        positions.insert({std::lround(v.position[0] * 1e4), std::lround(v.position[1] * 1e4), std::lround(v.position[2] * 1e4)});
        const float total = v.jointWeights[0] + v.jointWeights[1] + v.jointWeights[2] + v.jointWeights[3];
        EXPECT_NEAR(total, 1.0f, 1e-4f);
    }
    EXPECT_EQ(static_cast<int>(positions.size()), peerMesh["verts"].toInt());
    const auto binds = Value<SceneObj::bindMatrices>(meshNode, "BindMatrices");
    std::set<std::string> bound;
    for (const auto& entry : binds.entries)
        bound.insert(NameOf(entry.jointUUID));
    std::set<std::string> groups;
    for (const QJsonValue& g : peerMesh["groups"].toArray())
        groups.insert(g.toString().toStdString());
    // The file also binds thumb, with no weights.
    for (const std::string& group : groups)
        EXPECT_TRUE(bound.count(group)) << group;
}

// The same arm as glTF binary, through the asset loader: its joints and, at the sampled frames, the
// heads of its bones where the other tool reads them (its glTF clip starts at frame 0, at our 24
// frames a second), and the clip's length. The shoulder's keys lay the chain along an axis by
// quarter turns, where the angles about X and Z are one. (The asset loader leaves the joints' bind
// poses to the program's repair after an import, so rotations relative to the rest are not
// compared here.)
TEST_F(PeerImport, TheGlbArmMovesAsTheOtherToolReadsIt)
{
    if (!PeerFixturesPresent())
        GTEST_SKIP() << "the peer fixtures are not at " << PeerFixture("");
    const QJsonObject reading = PeerReading("arm_30fps.glb");
    Import(PeerFixture("arm_30fps.glb"));
    ExpectSkeleton(reading);
    ExpectPoses(reading, [](double frame) { return frame; }, false);

    const auto stacks = StacksOf(CurrentScene());
    ASSERT_EQ(stacks.size(), 1u);
    double first = 1e9, last = -1e9;
    for (const Bone& bone : BonesOf(reading)) {
        const std::string driver = NodeNamed(bone.name + "_E2QNode");
        for (const char* channel : {"RotX", "RotY", "RotZ"}) {
            for (const auto& key : KeysOf(CurveOf(driver, channel, LayerOf(stacks[0]))).cps) {
                first = std::min(first, key.knot);
                last = std::max(last, key.knot);
            }
        }
    }
    EXPECT_NEAR(first, 0.0, 1e-6);
    EXPECT_NEAR(last, 24.0, 1e-3);
}

// At rest (no clip read): the joints stand at the bones' rest heads, every vertex keeps the other
// tool's four strongest weights, and the mesh skinned by its bind matrices lies on the file's mesh.
TEST_F(PeerImport, AtRestTheArmLiesWhereTheOtherToolReadsIt)
{
    if (!PeerFixturesPresent())
        GTEST_SKIP() << "the peer fixtures are not at " << PeerFixture("");
    const QJsonObject reading = PeerReading("arm_30fps.fbx");
    {
        ImportExport::FBXLoader loader;
        loader.SetFileName(PeerFixture("arm_30fps.fbx"));
        loader.SetImportParams(true, true, false, true, 1.0);
        ASSERT_TRUE(loader.Load());
    }
    // The rest is the file's bind pose (its models stand where the writer's current frame left
    // them): each joint's bind matrix with its translation from the file's centimetres into metres
    // (the armature's scale of 100 stays in it, as in the joints' world matrices).
    const auto atRest = [this](const std::string& joint) {
        Math::Quaternion rotation;
        Math::Vec3 scale;
        Math::Vec3 translation;
        Value<Math::Mat4x4>(joint, "BindPoseMat").DecomposeRows(rotation, scale, translation);
        return Math::Mat4x4::ComposeSRT(scale, rotation.ToMat4x4(), {translation.x * 0.01, translation.y * 0.01, translation.z * 0.01});
    };
    for (const Bone& bone : BonesOf(reading))
        EXPECT_LT(Distance(Translation(atRest(NodeNamed(bone.name))), bone.head), 1e-5) << bone.name;

    std::string meshNode;
    {
        std::lock_guard lock(GlobalSceneMutex);
        const auto meshes = SG::SceneGraph::GetInstance()->GetUUIDsOfType(ToInt(NodeType::Mesh));
        ASSERT_EQ(meshes.size(), 1u);
        meshNode = meshes.front();
    }
    const Math::Mat4x4 meshWorld = Value<Math::Mat4x4>(Value<std::string>(meshNode, "Parent"), "WorldTransform");
    const auto binds = Value<SceneObj::bindMatrices>(meshNode, "BindMatrices");
    std::vector<std::string> jointNames;
    std::vector<Math::Mat4x4> jointWorlds;
    for (const auto& entry : binds.entries) {
        jointNames.push_back(NameOf(entry.jointUUID));
        jointWorlds.push_back(atRest(entry.jointUUID));
    }
    const QJsonObject peerMesh = reading["meshes"].toArray()[0].toObject();
    const QJsonArray co = peerMesh["co"].toArray();
    const QJsonArray peerWeights = peerMesh["weights"].toArray();
    const QJsonArray groups = peerMesh["groups"].toArray();
    ASSERT_EQ(co.size(), 3 * peerWeights.size());
    int matched = 0;
    for (const auto& v : Value<SceneObj::VertexInfo>(meshNode, "VertexInfos")) {
        const Math::Vec3 local{v.position[0], v.position[1], v.position[2]};
        const Math::Vec3 world = Place(meshWorld, local);
        // The other tool's vertex at the same place.
        int nearest = -1;
        double best = 1e9;
        for (int k = 0; k < peerWeights.size(); ++k) {
            const double d = Distance(world, FromPeer(co, 3 * k));
            if (d < best) {
                best = d;
                nearest = k;
            }
        }
        ASSERT_LT(best, 1e-5);
        ++matched;
        std::map<std::string, double> ours;
        std::map<std::string, double> theirs;
        Math::Vec3 skinned{0.0, 0.0, 0.0};
        for (int k = 0; k < 4; ++k) {
            const auto j = static_cast<std::size_t>(v.jointIndices[k]);
            if (v.jointWeights[k] <= 0.0f || j >= jointNames.size())
                continue;
            ours[jointNames[j]] += v.jointWeights[k];
            const Math::Vec3 p = Place(jointWorlds[j], Place(binds.entries[j].matrix, local));
            skinned = {skinned.x + v.jointWeights[k] * p.x, skinned.y + v.jointWeights[k] * p.y, skinned.z + v.jointWeights[k] * p.z};
        }
        const QJsonArray listed = peerWeights[nearest].toArray();
        for (int k = 0; k + 1 < listed.size(); k += 2)
            theirs[groups[listed[k].toInt()].toString().toStdString()] += listed[k + 1].toDouble();
        std::set<std::string> names;
        for (const auto& [name, w] : ours)
            names.insert(name);
        for (const auto& [name, w] : theirs)
            names.insert(name);
        for (const std::string& name : names)
            EXPECT_NEAR(ours[name], theirs[name], 1e-4) << name << " at vertex " << nearest;
        EXPECT_LT(Distance(skinned, FromPeer(co, 3 * nearest)), 1e-5) << "vertex " << nearest;
    }
    EXPECT_GE(matched, peerMesh["verts"].toInt());
}

TEST_F(PeerImport, AMotionClipWithoutAMeshGivesItsSixJoints)
{
    if (!PeerFixturesPresent())
        GTEST_SKIP() << "the peer fixtures are not at " << PeerFixture("");
    const QJsonObject reading = PeerReading("skeleton_only_30fps.fbx");
    ImportPeer("skeleton_only_30fps.fbx");
    ExpectSkeleton(reading);
    const QJsonObject poses = reading["pose"].toObject();
    const std::vector<Bone> bones = BonesOf(reading);
    for (const QString& frame : poses.keys()) {
        JumpTo((frame.toDouble() - 1.0) / 30.0 * 24.0);
        const QJsonArray pose = poses[frame].toArray();
        for (std::size_t b = 0; b < bones.size(); ++b) {
            const Math::Vec3 head = Translation(Value<Math::Mat4x4>(NodeNamed(bones[b].name), "WorldTransform"));
            EXPECT_LT(Distance(head, FromPeer(pose[static_cast<int>(b)].toArray())), 1e-4) << bones[b].name << " " << frame.toStdString();
        }
    }
}

TEST_F(PeerImport, LightsKeepTheirTypesColoursIntensitiesAndShadows)
{
    if (!PeerFixturesPresent())
        GTEST_SKIP() << "the peer fixtures are not at " << PeerFixture("");
    ImportPeer("lights_camera.fbx");
    struct Case {
        const char* name;
        int type; // 0 point (spots too), 1 directional
        Color colour;
        double intensity; // the file's, over 100
        bool shadows;
    };
    const Case cases[] = {{"KeyPoint", 0, Color(1.0f, 0.5f, 0.25f, 1.0f), 1000.0, true},
                          {"RimSpot", 0, Color(0.2f, 0.4f, 1.0f, 1.0f), 500.0, false},
                          {"SunLight", 1, Color(1.0f, 1.0f, 0.9f, 1.0f), 3.0, true}};
    for (const Case& c : cases) {
        const std::string light = NodeNamed(c.name);
        ASSERT_EQ(TypeOf(light), ToInt(NodeType::Light)) << c.name;
        EXPECT_EQ(static_cast<int>(Value<SceneObj::LightType>(light, "LightType")), c.type) << c.name;
        EXPECT_NEAR(Value<float>(light, "LightIntensity"), c.intensity, 1e-3) << c.name;
        const Color colour = Value<Color>(light, "LightColor");
        EXPECT_NEAR(colour.r, c.colour.r * c.intensity, 1e-3 * c.intensity) << c.name;
        EXPECT_NEAR(colour.b, c.colour.b * c.intensity, 1e-3 * c.intensity) << c.name;
        EXPECT_EQ(Value<bool>(light, "IsCastingShadows"), c.shadows) << c.name;
    }
    // The camera arrives as a plain transform.
    EXPECT_EQ(TypeOf(NodeNamed("ShotCam")), ToInt(NodeType::Transform));
}

} // namespace TAVO::Testing
