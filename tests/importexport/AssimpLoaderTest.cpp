// The loader object: its library flags, the VRM road, progress and refused files.
#include "tests/importexport/ImportFixture.h"

#include "core/log/EscapeHtml.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"

#include <QSignalSpy>

namespace TAVO::Testing {

using ImportExport::AssimpLoader;

// Both values are pinned as plain numbers, so a change to either set shows here even if the
// loader's constants change with it.
TEST(AssimpLoaderFlags, AreExactlyTheFixInfacingNormalsSetOrItsLeftHandedSet)
{
    EXPECT_EQ(AssimpLoader::PostProcessFlags(false), 8192u);
    // 16785412 is 8192 + 4 + 16777216: the left-handed set keeps the bit of the plain set and adds
    // two more.
    EXPECT_EQ(AssimpLoader::PostProcessFlags(true), 16785412u);
}

TEST(AssimpLoaderFlags, VrmIsAnyCompleteSuffixHoldingVrm)
{
    // The complete suffix is what follows the first dot of the file name, in any case: "a.rig.vrm"
    // gives "rig.vrm", which holds "vrm". Folder names and the base name do not count, so
    // "/models.vrm/a.glb" and "vrm.obj" are not VRM.
    const std::pair<const char*, bool> cases[] = {
        {"/models/a.vrm", true},       {"/models/a.VRM", true},   {"/models/a.rig.vrm", true},
        {"/models/a.vrml", true},      {"/models/a.glb", false},  {"/models/a.gltf", false},
        {"/models.vrm/a.glb", false},  {"/models/vrm.obj", false}, {"/models/a", false},
    };
    for (const auto& [name, vrm] : cases)
        EXPECT_EQ(AssimpLoader::IsVrmFileName(name), vrm) << name;
}

// Runs one missing file through each way of reading, the plain one and the VRM one, and expects
// the same outcome from both.
TEST_F(ImportTest, MissingFileChangesNothingAndSaysTheFileCouldNotBeLoaded)
{
    const std::size_t before = NodeCount();
    const std::string scene = CurrentScene();
    const std::string settings = SG::SceneGraph::GetInstance()->GetDefaultAllSettingsNode();
    // Read before the imports, which ask for a scale of 3.0, so a scale applied ahead of a failed
    // load would show as a difference.
    const double sceneScale = Value<double>(settings, "SceneScale");
    for (const std::string name : {"absent.gltf", "absent.vrm"}) {
        // Emptied on each pass, so that the count of one below belongs to this file alone.
        Messages.clear();
        Import(PathOf(name), 3.0);
        EXPECT_EQ(NodeCount(), before) << name;
        EXPECT_EQ(CurrentScene(), scene) << name;
        EXPECT_EQ(Value<double>(settings, "SceneScale"), sceneScale) << name;
        // A failed load leaves progress at its first step; it is neither reset to zero nor
        // completed.
        EXPECT_EQ(Loader->GetImportProgress(), 0.1) << name;
        EXPECT_EQ(Loader->GetImportProgressText(), "Starting to Load") << name;
        // Asserted rather than expected, because the next check indexes the first line.
        ASSERT_EQ(MessageLines().size(), 1u) << name;
        // The line keeps its text and names the file and the reason.
        EXPECT_EQ(MessageLines()[0], "<br><span style='color:orange'>File could not be loaded: "
                                         + Logger::EscapeHtml(PathOf(name)) + ": it cannot be opened or read</span>");
        EXPECT_TRUE(Log->Contains("Assimp could not open the file: " + PathOf(name))) << name;
    }
    EXPECT_TRUE(Log->Contains("Could not Read VRM File into a Buffer"));
}

TEST_F(ImportTest, UnreadableFilesAreRefusedWithoutAChange)
{
    // Files the library must refuse: no crash, no node, the orange line.
    const std::pair<const char*, QByteArray> files[] = {
        {"empty.glb", QByteArray()},
        {"noise.glb", QByteArray(64, '\x7f')},
        {"text.gltf", QByteArray("{ this is not json")},
        {"empty.vrm", QByteArray()},
        {"folder.gltf", QByteArray()}, // replaced by a folder below
    };
    // Counted once for all the files, so a node left behind by one refusal also fails the passes
    // after it.
    const std::size_t before = NodeCount();
    for (const auto& [name, bytes] : files) {
        std::string path = Write(name, bytes);
        if (std::string(name) == "folder.gltf") {
            // The file just written has to go first: mkpath cannot make a folder where a file of
            // that name exists.
            QFile::remove(QString::fromStdString(path));
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path)));
        }
        Messages.clear();
        Import(path);
        EXPECT_EQ(NodeCount(), before) << name;
        EXPECT_EQ(MessageLines().size(), 1u) << name;
    }
}

TEST_F(ImportTest, VrmFileIsReadFromMemoryAsBinaryGltf)
{
    // The name joins an upper-case suffix with a two-part one, while the bytes are ordinary binary
    // glTF.
    Import(Write("avatar.rig.VRM", SkinnedCharacter().Glb()));
    EXPECT_TRUE(Log->Contains("Read VRM File into a Buffer"));
    EXPECT_TRUE(MessageLines().empty());
    EXPECT_EQ(NodesNamed("Hips").size(), 1u);
}

TEST_F(ImportTest, ProgressOfATenNodeFileEndsAtZeroPointSixFive)
{
    GltfWriter gltf;
    int previous = gltf.AddNode({{"name", "N0"}});
    gltf.SetSceneNodes({previous});
    // Each node becomes the child of the one before, giving a single chain from N0 to N9 with only
    // N0 listed in the scene.
    for (int i = 1; i < 10; ++i) {
        const int node = gltf.AddNode({{"name", QString("N%1").arg(i)}});
        gltf.AddChild(previous, node);
        previous = node;
    }
    // The spy must exist before the import starts, or the early steps would go uncounted.
    QSignalSpy steps(SG::SceneGraph::GetInstance(), &SG::SceneGraph::UpdateProgressImport);
    Import(Write("chain.gltf", gltf.Gltf()));
    // Compared with a tolerance, since a sum of fractional steps need not be exactly 0.65.
    EXPECT_NEAR(Loader->GetImportProgress(), 0.65, 1e-9);
    // Start, loaded, converting, ten nodes walked, then one step per object added ("Rootnode" and the
    // library's default material among them).
    EXPECT_GE(steps.count(), 3 + 10 + 11);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text begins with "Adding ".
    EXPECT_EQ(Loader->GetImportProgressText().rfind("Adding ", 0), 0u);
}

TEST_F(ImportTest, EachImportAddsAndSelectsItsOwnSceneBelowTheRoot)
{
    // The same file is imported twice, so only the scale differs and nothing may be merged or
    // reused by name.
    const std::string path = Write("character.gltf", SkinnedCharacter().Gltf());
    Import(path, 1.0);
    const std::string first = CurrentScene();
    Import(path, 2.0);
    const std::string second = CurrentScene();
    const auto scenes = NodesNamed("Loaded Scene");
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_NE(first, second);
    for (const std::string& scene : {first, second}) {
        EXPECT_EQ(TypeOf(scene), ToInt(NodeType::Scene));
        EXPECT_EQ(Value<std::string>(scene, "Parent"), SG::SceneGraph::GetInstance()->GetRootUUID());
    }
    EXPECT_EQ(Value<double>(first, "ScaleFactor"), 1.0);
    EXPECT_EQ(Value<double>(second, "ScaleFactor"), 2.0);
    // Each scene keeps the factor it was imported with, while the shared settings hold that of the
    // latest import, 2.0.
    EXPECT_EQ(Value<double>(SG::SceneGraph::GetInstance()->GetDefaultAllSettingsNode(), "SceneScale"), 2.0);
}

TEST_F(ImportTest, AnImportsObjectsLiveOnlyAsLongAsTheSceneGraphHoldsThem)
{
    Import(Write("character.gltf", SkinnedCharacter().Gltf()));
    // Weak pointers watch the objects without owning them; a shared pointer kept here would itself
    // hold them alive and defeat the check.
    std::vector<std::weak_ptr<Base::BaseNode>> objects;
    for (const char* name : {"BodyMesh", "Body", "Hips", "Spine", "Armature"}) {
        const std::string uuid = NodeNamed(name);
        // The lock covers the lookup and the use of the raw node pointer, and is released at the
        // end of each pass, so it is not held when the new scene is made.
        std::lock_guard lock(GlobalSceneMutex);
        SG::SGBaseNode* node = SG::SceneGraph::GetInstance()->GetSGNode(uuid);
        ASSERT_TRUE(node && node->GetObject()) << name;
        objects.push_back(node->GetObject());
    }
    // Once the scene is gone, nothing of the import stays in memory until the next import.
    SG::SceneGraph::NewScene();
    for (std::size_t i = 0; i < objects.size(); ++i)
        EXPECT_TRUE(objects[i].expired()) << i;
}

// Needs no scene or file: identity, class name, cast and signal are checked on the object alone.
TEST(AssimpLoaderObject, IsOneQtObjectWithTheFileImportedSignal)
{
    QObject* loader = &ImportExport::GetAssimpLoader();
    EXPECT_EQ(loader, &ImportExport::GetAssimpLoader());
    EXPECT_STREQ(loader->metaObject()->className(), "TAVO::ImportExport::AssimpLoader");
    // The cast goes through Qt's meta-object, so it succeeds only if the class is registered with
    // it.
    EXPECT_NE(qobject_cast<AssimpLoader*>(loader), nullptr);
    QSignalSpy imported(&ImportExport::GetAssimpLoader(), &AssimpLoader::FileImported);
    // Emitted by hand, so the count of one shows the signal reaches a listener without running an
    // import.
    emit ImportExport::GetAssimpLoader().FileImported();
    EXPECT_EQ(imported.count(), 1);
}

} // namespace TAVO::Testing
