// The timeline from the controller: the current frame and the renderer flags it raises, start, end and
// resolution, and the key-time queries over every curve of the scene.
#include "CentralFixture.h"

#include "app/render/ViewportRenderer.h"
#include "core/Globals.h"
#include "core/curves/CurveKeys.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <mutex>

namespace TAVO::Testing {
namespace {

using Application::GlobalRenderer;

constexpr double NoLater = 1e6;
constexpr double NoEarlier = -1e6;

class TimelineCommandsTest : public CentralTest {
protected:
    static SG::SGBaseNode& Timeline()
    {
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        return *graph.GetSGNode(graph.GetDefaultTimeline());
    }
    static double TimelineValue(const char* name)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return Timeline().ValueOf<double>(name);
    }
    // A curve node (driving nothing) with keys at the times.
    static void CurveWithKeys(const std::vector<double>& knots)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        const std::string curve = graph.CreateNode(ToInt(NodeType::InterpBezierAC), "Curve", true);
        Math::CPs<double> keys;
        for (const double knot : knots) {
            keys.cps.emplace_back();
            keys.cps.back().knot = knot;
        }
        graph.GetSGNode(curve)->SetValueOf("ControlPoints", keys);
    }
};

// Only a change of more than a millionth moves the frame and tells the renderer (re-skin, IK run: both
// raise the pose flag);
// start and end do the same on any change.
TEST_F(TimelineCommandsTest, FrameChangesFlagTheRenderer)
{
    Central().setCurrentFrame(3.0);
    (void)GlobalRenderer().TakePoseChanged();
    Central().setCurrentFrame(3.0000005);
    EXPECT_FALSE(GlobalRenderer().TakePoseChanged());
    Central().setCurrentFrame(3.00001);
    EXPECT_TRUE(GlobalRenderer().TakePoseChanged());

    Central().setStartFrame(5.0);
    Central().setEndFrame(15.0);
    EXPECT_EQ(TimelineValue("StartFrame"), 5.0);
    EXPECT_EQ(TimelineValue("EndFrame"), 15.0);
    EXPECT_TRUE(GlobalRenderer().TakePoseChanged());
    Central().setEndFrame(15.0);
    EXPECT_FALSE(GlobalRenderer().TakePoseChanged());
}

// The resolution is shown with two decimals; one that is not above 0 is refused and kept out.
TEST_F(TimelineCommandsTest, TheResolutionIsShownAndZeroRefused)
{
    const struct {
        double value;
        const char* line;
        double stored;
    } cases[] = {
        {0.25, "<br><span style='color:gray'>Timeline resolution set to : 0.25</span>", 0.25},
        {1.0, "<br><span style='color:gray'>Timeline resolution set to : 1.00</span>", 1.0},
        {0.0, "<br><span style='color:orange'>The timeline resolution must be above 0</span>", 1.0},
        {-2.0, "<br><span style='color:orange'>The timeline resolution must be above 0</span>", 1.0},
    };
    for (const auto& c : cases) {
        Central().SetTimeLineSnap(c.value);
        EXPECT_EQ(Messages().back(), c.line) << c.value;
        EXPECT_EQ(TimelineValue("SnappingOut"), c.stored) << c.value;
    }
}

// Next and previous key over all curves, a shared time counted once, a millionth of slack, and the
// sentinels when there is no key on that side.
TEST_F(TimelineCommandsTest, NextAndPreviousKeysOfTheWholeScene)
{
    Central(); // a new scene first
    EXPECT_EQ(Central().GetNextKeyKnot(), NoLater);
    EXPECT_EQ(Central().GetPreviousKeyKnot(), NoEarlier);
    EXPECT_EQ(Central().GetClosestKnot(0.0), NoLater);
    EXPECT_EQ(Central().GetClosestKnot(0.0, true), NoLater);

    CurveWithKeys({0.0, 10.0});
    CurveWithKeys({10.0, 20.0});
    const struct {
        double current, next, previous;
    } cases[] = {
        {10.0, 20.0, 0.0},       {0.0, 10.0, NoEarlier}, {30.0, NoLater, 20.0},
        {10.0000005, 20.0, 0.0}, {9.9999995, 20.0, 0.0}, {-5.0, 0.0, NoEarlier},
    };
    for (const auto& c : cases) {
        Central().setCurrentFrame(c.current + 1.0); // a real move before each case
        Central().setCurrentFrame(c.current);
        EXPECT_EQ(Central().GetNextKeyKnot(), c.next) << c.current;
        EXPECT_EQ(Central().GetPreviousKeyKnot(), c.previous) << c.current;
    }
}

// The closest key: within a thousandth of the resolution (the first key of the scene as any other),
// or with ignorethes the nearest, the earlier one on a tie.
TEST_F(TimelineCommandsTest, ClosestKeyWithAndWithoutTheThreshold)
{
    Central(); // a new scene first
    CurveWithKeys({0.0, 10.0});
    const struct {
        double curval;
        bool ignorethes;
        double expected;
    } cases[] = {
        {10.0005, false, 10.0}, {10.002, false, NoLater}, {0.0004, false, 0.0}, {5.0, false, NoLater},
        {5.0, true, 0.0},       {6.0, true, 10.0},        {-3.0, true, 0.0},    {40.0, true, 10.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Central().GetClosestKnot(c.curval, c.ignorethes), c.expected) << c.curval << " " << c.ignorethes;
    Central().SetTimeLineSnap(10.0);
    EXPECT_EQ(Central().GetClosestKnot(10.009), 10.0);
}

} // namespace
} // namespace TAVO::Testing
