// FBX exports judged by FBX2glTF (a converter built on the reference FBX reader): every file we
// write, binary and ASCII, from a scene read from FBX, from glTF and built by hand, must convert with
// the nodes we wrote, the skinned mesh with its vertices and the joints of its skin, and one animation
// channel per keyed node; the glTF it writes must pass the reference validator.
#include "importexport/fbx/FBXExporter.h"
#include "importexport/fbx/FBXLoader.h"
#include "tests/importexport/ExportFixture.h"
#include "tests/importexport/PeerFixtures.h"
#include "tests/support/RunTool.h"

#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"

#include "scenegraph/core/SGBaseNode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace TAVO::Testing {

namespace {

// What the exporter wrote, as the kit scene handed to the real writer.
struct Written {
    // Shared ownership keeps the scene readable after the exporter has finished with it.
    std::shared_ptr<const FbxKit::ExportScene> scene;
};

// Stands between the exporter and the file writer: it notes the scene, then passes the call on
// with the same arguments. The test can thus compare the converter's output with what was really
// handed over for writing, not with the scene graph it came from.
class KeepingWriter : public FbxKit::Writer {
public:
    explicit KeepingWriter(Written& written) : Kept(written) {}
    bool Write(std::shared_ptr<const FbxKit::ExportScene> scene, const std::string& path, int format,
               const FbxKit::IOSettings& settings, std::string& error) override
    {
        // Has to come before the next line, which moves the pointer away.
        Kept.scene = scene;
        return FbxKit::MakeFileWriter()->Write(std::move(scene), path, format, settings, error);
    }

private:
    // A reference, so the Written object must outlive each writer made for it; the test keeps it
    // on its own stack, declared ahead of the exporter.
    Written& Kept;
};

// Has three outcomes: not run, with a reason; run, with a parsed document; or run with an empty
// document, when no readable glTF came out. The log then tells why.
struct Converted {
    bool ran = false;
    std::string reason; // why it did not run
    std::string log;
    std::string gltfPath;
    QJsonObject doc;
};

QString ConverterPath()
{
    // The directory macro is joined to the path at compile time, so it has to expand to a string
    // literal.
    return QStringLiteral(POSEWRIGHT_TOOLS_DIR "/node_modules/fbx2gltf/bin/Linux/FBX2glTF");
}

// A missing, non-executable or unstartable tool is reported through reason and not as an error,
// which lets the caller skip. Once the tool has started, its exit status is not looked at here;
// the document it leaves behind decides.
Converted Convert(const std::string& fbx, const std::string& outBase)
{
    Converted c;
    const QFileInfo binary(ConverterPath());
    if (!binary.exists()) {
        c.reason = "the npm package fbx2gltf is not in tools/node_modules (run tools/setup)";
        return c;
    }
    if (!binary.isExecutable()) {
        c.reason = "tools/node_modules/fbx2gltf/bin/Linux/FBX2glTF is not executable (run tools/setup)";
        return c;
    }
    const ToolRun run = RunTool(binary.filePath().toStdString(), {"-i", fbx, "-o", outBase}, 120000);
    if (!run.started) {
        c.reason = "FBX2glTF could not start here: " + run.reason;
        return c;
    }
    c.ran = true;
    c.log = run.output + run.errors;
    // The converter puts its result in a folder named after the output base: for /tmp/judged it is
    // /tmp/judged_out/judged.gltf.
    const QString base = QFileInfo(QString::fromStdString(outBase)).fileName();
    c.gltfPath = (QString::fromStdString(outBase) + "_out/" + base + ".gltf").toStdString();
    QFile out(QString::fromStdString(c.gltfPath));
    // If the file is absent or is not JSON, doc stays an empty object, which the test treats as a
    // failed conversion.
    if (out.open(QIODevice::ReadOnly))
        c.doc = QJsonDocument::fromJson(out.readAll()).object();
    return c;
}

// Collects names over the whole subtree. The root is left out because the converter puts its own
// in that place. Nodes sharing a name collapse into one entry, so this alone would not notice a
// lost twin; the node count covers that.
std::set<std::string> WrittenNodeNames(const FbxKit::Node& node, bool isRoot)
{
    std::set<std::string> names;
    if (!isRoot)
        names.insert(node.GetName());
    for (int c = 0; c < node.GetChildCount(); ++c) {
        const auto below = WrittenNodeNames(*node.GetChild(c), false);
        names.insert(below.begin(), below.end());
    }
    return names;
}

// Unlike the name set, this counts the starting node too. A root with Hips and Spine below it
// gives 3, though only two names are collected; the third is matched by the converter's root.
int WrittenNodeCount(const FbxKit::Node& node)
{
    int count = 1;
    for (int c = 0; c < node.GetChildCount(); ++c)
        count += WrittenNodeCount(*node.GetChild(c));
    return count;
}

} // namespace

// BuiltLarge: the built character with a mesh large enough that the binary file packs its biggest
// arrays in pieces.
enum class Source { PeerFbx, PeerGlb, Built, PeerMotion, BuiltLarge };

// Each case pairs a source scene with a file flavour, true meaning binary. BuildScene fills the
// global scene graph, and JointParents takes a snapshot of its skeleton that can be compared after
// the graph has been replaced.
class FbxJudgedExport : public ExportTest, public ::testing::WithParamInterface<std::tuple<Source, bool>> {
protected:
    // Each joint's name with its parent's name and the number of nodes above it.
    std::map<std::string, std::pair<std::string, int>> JointParents() const
    {
        std::map<std::string, std::pair<std::string, int>> joints;
        std::lock_guard lock(GlobalSceneMutex);
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        for (const std::string& uuid : graph.GetUUIDsOfType(ToInt(NodeType::Joint))) {
            const SG::SGBaseNode* node = graph.GetSGNode(uuid);
            const SG::SGBaseNode* parent = graph.GetSGNode(node->ValueOf<std::string>("Parent"));
            int depth = 0;
            // Walks up through the parent ids until one resolves to no node. A joint with a parent
            // and a grandparent gets depth 2, and one without a parent gets 0. The limit of 100
            // ends the walk even if the links formed a loop.
            for (const SG::SGBaseNode* up = parent; up && depth < 100; up = graph.GetSGNode(up->ValueOf<std::string>("Parent")))
                ++depth;
            // The key is the name, as that is what a file carries from one scene to the next.
            // Joints with equal names would share one entry.
            joints[node->GetObject()->GetName()] = {parent ? parent->GetObject()->GetName() : std::string(), depth};
        }
        return joints;
    }

    // A failed assertion here returns only from this function, so the caller has to check for a
    // fatal failure before it goes on.
    void BuildScene(Source source)
    {
        switch (source) {
        case Source::PeerFbx: {
            ImportExport::FBXLoader loader;
            loader.SetFileName(PeerFixture("arm_30fps.fbx"));
            loader.SetImportParams(true, true, true, true, 1.0);
            ASSERT_TRUE(loader.Load());
            break;
        }
        case Source::PeerMotion: {
            ImportExport::FBXLoader loader;
            loader.SetFileName(PeerFixture("skeleton_only_30fps.fbx"));
            loader.SetImportParams(true, true, true, true, 1.0);
            ASSERT_TRUE(loader.Load());
            break;
        }
        case Source::PeerGlb:
            Import(PeerFixture("arm_30fps.glb"));
            break;
        case Source::Built:
        case Source::BuiltLarge: {
            CharacterScene c = BuildCharacter(4, source == Source::Built ? 24 : 30000, 1);
            const std::string scene = AddCharacter(c);
            NewStack(scene);
            // Taken only after the character and its stack exist, and held while the graph is read
            // and the curves are written. It ends with this block, so it is released before the
            // jump to frame 0.
            std::lock_guard lock(GlobalSceneMutex);
            SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
            const std::string hips = graph.GetSGNodeUUIDForBaseNode(c.skeleton.joints[0]);
            const std::string layer = graph.GetAnimLayerAt(graph.GetCurrentAnimStackFor(hips), 0);
            // Keys go only on the first axis of the first joint's translation; the empty lists
            // leave the other two without keys.
            ImportExport::WriteChannelCurvesLocked(graph, hips, ImportExport::ChannelKind::Translation,
                                                   {SineKeys(0, 24, 6, 0.25, 0.2, 0.0), {}, {}}, layer, true);
            break;
        }
        }
        JumpToFrame(0.0);
    }
};

// Exports once, then checks the converted glTF part by part against the captured scene: nodes,
// skin, animation and validity. Last, it loads the exported file again and compares skeletons. The
// order is fixed, because that reload replaces the scene the export came from.
TEST_P(FbxJudgedExport, ConvertsWithOurNodesSkinAndChannelsAndItsGltfValidates)
{
    if (!PeerFixturesPresent())
        GTEST_SKIP() << "the peer fixtures are not at " << PeerFixture("");
    const auto [source, binary] = GetParam();
    BuildScene(source);
    if (HasFatalFailure())
        return;

    Written written;
    ImportExport::FBXExporter exporter;
    // The factory captures the record by reference, so the scene is available after Export
    // returns.
    exporter.SetWriterFactory([&] { return std::make_unique<KeepingWriter>(written); });
    exporter.SetExportParams(true, true, true, false, false, false, binary, 1.0);
    const std::string path = PathOf(binary ? "judged-binary.fbx" : "judged-ascii.fbx");
    exporter.SetExportFileName(path);
    exporter.Export();
    ASSERT_TRUE(exporter.GetLastExportSucceeded()) << MessageLines().back();
    // Fails if the export reported success without passing a scene through the keeping writer.
    ASSERT_TRUE(written.scene);

    const Converted c = Convert(path, PathOf("judged"));
    // A tool that cannot run skips the test, while one that ran and left no usable document fails
    // it on the next check.
    if (!c.ran)
        GTEST_SKIP() << c.reason;
    ASSERT_FALSE(c.doc.isEmpty()) << c.log;

    // Nodes: the same names, one glTF node per FBX node (the converter adds its own root).
    const FbxKit::Node& root = *written.scene->scene.GetRootNode();
    std::set<std::string> names;
    for (const QJsonValue& node : c.doc["nodes"].toArray())
        names.insert(node.toObject()["name"].toString().toStdString());
    const std::set<std::string> ours = WrittenNodeNames(root, true);
    for (const std::string& name : ours)
        EXPECT_TRUE(names.count(name)) << name << "\n" << c.log;
    EXPECT_EQ(c.doc["nodes"].toArray().size(), WrittenNodeCount(root)) << c.log;

    // The skinned mesh: its vertices and the joints of its skin.
    std::size_t points = 0;
    std::set<std::string> skinJoints;
    // Adds up control points over the skins that deform a mesh and gathers the joints their
    // clusters link to. A scene holding only a skeleton ends with zero points, and the mesh checks
    // below are passed over.
    for (const auto& skin : written.scene->skins) {
        if (!skin->deformed)
            continue;
        points += static_cast<std::size_t>(skin->deformed->GetControlPointsCount());
        for (const FbxKit::ExportCluster& cluster : skin->clusters) {
            if (cluster.link)
                skinJoints.insert(cluster.link->GetName());
        }
    }
    if (points > 0) {
        const QJsonArray meshes = c.doc["meshes"].toArray();
        ASSERT_EQ(meshes.size(), 1) << c.log;
        std::size_t vertices = 0;
        // A glTF mesh may be split into several primitives, each with its own vertices. The
        // POSITION attribute is an index into the accessors, whose count is the number of
        // vertices.
        for (const QJsonValue& primitive : meshes[0].toObject()["primitives"].toArray()) {
            const int accessor = primitive.toObject()["attributes"].toObject()["POSITION"].toInt();
            vertices += static_cast<std::size_t>(c.doc["accessors"].toArray()[accessor].toObject()["count"].toInt());
        }
        // At least, not exactly: a glTF vertex has one normal and one UV, so a control point where
        // they differ becomes several. A cube's 8 corners, for instance, turn into 24 vertices
        // with flat normals. Fewer than we wrote would mean lost points.
        EXPECT_GE(vertices, points) << c.log;
        const QJsonArray skins = c.doc["skins"].toArray();
        ASSERT_EQ(skins.size(), 1) << c.log;
        std::set<std::string> joints;
        // The skin lists joints as node indices, so each is looked up to get a name. The
        // comparison below runs one way: extra joints on the converter's side are accepted.
        for (const QJsonValue& joint : skins[0].toObject()["joints"].toArray())
            joints.insert(c.doc["nodes"].toArray()[joint.toInt()].toObject()["name"].toString().toStdString());
        for (const std::string& joint : skinJoints)
            EXPECT_TRUE(joints.count(joint)) << joint;
    }

    // Animation: one channel target per keyed node whose keys move it from where it rests (the
    // converter leaves out nodes that stand still), over the keys' range.
    std::set<std::string> keyed;
    double last = 0.0;
    ASSERT_FALSE(written.scene->scene.animStacks.empty());
    // Only the first layer of the first stack is compared.
    const FbxKit::AnimLayer& layer = *written.scene->scene.animStacks.front()->layers.front();
    for (int n = 0; n < written.scene->scene.GetNodeCount(); ++n) {
        const FbxKit::Node* node = written.scene->scene.GetNode(n);
        // Goes through the three transform properties by casting 0 to 2 to the enum, and through
        // X, Y and Z of each.
        for (int p = 0; p < 3; ++p) {
            for (int axis = 0; axis < 3; ++axis) {
                const FbxKit::AnimCurve* curve = layer.GetCurve(node, static_cast<FbxKit::TransformProperty>(p), axis);
                if (curve && !curve->keys.empty()) {
                    const auto property = static_cast<FbxKit::TransformProperty>(p);
                    const double rest = (property == FbxKit::TransformProperty::Translation ? node->lclTranslation
                                         : property == FbxKit::TransformProperty::Rotation  ? node->lclRotation
                                                                                             : node->lclScaling)
                                            .At(axis);
                    // One key more than 0.001 from the rest value is enough. With a rest of 10,
                    // keys at 10 and 10.0005 count as standing still, while a key at 10.002 makes
                    // the node keyed.
                    if (std::any_of(curve->keys.begin(), curve->keys.end(),
                                    [rest](const FbxKit::AnimKey& key) { return std::fabs(key.value - rest) > 1e-3; }))
                        keyed.insert(node->GetName());
                    // Curves that stand still extend the range too. Taking the last key as the
                    // latest relies on keys being in time order.
                    last = std::max(last, curve->keys.back().seconds);
                }
            }
        }
    }
    // Without this, a scene in which nothing moves would pass the channel checks with nothing
    // compared.
    ASSERT_FALSE(keyed.empty());
    const QJsonArray animations = c.doc["animations"].toArray();
    ASSERT_EQ(animations.size(), 1) << c.log;
    std::set<std::string> targets;
    double converterLast = 0.0;
    const QJsonObject animation = animations[0].toObject();
    // Follows two chains of indices: target to node for the name, and sampler to input accessor
    // for the key times. The accessor's max holds the latest time in seconds.
    for (const QJsonValue& channel : animation["channels"].toArray()) {
        const int target = channel.toObject()["target"].toObject()["node"].toInt();
        targets.insert(c.doc["nodes"].toArray()[target].toObject()["name"].toString().toStdString());
        const int sampler = channel.toObject()["sampler"].toInt();
        const int input = animation["samplers"].toArray()[sampler].toObject()["input"].toInt();
        const QJsonArray max = c.doc["accessors"].toArray()[input].toObject()["max"].toArray();
        if (!max.isEmpty())
            converterLast = std::max(converterLast, max[0].toDouble());
    }
    for (const std::string& name : keyed)
        EXPECT_TRUE(targets.count(name)) << name << "\n" << c.log;
    // Allows a difference of one frame at 24 fps. For a last key at 1 s, anything from about 0.958
    // to 1.042 passes.
    EXPECT_NEAR(converterLast, last, 1.0 / 24.0 + 1e-6) << c.log;

    const Verdict verdict = Validate(c.gltfPath);
    // When the validator could not run, this check is left out and the test goes on.
    if (verdict.ran) {
        EXPECT_EQ(verdict.errors, 0) << verdict.report;
    }

    // Our own loader reads it back to the same joints under the same parents, with no level added.
    const auto before = JointParents();
    // Clears the graph so that the joints found afterwards can only come from the file; the
    // snapshot for comparison has been taken just above.
    SG::SceneGraph::NewScene();
    ImportExport::FBXLoader loader;
    loader.SetFileName(path);
    loader.SetImportParams(true, true, true, true, 1.0);
    ASSERT_TRUE(loader.Load());
    const auto after = JointParents();
    // Equal sizes, together with finding each earlier name below, prove that the two name sets are
    // the same, with no joint lost or added.
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, parent] : before) {
        ASSERT_TRUE(after.count(name)) << name;
        EXPECT_EQ(after.at(name).first, parent.first) << name;
        // Read from FBX, the file's root comes back as the one it was; otherwise it is added once.
        const bool fromFbx = source == Source::PeerFbx || source == Source::PeerMotion;
        // A built joint at depth 1 is expected at 2 after the round trip, while one first read
        // from FBX stays at 1.
        EXPECT_EQ(after.at(name).second, parent.second + (fromFbx ? 0 : 1)) << name;
    }
}

// Gives each case a readable name: Source::PeerMotion with false becomes MotionFromFbxAscii.
// GoogleTest needs these names to be unique and free of spaces.
std::string JudgedCaseName(const ::testing::TestParamInfo<std::tuple<Source, bool>>& info)
{
    // Indexed by the enum's numeric value, so the entries must follow the order in which Source
    // declares its members; a new source needs its name at the same position.
    static const char* const Names[] = {"FromFbx", "FromGlb", "Built", "MotionFromFbx", "BuiltLarge"};
    return std::string(Names[static_cast<int>(std::get<0>(info.param))]) + (std::get<1>(info.param) ? "Binary" : "Ascii");
}

// Combine pairs each of the five sources with both flavours, giving ten cases.
INSTANTIATE_TEST_SUITE_P(Sources, FbxJudgedExport,
                         ::testing::Combine(::testing::Values(Source::PeerFbx, Source::PeerGlb, Source::Built, Source::PeerMotion, Source::BuiltLarge), ::testing::Bool()),
                         JudgedCaseName);

} // namespace TAVO::Testing
