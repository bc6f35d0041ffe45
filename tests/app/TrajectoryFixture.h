#pragma once
// A three-joint arm keyed through the controller, with trajectories on its joints and solved ghost
// frames: the trajectory command tests and the OpenCL road's end-to-end test share it.
#include "app/CentralFixture.h"

#include "app/central/TrajectoryCommands.h"
#include "core/Globals.h"
#include "core/curves/CurveKeys.h"
#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/NodeType.h"
#include "core/values/ik/Ghosts.h"
#include "renderer/core/RendererCompanions.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace TAVO::Testing {

namespace Traj = Central::Trajectories;

class TrajectoryCommandsTest : public CentralTest {
protected:
    void SetUp() override
    {
        CentralTest::SetUp();
        Central();
        std::scoped_lock lock(GlobalSceneMutex);
        JointChain chain = BuildJointChainLocked({"Shoulder", "Elbow", "Wrist"}, {.worldLinked = true});
        Skeleton = chain.skeleton;
        Joints = std::move(chain.joints);
    }
    void TearDown() override
    {
        Central::PlayRunning = false;
        CentralTest::TearDown();
    }
    static SG::SceneGraph& Graph() { return *SG::SceneGraph::GetInstance(); }
    static SG::SGBaseNode& Node(const std::string& uuid) { return *Graph().GetSGNode(uuid); }
    void Select(const std::vector<std::string>& uuids)
    {
        QStringList list;
        for (const std::string& uuid : uuids)
            list << QString::fromStdString(uuid);
        Central().SetBoxSelected(list, true);
    }
    // Keys every joint at the frames (the pose as it stands).
    void KeyAt(std::initializer_list<double> frames)
    {
        for (const double frame : frames) {
            Central().setCurrentFrame(frame);
            Central().CreateKeyFor(Joints, true, false);
        }
    }
    static std::vector<std::string> Trajectories()
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return Graph().GetUUIDsOfType(ToInt(NodeType::Trajectory));
    }
    // The curve driving the channel of the joint (rotations: of its Euler node), or empty.
    static std::string Curve(const std::string& joint, const char* channel)
    {
        std::string owner = joint;
        if (std::string(channel).rfind("Rot", 0) == 0) {
            const auto eulers = Graph().GetConnectedNodes(joint, "Rotation", "Quat");
            if (eulers.size() != 1)
                return {};
            owner = eulers.front();
        }
        const auto drivers = Graph().GetConnectedNodes(owner, channel, "OutVal");
        return drivers.size() == 1 ? drivers.front() : std::string();
    }
    static Math::CPs<double> Keys(const std::string& joint, const char* channel)
    {
        const std::string curve = Curve(joint, channel);
        return curve.empty() ? Math::CPs<double>() : Node(curve).ValueOf<Math::CPs<double>>("ControlPoints");
    }
    static const Math::ControlPoint<double>* KeyAtTime(const Math::CPs<double>& keys, double time)
    {
        for (const auto& key : keys.cps)
            if (std::abs(key.knot - time) < 1e-5)
                return &key;
        return nullptr;
    }
    // A trajectory on the joint with control points at the times.
    std::string TrajectoryOn(const std::string& joint, std::initializer_list<double> times)
    {
        const std::string trajectory =
            Graph().CreateNode(ToInt(NodeType::Trajectory), Node(joint).ValueOf<std::string>("Name") + "_Traj", true);
        Graph().ConnectByName(joint, "Self", trajectory, "Parent", true);
        Math::CPs<Math::Vec3> keys;
        for (const double time : times) {
            Math::ControlPoint<Math::Vec3> key;
            key.knot = key.knotTanIn = key.knotTanOut = time;
            keys.cps.push_back(key);
        }
        Node(trajectory).SetValueOf("ControlPoints", keys);
        return trajectory;
    }
    // Solved ghost frames 10..20: every joint turned about Z by 30 + t degrees, translated along X by
    // (t - 10)² / 100.
    IKSolver::ghosts SolvedGhosts() const
    {
        IKSolver::ghosts ghosts;
        ghosts.start = 10;
        ghosts.end = 20;
        for (int t = 10; t <= 20; ++t) {
            IKSolver::posture pose;
            for (const std::string& joint : Joints) {
                pose.rotations[joint] = Math::Quaternion::FromEulerDegrees(0, 0, 30.0 + t);
                pose.translations[joint] = Math::Vec3((t - 10.0) * (t - 10.0) / 100.0, 1, 0);
            }
            ghosts.postures.emplace_back(static_cast<double>(t), pose);
        }
        return ghosts;
    }
    static void ExpectAngles(const Math::CPs<double> (&rot)[3], double time, double z, const char* what)
    {
        for (int axis = 0; axis < 3; ++axis) {
            const auto* key = KeyAtTime(rot[axis], time);
            ASSERT_NE(key, nullptr) << what << " axis " << axis << " at " << time;
            EXPECT_NEAR(key->value, axis == 2 ? z : 0.0, 1e-6) << what << " axis " << axis << " at " << time;
        }
    }

    // The shoulder's largest Euler angle at the control point's time, after the trajectory's one control
    // point at time 15 was moved to the place and released (the frame's release hook). The caller holds
    // the scene mutex and keyed the arm.
    double ShoulderTurnAfterRelease(const std::string& trajectory, const Math::Vec3& place)
    {
        Math::CPs<Math::Vec3> path = Node(trajectory).ValueOf<Math::CPs<Math::Vec3>>("ControlPoints");
        path.cps[0].value = path.cps[0].tanIn = path.cps[0].tanOut = place;
        Node(trajectory).SetValueOf("ControlPoints", path);
        Node(trajectory).SetValueOf("ControlPointsChanged", true);
        (void)Node(trajectory).ValueOf<bool>("ForceUpdate"); // as the drag's frames evaluate it
        Renderer::UpdateGhostsAfterIK();
        double turned = 0.0;
        for (const char* channel : {"RotX", "RotY", "RotZ"}) {
            const auto keys = Keys(Joints[0], channel); // KeyAtTime points into it
            const auto* key = KeyAtTime(keys, 15);
            EXPECT_NE(key, nullptr) << channel;
            turned = key ? std::max(turned, std::abs(key->value)) : turned;
        }
        return turned;
    }

    std::string Skeleton;
    std::vector<std::string> Joints;
};

} // namespace TAVO::Testing
