// Import and export from the controller: which loader or exporter a file goes to, the import job with
// the tidying after it (or none after a refused file), and the export job's ends.
#include "CentralFixture.h"
#include "HookRecorder.h"

#include "app/central/FileTransferHooks.h"
#include "app/central/UserDialogs.h"
#include "app/render/ViewportRenderer.h"
#include "core/Globals.h"
#include "core/log/EscapeHtml.h"
#include "core/objectmodel/NodeType.h"
#include "renderer/objects/DisplayScale.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/importexport/ImportFixture.h"
#include "tests/support/LogCapture.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <set>

namespace TAVO::Testing {
namespace {

using Central::TAVOCentral;
using Loader = TAVOCentral::LoaderKind;
using Exporter = TAVOCentral::ExporterKind;

struct RouteCase {
    const char* file;
    Loader withoutAssimp; // the import route when the asset importer is not chosen
    bool assimpAccepts;
    Exporter exporter;
};

// The last suffix decides, compared whole: "daemon" is no DAE, "tar.fbx" is FBX.
TEST(ImportExportRouting, LastSuffixDecidesTheLoaderAndTheExporter)
{
    const RouteCase cases[] = {
        {"model.fbx", Loader::FBX, true, Exporter::FBX},
        {"Model.FBX", Loader::FBX, true, Exporter::FBX},
        {"scene.dae", Loader::FBX, true, Exporter::FBX},
        {"scene.zae", Loader::Assimp, true, Exporter::None}, // zipped Collada: assimp reads it
        {"SCENE.ZAE", Loader::Assimp, true, Exporter::None},
        {"archive.tar.fbx", Loader::FBX, true, Exporter::FBX},
        {"model.glb", Loader::Assimp, true, Exporter::GLTF},
        {"model.gltf", Loader::Assimp, true, Exporter::GLTF},
        {"walk.daemon.glb", Loader::Assimp, true, Exporter::GLTF},
        {"scene.usdz", Loader::Assimp, true, Exporter::None},
        {"scene.usdc", Loader::Assimp, true, Exporter::None},
        {"scene.usd", Loader::Assimp, true, Exporter::None},
        {"avatar.vrm", Loader::Assimp, true, Exporter::None},
        {"walk.bvh", Loader::Assimp, true, Exporter::None},
        {"notes.txt", Loader::Assimp, false, Exporter::None},
        {"notes.fbx.txt", Loader::Assimp, false, Exporter::None},
        {"walk.daemon", Loader::Assimp, false, Exporter::None},
        {"out.abc", Loader::Assimp, false, Exporter::None},
        {"no_suffix", Loader::Assimp, false, Exporter::None},
        {"/some.fbx/folder/model.obj", Loader::Assimp, true, Exporter::None},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(TAVOCentral::RouteImport(c.file, false), c.withoutAssimp);
        EXPECT_EQ(TAVOCentral::RouteImport(c.file, true), Loader::Assimp);
        EXPECT_EQ(TAVOCentral::AssimpAccepts(c.file), c.assimpAccepts);
        EXPECT_EQ(TAVOCentral::RouteExport(c.file), c.exporter);
    }
}

TEST(ImportExportRouting, GizmoSizeFollowsTheLongestBone)
{
    const std::pair<double, double> cases[] = {
        {-1000000.0, 1.0}, // no bone
        {0.0, 1.0},        // bones of no length
        {0.01, 0.05},      // 0.015 is raised to the minimum
        {0.1, 0.15},
        {2.0, 3.0},
    };
    for (const auto& [longest, size] : cases)
        EXPECT_DOUBLE_EQ(TAVOCentral::GizmoSizeForBones({longest, 1}), size) << longest;
}

TEST(ImportExportRouting, FileUrlsGiveLocalPathsOnly)
{
    EXPECT_EQ(TAVOCentral::GetFileNameGivenURL("file:///tmp/a%20b.glb"), QString("/tmp/a b.glb"));
    EXPECT_TRUE(TAVOCentral::GetFileNameGivenURL("https://example.org/a.glb").isEmpty());
    EXPECT_TRUE(TAVOCentral::GetFileNameGivenURL("not a url").isEmpty());
}

// A name typed without a suffix in the save dialog takes the suffix of the filter shown, so the
// exporter chosen by suffix is the one the dialog offered.
TEST(ImportExportRouting, SaveDialogNamesGetTheChosenFilterSuffix)
{
    const struct {
        const char* typed;
        const char* filter;
        const char* name;
    } cases[] = {
        {"/tmp/walk", "Fbx Files (*.fbx)", "/tmp/walk.fbx"},
        {"/tmp/walk", "Glb files(*.glb)", "/tmp/walk.glb"},
        {"/tmp/walk.", "Gltf files(*.gltf)", "/tmp/walk.gltf"},
        {"/tmp/walk.gltf", "Fbx Files (*.fbx)", "/tmp/walk.gltf"}, // a suffix typed by the user stays
        {"/tmp/v1.2/walk", "Pwz Files (*.pwz)", "/tmp/v1.2/walk.pwz"}, // a dot in a folder is no suffix
        {"/tmp/walk", "", "/tmp/walk"},
        {"", "Fbx Files (*.fbx)", ""}, // cancelled
    };
    for (const auto& c : cases)
        EXPECT_EQ(Central::NameWithFilterSuffix(c.typed, c.filter), QString(c.name)) << c.typed << " " << c.filter;
}

class ImportExportTest : public CentralTest {
protected:
    SG::SceneGraph& Graph() { return *SG::SceneGraph::GetInstance(); }
    std::string WriteCharacter(const std::string& name)
    {
        const std::string path = TempPath(QString::fromStdString(name)).toStdString();
        EXPECT_TRUE(WriteFile(path, SkinnedCharacter().Glb()));
        return path;
    }
    unsigned RecruitmentLevel(const std::string& name)
    {
        const std::string uuid = NodeNamed(name);
        std::scoped_lock lock(GlobalSceneMutex);
        const SG::SGBaseNode* node = Graph().GetSGNode(uuid);
        return node ? node->ValueOf<unsigned>("RecruitmentLevel") : 99u;
    }
    void Import(const std::string& path)
    {
        Central().ReadFile(QString::fromStdString(path));
        Central().WaitForJob();
    }
    std::size_t Skeletons() { return Graph().GetUUIDsOfType(ToInt(NodeType::Skeleton)).size(); }
};

// A refused file changes nothing: no tidying, and the step before it can still be undone.
TEST_F(ImportExportTest, RefusedFileKeepsTheSceneAndItsUndoHistory)
{
    Central().ReInitUndoRedo();
    Central().CreateTestScene();
    Central().CreateStorePoint();
    ASSERT_EQ(Skeletons(), 1u);
    const std::string notes = TempPath("notes.txt").toStdString();
    ASSERT_TRUE(WriteFile(notes, "hello"));
    QSignalSpy completed(&Central(), &TAVOCentral::fileLoadCompleted);
    const double scaleBefore = Renderer::RenderableDisplayScale;

    Import(notes);

    EXPECT_TRUE(ShowedMessage("<br><span style='color:orange'>Could not determine the extension of input file</span>"));
    EXPECT_EQ(completed.count(), 1);
    EXPECT_FALSE(Central().IsJobRunning());
    EXPECT_EQ(Renderer::RenderableDisplayScale, scaleBefore);
    EXPECT_EQ(Skeletons(), 1u);
    Central().Undo();
    EXPECT_EQ(Skeletons(), 0u) << "the test scene's step was lost";
}

TEST_F(ImportExportTest, MissingFileOfAKnownKindIsRefusedTheSameWay)
{
    Central().ReInitUndoRedo();
    Central().CreateTestScene();
    Central().CreateStorePoint();
    QSignalSpy completed(&Central(), &TAVOCentral::fileLoadCompleted);
    const std::string missing = TempPath("missing.glb").toStdString();
    Import(missing);
    EXPECT_TRUE(ShowedMessage("<br><span style='color:orange'>File could not be loaded: " + Logger::EscapeHtml(missing)
                              + ": it cannot be opened or read</span>"));
    EXPECT_EQ(completed.count(), 1);
    Central().Undo();
    EXPECT_EQ(Skeletons(), 0u);
}

// Without the asset importer chosen an .fbx goes to the FBX loader, whose refusal of a missing file
// does not restart the history either.
TEST_F(ImportExportTest, MissingFbxIsRefusedByTheFbxLoader)
{
    Central().ReInitUndoRedo();
    Central().CreateTestScene();
    Central().CreateStorePoint();
    const std::string missing = TempPath("model.fbx").toStdString();
    Central().setImportUsingAssimp(false);
    Import(missing);
    EXPECT_EQ(Central().GetActiveLoader(), Loader::FBX);
    EXPECT_TRUE(ShowedMessage("<br><span style='color:red'>File could not be loaded: " + missing + "</span>"));
    Central().Undo();
    EXPECT_EQ(Skeletons(), 0u);
}

// An empty loader hook says so instead of importing.
TEST_F(ImportExportTest, FbxWithoutItsLoaderSaysSo)
{
    Central::FileTransferHooks::FBXLoad.Clear();
    Import(TempPath("model.fbx").toStdString());
    Central::RegisterFileTransfers();
    EXPECT_EQ(Central().GetActiveLoader(), Loader::FBX);
    EXPECT_TRUE(ShowedMessage("<br><span style='color:orange'>The FBX loader is not available</span>"));
}

TEST_F(ImportExportTest, ImportedCharacterIsTidiedFramedAndStartsTheHistoryAgain)
{
    Central().ReInitUndoRedo();
    Central().CreateTestScene();
    Central().CreateStorePoint();
    const std::size_t before = Skeletons();
    const double scaleBefore = Renderer::RenderableDisplayScale;
    QSignalSpy completed(&Central(), &TAVOCentral::fileLoadCompleted);

    Import(WriteCharacter("walk.daemon.glb"));

    EXPECT_EQ(Central().GetActiveLoader(), Loader::Assimp);
    EXPECT_EQ(completed.count(), 1);
    ASSERT_GT(Skeletons(), before);
    ASSERT_FALSE(NodeNamed("Spine").empty());
    // Spine's parent Hips has one joint child and sits under a transform.
    EXPECT_EQ(RecruitmentLevel("Hips"), 0u);
    EXPECT_EQ(RecruitmentLevel("Spine"), 1u);
    double expected = 0.0;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        const TAVOCentral::BoneLengths bones = Central().DFSMaxBoneLengthLocked();
        EXPECT_EQ(bones.count, 2); // the import's Hips → Spine and the test scene's Root → Joint1
        expected = TAVOCentral::GizmoSizeForBones(bones);
    }
    EXPECT_NEAR(Renderer::RenderableDisplayScale / scaleBefore, expected, 1e-12);
    EXPECT_TRUE(ShowedMessage("<br><span style='color:gray'>Camera framed to selected / all object(s)</span>"));
    EXPECT_EQ(Central().getImportProgress(), QString::number(ImportExport::GetAssimpLoader().GetImportProgress(), 'g', 6));
    // The history starts at the import: the test scene can no longer be undone away.
    Central().Undo();
    EXPECT_EQ(Skeletons(), before + 1);
}

// An import scale that is not a positive number is refused with a line and the last good one kept,
// so no import is flattened and no scene stores a "ScaleFactor" of 0.
TEST_F(ImportExportTest, AnImportScaleThatIsNoPositiveNumberIsRefused)
{
    const auto sceneScales = [this] {
        std::multiset<double> scales;
        std::scoped_lock lock(GlobalSceneMutex);
        for (const std::string& uuid : Graph().GetUUIDsOfType(ToInt(NodeType::Scene)))
            scales.insert(Graph().GetSGNode(uuid)->ValueOf<double>("ScaleFactor"));
        return scales;
    };
    const std::string character = WriteCharacter("scaled.glb");
    Central().setImportParams(true, true, true, true, false, false, 2.0);
    Import(character);
    const std::multiset<double> reference = sceneScales();
    ASSERT_EQ(reference.count(0.0), 0u);

    for (const double scale : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        Central().newScene();
        Central().setImportParams(true, true, true, true, false, false, scale);
        EXPECT_TRUE(ShowedMessage("<br><span style='color:orange'>Import scale " + QString::number(scale).toStdString()
                                  + " refused: the scale must be a positive number. Keeping 2</span>"))
            << scale;
        Import(character);
        EXPECT_EQ(sceneScales(), reference) << scale;
    }
}

// The tidying after a good import records the rest poses of the new skeletons and clears the key
// editor's selection on the job's thread under the scene mutex; the end callback then sets the key
// editor's interpolation on the GUI thread. A refused file reaches none of them.
TEST_F(ImportExportTest, TidyingRecordsRestPosesAndResetsTheKeyEditor)
{
    const std::string notes = TempPath("notes.txt").toStdString();
    ASSERT_TRUE(WriteFile(notes, "hello"));
    Central();
    {
        HookRecorder hooks;
        Import(notes);
        EXPECT_TRUE(hooks.Names().empty());
    }
    HookRecorder hooks;
    Import(WriteCharacter("model.glb"));
    // The rest poses are recorded before the joints without a bind pose are reset to them.
    EXPECT_EQ(hooks.Names(), (std::vector<std::string>{"SaveMissingRestPoses", "ResetRestPoses", "ClearKeySelection",
                                                       "SetKeyInterpolation"}));
    for (const HookCall& call : hooks.Calls()) {
        const bool tidying = call.name != "SetKeyInterpolation";
        EXPECT_EQ(call.sceneLocked, tidying) << call.name;
        EXPECT_EQ(call.guiThread, !tidying) << call.name;
    }
    EXPECT_EQ(hooks.Calls().back().arguments, "1");
}

TEST_F(ImportExportTest, BusyControllerRefusesAnImport)
{
    StartBlockingJob();
    Central().ReadFile(TempPath("model.glb"));
    EXPECT_TRUE(ShowedMessage(TAVOCentral::BusyMessage));
    EXPECT_EQ(Central().GetActiveLoader(), Loader::None);
}

struct ExportCase {
    const char* file;
    Exporter exporter;
    const char* message; // the orange line shown, or "" for none
};

// Each export ends with fileExportCompleted, whatever became of it. (The glTF exporter is replaced
// by a recorder here; its own tests check what it writes.)
TEST_F(ImportExportTest, ExportGoesToItsExporterOrSaysWhyNot)
{
    std::vector<Central::ExportRequest> written;
    Central::FileTransferHooks::GLTFExport.Register([&written](const Central::ExportRequest& request) {
        written.push_back(request);
        return true;
    });
    // An FBX export without its exporter says so.
    Central::FileTransferHooks::FBXExport.Clear();
    const ExportCase cases[] = {
        {"out.gltf", Exporter::GLTF, ""},
        {"walk.daemon.glb", Exporter::GLTF, ""},
        {"out.fbx", Exporter::FBX, "<br><span style='color:orange'>The FBX exporter is not available</span>"},
        {"out.abc", Exporter::None, "<br><span style='color:orange'>No exporter found, cannot export !!!</span>"},
    };
    Central().setExportParams(false, true, false, true, false, true, true, 2.5);
    for (const ExportCase& c : cases) {
        SCOPED_TRACE(c.file);
        LogCapture log;
        MessageSpy->clear();
        QSignalSpy completed(&Central(), &TAVOCentral::fileExportCompleted);
        Central().exportToFile(TempPath(c.file), true);
        Central().WaitForJob();
        EXPECT_TRUE(completed.count() == 1 || completed.wait(2000));
        EXPECT_EQ(Central().GetActiveExporter(), c.exporter);
        if (*c.message)
            EXPECT_TRUE(ShowedMessage(c.message));
        if (c.exporter == Exporter::None) {
            EXPECT_TRUE(log.Contains("NO EXPORTER SET!!!"));
            EXPECT_TRUE(log.Contains("No exporter found, cannot export !!!"));
        }
    }
    Central::RegisterFileTransfers();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1].fileName, TempPath("walk.daemon.glb").toStdString());
    EXPECT_TRUE(written[1].selectedOnly);
    EXPECT_TRUE(written[1].params.bakeAnimations);
    EXPECT_FALSE(written[1].params.materials);
    EXPECT_DOUBLE_EQ(written[1].params.scale, 2.5);
}

TEST_F(ImportExportTest, SceneScaleStepsAndStaysAtLeastOneHundredth)
{
    auto scale = [this] {
        std::scoped_lock lock(GlobalSceneMutex);
        return Graph().GetSGNode(Graph().GetDefaultAllSettingsNode())->ValueOf<double>("SceneScale");
    };
    Central();
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Graph().GetSGNode(Graph().GetDefaultAllSettingsNode())->SetValueOf("SceneScale", 0.015);
    }
    Central().DecExportScale();
    EXPECT_DOUBLE_EQ(scale(), 0.01);
    Central().DecExportScale();
    EXPECT_DOUBLE_EQ(scale(), 0.01);
    Central().IncExportScale();
    EXPECT_DOUBLE_EQ(scale(), 0.02);
}

// A second import request while one runs changes neither the loader nor the file the running one reads.
TEST_F(ImportExportTest, AnImportRequestDuringAJobLeavesTheRunningOnesLoader)
{
    Central().setImportUsingAssimp(false);
    Central().SetLoaderFileName(TempPath("model.fbx").toStdString()); // refused: no such file
    Central().WaitForJob();
    ASSERT_EQ(Central().GetActiveLoader(), Loader::FBX);
    StartBlockingJob();
    Central().setImportUsingAssimp(true); // would route the .fbx to the asset importer
    Central().startLoader();
    EXPECT_EQ(Central().GetActiveLoader(), Loader::FBX);
    ReleaseBlockingJob();
    Central().WaitForJob();
}

} // namespace
} // namespace TAVO::Testing
