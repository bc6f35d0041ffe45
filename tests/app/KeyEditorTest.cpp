// The key editor through the controller: which curves the selection lists, the label buttons, the
// queries' defaults, box selection, the under-pointer query, moving keys (soft selection, clamping,
// absolute times), deleting keys with the curves and Euler nodes they empty, interpolation codes, and
// a listed curve deleted elsewhere.
#include "CentralFixture.h"

#include "app/central/KeyEditorModel.h"
#include "app/central/UnbakeCommands.h"
#include "app/render/ViewportRenderer.h"
#include "app/viewport/OffscreenPictureItems.h"
#include "core/Globals.h"
#include "core/curves/CurveKeys.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "renderer/core/KeyEditorDrawData.h"
#include "tests/support/LogCapture.h"

#include <algorithm>
#include <mutex>

namespace TAVO::Testing {
namespace {

using Math::ControlPoint;
using Math::CPs;

ControlPoint<double> K(double knot, double value, bool selected = false)
{
    ControlPoint<double> key;
    key.knot = knot;
    key.value = key.tanIn = key.tanOut = value;
    key.knotTanIn = knot - 1.0;
    key.knotTanOut = knot + 1.0;
    key.selected = selected;
    return key;
}

class KeyEditorTest : public CentralTest {
protected:
    void SetUp() override
    {
        CentralTest::SetUp();
        Central();
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SceneGraph& graph = Graph();
        JointChain chain = BuildJointChainLocked({"Hips", "Spine", "Chest"}, {.underScene = false});
        Skeleton = chain.skeleton;
        Joints = std::move(chain.joints);
        Euler = graph.CreateNode(ToInt(NodeType::Euler2QuatNode), "Chest_E2QNode", true);
        graph.ConnectByName(Euler, "Quat", Joints[2], "Rotation", true);
    }
    void TearDown() override
    {
        Central::KeyEditorModel::Instance().SetSendIKChainACs(false);
        Central::KeyEditorModel::Instance().ForgetACs();
        Central::PlayRunning = false;
        CentralTest::TearDown();
    }
    static SG::SceneGraph& Graph() { return *SG::SceneGraph::GetInstance(); }
    static SG::SGBaseNode& Node(const std::string& uuid) { return *Graph().GetSGNode(uuid); }
    // A curve driving the node's attribute, with these keys.
    static std::string CurveOn(const std::string& node, const char* attribute, std::vector<ControlPoint<double>> keys)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        const std::string curve = Graph().CreateNode(ToInt(NodeType::InterpBezierAC), attribute, true);
        Graph().ConnectByName(curve, "OutVal", node, attribute, true);
        CPs<double> list;
        list.cps = std::move(keys);
        Node(curve).SetValueOf("ControlPoints", list);
        (void)Node(curve).ValueOf<bool>("ForceUpdate");
        return curve;
    }
    static std::vector<ControlPoint<double>> KeysOf(const std::string& curve)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return Node(curve).ValueOf<CPs<double>>("ControlPoints").cps;
    }
    void Select(const std::vector<std::string>& uuids)
    {
        Central().SetBoxSelected(Selected, false);
        Selected.clear();
        for (const std::string& uuid : uuids)
            Selected << QString::fromStdString(uuid);
        Central().SetBoxSelected(Selected, true);
        // As the interface does: the list, then the label buttons (a curve is active through its label).
        Central().UpdateACs();
        (void)Central().ACsButtonLabels();
    }
    std::vector<std::string> Listed() const { return Central::KeyEditorModel::Instance().GetACs(); }
    // Three rotation curves on the chest's Euler node and a translation curve on the chest itself.
    void KeyChest()
    {
        Rot[0] = CurveOn(Euler, "RotX", {K(0, 0), K(10, 90)});
        Rot[1] = CurveOn(Euler, "RotY", {K(0, 0), K(10, 45)});
        Rot[2] = CurveOn(Euler, "RotZ", {K(0, 0), K(10, -45)});
        Trans = CurveOn(Joints[2], "TransY", {K(0, 1), K(5, 2), K(10, 3)});
    }

    QStringList Selected;
    std::string Skeleton;
    std::vector<std::string> Joints;
    std::string Euler;
    std::string Rot[3];
    std::string Trans;
};

TEST_F(KeyEditorTest, ListsTheSelectionsCurvesWithTheChainMeshParentsAndNoTemporaryEffector)
{
    KeyChest();
    const std::string spineCurve = CurveOn(Joints[1], "TransX", {K(0, 0)});
    const std::string hipsCurve = CurveOn(Joints[0], "TransZ", {K(0, 0)});
    const std::string keyless = CurveOn(Joints[2], "TransZ", {});
    Select({});
    EXPECT_TRUE(Listed().empty());

    // The joint's own curves in attribute order, then its Euler node's, never a curve without keys.
    Select({Joints[2]});
    EXPECT_EQ(Listed(), (std::vector<std::string>{Trans, Rot[0], Rot[1], Rot[2]}));

    // With the chain switch and two levels of recruitment the two joints above are listed too.
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Node(Joints[2]).SetValueOf<unsigned>("RecruitmentLevel", 2u);
    }
    Central().SetSendIKChainACs(true);
    Select({Joints[2]});
    const auto chain = Listed();
    EXPECT_EQ(chain.size(), 6u);
    EXPECT_NE(std::find(chain.begin(), chain.end(), spineCurve), chain.end());
    EXPECT_NE(std::find(chain.begin(), chain.end(), hipsCurve), chain.end());
    Central().SetSendIKChainACs(false);
    Select({Joints[2]});
    EXPECT_EQ(Listed().size(), 4u);

    // A mesh lists its parent transform's curves; a selected temporary effector lists nothing.
    std::string transform, mesh, temp;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        transform = Graph().CreateNode(ToInt(NodeType::Transform), "Holder", true);
        mesh = Graph().CreateNode(ToInt(NodeType::Mesh), "Body", true);
        Graph().ConnectByName(transform, "Self", mesh, "Parent", true);
        temp = Graph().CreateNode(ToInt(NodeType::IKEffector), "TmpEffector", true);
        Node(temp).SetValueOf<bool>("TempEffector", true);
    }
    const std::string held = CurveOn(transform, "TransX", {K(0, 0)});
    (void)CurveOn(temp, "TransX", {K(0, 0)});
    Select({mesh});
    EXPECT_EQ(Listed(), std::vector<std::string>{held});
    Select({temp});
    EXPECT_TRUE(Listed().empty());
    (void)keyless;
}

TEST_F(KeyEditorTest, LabelButtonsAreSortedNewOnesActiveAndASwitchedOffOneStaysOff)
{
    KeyChest();
    Select({Joints[2]});
    EXPECT_EQ(Central().ACsButtonLabels(), (QVariantList{"RotX", "RotY", "RotZ", "TransY"}));
    EXPECT_EQ(Central().ACLabels(), (QVariantList{"TransY", "RotX", "RotY", "RotZ"}));
    EXPECT_TRUE(Central().GetACsButtonActive("RotX"));
    EXPECT_TRUE(Central().GetACsButtonActive("NeverSeen"));
    Central().SetACsButtonActive("RotY", false);
    (void)Central().ACsButtonLabels();
    EXPECT_FALSE(Central().GetACsButtonActive("RotY"));
    Central().SetACsButtonActive("RotY", true);

    // With nothing listed: the defaults, and the labels of the last rebuild.
    Select({});
    EXPECT_EQ(Central().ACsLength(), 0);
    EXPECT_EQ(Central().CPslength(0), 0);
    EXPECT_EQ(Central().CPValueAt(0, 0), QVariant(0));
    EXPECT_EQ(Central().CPSelectedAt(0, 0), QVariant(false));
    EXPECT_TRUE(Central().CPKnots(0).isEmpty());
    EXPECT_TRUE(Central().ACsButtonLabels().isEmpty());
    EXPECT_EQ(Central().ACLabels().size(), 4);
}

TEST_F(KeyEditorTest, QueriesReadKeysAndSamplesAndGiveDefaultsOutsideTheLists)
{
    KeyChest();
    Select({Joints[2]});
    EXPECT_EQ(Central().ACsLength(), 4);
    EXPECT_EQ(Central().CPslength(0), 3);
    EXPECT_EQ(Central().CPValueAt(0, 1), QVariant(2.0));
    EXPECT_EQ(Central().CPKnotAt(0, 2), QVariant(10.0));
    EXPECT_EQ(Central().CPKnotTanOutAt(0, 1), QVariant(6.0));
    EXPECT_EQ(Central().CPKnots(0), (QVariantList{0.0, 5.0, 10.0}));
    EXPECT_EQ(Central().CPValueAt(-1, 0), QVariant(0));
    EXPECT_EQ(Central().CPValueAt(0, -1), QVariant(0));
    EXPECT_EQ(Central().CPValueAt(9, 0), QVariant(0));
    EXPECT_EQ(Central().ACUUID(0).toStdString(), Trans);
    // The rotation curve 10 frames long: 29 samples strictly between its keys.
    EXPECT_EQ(Central().SplineLen(1), QVariant(29));
    EXPECT_EQ(Central().SplineKnots(1).size(), 29);
    const QVariantList indices = Central().CPIndices(1);
    EXPECT_EQ(indices.size(), 29);
    EXPECT_TRUE(std::all_of(indices.begin(), indices.end(), [](const QVariant& v) { return v == QVariant(-1000); }));
    EXPECT_EQ(Central().SplinePointAt(1, 29), QVariant(0));
    EXPECT_EQ(Central().GetInterpType(1), 0);
    EXPECT_EQ(Central().GetInterpType(99), 0);
}

TEST_F(KeyEditorTest, BoxSelectionPicksKeysHandlesOrWholeCurvesAndTheUnderPointerQuery)
{
    KeyChest();
    Select({Joints[2]});
    auto& c = Central();
    // Nothing in an empty area; the under-pointer query's default.
    EXPECT_EQ(c.boxSelectACs(100, 100, 101, 101, false), 0);
    EXPECT_EQ(c.cpUnderBoxACs(4.5, 1.5, 5.5, 2.5, false, false), (QVariantList{false, -1, -1, false}));
    EXPECT_EQ(c.cpUnderBoxACs(4.5, 1.5, 5.5, 2.5, false, true), (QVariantList{true, 5.0, 2.0, false}));
    // A key: code 1, selected and in the selection queue; the query now answers for it.
    EXPECT_EQ(c.boxSelectACs(4.5, 1.5, 5.5, 2.5, false), 1);
    EXPECT_TRUE(KeysOf(Trans)[1].selected);
    EXPECT_EQ(c.cpUnderBoxACs(4.5, 1.5, 5.5, 2.5, false, false), (QVariantList{true, 5.0, 2.0, true}));
    EXPECT_EQ(c.selectedSingleCPindex(), 1);
    EXPECT_EQ(c.selectedSingleACindex(), 0);
    EXPECT_EQ(c.selectedSingleKnot(), 5.0);
    // A handle alone (the out handle of the TransY key at 5 sits at frame 6): code 2, the key deselected.
    c.clearCPsSelection();
    EXPECT_FALSE(KeysOf(Trans)[1].selected);
    EXPECT_EQ(c.selectedSingleCPindex(), -1);
    EXPECT_EQ(c.selectedSingleValue(), -1.0);
    EXPECT_EQ(c.boxSelectACs(5.8, 1.9, 6.2, 2.1, false), 2);
    EXPECT_TRUE(KeysOf(Trans)[1].tanOutSelected);
    c.clearCPsSelection();
    // Only the segment of the RotX curve crossing the box: code 3, every key of that curve.
    EXPECT_EQ(c.boxSelectACs(4.9, 44.0, 5.1, 46.0, false), 3);
    const auto rotX = KeysOf(Rot[0]);
    EXPECT_TRUE(rotX[0].selected && rotX[1].selected);
    EXPECT_FALSE(KeysOf(Rot[1])[0].selected);
    // A switched-off curve is never selected.
    c.clearCPsSelection();
    (void)c.ACsButtonLabels();
    c.SetACsButtonActive("TransY", false);
    EXPECT_EQ(c.boxSelectACs(4.5, 1.5, 5.5, 2.5, true), 0);
    c.SetACsButtonActive("TransY", true);
}

TEST_F(KeyEditorTest, MovesClampAtNeighboursSoftSelectAndSortAbsoluteTimes)
{
    const std::string curve = CurveOn(Joints[2], "TransX", {K(0, 0), K(1, 0), K(2, 0, true), K(3, 0), K(4, 0)});
    Select({Joints[2]});
    auto& c = Central();
    c.updatePrevSelected();
    // A drag past the neighbour stops on its knot; the handles move by the offset used.
    c.moveSelectedCPs(5.0, 1.0, false, false, 0.0, false);
    auto keys = KeysOf(curve);
    EXPECT_EQ(keys[2].knot, 3.0);
    EXPECT_EQ(keys[2].knotTanOut, 4.0);
    EXPECT_EQ(keys[2].value, 1.0);
    // The same total offset again lands on the same result (positions come from the stash).
    c.moveSelectedCPs(5.0, 1.0, false, false, 0.0, false);
    EXPECT_EQ(KeysOf(curve)[2].knot, 3.0);

    // Soft selection: 0.11 moves only the key; a neighbour 1 away with influence 2 moves by half.
    c.moveSelectedCPs(0.0, 2.0, false, false, 0.11, false);
    keys = KeysOf(curve);
    EXPECT_DOUBLE_EQ(keys[1].value, 0.0);
    EXPECT_DOUBLE_EQ(keys[2].value, 2.0);
    c.moveSelectedCPs(0.0, 2.0, false, false, 2.0, false);
    keys = KeysOf(curve);
    EXPECT_DOUBLE_EQ(keys[1].value, 1.0);
    EXPECT_DOUBLE_EQ(keys[3].value, 1.0);
    EXPECT_DOUBLE_EQ(keys[2].value, 2.0);
    EXPECT_DOUBLE_EQ(keys[0].value, 0.0);

    // An absolute time past two neighbours: the keys stay in time order, the flag travels.
    c.moveSelectedCPs(3.5, 0.0, true, false, 0.0, false);
    keys = KeysOf(curve);
    for (size_t i = 1; i < keys.size(); ++i)
        EXPECT_LE(keys[i - 1].knot, keys[i].knot) << i;
    EXPECT_TRUE(keys[3].selected);
    EXPECT_EQ(keys[3].knot, 3.5);
    EXPECT_EQ(c.CPKnotAt(0, 3), QVariant(3.5));
}

TEST_F(KeyEditorTest, ADragTakesNoStorePointAndOneUndoAfterTheReleaseRestoresTheKeys)
{
    const std::string curve = CurveOn(Joints[2], "TransX", {K(0, 0), K(10, 0, true)});
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Graph().CreateStorePoint();
    }
    Select({Joints[2]});
    auto& c = Central();
    c.updatePrevSelected();
    c.moveSelectedCPs(0.0, 3.0, false, false, 0.0, false);
    c.moveSelectedCPs(0.0, 5.0, false, false, 0.0, false);
    EXPECT_EQ(KeysOf(curve)[1].value, 5.0);
    c.CreateStorePoint();
    c.Undo();
    EXPECT_EQ(KeysOf(curve)[1].value, 0.0);
}

TEST_F(KeyEditorTest, DeletingEveryKeyOfTheRotationCurvesDeletesThemAndTheirEulerNode)
{
    KeyChest();
    Select({Joints[2]});
    auto& c = Central();
    EXPECT_FALSE(c.deleteSelectedCPs());
    // Both keys of all three rotation curves, one key of the translation curve.
    EXPECT_EQ(c.boxSelectACs(-1, -100, 11, 100, true), 1);
    EXPECT_TRUE(c.deleteSelectedCPs());
    for (const std::string& rot : Rot)
        EXPECT_EQ(Graph().GetSGNode(rot), nullptr);
    EXPECT_EQ(Graph().GetSGNode(Euler), nullptr);
    EXPECT_EQ(Graph().GetSGNode(Trans), nullptr);
    EXPECT_EQ(c.ACsLength(), 0);
}

TEST_F(KeyEditorTest, DeletingSomeKeysKeepsTheCurveAndTheEulerNode)
{
    KeyChest();
    Select({Joints[2]});
    auto& c = Central();
    EXPECT_EQ(c.boxSelectACs(9, 80, 11, 100, true), 1); // the RotX key at 10
    EXPECT_TRUE(c.deleteSelectedCPs());
    EXPECT_EQ(KeysOf(Rot[0]).size(), 1u);
    EXPECT_NE(Graph().GetSGNode(Euler), nullptr);
}

TEST_F(KeyEditorTest, InterpolationCodesAndAnUndefinedCodeTreatedAsEulerBezier)
{
    KeyChest();
    Select({Joints[2]});
    auto& c = Central();
    c.SetInterpType(3);
    EXPECT_EQ(c.GetInterpType(1), 3);
    EXPECT_EQ(c.InterpAt(1), 6);
    EXPECT_EQ(c.GetInterpTypeForGUI(), 3);
    c.SetInterpType(1);
    EXPECT_EQ(c.GetInterpType(1), 1);
    EXPECT_EQ(c.GetInterpType(0), 0); // no Euler node: Bezier alone
    LogCapture log;
    c.SetInterpType(9);
    EXPECT_TRUE(log.Contains("SetInterpType, interpType not defined (9), setting to default."));
    EXPECT_EQ(c.GetInterpType(1), 0);
    EXPECT_EQ(c.InterpAt(1), 2);
    EXPECT_EQ(c.GetInterpTypeForGUI(), 0);
}

TEST_F(KeyEditorTest, TangentTypesChangeTheSelectedKeysOrEveryListedKey)
{
    KeyChest();
    Select({Joints[2]});
    auto& c = Central();
    c.SetTangentType(2); // nothing selected: every key of every listed curve, flat
    EXPECT_EQ(KeysOf(Trans)[1].tanIn, 2.0);
    EXPECT_DOUBLE_EQ(KeysOf(Trans)[1].knotTanIn, 4.0);
    c.SetTangentType(1);
    EXPECT_DOUBLE_EQ(KeysOf(Trans)[1].tanIn, 2.0 - 1.0 / 5.0);
    EXPECT_DOUBLE_EQ(KeysOf(Rot[0])[0].tanOut, 18.0);
}

// A listed curve deleted elsewhere (undo, a new scene, a delete): the list keeps its UUID, every query
// and command skips it.
TEST_F(KeyEditorTest, ACurveDeletedElsewhereIsSkippedByQueriesAndCommands)
{
    const std::string curve = CurveOn(Joints[2], "TransX", {K(0, 0, true), K(10, 0)});
    Select({Joints[2]});
    Central::KeyEditorModel& model = Central::KeyEditorModel::Instance();
    ASSERT_EQ(model.GetACs(), std::vector<std::string>{curve});
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Graph().DeleteNode(curve, true);
    }
    auto& c = Central();
    EXPECT_EQ(c.CPslength(0), 0);
    EXPECT_EQ(c.CPValueAt(0, 0), QVariant(0));
    EXPECT_EQ(c.SplineLen(0), QVariant(0));
    EXPECT_EQ(c.boxSelectACs(-1, -1, 11, 1, false), 0);
    c.updatePrevSelected();
    c.moveSelectedCPs(1.0, 1.0, false, false, 0.0, false);
    EXPECT_FALSE(c.deleteSelectedCPs());
    c.clearCPsSelection();
    EXPECT_EQ(c.selectedSingleCPindex(), -1);
}

// The frame's drawing gathers the listed curves the controller hands over: every key of an active
// curve gives a tick position, a switched-off curve none, and a curve deleted meanwhile is skipped.
TEST_F(KeyEditorTest, TheFramesGatheringTakesActiveListedCurvesAndSkipsDeletedOnes)
{
    KeyChest();
    Select({Joints[2]});
    const std::vector<float> factors = {100, 10, 0, 1, 0, 0, 100, 1920, 1080, 0, 100};
    const auto view = Renderer::KeyEditorView::From(factors);
    std::map<std::string, Renderer::EditorSamples> cache;
    const auto gather = [&] {
        std::scoped_lock lock(GlobalSceneMutex);
        return Renderer::GatherKeyEditorRecords(Renderer::KeyEditorCurvesLocked(), view, cache);
    };
    auto records = gather();
    EXPECT_EQ(records.keyPositions.size(), 3u + 2 + 2 + 2);
    EXPECT_GT(records.lineCount, 4u);
    EXPECT_EQ(records.keyFloats.size(), records.keyCount * 8);
    Central().SetACsButtonActive("TransY", false);
    EXPECT_EQ(gather().keyPositions.size(), 6u);
    Central().SetACsButtonActive("TransY", true);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Graph().DeleteNode(Rot[0], true);
    }
    EXPECT_EQ(gather().keyPositions.size(), 7u);
    EXPECT_EQ(cache.count(Rot[0]), 0u);
}

// An undo that takes a listed curve away (its creation undone) frees the node: the next frame's drawing
// and the queries skip it instead of reading freed memory (run under AddressSanitizer).
TEST_F(KeyEditorTest, AnUndoneCurveCreationLeavesNothingForTheNextDrawingToRead)
{
    // The first key of a joint in the scene creates its curves (one undo step).
    std::string arm;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        arm = BuildJointChainLocked({"Arm"}).joints.front();
    }
    Select({arm});
    Central().createKeyForSelected();
    Central().UpdateACs();
    (void)Central().ACsButtonLabels();
    const std::vector<std::string> listed = Listed();
    ASSERT_FALSE(listed.empty());
    const auto view = Renderer::KeyEditorView::From({100, 10, 0, 1, 0, 0, 100, 1920, 1080, 0, 100});
    std::map<std::string, Renderer::EditorSamples> cache;
    const auto gather = [&] {
        std::scoped_lock lock(GlobalSceneMutex);
        return Renderer::GatherKeyEditorRecords(Renderer::KeyEditorCurvesLocked(), view, cache);
    };
    EXPECT_EQ(gather().keyPositions.size(), listed.size());
    Central().Undo();
    {
        std::scoped_lock lock(GlobalSceneMutex);
        for (const std::string& curve : listed)
            ASSERT_EQ(Graph().GetSGNode(curve), nullptr);
    }
    ASSERT_EQ(Listed(), listed); // the list still names them until the interface asks again
    const auto records = gather();
    EXPECT_TRUE(records.keyPositions.empty());
    EXPECT_EQ(records.lineCount, 0u);
    EXPECT_TRUE(cache.empty());
    auto& c = Central();
    EXPECT_EQ(c.CPslength(0), 0);
    EXPECT_EQ(c.selectedSingleCPindex(), -1);
    EXPECT_EQ(c.cpUnderBoxACs(-1, -1000, 11, 1000, false, true), (QVariantList{false, -1, -1, false}));
}

// Un-baking takes the curves the editor lists with their label button on, and none that is gone.
TEST_F(KeyEditorTest, UnbakingTakesTheActiveListedCurves)
{
    KeyChest();
    Select({Joints[2]});
    const auto sorted = [](std::vector<std::string> uuids) {
        std::sort(uuids.begin(), uuids.end());
        return uuids;
    };
    EXPECT_EQ(sorted(Central::Unbake::ActiveCurveUUIDs()), sorted({Rot[0], Rot[1], Rot[2], Trans}));
    Central().SetACsButtonActive("TransY", false);
    EXPECT_EQ(sorted(Central::Unbake::ActiveCurveUUIDs()), sorted({Rot[0], Rot[1], Rot[2]}));
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Graph().DeleteNode(Rot[0], true);
    }
    EXPECT_EQ(sorted(Central::Unbake::ActiveCurveUUIDs()), sorted({Rot[1], Rot[2]}));
}

// The editor's pictures are asked for on Qt's render thread: once the renderer is released (the window
// gone) they show nothing, and asking makes no new renderer there.
TEST_F(KeyEditorTest, PicturesAskedForAfterTheRenderersReleaseShowNothingAndMakeNoRenderer)
{
    (void)Application::GlobalRenderer();
    Application::ReleaseGlobalRenderer();
    for (const Application::PictureSourceHook* source :
         {&Application::KeyEditorPictureSource, &Application::TickPictureSource}) {
        ASSERT_TRUE(source->IsRegistered());
        EXPECT_EQ((*source)(200, 100).texture, 0u);
        EXPECT_EQ(Application::LiveRenderer().get(), nullptr);
    }
}

} // namespace
} // namespace TAVO::Testing
