// The retarget map in the viewport: a line and two markers per pair drawn at the joints (read back from
// the picture) and hidden by the show-mapping switch; lines that follow the map and the joints that
// exist; selection kept in the map's flags; a marker dragged by its gizmo and released over another
// joint remaps the pair.
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/values/retarget/RetargetMap.h"
#include "renderer/gizmos/GizmoHandler.h"
#include "renderer/gizmos/Translate3DGizmo.h"
#include "renderer/objects/DisplayScale.h"
#include "renderer/renderables/RetargetRenderables.h"
#include "tests/renderer/MouseScene.h"
#include "tests/renderer/PresentationScene.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace TAVO::Renderer {
namespace {

using Math::Vec3;
using Retarget::RetargetJointEntry;
using Retarget::RetargetMap;
using SG::SceneGraph;
using SG::SGBaseNode;
using Testing::MakeNode;
using Testing::PlaceNode;

class RetargetRenderablesTest : public Testing::CloseViewTest {
protected:
    void BuildScene() override
    {
        renderer->SetBackgroundColor(0, 0, 0, 1);
        SceneGraph* graph = SceneGraph::GetInstance();
        graph->GetSGNode(graph->GetDefaultAllSettingsNode())->SetValueOf("GroundVisible", false);
        retargeter = graph->GetSGNode(graph->GetDefaultRetargeter());
        ASSERT_NE(retargeter, nullptr);
    }
    SGBaseNode* Joint(const char* name, const Vec3& at)
    {
        SGBaseNode* joint = MakeNode(NodeType::Joint, name);
        PlaceNode(joint, at.x, at.y, at.z);
        return joint;
    }
    void SetMap(const std::vector<std::pair<SGBaseNode*, SGBaseNode*>>& pairs)
    {
        RetargetMap map;
        for (const auto& [source, target] : pairs)
            map.emplace(RetargetJointEntry{source->GetUUID(), false}, RetargetJointEntry{target->GetUUID(), false});
        std::scoped_lock lock(GlobalSceneMutex);
        retargeter->SetValueOf("MappingIn", map);
        (void)retargeter->ValueOf<bool>("ForceUpdate");
    }
    RetargetMap Map() { return retargeter->ValueOf<RetargetMap>("Mapping"); }
    // As the retarget commands refresh the viewport: the structure, and the colours of lines and markers.
    void StructureFrame()
    {
        renderer->FlagStructureChanged();
        renderer->FlagEffectorsChanged();
        renderer->Render();
    }
    template <class T>
    std::vector<T*> OfKind(NodeType kind)
    {
        std::vector<T*> found;
        for (BaseRenderable* r : renderer->GetRenderables())
            if (r->GetObjectTypeId() == ToInt(kind))
                if (auto* t = dynamic_cast<T*>(r))
                    found.push_back(t);
        return found;
    }
    // Pixels within the square of half side r (pixels) around p whose colour is mostly of the channel
    // (0 red, 1 green) with the others low: the start marker is green, the end marker orange.
    int CountNear(const QImage& picture, const Vec3& p, int r, bool (*match)(const QColor&))
    {
        const QPoint c = ScreenPoint(p);
        int count = 0;
        for (int y = c.y() - r; y <= c.y() + r; ++y)
            for (int x = c.x() - r; x <= c.x() + r; ++x)
                if (picture.valid(x, y) && match(picture.pixelColor(x, y)))
                    ++count;
        return count;
    }
    static bool Green(const QColor& c) { return c.green() > 60 && c.green() > 2 * c.red() && c.green() > 2 * c.blue(); }
    static bool Orange(const QColor& c) { return c.red() > 60 && c.red() > c.green() && c.blue() < c.red() / 3; }

    SGBaseNode* retargeter = nullptr;
};

TEST_F(RetargetRenderablesTest, APairDrawsALineAndTwoMarkersAtItsJointsUntilTheSwitchHidesThem)
{
    const Vec3 sourceAt(-0.3, -0.15, 0), targetAt(0.3, 0.15, 0);
    SGBaseNode* source = Joint("Source", sourceAt);
    SGBaseNode* target = Joint("Target", targetAt);
    SetMap({{source, target}});
    StructureFrame();
    const auto lines = OfKind<RetargetMapLineRenderable>(NodeType::RetargetLine);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(OfKind<RetargeterRenderable>(NodeType::Retargeter).size(), 1u);
    EXPECT_EQ(lines[0]->GetStartRenderable()->GetFollowedNodeID(), source->GetUUID());
    EXPECT_EQ(lines[0]->GetEndRenderable()->GetFollowedNodeID(), target->GetUUID());
    EXPECT_EQ(lines[0]->GetStartRenderable()->GetObjectTypeId(), ToInt(NodeType::RetargetLineStart));
    EXPECT_EQ(lines[0]->GetEndRenderable()->GetObjectTypeId(), ToInt(NodeType::RetargetLineEnd));
    renderer->Render(); // the line uses the markers' positions of the frame before
    QImage picture = renderer->GrabOffscreenImage();
    // A marker is 0.1 wide, about 19 pixels at this distance.
    EXPECT_GT(CountNear(picture, sourceAt, 9, Green), 15) << "start marker on the source joint";
    EXPECT_GT(CountNear(picture, targetAt, 9, Orange), 15) << "end marker on the target joint";
    EXPECT_EQ(CountNear(picture, targetAt, 9, Green), 0);
    const Vec3 middle = sourceAt.Add(targetAt).Scale(0.5);
    const QColor lineColour = picture.pixelColor(ScreenPoint(middle));
    EXPECT_GT(lineColour.blue(), 40) << "the line between them: " << lineColour.name().toStdString();

    {
        std::scoped_lock lock(GlobalSceneMutex);
        renderer->SetShowMapping(false);
    }
    renderer->Render();
    picture = renderer->GrabOffscreenImage();
    EXPECT_EQ(CountNear(picture, sourceAt, 9, Green), 0);
    EXPECT_EQ(CountNear(picture, targetAt, 9, Orange), 0);
    EXPECT_LT(picture.pixelColor(ScreenPoint(middle)).blue(), 20);
    // Lines made while the switch is off start hidden too.
    SetMap({{target, source}});
    StructureFrame();
    renderer->Render();
    EXPECT_EQ(CountNear(renderer->GrabOffscreenImage(), targetAt, 9, Green), 0);
}

TEST_F(RetargetRenderablesTest, LinesFollowTheMapAndOnlyPairsWhoseJointsExist)
{
    SGBaseNode* a = Joint("A", {-0.4, 0, 0});
    SGBaseNode* b = Joint("B", {-0.2, 0, 0});
    SGBaseNode* c = Joint("C", {0, 0, 0});
    SGBaseNode* d = Joint("D", {0.2, 0, 0});
    SGBaseNode* e = Joint("E", {0.4, 0, 0});
    SGBaseNode* f = Joint("F", {0.4, 0.2, 0});
    SetMap({{a, d}, {b, e}, {c, f}});
    StructureFrame();
    ASSERT_EQ(OfKind<RetargetMapLineRenderable>(NodeType::RetargetLine).size(), 3u);
    const auto before = OfKind<RetargetMapLineRenderable>(NodeType::RetargetLine);
    StructureFrame();
    EXPECT_EQ(OfKind<RetargetMapLineRenderable>(NodeType::RetargetLine), before) << "in step: nothing rebuilt";

    // Deleting a mapped joint prunes its marker although the retargeter exists; its line goes with the
    // rebuild, and the entry naming the deleted joint gets no line.
    const std::string deleted = e->GetUUID(); // e goes with the deletion
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SceneGraph::GetInstance()->DeleteNode(deleted, true);
    }
    StructureFrame();
    const auto after = OfKind<RetargetMapLineRenderable>(NodeType::RetargetLine);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(OfKind<RetargetEndRenderable>(NodeType::RetargetLineStart).size(), 2u);
    EXPECT_EQ(OfKind<RetargetEndRenderable>(NodeType::RetargetLineEnd).size(), 2u);
    for (RetargetMapLineRenderable* line : after)
        EXPECT_NE(line->GetEndRenderable()->GetFollowedNodeID(), deleted);
    renderer->Render(); // lines draw with their surviving markers
    EXPECT_EQ(Map().size(), 3u) << "pruning leaves the map alone";

    // The map emptied: lines and markers leave the list.
    SetMap({});
    StructureFrame();
    EXPECT_TRUE(OfKind<RetargetMapLineRenderable>(NodeType::RetargetLine).empty());
    EXPECT_TRUE(OfKind<RetargetEndRenderable>(NodeType::RetargetLineStart).empty());
    EXPECT_TRUE(OfKind<RetargetEndRenderable>(NodeType::RetargetLineEnd).empty());
}

TEST_F(RetargetRenderablesTest, SelectionLivesInTheMapsFlagsAndALineIsSelectedWithBothMarkers)
{
    SGBaseNode* a = Joint("A", {-0.4, 0, 0});
    SGBaseNode* b = Joint("B", {-0.2, 0, 0});
    SGBaseNode* c = Joint("C", {0.2, 0, 0});
    // Ordered by UUID text: make "first" the entry whose source sorts first.
    const bool aFirst = a->GetUUID() < b->GetUUID();
    SGBaseNode* first = aFirst ? a : b;
    SGBaseNode* second = aFirst ? b : a;
    // second is the source of the later entry and the target of the earlier one.
    SetMap({{first, second}, {second, c}});
    StructureFrame();
    auto lines = OfKind<RetargetMapLineRenderable>(NodeType::RetargetLine);
    ASSERT_EQ(lines.size(), 2u);
    RetargetEndRenderable* secondAsSource = lines[1]->GetStartRenderable();
    ASSERT_EQ(secondAsSource->GetFollowedNodeID(), second->GetUUID());
    {
        std::scoped_lock lock(GlobalSceneMutex);
        secondAsSource->SetSelection(true, 0);
    }
    RetargetMap map = Map();
    EXPECT_TRUE(map.begin()->second.Selected) << "the earlier entry, where the joint is the target";
    EXPECT_FALSE(std::next(map.begin())->first.Selected);
    EXPECT_TRUE(lines[0]->GetEndRenderable()->IsSelected());
    EXPECT_FALSE(lines[0]->IsSelected()) << "one marker is not enough";

    {
        std::scoped_lock lock(GlobalSceneMutex);
        lines[0]->SetSelection(true, 0);
    }
    EXPECT_TRUE(lines[0]->IsSelected());
    map = Map();
    EXPECT_TRUE(map.begin()->first.Selected);
    EXPECT_TRUE(map.begin()->second.Selected);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        renderer->ClearSelection();
    }
    for (const auto& [source, target] : Map())
        EXPECT_FALSE(source.Selected || target.Selected);
}

// A marker moved with the translation gizmo stays where the gizmo holds it; the release snaps it to
// the joint nearest on screen and the map follows.
class RetargetMarkerDragTest : public RetargetRenderablesTest {
protected:
    void Drag(RetargetEndRenderable* marker, const Vec3& offset)
    {
        gizmo.SetAxisMask({1, 1, 1});
        std::scoped_lock lock(GlobalSceneMutex);
        renderer->GetGizmoHandler().ApplyTranslateDrag(marker, &gizmo, offset, false);
    }
    Translate3DGizmo gizmo;
};

TEST_F(RetargetMarkerDragTest, AStartMarkerReleasedOverAnotherJointReplacesItsPair)
{
    SGBaseNode* a = Joint("A", {-0.3, 0, 0});
    SGBaseNode* b = Joint("B", {-0.3, 0.3, 0});
    SGBaseNode* c = Joint("C", {0.3, 0, 0});
    SetMap({{a, c}});
    StructureFrame();
    RetargetEndRenderable* start = OfKind<RetargetMapLineRenderable>(NodeType::RetargetLine)[0]->GetStartRenderable();
    Testing::PressLeft(*renderer); // the markers take their joints' places as the drag's origin
    Drag(start, {0.02, 0.1, 0});
    Drag(start, {0.02, 0.28, 0});
    EXPECT_TRUE(start->IsHeld());
    EXPECT_TRUE(start->GetWorldTransform().GetTranslation().Equals({-0.28, 0.28, 0}));
    EXPECT_EQ(retargeter->ValueOf<std::vector<std::string>>("GizmoChangedJoints"),
              (std::vector<std::string>{a->GetUUID(), a->GetUUID()}))
        << "once per drag frame";
    EXPECT_TRUE(retargeter->ValueOf<bool>("GizmoMappingChanged"));
    renderer->Render();
    EXPECT_TRUE(start->GetWorldTransform().GetTranslation().Equals({-0.28, 0.28, 0})) << "held over frames";

    Testing::ReleaseLeft(*renderer);
    const RetargetMap map = Map();
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->first, (RetargetJointEntry{b->GetUUID(), false}));
    EXPECT_EQ(map.begin()->second, (RetargetJointEntry{c->GetUUID(), false}));
    EXPECT_FALSE(start->IsHeld());
    EXPECT_EQ(start->GetFollowedNodeID(), b->GetUUID());
    EXPECT_FALSE(retargeter->ValueOf<bool>("GizmoMappingChanged"));
    EXPECT_TRUE(retargeter->ValueOf<std::vector<std::string>>("GizmoChangedJoints").empty());
    const auto lines = OfKind<RetargetMapLineRenderable>(NodeType::RetargetLine);
    StructureFrame();
    EXPECT_EQ(OfKind<RetargetMapLineRenderable>(NodeType::RetargetLine), lines) << "already in step";
    EXPECT_TRUE(start->GetWorldTransform().GetTranslation().Equals({-0.3, 0.3, 0}));
}

// The same through the frames, as a user drags: the selected marker carries a translate gizmo, a press
// on its Y arrow and three moves drag it (each held frame names the marker's joint once more), the release
// remaps the pair.
TEST_F(RetargetMarkerDragTest, ASelectedMarkerCarriesAGizmoWhoseDragRemapsThePairAtTheRelease)
{
    const Vec3 at(-0.3, 0, 0);
    SGBaseNode* a = Joint("A", at);
    SGBaseNode* b = Joint("B", {-0.3, 0.3, 0});
    SGBaseNode* c = Joint("C", {0.3, 0, 0});
    SetMap({{a, c}});
    StructureFrame();
    RetargetEndRenderable* start = OfKind<RetargetMapLineRenderable>(NodeType::RetargetLine)[0]->GetStartRenderable();
    {
        std::scoped_lock lock(GlobalSceneMutex);
        start->SetSelection(true, 0);
        SceneGraph::GetInstance()->CreateStorePoint();
    }
    renderer->FlagEffectorsChanged();
    renderer->SetSelectionMode(1);
    renderer->Render();
    GizmoHandler& handler = renderer->GetGizmoHandler();
    auto* translate = static_cast<Translate3DGizmo*>(handler.FindGizmo(start));
    ASSERT_NE(translate, nullptr) << "the selected marker gets a translate gizmo";
    EXPECT_TRUE(translate->GetLocalTransform().GetTranslation().Equals(at));
    const Vec3 eye(0, 0, 1.5);
    translate->UpdateForCamera(eye, at);
    const Vec3 arrow = at.Add({0, 2.1 * 0.05 * eye.Subtract(at).Length() * GizmoDisplayScale, 0});
    const auto mouseAt = [this](const Vec3& p) { renderer->SetMouse(ScreenPoint(p).x(), ScreenPoint(p).y()); };
    mouseAt(arrow);
    Testing::PressLeft(*renderer);
    renderer->Render();
    ASSERT_EQ(handler.GetActiveTranslate3D(), translate) << "the press hit the Y arrow";
    int frames = 1; // the press frame drags too, by nothing yet
    for (double lift : {0.1, 0.2, 0.3}) {
        mouseAt(arrow.Add({0, lift, 0}));
        renderer->Render();
        ++frames;
        EXPECT_NEAR(start->GetWorldTransform().GetTranslation().y, lift, 0.01) << "held where the gizmo is";
        EXPECT_NEAR(start->GetWorldTransform().GetTranslation().x, at.x, 1e-9) << "along Y only";
    }
    const auto changed = retargeter->ValueOf<std::vector<std::string>>("GizmoChangedJoints");
    EXPECT_EQ(changed.size(), static_cast<std::size_t>(frames)) << "the joint once per held frame";
    for (const std::string& joint : changed)
        EXPECT_EQ(joint, a->GetUUID());
    Testing::ReleaseLeft(*renderer);
    renderer->Render();
    const RetargetMap map = Map();
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->first.Name, b->GetUUID());
    EXPECT_EQ(map.begin()->second.Name, c->GetUUID());
    EXPECT_TRUE(start->GetWorldTransform().GetTranslation().Equals({-0.3, 0.3, 0})) << "on its new joint";

    ASSERT_TRUE(SceneGraph::GetInstance()->Undo()); // takes the scene mutex itself
    ASSERT_EQ(Map().size(), 1u);
    EXPECT_EQ(Map().begin()->first.Name, a->GetUUID()) << "one undo gives the pair back";
    StructureFrame();
    renderer->Render();
    const auto lines = OfKind<RetargetMapLineRenderable>(NodeType::RetargetLine);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0]->GetStartRenderable()->GetWorldTransform().GetTranslation().Equals(at))
        << "the line follows the map again";
}

TEST_F(RetargetMarkerDragTest, ReleasesThatLeaveTheMapAsItIs)
{
    SGBaseNode* a = Joint("A", {-0.3, 0, 0});
    SGBaseNode* b = Joint("B", {-0.3, 0.3, 0});
    SGBaseNode* c = Joint("C", {0.3, 0, 0});
    SGBaseNode* d = Joint("D", {0.3, 0.3, 0});
    SetMap({{a, c}, {b, d}});
    StructureFrame();
    auto lines = OfKind<RetargetMapLineRenderable>(NodeType::RetargetLine);
    RetargetMapLineRenderable* fromA = lines[0]->GetStartRenderable()->GetFollowedNodeID() == a->GetUUID() ? lines[0]
                                                                                                          : lines[1];
    const RetargetMap before = Map();

    // Dropped near its own joint: nothing is written, the changed joints stay listed.
    Testing::PressLeft(*renderer);
    Drag(fromA->GetStartRenderable(), {0.05, -0.05, 0});
    Testing::ReleaseLeft(*renderer);
    EXPECT_EQ(Map(), before);
    EXPECT_FALSE(retargeter->ValueOf<bool>("GizmoMappingChanged"));
    EXPECT_EQ(retargeter->ValueOf<std::vector<std::string>>("GizmoChangedJoints").size(), 1u);
    EXPECT_FALSE(fromA->GetStartRenderable()->IsHeld());

    // Dropped on a joint that is already the source of another pair: the map stays, the marker follows
    // that joint.
    Testing::PressLeft(*renderer);
    Drag(fromA->GetStartRenderable(), {0, 0.3, 0});
    Testing::ReleaseLeft(*renderer);
    EXPECT_EQ(Map(), before);
    EXPECT_EQ(fromA->GetStartRenderable()->GetFollowedNodeID(), b->GetUUID());
}

} // namespace
} // namespace TAVO::Renderer
