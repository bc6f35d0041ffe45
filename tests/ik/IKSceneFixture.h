#pragma once
// Scene-graph scenes for the IK node tests: arms imported as skeleton and joint nodes, an IK
// handler node, effector nodes wired to it, and the request of one interactive run.
#include "IKFixtures.h"

#include "core/curves/CurveKeys.h"
#include "core/curves/InterpolationType.h"
#include "core/math/Mat4x4.h"
#include "core/math/Vec3.h"
#include "core/values/ik/IKEnums.h"
#include "ik/handler/IKHandler.h"
#include "ik/nodes/SGIKHandler.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace TAVO::Testing {

class IKSceneTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A chain of count joints along +Y (every joint recruits all above it) imported under the
    // scene node; world matrices brought up to date through the nodes.
    JointTree ImportArm(int count, const Math::Vec3& step = Math::Vec3(0.0, 1.0, 0.0));
    // The handler node (sequential solver, maxIterations iterations), made once per test.
    SG::SGIKHandler* Handler(int maxIterations = 200);
    // An effector node of that type on the joint, goals on the joint, connected to the handler.
    SG::SGBaseNode* AddEffector(const std::shared_ptr<Skeleton::Joint>& joint,
                                IKSolver::EffectorType type = IKSolver::EffectorType::Translation);
    // The same in two steps: the node made (not connected), then connected to the handler.
    SG::SGBaseNode* MakeEffector(const std::shared_ptr<Skeleton::Joint>& joint,
                                 IKSolver::EffectorType type = IKSolver::EffectorType::Translation);
    void ConnectToHandler(SG::SGBaseNode* effector);
    // A curve of (knot, value) keys, straight between keys, in the base layer of the scene's stack
    // (made on first use), driving the node's channel. Returns the curve node's UUID.
    std::string AnimateChannel(SG::SGBaseNode* node, const char* channel, const std::vector<std::pair<double, double>>& keys);
    void SetGoal(SG::SGBaseNode* effector, const Math::Vec3& goal);
    Math::Vec3 Goal(SG::SGBaseNode* effector);
    // Writes "AllowIKRun" true and marks it dirty, then reads "ForceUpdate" (the renderer's request).
    void RunIK();
    // Reads "ForceUpdate" only.
    void ReadHandler();

    SG::SGBaseNode* NodeOf(const std::shared_ptr<Base::BaseNode>& object) const;
    // The joint node's world position as its node reports it.
    Math::Vec3 WorldPositionOf(const std::shared_ptr<Skeleton::Joint>& joint) const;

    template <class T>
    T Get(SG::SGBaseNode* node, const std::string& name) const
    {
        EXPECT_TRUE(node && node->GetAttributeAs<T>(name)) << name;
        return node ? node->ValueOf<T>(name) : T{};
    }
    template <class T>
    void Set(SG::SGBaseNode* node, const std::string& name, const T& value) const
    {
        EXPECT_TRUE(node && node->SetValueOf(name, value)) << name;
    }

    SG::SceneGraph* Graph = nullptr;
    std::string Scene;
    SG::SGIKHandler* HandlerNode = nullptr;
    SG::SGBaseNode* Timeline = nullptr; // the default timeline ("CurrentFrame" sets the frame)
    SG::SGBaseNode* Settings = nullptr; // the default settings node ("CurrentRefPos")
    std::string Layer;                  // the base animation layer, once AnimateChannel made it
};

} // namespace TAVO::Testing
