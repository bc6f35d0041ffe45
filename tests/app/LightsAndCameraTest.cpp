// Lights added and edited from the light panel, and the camera's jumps between predefined directions.
#include "CentralFixture.h"

#include "core/math/Vec3.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/records/Color.h"
#include "core/objectmodel/scene/LightType.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <cmath>
#include <numbers>

namespace TAVO::Testing {
namespace {

// Drives the controller's light and camera commands and checks what they leave in the scene graph
// and in the shown messages. The light tests take a node from NewLight, which brings up the
// controller before adding a light, then edit it by UUID, read its attributes back and undo. The
// camera test writes a known pose straight into the default camera, issues a fixed run of jumps
// and measures each view direction against the one before. Both sides look at the same SceneGraph
// singleton, so an edit made through the controller is visible through Graph().
class LightsAndCameraTest : public CentralTest {
protected:
    SG::SceneGraph& Graph() { return *SG::SceneGraph::GetInstance(); }
    // Names of the light nodes, without the default light.
    std::set<std::string> LightNames()
    {
        std::set<std::string> names;
        for (const std::string& uuid : Graph().GetUUIDsOfType(ToInt(NodeType::Light)))
            if (uuid != Graph().GetDefaultLight())
                names.insert(Graph().GetSGNode(uuid)->GetObject()->GetName());
        return names;
    }
    std::string NewLight()
    {
        Central(); // a new controller starts a new scene
        // The new light is found by comparing UUIDs with this snapshot, so neither its name nor
        // the order of the list matters.
        const auto before = Graph().GetUUIDsOfType(ToInt(NodeType::Light));
        Central().AddLight();
        for (const std::string& uuid : Graph().GetUUIDsOfType(ToInt(NodeType::Light)))
            if (std::find(before.begin(), before.end(), uuid) == before.end())
                return uuid;
        // An empty string means that no new light appeared; callers assert on it before looking
        // the node up.
        return {};
    }
};

int NumberOf(const std::string& lightName)
{
    // Skips the five letters of "Light", so "Light12" gives 12. Without digits after them stoi
    // throws, hence the prefix check before the first call.
    return std::stoi(lightName.substr(5));
}

TEST_F(LightsAndCameraTest, LightsAreNumberedAcrossNewScenesAndLandInTheCurrentScene)
{
    const std::string first = NewLight();
    const std::string second = NewLight();
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    const std::string firstName = Graph().GetSGNode(first)->GetObject()->GetName();
    ASSERT_EQ(firstName.rfind("Light", 0), 0u) << firstName;
    // Numbers are compared relative to the first light, because the count may already have moved
    // on: if the first is Light4, this one must be Light5.
    EXPECT_EQ(Graph().GetSGNode(second)->GetObject()->GetName(), "Light" + std::to_string(NumberOf(firstName) + 1));
    EXPECT_TRUE(ShowedMessage("<br><span style='color:grey'>Created a new Light in the scene</span>"));
    SG::SGBaseNode* light = Graph().GetSGNode(first);
    EXPECT_EQ(light->ValueOf<std::string>("Parent"), Graph().GetCurrentScene());
    // The second argument differs from the expected 0, so getting it back would fail the check.
    EXPECT_EQ(light->ValueOf<double>("TransX", -1.0), 0.0);

    // One undo step takes the last light away again.
    Central().Undo();
    EXPECT_EQ(Graph().GetSGNode(second), nullptr);
    EXPECT_NE(Graph().GetSGNode(first), nullptr);

    Central().newScene();
    const std::string third = NewLight();
    // The undone light's number is not handed out again, and the new scene does not restart the
    // count: after Light4 and the undone Light5 comes Light6.
    EXPECT_EQ(Graph().GetSGNode(third)->GetObject()->GetName(), "Light" + std::to_string(NumberOf(firstName) + 2));
}

TEST_F(LightsAndCameraTest, EditorsWriteOnlyLightsAndTakeAStorePointForAnyNode)
{
    const std::string light = NewLight();
    SG::SGBaseNode* node = Graph().GetSGNode(light);
    const std::string joint = Central().CreateNewJoint("J", Math::Vec3(0, 0, 0), "");
    const std::string refuseShadow = "<br><span style='color:orange'>Select a Light to change its shadowing</span>";

    struct Case {
        const char* what;
        std::function<void()> edit;
        std::string message; // empty: none expected
    };
    // The cases run in order on the same light and their effects add up; the checks after the loop
    // read the final state.
    const std::vector<Case> cases = {
        {"type 1", [&] { Central().SetLightType(1, QString::fromStdString(light)); },
         "<br><span style='color:gray'>Changed Light(s) type to : Directional</span>"},
        {"type 3 stores 0 silently", [&] { Central().SetLightType(3, QString::fromStdString(light)); }, ""},
        {"colour", [&] { Central().SetLightColor(QColor(255, 0, 0, 255), QString::fromStdString(light)); },
         "<br><span style='color:gray'>Changed Light(s) color</span>"},
        {"shadows", [&] { Central().SetCastShadows(true, QString::fromStdString(light)); },
         "<br><span style='color:gray'>Canged shadow casting</span>"},
        {"shadows of a joint", [&] { Central().SetCastShadows(true, QString::fromStdString(joint)); }, refuseShadow},
        {"shadows of nothing", [&] { Central().SetCastShadows(true, QStringLiteral("no-such-node")); }, refuseShadow},
    };
    for (const Case& c : cases) {
        // Counting before the edit shows whether this very edit added a line, even when an earlier
        // case showed the same text.
        const size_t shown = Messages().size();
        c.edit();
        const std::vector<std::string> after = Messages();
        if (c.message.empty()) {
            EXPECT_EQ(after.size(), shown) << c.what;
        } else {
            ASSERT_EQ(after.size(), shown + 1) << c.what;
            EXPECT_EQ(after.back(), c.message) << c.what;
        }
    }
    // Type 3 was set after type 1, so Point shows that it replaced Directional instead of being
    // ignored.
    EXPECT_EQ(node->ValueOf<SceneObj::LightType>("LightType"), SceneObj::LightType::Point);
    // Channels go from 0..255 to 0..1, so 255 red becomes 1.
    EXPECT_EQ(node->ValueOf<Color>("LightColor"), Color(1, 0, 0, 1));
    EXPECT_TRUE(node->ValueOf<bool>("IsCastingShadows"));
    // The refused edit must not leave a new attribute behind on the joint.
    EXPECT_FALSE(Graph().GetSGNode(joint)->HasAttribute("IsCastingShadows"));
    // An edit is one undo step.
    Central().SetLightColor(QColor(0, 255, 0, 255), QString::fromStdString(light));
    EXPECT_EQ(node->ValueOf<Color>("LightColor"), Color(0, 1, 0, 1));
    Central().Undo();
    EXPECT_EQ(node->ValueOf<Color>("LightColor"), Color(1, 0, 0, 1));
    // The shadow flag came from an earlier edit, so its survival shows that the undo took back the
    // green colour alone.
    EXPECT_TRUE(node->ValueOf<bool>("IsCastingShadows"));
}

TEST_F(LightsAndCameraTest, TheCameraJumpsBetweenRingsAroundItsCentreKeepingItsDistance)
{
    Central(); // a new controller starts a new scene
    SG::SGBaseNode* camera = Graph().GetSGNode(Graph().GetDefaultCamera());
    ASSERT_NE(camera, nullptr);
    const Math::Vec3 center(1, 2, 3);
    // Puts the eye 10 units from the centre along Z, which gives elevation 0 and the distance
    // every jump has to keep.
    camera->SetValueOf("Eye", center.Add(Math::Vec3(0, 0, 10)));
    camera->SetValueOf("Center", center);
    camera->SetValueOf("Up", Math::Vec3(0, 1, 0));
    for (const char* name : {"Eye", "Center", "Up"})
        camera->GetAttribute(name)->MarkDirty();
    // The value is dropped; the read is made for its effect, before EyeOut and CenterOut are used.
    camera->ValueOf<bool>("ForceUpdate");

    auto direction = [&] {
        Math::Vec3 d = camera->ValueOf<Math::Vec3>("EyeOut").Subtract(camera->ValueOf<Math::Vec3>("CenterOut"));
        // Must come before Normalize, which discards the length; each call of direction() thus
        // checks the distance too.
        EXPECT_NEAR(d.Length(), 10.0, 1e-9);
        d.Normalize();
        return d;
    };
    // Holds for unit vectors only: y = 0.7071 gives 45 degrees.
    auto elevation = [](const Math::Vec3& d) { return std::asin(d.y) * 180.0 / std::numbers::pi; };
    auto angle = [](const Math::Vec3& a, const Math::Vec3& b) {
        // Rounding can push the dot product of two equal unit vectors just above 1, where acos
        // would return NaN.
        return std::acos(std::clamp(a.Dot(b), -1.0, 1.0)) * 180.0 / std::numbers::pi;
    };

    struct Step {
        int val;
        double elevation;   // of the new direction, in degrees, sign free
        double turnedBy;    // angle between the old and the new direction
    };
    // Each step starts where the last one ended, so the order matters. Going from the 45 degree
    // ring to the one at 89.8 turns the view by 44.8, and a step that stays put turns it by 0.
    const std::vector<Step> steps = {
        {4, 0.0, 0.0},    // straight along an entry: stays
        {1, 0.0, 45.0},   // next azimuth
        {0, 0.0, 45.0},   // and back
        {2, 45.0, 45.0},  // ring below
        {2, 89.8, 44.8},  // ring at the pole
        {2, 89.8, 0.0},   // no neighbour: stays
        {3, 45.0, 44.8},
        {3, 0.0, 45.0},
        {3, 45.0, 45.0},  // the ring on the other side
        {7, 45.0, 0.0},   // no such direction
    };
    Math::Vec3 previous = direction();
    for (size_t i = 0; i < steps.size(); ++i) {
        Central().JumpToCamLocation(steps[i].val);
        const Math::Vec3 now = direction();
        EXPECT_NEAR(std::abs(elevation(now)), steps[i].elevation, 1e-6) << "step " << i;
        EXPECT_NEAR(angle(previous, now), steps[i].turnedBy, 1e-6) << "step " << i;
        // A jump may move the eye only; the point looked at stays at (1, 2, 3).
        EXPECT_TRUE(camera->ValueOf<Math::Vec3>("CenterOut").Subtract(center).Length() < 1e-12) << "step " << i;
        previous = now;
    }
    // The two 45-degree rings lie on opposite sides of the horizon.
    EXPECT_GT(std::abs(direction().y), 0.5);
    EXPECT_TRUE(ShowedMessage("<br><span style='color:gray'>Camera snapped to closest predefined location</span>"));
}

} // namespace
} // namespace TAVO::Testing
