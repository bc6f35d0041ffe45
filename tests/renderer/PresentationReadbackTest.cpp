// What the instanced passes put on screen, read back from the frame's opaque picture: hidden joints and
// their bones, the six-DOF cross, the joint colour precedence, trajectory keys from green to red, and
// a draw-call count that does not grow with the number of joints.
#include "core/Globals.h"
#include "core/curves/CurveKeys.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/skeleton/AnatomicalType.h"
#include "renderer/objects/BaseRenderObject.h"
#include "renderer/renderables/HollowRenderable.h"
#include "tests/renderer/MouseScene.h"
#include "tests/renderer/PresentationScene.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <mutex>

namespace TAVO::Renderer {
namespace {

using Math::Vec3;
using SG::SceneGraph;
using SG::SGBaseNode;
using Testing::MakeNode;
using Testing::PlaceNode;

// A close view on a black background without the ground grid.
class ReadbackTest : public Testing::CloseViewTest {
protected:
    void BuildScene() override
    {
        renderer->SetBackgroundColor(0, 0, 0, 1);
        SceneGraph* graph = SceneGraph::GetInstance();
        graph->GetSGNode(graph->GetDefaultAllSettingsNode())->SetValueOf("GroundVisible", false);
    }
    QColor At(const Vec3& p)
    {
        return renderer->GrabOffscreenImage().pixelColor(ScreenPoint(p));
    }
    static bool IsBackground(const QColor& c) { return c.red() < 20 && c.green() < 20 && c.blue() < 20; }
    HollowRenderable* JointRenderable(SGBaseNode* joint)
    {
        return dynamic_cast<HollowRenderable*>(renderer->GetJointRenderables().at(joint->GetUUID()));
    }
};

// Whether the pixel is the colour c, possibly darkened by a depth factor (pixel = k c, k in 0.5 .. 1).
bool IsShadeOf(const QColor& pixel, const Color& c)
{
    const double p[3] = {pixel.redF(), pixel.greenF(), pixel.blueF()};
    const double q[3] = {c.r, c.g, c.b};
    const double k = (p[0] * q[0] + p[1] * q[1] + p[2] * q[2]) / (q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    double error = 0;
    for (int i = 0; i < 3; ++i)
        error = std::max(error, std::abs(p[i] - k * q[i]));
    return k > 0.5 && k < 1.05 && error < 0.06;
}

TEST_F(ReadbackTest, HiddenJointCollapsesAndItsBoneVanishes)
{
    SGBaseNode* root = MakeNode(NodeType::Joint, "Root");
    SGBaseNode* child = MakeNode(NodeType::Joint, "Child", root->GetUUID());
    PlaceNode(child, 0.4, 0, 0);
    renderer->FlagStructureChanged();
    renderer->Render();
    // Rings of radius 0.015 (a child) and 0.0225 (a root, 1.5 times larger).
    // The bone sprite is solid near its two ends.
    const Vec3 ring(0.4, 0.015, 0), bone(0.06, 0, 0);
    ASSERT_FALSE(IsBackground(At(ring))) << "the child's ring is drawn";
    ASSERT_FALSE(IsBackground(At(bone))) << "the bone is drawn";

    child->SetValueOf("Visible", false);
    renderer->Render();
    EXPECT_TRUE(IsBackground(At(ring)));
    EXPECT_TRUE(IsBackground(At(bone))) << "the hidden joint's bone gets alpha 0";
    EXPECT_FALSE(IsBackground(At(Vec3(0, 0.0225, 0)))) << "the root still shows";
}

TEST_F(ReadbackTest, SixDofJointDrawsACrossAndARotationalJointARing)
{
    SGBaseNode* free = MakeNode(NodeType::Joint, "Free");
    PlaceNode(free, -0.3, 0, 0);
    free->SetValueOf("AnatomicalType", Skeleton::AnatomicalType::SixDOF);
    SGBaseNode* ball = MakeNode(NodeType::Joint, "Ball");
    PlaceNode(ball, 0.3, 0, 0);
    renderer->FlagStructureChanged();
    renderer->Render();
    // The cross fills its centre and leaves its diagonals empty; the ring is the other way round.
    const double d = 0.0225 / std::sqrt(2.0);
    EXPECT_FALSE(IsBackground(At(Vec3(-0.3, 0, 0))));
    EXPECT_TRUE(IsBackground(At(Vec3(-0.3 + d, d, 0))));
    EXPECT_TRUE(IsBackground(At(Vec3(0.3, 0, 0))));
    EXPECT_FALSE(IsBackground(At(Vec3(0.3 + d, d, 0))));
}

TEST_F(ReadbackTest, JointColourPrecedenceAnimatedPinnedRecruitedHoverSelect)
{
    SGBaseNode* joint = MakeNode(NodeType::Joint, "Cross");
    joint->SetValueOf("AnatomicalType", Skeleton::AnatomicalType::SixDOF);
    SceneGraph* graph = SceneGraph::GetInstance();
    {
        std::scoped_lock lock(GlobalSceneMutex);
        const std::string curve = graph->CreateNode(ToInt(NodeType::InterpBezierAC), "Curve", true);
        graph->ConnectByName(curve, "OutVal", joint->GetUUID(), "TransX", false);
    }
    renderer->FlagStructureChanged();
    renderer->Render();
    HollowRenderable* r = JointRenderable(joint);
    struct Step {
        const char* state;
        std::function<void()> apply;
        Color colour;
    };
    const Step steps[] = {
        {"animated", [] {}, renderer->_AnimatedColor},
        {"pinned", [r] { r->SetMarkB(true); }, renderer->_PinnedColor},
        {"recruited", [r] { r->SetMarkA(true); }, renderer->_RecruitColor},
        {"hovered", [r] { r->SetHovered(true); }, renderer->_HoverColor},
        {"selected", [joint] { Testing::SelectNode(joint, true); }, renderer->_SelectColor},
    };
    for (const Step& step : steps) {
        step.apply(); // each state comes on top of the ones before
        renderer->Render();
        const QColor got = At(Vec3(0, 0, 0));
        EXPECT_TRUE(IsShadeOf(got, step.colour)) << step.state << ": " << got.name().toStdString();
    }
}

TEST_F(ReadbackTest, TrajectoryKeysRunFromGreenToRed)
{
    SGBaseNode* path = MakeNode(NodeType::Trajectory, "Path");
    Math::CPs<Vec3> keys;
    for (int i = 0; i < 3; ++i) {
        Math::ControlPoint<Vec3> key;
        key.knot = 2.0 * i;
        key.value = key.tanIn = key.tanOut = Vec3(-0.3 + 0.3 * i, 0.2, 0);
        keys.cps.push_back(key);
    }
    path->SetValueOf("ControlPoints", keys);
    renderer->FlagStructureChanged();
    renderer->Render();
    renderer->Render();
    // The key icons have holes and the blue line runs through them: average the icon's own pixels
    // (no blue) around each key.
    const QImage picture = renderer->GrabOffscreenImage();
    std::vector<std::pair<double, double>> redGreen;
    for (const auto& key : keys.cps) {
        const QPoint at = ScreenPoint(key.value);
        double r = 0, g = 0;
        int n = 0;
        for (int y = at.y() - 6; y <= at.y() + 6; ++y)
            for (int x = at.x() - 6; x <= at.x() + 6; ++x) {
                const QColor c = picture.pixelColor(x, y);
                if (c.blue() < 40 && c.red() + c.green() > 60) {
                    r += c.red();
                    g += c.green();
                    ++n;
                }
            }
        ASSERT_GT(n, 4) << "key at " << key.knot << " drawn";
        redGreen.emplace_back(r / n, g / n);
    }
    EXPECT_LT(redGreen[0].first, 30) << "the first key is green";
    EXPECT_GT(redGreen[0].second, 150);
    for (std::size_t i = 1; i < redGreen.size(); ++i) {
        EXPECT_GT(redGreen[i].first, redGreen[i - 1].first + 40) << i;
        EXPECT_LT(redGreen[i].second, redGreen[i - 1].second - 40) << i;
    }
}

TEST_F(ReadbackTest, DrawCallsDoNotGrowWithTheNumberOfJoints)
{
    // 3,990 joints in chains of at most 100, each joint a step further along its chain.
    auto addChains = [] {
        for (int c = 0; c < 40; ++c) {
            std::string parent;
            for (int j = 0; j < (c < 39 ? 100 : 90); ++j) {
                SGBaseNode* joint = MakeNode(NodeType::Joint, "J" + std::to_string(c) + "_" + std::to_string(j), parent);
                PlaceNode(joint, parent.empty() ? 0.01 * c : 0.0, parent.empty() ? 0.0 : 0.001, 0);
                parent = joint->GetUUID();
            }
        }
    };
    auto frameDrawCalls = [this] {
        renderer->Render();
        const auto before = RenderObjectDrawCalls.load();
        renderer->Render();
        return RenderObjectDrawCalls.load() - before;
    };
    std::string parent;
    for (int j = 0; j < 10; ++j)
        parent = MakeNode(NodeType::Joint, "Few" + std::to_string(j), parent)->GetUUID();
    renderer->FlagStructureChanged();
    const auto few = frameDrawCalls();
    EXPECT_EQ(renderer->GetJointCount(), 10);
    addChains();
    renderer->FlagStructureChanged();
    const auto many = frameDrawCalls();
    EXPECT_EQ(renderer->GetJointCount(), 4000);
    EXPECT_GT(few, 0u);
    EXPECT_EQ(many, few);
}

} // namespace
} // namespace TAVO::Renderer
