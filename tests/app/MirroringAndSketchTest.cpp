// Pose mirroring and the sketch commands through the controller: the plane choices, mirroring a
// parent's turn with and without the half-turn flip, recruited chains, the plane's centre, and the
// sketch mode's cursor and the fitting setters.
#include "CentralFixture.h"

#include "app/central/Cursors.h"
#include "app/central/MirroringMath.h"
#include "app/render/ViewportRenderer.h"
#include "core/Globals.h"
#include "core/math/Mat4x4.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <algorithm>
#include <mutex>

namespace TAVO::Testing {
namespace {

using Math::Mat4x4;
using Math::Quaternion;
using Math::Vec3;

// Two quaternions for the same rotation (q and -q alike).
bool SameRotation(const Quaternion& a, const Quaternion& b)
{
    return a.ToMat4x4().Equals(b.ToMat4x4());
}

class MirroringTest : public CentralTest {
protected:
    SG::SceneGraph& Graph() { return *SG::SceneGraph::GetInstance(); }
    SG::SGBaseNode& Node(const std::string& uuid) { return *Graph().GetSGNode(uuid); }
    SG::SGBaseNode& Plane() { return Node(Graph().GetDefaultMirroring()); }

    void Set(const std::string& joint, const char* name, auto value)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Node(joint).SetValueOf(name, value);
    }
    void Select(const std::string& joint, unsigned level)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Node(joint).SetValueOf<unsigned>("RecruitmentLevel", level);
        Node(joint).SetValueOf("SelectedIn", true);
        (void)Node(joint).ValueOf<bool>("ForceUpdate");
    }
    Quaternion Rotation(const std::string& joint)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return Node(joint).ValueOf<Quaternion>("Rotation");
    }
    Quaternion WorldRotation(const std::string& joint)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return Node(joint).ValueOf<Mat4x4>("WorldTransform").ToQuaternion();
    }
};

// The three plane choices: the rotation written, the normal it gives, the plane's class, the line.
TEST_F(MirroringTest, EachPlaneChoiceGivesItsNormal)
{
    Central();
    const double h = std::sqrt(0.5);
    struct Case {
        int value;
        Quaternion rotation;
        Vec3 normal;
        unsigned plane;
        const char* message;
    };
    const Case cases[] = {
        {0, Quaternion(0, 0, 0, 1), Vec3(0, 0, 1), 0u, "Mirroring Plane Set to XY (Z Axis)"},
        {1, Quaternion(-h, 0, 0, h), Vec3(0, 1, 0), 1u, "Mirroring Plane Set to ZX (Y Axis)"},
        {2, Quaternion(0, h, 0, h), Vec3(1, 0, 0), 2u, "Mirroring Plane Set to YZ (X Axis)"},
    };
    for (const Case& c : cases) {
        Central().OrientMirroring(c.value);
        std::scoped_lock lock(GlobalSceneMutex);
        const Quaternion written = Plane().ValueOf<Quaternion>("Rotation");
        EXPECT_TRUE(written.Equals(c.rotation)) << c.value;
        const Vec3 n = Central::MirrorNormal(written);
        EXPECT_NEAR(n.Subtract(c.normal).Length(), 0.0, 1e-6) << c.value;
        EXPECT_EQ(Plane().ValueOf<unsigned>("AAPlane"), c.plane) << c.value;
        EXPECT_EQ(Messages().back(), "<br><span style='color:gray'>" + std::string(c.message) + "</span>");
    }
    const std::size_t lines = Messages().size();
    Central().OrientMirroring(9);
    EXPECT_EQ(Messages().size(), lines);
    std::scoped_lock lock(GlobalSceneMutex);
    EXPECT_EQ(Plane().ValueOf<unsigned>("AAPlane"), 0u);
}

// Across the YZ plane a parent turned 30 degrees about Y ends at -30 when its bone runs along Y; with
// the bone along its own X axis the image would point the bone backwards, and the half turn makes it
// 150; a turn about X with the bone in the YZ plane is its own mirror image.
TEST_F(MirroringTest, AParentsTurnIsMirroredAndFlippedWhereTheBoneWouldPointBack)
{
    struct Case {
        const char* name;
        Vec3 euler;       // the parent's turn
        Vec3 bone;        // the child's translation
        Vec3 mirrored;    // the parent's turn after
    };
    const Case cases[] = {
        {"along Y", {0, 30, 0}, {0, 1, 0}, {0, -30, 0}},
        {"along local X", {0, 30, 0}, {1, 0, 0}, {0, 150, 0}},
        {"turned about X", {25, 0, 0}, {0, 1, 0}, {25, 0, 0}},
    };
    for (const Case& c : cases) {
        Central().newScene();
        const JointChain chain = LinkedChain({"Root", "Parent", "Child"});
        Set(chain.joints[1], "Rotation", Quaternion::FromEulerDegrees(c.euler.x, c.euler.y, c.euler.z));
        Set(chain.joints[2], "TransX", c.bone.x);
        Set(chain.joints[2], "TransY", c.bone.y);
        Select(chain.joints[2], 1);
        Central().OrientMirroring(2);
        Central().PerformMirroring();
        EXPECT_TRUE(SameRotation(Rotation(chain.joints[1]),
                                 Quaternion::FromEulerDegrees(c.mirrored.x, c.mirrored.y, c.mirrored.z)))
            << c.name;
        EXPECT_TRUE(SameRotation(Rotation(chain.joints[2]), Quaternion())) << c.name << ": the child keeps its turn";
        EXPECT_EQ(Messages().back(), "<br><span style='color:grey'>Mirroring performed on given IK chain</span>");
    }
}

// A recruitment level of 3 turns exactly the three ancestors; the selected joint keeps its local turn
// and the ancestors between keep the world orientation mirroring gave them.
TEST_F(MirroringTest, ARecruitedChainTurnsItsAncestorsOnly)
{
    const JointChain chain = LinkedChain({"J0", "J1", "J2", "J3", "J4"});
    for (int i = 0; i < 5; ++i)
        Set(chain.joints[i], "Rotation", Quaternion::FromEulerDegrees(0, 10.0 * (i + 1), 0));
    std::vector<Quaternion> before;
    for (const std::string& joint : chain.joints)
        before.push_back(Rotation(joint));
    Select(chain.joints[4], 3);
    Central().OrientMirroring(2);
    const unsigned steps = Graph().GetDiffCounter();
    Central().PerformMirroring();
    EXPECT_GT(Graph().GetDiffCounter(), steps);
    EXPECT_TRUE(SameRotation(Rotation(chain.joints[0]), before[0]));
    for (int i = 1; i <= 3; ++i)
        EXPECT_FALSE(SameRotation(Rotation(chain.joints[i]), before[i])) << i;
    EXPECT_TRUE(SameRotation(Rotation(chain.joints[4]), before[4]));
    // Every bone runs along Y, so each mirrored world turn about Y is the negated one.
    for (int i = 1; i <= 3; ++i) {
        const double degrees = 10.0 * (i + 1) * (i + 2) / 2.0; // the sum of the turns J0 .. Ji
        EXPECT_TRUE(SameRotation(WorldRotation(chain.joints[i]), Quaternion::FromEulerDegrees(0, -degrees, 0)))
            << i;
    }
}

// A bone along the mirror normal still gets a true half turn: the bone then points along its image.
TEST_F(MirroringTest, ABoneAlongTheNormalIsTurnedOver)
{
    const Vec3 n(1, 0, 0);
    const Quaternion turned = Central::MirroredWorldRotation(Quaternion(), Vec3(1, 0, 0), n);
    const double norm = std::sqrt(turned.x * turned.x + turned.y * turned.y + turned.z * turned.z + turned.w * turned.w);
    EXPECT_NEAR(norm, 1.0, 1e-9);
    const Vec3 image = Vec3(1, 0, 0).MultiplyMat3x3(turned.ToMat3x3());
    EXPECT_NEAR(image.Subtract(Vec3(-1, 0, 0)).Length(), 0.0, 1e-9);
}

// A selected root joint's parent is the scene, which has no transform: it is skipped with a line
// naming the joint, and nothing turns.
TEST_F(MirroringTest, AParentWithoutATransformIsSkippedAndNamed)
{
    const JointChain chain = LinkedChain({"Root<1>"});
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Graph().ConnectByName(Graph().GetCurrentScene(), "Self", chain.joints[0], "Parent", true);
    }
    Set(chain.joints[0], "Rotation", Quaternion::FromEulerDegrees(0, 30, 0));
    Select(chain.joints[0], 0);
    Central().PerformMirroring();
    const std::vector<std::string> lines = Messages();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "<br><span style='color:orange'>Cannot mirror the parent of Root&lt;1&gt;: it has no "
                        "transform</span>"),
              lines.end());
    EXPECT_TRUE(SameRotation(Rotation(chain.joints[0]), Quaternion::FromEulerDegrees(0, 30, 0)));
}

TEST_F(MirroringTest, NothingSelectedIsRefusedAndPlaybackTakesNoStorePoint)
{
    const JointChain chain = LinkedChain({"A", "B"});
    const unsigned steps = Graph().GetDiffCounter();
    Central().PerformMirroring();
    EXPECT_EQ(Messages().back(), "<br><span style='color:orange'>Select a Joint to mirror its IK Chain</span>");
    EXPECT_EQ(Graph().GetDiffCounter(), steps);
    Select(chain.joints[1], 1);
    Central().setPlayRunning(true);
    Central().PerformMirroring();
    Central().OrientMirroring(1);
    Central().setPlayRunning(false);
    EXPECT_EQ(Graph().GetDiffCounter(), steps);
}

// The plane is centred on the parent of the topmost recruited joint, on the mean of several selected
// joints, or on the origin; the switch shows and hides the mirroring icons.
TEST_F(MirroringTest, ShowingThePlaneCentresItOnTheSelection)
{
    const JointChain chain = LinkedChain({"J0", "J1", "J2", "J3"}); // at heights 1, 2, 3, 4
    auto centre = [&] {
        std::scoped_lock lock(GlobalSceneMutex);
        return Vec3(Plane().ValueOf<double>("TransX"), Plane().ValueOf<double>("TransY"),
                    Plane().ValueOf<double>("TransZ"));
    };
    Select(chain.joints[3], 1);
    Central().SetShowMirroring(true);
    EXPECT_NEAR(centre().y, 2.0, 1e-9) << "the parent of J2";
    Select(chain.joints[1], 0);
    Central().SetShowMirroring(false);
    EXPECT_NEAR(centre().y, 3.0, 1e-9) << "the mean of J1 and J3";
    for (const std::string& joint : {chain.joints[1], chain.joints[3]}) {
        std::scoped_lock lock(GlobalSceneMutex);
        Node(joint).SetValueOf("SelectedIn", false);
        (void)Node(joint).ValueOf<bool>("ForceUpdate");
    }
    Central().SetShowMirroring(true);
    EXPECT_NEAR(centre().Length(), 0.0, 1e-12);
}

class SketchTest : public CentralTest {
protected:
    SG::SceneGraph& Graph() { return *SG::SceneGraph::GetInstance(); }
};

TEST_F(SketchTest, SketchModePushesOneCursorAndPopsOnlyItsOwn)
{
    Central();
    Central::PushInitialCursor();
    Central().setSketchMode(false);
    EXPECT_EQ(Central::GlobalCursorStack(), std::deque<std::string>{"Pointer"});
    Central().setSketchMode(true);
    Central().setSketchMode(true);
    EXPECT_TRUE(Application::GlobalRenderer().GetSketchMode());
    const std::vector<std::string> lines = Messages();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "<br><span style='color:gray'>Selected Sketching</span>"), 2);
    EXPECT_EQ(Central::GlobalCursorStack(), (std::deque<std::string>{"Pointer", "Sketch"}));
    Central().setSketchMode(false);
    EXPECT_FALSE(Application::GlobalRenderer().GetSketchMode());
    EXPECT_EQ(Central::GlobalCursorStack(), std::deque<std::string>{"Pointer"});
}

// Each fitting setter writes its attribute and takes a store point (none while playing, none for a
// UUID that names no node).
TEST_F(SketchTest, FittingSettersWriteTheSplineWithAStorePoint)
{
    Central();
    const QString spline = QString::fromStdString(Graph().GetDefaultSpline());
    unsigned steps = Graph().GetDiffCounter();
    Central().setSplineFitDist(spline, 45);
    Central().setSplineFitSpline(spline, false);
    Central().setSplineFitIters(spline, 4);
    Central().setSplineFitThreshold(spline, 2.5);
    EXPECT_EQ(Graph().GetDiffCounter(), steps + 4);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        const SG::SGBaseNode& node = *Graph().GetSGNode(spline.toStdString());
        EXPECT_EQ(node.ValueOf<double>("DistBWCPts"), 45.0);
        EXPECT_FALSE(node.ValueOf<bool>("FitSpline"));
        EXPECT_EQ(node.ValueOf<int>("FitIters"), 4);
        EXPECT_EQ(node.ValueOf<double>("MaxCurvature"), 2.5);
    }
    steps = Graph().GetDiffCounter();
    Central().setPlayRunning(true);
    Central().setSplineFitDist(spline, 50);
    Central().setPlayRunning(false);
    Central().setSplineFitDist(QStringLiteral("NO-SUCH-NODE"), 60);
    EXPECT_EQ(Graph().GetDiffCounter(), steps);
}

} // namespace
} // namespace TAVO::Testing
