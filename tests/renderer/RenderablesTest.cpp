// Renderables over real scene-graph nodes: selection, world matrices and pick boxes of the
// control-point renderable (keys written in place, recorded for undo only when changed), and the
// simple and effector-line renderables drawing under a context.
#include "core/curves/CurveKeys.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "renderer/objects/FlatPrimitives.h"
#include "renderer/objects/MeshRenderObject.h"
#include "renderer/renderables/HollowRenderable.h"
#include "renderer/renderables/SimpleRenderable.h"
#include "scenegraph/core/SGBaseNode.h"
#include "tests/renderer/GLTestContext.h"
#include "tests/support/EmptyGraph.h"
#include "tests/support/LogCapture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace TAVO::Renderer {
namespace {

using Math::ControlPoint;
using Math::CPs;
using Math::Quaternion;
using SG::SGBaseNode;

// A well-formed id that no test gives to a node, for the paths where the lookup finds nothing.
constexpr const char* MissingNode = "00000000-0000-4000-8000-000000000000";

// A scene holding only its root, and helpers to add nodes to it.
class SceneNodes {
public:
    SceneNodes() : graph(Testing::ResetToEmptyGraph()) {}

    SGBaseNode* Add(NodeType type, const std::string& name)
    {
        return graph->GetSGNode(graph->CreateNode(ToInt(type), name, true));
    }
    SGBaseNode* TransformAt(const std::string& name, double x, double y, double z)
    {
        SGBaseNode* node = Add(NodeType::Transform, name);
        node->SetValueOf("TransX", x);
        node->SetValueOf("TransY", y);
        node->SetValueOf("TransZ", z);
        return node;
    }
    // Three keys at x = 0, 5, 10 (times 0, 10, 20), tangent points one unit before and after.
    static CPs<Vec3> ThreeKeys()
    {
        CPs<Vec3> keys;
        for (int i = 0; i < 3; ++i) {
            ControlPoint<Vec3> key;
            key.value = Vec3(5.0 * i, 1, 0);
            key.tanIn = Vec3(5.0 * i - 1, 1, 0);
            key.tanOut = Vec3(5.0 * i + 1, 1, 0);
            // The tangents carry the key's own time, so only their positions differ from the key:
            // key 2 has value x = 10, tanIn x = 9 and tanOut x = 11, all at time 20.
            key.knot = key.knotTanIn = key.knotTanOut = 10.0 * i;
            keys.cps.push_back(key);
        }
        return keys;
    }
    // Writing the keys is itself a change to the node. The undo history is reset afterwards so
    // that RecordedForUndo reports only what the test does from here on.
    SGBaseNode* CurveNode(NodeType type)
    {
        SGBaseNode* node = Add(type, type == NodeType::Trajectory ? "Traj" : "Spline");
        node->SetValueOf("ControlPoints", ThreeKeys());
        graph->GetUndoHistory().Reset();
        return node;
    }
    // Returns a copy of the keys as they are now. Call it again after each change; an earlier
    // result does not follow the node.
    CPs<Vec3> Keys(SGBaseNode* node) { return node->ValueOf<CPs<Vec3>>("ControlPoints"); }
    // Looks for the attribute's own id among the attributes modified since the last reset of the
    // undo history, so a test that wants to judge a single call resets the history just before it.
    bool RecordedForUndo(SGBaseNode* node)
    {
        return graph->GetNewlyModifiedAttribs().count(node->GetAttribute("ControlPoints")->GetUUIDString()) != 0;
    }

    SG::SceneGraph* graph;
};

// A renderable for one key, or for one of its tangent handles when a flag is set. The type has to
// agree with the flags, so it is derived from them here: Tangent for either handle, CP for the key
// itself.
std::unique_ptr<HollowRenderable> KeyRenderable(SGBaseNode* node, int index, bool tangentIn = false,
                                                bool tangentOut = false)
{
    auto r = std::make_unique<HollowRenderable>(node->GetUUID(), 0.1, 1, index, tangentIn, tangentOut);
    r->SetType(ToInt(tangentIn || tangentOut ? NodeType::Tangent : NodeType::CP));
    return r;
}

TEST(HollowRenderableTest, ANewRenderableShowsItsGizmoAndIsNotHovered)
{
    HollowRenderable r("id", 0.02, 2, -1, false, false);
    EXPECT_TRUE(r.ShowsGizmo());
    EXPECT_TRUE(r.IsPicked());
    EXPECT_TRUE(r.IsVisible());
    EXPECT_FALSE(r.IsHovered());
    EXPECT_EQ(r.GetGizmoKind(), 2);
    EXPECT_EQ(r.GetControlPointIndex(), -1);
    EXPECT_EQ(r.GetOwnerControlPoint(), nullptr);
    EXPECT_FALSE(r.GetMarkA() || r.GetMarkB());
    // The render object exists from construction on, without a GL context, and its parent
    // transform starts with no x translation.
    EXPECT_EQ(r.GetRenderObject()->GetParentTransform().m[12], 0.0);
}

TEST(HollowRenderableTest, TransformNodeSelectionAndPlacement)
{
    SceneNodes scene;
    SGBaseNode* node = scene.TransformAt("T", 3, 0, 0);
    HollowRenderable r(node->GetUUID(), 0.5, 2, -1, false, false);
    r.SetType(ToInt(NodeType::Transform));
    EXPECT_FALSE(r.IsSelected());
    r.SetSelection(true, 0);
    EXPECT_TRUE(r.IsSelected());
    // The selection is read back from the node's output as well, which shows that it went through
    // the node and is not just a flag kept in the renderable.
    EXPECT_TRUE(node->ValueOf<bool>("SelectedOut"));
    EXPECT_EQ(r.GetWorldTransform().m[12], 3.0);

    r.Update({}, {}, {}, false, false);
    double distance = 0;
    EXPECT_TRUE(r.PickRay({3, 0, -5}, {0, 0, 1}, &distance, 0, 0));
    // The box is 0.5 across and centred on the node, so its near face is at z = -0.25. A ray from
    // z = -5 meets it after 5 - 0.25 = 4.75.
    EXPECT_NEAR(distance, 4.75, 1e-6);
    // Moved, the box follows at the next update; updated again unchanged, it stays there.
    node->SetValueOf("TransX", -2.0);
    // The second pass updates with nothing changed. It would catch a box that is moved again by
    // the same offset, or that falls back to its old place, when the node has not moved.
    for (const char* update : {"after the move", "unchanged"}) {
        SCOPED_TRACE(update);
        r.Update({}, {}, {}, false, false);
        EXPECT_TRUE(r.PickRay({-2, 0, -5}, {0, 0, 1}, &distance, 0, 0));
        EXPECT_FALSE(r.PickRay({3, 0, -5}, {0, 0, 1}, &distance, 0, 0));
    }
    r.SetVisible(false);
    EXPECT_FALSE(r.PickRay({3, 0, -5}, {0, 0, 1}, &distance, 0, 0)) << "an invisible renderable is never picked";
}

TEST(HollowRenderableTest, MissingNodeOrKeyNeverFails)
{
    SceneNodes scene;
    SGBaseNode* trajectory = scene.CurveNode(NodeType::Trajectory);
    struct Case {
        const char* what;
        std::string id;
        int index;
    };
    // The trajectory has keys 0 to 2, so 3 is the first index past the end. The last two cases
    // have a real node, which leaves the index as the sole reason for the lookup to fail.
    const Case cases[] = {
        {"deleted node", MissingNode, 0},
        {"index at the key count", trajectory->GetUUID(), 3},
        {"negative index", trajectory->GetUUID(), -1},
    };
    for (const Case& c : cases) {
        HollowRenderable r(c.id, 0.1, 2, c.index, false, false);
        r.SetType(ToInt(NodeType::CP));
        EXPECT_FALSE(r.IsSelected()) << c.what;
        // Without a key to read, the world matrix is the identity, and selecting below neither
        // takes effect nor marks the trajectory as modified.
        EXPECT_TRUE(r.GetWorldTransform().Equals(Mat4x4())) << c.what;
        r.SetSelection(true, 0);
        EXPECT_FALSE(r.IsSelected()) << c.what;
        EXPECT_FALSE(scene.RecordedForUndo(trajectory)) << c.what;
    }
    // The loop runs over a member of the temporary that Keys returns, and binding to that member
    // keeps the whole temporary alive. Reaching the keys through a further function call would not
    // give that guarantee.
    for (const ControlPoint<Vec3>& key : scene.Keys(trajectory).cps)
        EXPECT_FALSE(key.selected);
}

TEST(HollowRenderableTest, KeySelectionIsWrittenInPlaceAndRecordedOnlyWhenChanged)
{
    SceneNodes scene;
    SGBaseNode* trajectory = scene.CurveNode(NodeType::Trajectory);
    auto key = KeyRenderable(trajectory, 1);

    key->SetSelection(true, 0);
    EXPECT_TRUE(scene.Keys(trajectory).cps[1].selected);
    EXPECT_FALSE(scene.Keys(trajectory).cps[0].selected);
    EXPECT_TRUE(key->IsSelected());
    EXPECT_TRUE(scene.RecordedForUndo(trajectory));
    EXPECT_TRUE(scene.graph->GetNewlyModifiedNodes().count(trajectory->GetUUID()));

    // Clears the record of the first selection; otherwise the check below would still see it and
    // could not tell whether the second call recorded anything.
    scene.graph->GetUndoHistory().Reset();
    key->SetSelection(true, 0);
    EXPECT_FALSE(scene.RecordedForUndo(trajectory)) << "the same value records nothing";
    EXPECT_FALSE(trajectory->IsDirty());

    // Selecting leaves "ControlPointsChanged" alone; deselecting clears it.
    trajectory->SetValueOf("ControlPointsChanged", true);
    key->SetSelection(true, 0);
    EXPECT_TRUE(trajectory->ValueOf<bool>("ControlPointsChanged"));
    key->SetSelection(false, 0);
    EXPECT_FALSE(trajectory->ValueOf<bool>("ControlPointsChanged"));
    EXPECT_FALSE(scene.Keys(trajectory).cps[1].selected);
    EXPECT_TRUE(scene.RecordedForUndo(trajectory));
}

TEST(HollowRenderableTest, TangentHandlesPickOnlyWhileTheirKeyIsSelected)
{
    SceneNodes scene;
    SGBaseNode* spline = scene.CurveNode(NodeType::SketchSpline);
    // Three renderables share key 2 and differ only in their tangent flags, which decide the
    // position and the selection byte each one uses.
    auto key = KeyRenderable(spline, 2);
    auto tangentOut = KeyRenderable(spline, 2, false, true);
    auto tangentIn = KeyRenderable(spline, 2, true, false);
    // The owner is handed over as a plain pointer, so the key has to outlive the handle. Here it
    // does: key is declared first and therefore destroyed last.
    tangentOut->SetOwnerControlPoint(key.get());
    EXPECT_EQ(tangentOut->GetOwnerControlPoint(), key.get());

    tangentOut->Update({}, {}, {}, false, false);
    // The ray passes through x = 11, y = 1, exactly where tanOut of key 2 lies, so the miss comes
    // from the handle being hidden and not from the aim. The same ray hits once the key is
    // selected.
    EXPECT_FALSE(tangentOut->PickRay({11, 1, -5}, {0, 0, 1}, nullptr, 0, 0)) << "hidden while the key is not selected";

    key->SetSelection(true, 0);
    // Whether the handle can be picked is checked after a fresh Update, because the selection was
    // changed through another renderable.
    tangentOut->Update({}, {}, {}, false, false);
    EXPECT_TRUE(tangentOut->PickRay({11, 1, -5}, {0, 0, 1}, nullptr, 0, 0)) << "at the key's tanOut";
    EXPECT_EQ(tangentIn->GetWorldTransform().m[12], 9.0);

    // A handle's own selection byte.
    tangentIn->SetSelection(true, 0);
    EXPECT_TRUE(tangentIn->IsSelected());
    EXPECT_FALSE(tangentOut->IsSelected());
    EXPECT_TRUE(scene.Keys(spline).cps[2].tanInSelected);
    // The key is now deselected, but tanIn is still selected. That alone keeps the opposite handle
    // pickable, so visibility depends on all three selection bytes of the key.
    key->SetSelection(false, 0);
    tangentOut->Update({}, {}, {}, false, false);
    EXPECT_TRUE(tangentOut->PickRay({11, 1, -5}, {0, 0, 1}, nullptr, 0, 0)) << "one selected tangent keeps it shown";
}

TEST(HollowRenderableTest, KeyWorldMatrices)
{
    SceneNodes scene;
    SGBaseNode* spline = scene.CurveNode(NodeType::SketchSpline);
    const Mat4x4 splineKey = KeyRenderable(spline, 1)->GetWorldTransform();
    EXPECT_EQ(splineKey.m[12], 5.0);
    EXPECT_EQ(splineKey.m[0], 1.0) << "a spline key has no rotation";
    EXPECT_EQ(splineKey.m[1], 0.0);

    SGBaseNode* trajectory = scene.CurveNode(NodeType::Trajectory);
    CPs<Quaternion> turns;
    for (int i = 0; i < 3; ++i) {
        ControlPoint<Quaternion> turn;
        // Turns about z of 0, 45 and 90 degrees at times 0, 10 and 20, the same times as the
        // position keys, so key 2 of the trajectory falls on the 90-degree turn.
        turn.value = turn.tanIn = turn.tanOut = Quaternion::FromEulerDegrees(0, 0, 45.0 * i);
        turn.knot = turn.knotTanIn = turn.knotTanOut = 10.0 * i;
        turns.cps.push_back(turn);
    }
    trajectory->SetValueOf("RotControlPoints", turns);
    const Mat4x4 world = KeyRenderable(trajectory, 2)->GetWorldTransform();
    EXPECT_EQ(world.m[12], 10.0);
    // The world matrix keeps its translation in m[12] to m[14], so the quaternion's matrix has to
    // be transposed before the two can be compared. For a turn about z, the elements 0, 1, 4 and 5
    // hold the whole rotation.
    const Mat4x4 expected = turns.cps[2].value.ToMat4x4().Transpose();
    for (int i : {0, 1, 4, 5})
        EXPECT_NEAR(world.m[i], expected.m[i], 1e-9) << i;
    // At 90 degrees m[1] has magnitude 1, while an unrotated matrix has 0 there. This rules out a
    // match between two matrices that both lack the rotation.
    EXPECT_GT(std::abs(world.m[1]), 0.5) << "turned by the rotation key at the key's time";
}

TEST(CameraFacingTransformTest, FacesTheEyeAndCollapsesAtIt)
{
    // The eye is 10 units along +z from the position with y up, so the facing axes coincide with
    // the world axes and the expected rows are plain unit vectors.
    const Mat4x4 m = CameraFacingTransform({1, 2, 3}, {1, 2, 13}, {0, 1, 0});
    EXPECT_TRUE(Vec3(m.m[8], m.m[9], m.m[10]).Equals({0, 0, 1})) << "local z points at the eye";
    EXPECT_TRUE(Vec3(m.m[0], m.m[1], m.m[2]).Equals({1, 0, 0}));
    EXPECT_TRUE(Vec3(m.m[4], m.m[5], m.m[6]).Equals({0, 1, 0}));
    EXPECT_EQ(m.m[13], 2.0);
    // With the eye at the position itself there is no direction to face. The three axes become
    // zero instead of NaN, so whatever is drawn with the matrix shrinks to a point.
    const Mat4x4 collapsed = CameraFacingTransform({1, 2, 3}, {1, 2, 3}, {0, 1, 0});
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(collapsed.m[i], 0.0) << i;
}

// Adds the two shader programs to the GL context of the base fixture. The renderables receive them
// as raw pointers; as locals of the test body they are gone before these members are destroyed.
class SimpleRenderablesGLTest : public Testing::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // A skip in the base SetUp returns from that function only, so it has to be checked here
        // before the programs are made without a usable context.
        if (IsSkipped())
            return;
        main = Testing::MakeMainProgram();
        basic = Testing::MakeBasicProgram();
        ASSERT_TRUE(main && basic);
    }
    std::unique_ptr<QOpenGLShaderProgram> main, basic;
};

TEST_F(SimpleRenderablesGLTest, EveryKindBuildsDrawsAndReleases)
{
    SceneNodes scene;
    SGBaseNode* node = scene.TransformAt("Axis", 1, 2, 3);
    for (SimpleRenderableKind kind : {SimpleRenderableKind::Cube, SimpleRenderableKind::Sphere,
                                      SimpleRenderableKind::Cone, SimpleRenderableKind::Torus,
                                      SimpleRenderableKind::Sprite}) {
        SimpleRenderable r(node->GetUUID(), main.get(), static_cast<int>(kind), 0.1, 3, {}, "", 10);
        ASSERT_NE(r.GetRenderObject(), nullptr);
        const ColourRecord c = r.GetRenderObject()->GetColor();
        EXPECT_FLOAT_EQ(c.g, 0.6f);
        r.Update({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, true, true);
        // Both settings of the two flags are run for each kind, so an error raised by either path
        // shows up in the GL error check at the end of the loop.
        r.Update({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, false, false);
        EXPECT_EQ(r.GetRenderObject()->GetLocalTransform().m[13], 2.0) << "placed at the node";
        // Releasing drops the render object while the renderable lives on, and the getter then
        // returns null, so a pointer taken earlier must not be used after this.
        r.ReleaseRenderObjects();
        EXPECT_EQ(r.GetRenderObject(), nullptr);
        EXPECT_EQ(gl->Error(), 0u) << static_cast<int>(kind);
    }
}

TEST_F(SimpleRenderablesGLTest, ScaleFollowsTheEyeToTargetDistance)
{
    SceneNodes scene;
    SGBaseNode* node = scene.TransformAt("Pin", 0, 0, 0);
    SimpleRenderable r(node->GetUUID(), main.get(), static_cast<int>(SimpleRenderableKind::Sphere), 0.1, 3, {}, "", 6);
    // Moves the camera and returns the x scale from the object's matrix. The sphere is unrotated
    // at the origin, so m[0] is the scale alone.
    auto scaleAfter = [&r](Vec3 eye, Vec3 target) {
        r.Update(eye, target, {0, 1, 0}, true, false);
        return r.GetRenderObject()->GetLocalTransform().m[0];
    };
    const double near = scaleAfter({0, 0, 5}, {0, 0, 0});
    EXPECT_DOUBLE_EQ(scaleAfter({0, 0, 10}, {0, 0, 0}), 2 * near) << "twice the distance, twice the size";
    // The eye has moved away from the node but is still 5 from its target. The equal scale shows
    // that the distance to the target counts, not the distance to the node.
    EXPECT_DOUBLE_EQ(scaleAfter({3, 0, 5}, {3, 0, 0}), near) << "the target moved, the distance kept";

    // A missed pick still writes the object's near distance; a hidden renderable writes nothing.
    double distance = -1;
    EXPECT_FALSE(r.PickRay({50, 0, -5}, {0, 0, 1}, &distance, 0, 0));
    EXPECT_EQ(distance, NoHitDistance);
    r.SetVisible(false);
    distance = -1;
    EXPECT_FALSE(r.PickRay({0, 0, -5}, {0, 0, 1}, &distance, 0, 0));
    EXPECT_EQ(distance, -1);
    const Mat4x4 before = r.GetRenderObject()->GetLocalTransform();
    // Drawn, the object would become eight times as large, since the distance goes from 5 to 40;
    // an unchanged matrix therefore proves that Update returned early.
    r.Update({0, 0, 40}, {0, 0, 0}, {0, 1, 0}, true, false);
    EXPECT_TRUE(r.GetRenderObject()->GetLocalTransform().Equals(before)) << "a hidden renderable does not update";

    r.SetSpriteTextureIndex(2); // not a sprite: nothing happens
    EXPECT_EQ(gl->Error(), 0u);
}

// The mesh kind reads its OBJ text itself (a resource or a file): a square of two triangles is drawn,
// bounded and placed at the node; a text naming a missing vertex, or holding no face, is refused with
// its name and reason and leaves no object.
TEST_F(SimpleRenderablesGLTest, MeshKindReadsItsObjTextAndRefusesABrokenOne)
{
    QTemporaryDir folder;
    // Writes one file into the temporary folder and returns its path. The QFile is closed when the
    // lambda returns, so the text is complete on disk before a renderable reads it.
    const auto write = [&folder](const char* name, const char* text) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return folder.filePath(name).toStdString();
    };
    const std::string square = write("square.obj", "# a unit square\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                                   "vn 0 0 1\nvt 0 0\nf 1//1 2//1 3//1 4//1\n");
    SceneNodes scene;
    SGBaseNode* node = scene.TransformAt("Icon", 1, 2, 3);
    SimpleRenderable icon(node->GetUUID(), main.get(), static_cast<int>(SimpleRenderableKind::Mesh), 1.0, 3, {square},
                          "", 10);
    auto* part = dynamic_cast<MeshRenderObject*>(icon.GetRenderObject());
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetVertexCount(), 4);
    // The single face has four corners and is split into two triangles: four vertices stay shared
    // and 2 × 3 = 6 indices refer to them.
    EXPECT_EQ(part->GetIndexCount(), 6);
    EXPECT_DOUBLE_EQ(part->GetBoundingBox().maxX, 1.0);
    EXPECT_FLOAT_EQ(part->GetColor().g, 0.6f);
    icon.Update({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, false, false);
    EXPECT_EQ(part->GetLocalTransform().m[13], 2.0) << "placed at the node";
    EXPECT_EQ(gl->Error(), 0u);

    // In the first text the face asks for position 3 while only two are given, and the face is on
    // the third line, hence the reason. The second text is valid line by line but has no face, so
    // it fails only at the end.
    for (const auto& [name, text, reason] :
         {std::tuple{"hole.obj", "v 0 0 0\nv 1 0 0\nf 1 2 3\n", "line 3: no position 3"},
          std::tuple{"empty.obj", "v 0 0 0\n", "no triangle"}}) {
        // The capture is made anew for each case, so a message from the previous file cannot
        // satisfy the check.
        Testing::LogCapture log;
        const std::string path = write(name, text);
        SimpleRenderable broken(node->GetUUID(), main.get(), static_cast<int>(SimpleRenderableKind::Mesh), 1.0, 3,
                                {path}, "", 10);
        EXPECT_EQ(broken.GetRenderObject(), nullptr) << name;
        EXPECT_TRUE(log.Contains("Cannot read the mesh " + path + ": " + reason)) << log.Text();
    }
}

TEST_F(SimpleRenderablesGLTest, MissingNodeAndMeshKind)
{
    Testing::LogCapture log;
    // The list of mesh paths is empty, so no render object is made. The calls below show that
    // Update and PickRay cope with the null object, and that PickRay takes a null distance.
    SimpleRenderable mesh(MissingNode, main.get(), static_cast<int>(SimpleRenderableKind::Mesh), 1.0, 3, {}, "", 10);
    EXPECT_TRUE(log.Contains("CANNOT LOAD ANY MESH"));
    EXPECT_EQ(mesh.GetRenderObject(), nullptr);
    mesh.Update({0, 0, 5}, {}, {0, 1, 0}, true, true);
    EXPECT_FALSE(mesh.PickRay({0, 0, -5}, {0, 0, 1}, nullptr, 0, 0));

    SceneNodes scene;
    SimpleRenderable orphan(MissingNode, main.get(), static_cast<int>(SimpleRenderableKind::Sprite), 0.2, 3, {}, "",
                            10);
    orphan.SetSecondName("joint");
    EXPECT_EQ(orphan.GetSecondName(), "joint");
    EXPECT_FALSE(orphan.IsSelected());
    orphan.SetSelection(true, 0);
    EXPECT_TRUE(orphan.GetWorldTransform().Equals(Mat4x4()));
    // The renderable has no node to take a placement from, so Update keeps the x = 4 set directly
    // on the render object and does not reset it to the identity.
    Mat4x4 own;
    own.m[12] = 4.0;
    orphan.GetRenderObject()->SetLocalTransform(own);
    orphan.Update({0, 0, 5}, {}, {0, 1, 0}, false, false);
    EXPECT_EQ(orphan.GetRenderObject()->GetLocalTransform().m[12], 4.0) << "its own transform stands in";
    EXPECT_EQ(gl->Error(), 0u);
}

TEST_F(SimpleRenderablesGLTest, EffectorLineRunsFromTheEffectorToItsJoint)
{
    SceneNodes scene;
    SGBaseNode* effector = scene.TransformAt("Effector", 0, 3, 0);
    SGBaseNode* joint = scene.TransformAt("Joint", 2, 0, 0);
    SimpleLineRenderable line(effector->GetUUID(), joint->GetUUID(), static_cast<int>(SimpleRenderableKind::Sprite),
                              main.get(), basic.get(), 0.1, 2, -1, {}, false, false, false);
    line.SetType(ToInt(NodeType::IKEffector));
    EXPECT_EQ(line.GetJointID(), joint->GetUUID());
    line.Update({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, true, true);
    // The points are in world space: the first is the effector's position and the second the
    // joint's, both read from the nodes during Update.
    const std::vector<Vec3> points = line.GetEmbeddedBlock()->GetPoints();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_TRUE(points[0].Equals({0, 3, 0}));
    EXPECT_TRUE(points[1].Equals({2, 0, 0}));
    // The head: size × distance × its own size (0.1 × 10 × 0.1 across), facing the camera.
    const Mat4x4 head = line.GetRenderObject()->GetLocalTransform();
    // The matrix carries only size × distance, 0.1 × 10 = 1. The head's own 0.1 lies in its
    // vertices and does not show in m[0].
    EXPECT_NEAR(head.m[0], 1.0, 1e-9);
    EXPECT_EQ(head.m[13], 3.0);

    line.SetSelection(true, 0);
    EXPECT_TRUE(line.IsSelected());
    line.SetHeadTextureIndex(1);
    // The unchecked cast relies on the Sprite kind passed to the constructor above; with another
    // kind the head would not be a Sprite.
    EXPECT_EQ(static_cast<Sprite*>(line.GetRenderObject())->GetTextureIndex(), 1);
    EXPECT_EQ(gl->Error(), 0u);
    line.ReleaseRenderObjects();
    EXPECT_EQ(line.GetRenderObject(), nullptr);
    EXPECT_EQ(gl->Error(), 0u);
}

} // namespace
} // namespace TAVO::Renderer
