// The frame and the real ragdoll simulation on its thread: the frame starts the run of the first
// skeleton and joins it while holding the scene mutex; a close or the renderer's end during a run
// stops it without waiting on the mutex the frame holds.
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "scenegraph/core/CurveCreation.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/renderer/RendererFixture.h"
#include "tests/support/SceneFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace TAVO::Testing {

using Math::Mat4x4;
using SG::SceneGraph;

namespace {

class PhysicsFrameTest : public RendererGLTest {
protected:
    void SetUp() override
    {
        RendererGLTest::SetUp();
        if (IsSkipped())
            return;
        SceneGraph::NewScene();
        Graph = SceneGraph::GetInstance();
    }
    // A five-joint character; its root's height keyed from frame 0 to lastFrame.
    CharacterScene AddCharacter(double lastFrame)
    {
        CharacterScene character = BuildCharacter(5, 3, 1);
        std::scoped_lock lock(GlobalSceneMutex);
        double progress = 0.0;
        std::string text;
        Graph->AddSGNodesFromBaseNodes(Graph->GetCurrentScene(), character.Objects(), &progress, &text);
        const std::string root = Uuid(character.skeleton.joints.front());
        std::string stack = Graph->GetCurrentAnimStackFor(root);
        if (stack.empty())
            stack = Graph->CreateAnimStackWithBaseLayer("", "");
        const std::string curve = SG::CreateACForAttribute(root, "TransY", Graph->GetAnimLayerAt(stack, 0), true);
        SG::CreateKeyOnAC(root, "TransY", 0.0, 1.0, false, curve);
        SG::CreateKeyOnAC(root, "TransY", lastFrame, 1.2, false, curve);
        return character;
    }
    std::string Uuid(const std::shared_ptr<Base::BaseNode>& object) const
    {
        return Graph->GetSGNodeUUIDForBaseNode(object);
    }
    Mat4x4 Physical(const std::shared_ptr<Base::BaseNode>& joint)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return Graph->GetSGNode(Uuid(joint))->StoredValueOf<Mat4x4>("WorldPhysicsTransform");
    }
    // Frames until the run is joined (bounded); false when it never ends.
    bool RenderUntilJoined()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (renderer->IsPhysicsRunning() && std::chrono::steady_clock::now() < until) {
            renderer->Render();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return !renderer->IsPhysicsRunning();
    }
    // Frames until the root's simulated matrix changed from `before` (bounded). Until the run's thread
    // has copied the world matrices over, the matrix is still its unwritten default, which differs
    // from `before` but is no move.
    void RenderUntilMoved(const std::shared_ptr<Base::BaseNode>& joint, const Mat4x4& before)
    {
        const auto moved = [&] {
            const Mat4x4 now = Physical(joint);
            return !now.Equals(before) && !now.Equals(Mat4x4());
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!moved() && std::chrono::steady_clock::now() < until) {
            renderer->Render();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(moved());
    }

    SceneGraph* Graph = nullptr;
};

TEST_F(PhysicsFrameTest, TheFrameRunsTheFirstSkeletonsRagdollAndJoinsItWhenItEnds)
{
    const CharacterScene first = AddCharacter(12.0);
    const CharacterScene second = AddCharacter(12.0);
    std::string firstSkeleton;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        firstSkeleton = Graph->GetUUIDsOfType(ToInt(NodeType::Skeleton)).front();
    }
    const auto skeletonOf = [&](const CharacterScene& c) {
        std::scoped_lock lock(GlobalSceneMutex);
        return Graph->GetSGNode(Uuid(c.skeleton.joints.front()))->ValueOf<std::string>("Skeleton");
    };
    const CharacterScene& ragdoll = skeletonOf(first) == firstSkeleton ? first : second;
    const CharacterScene& other = &ragdoll == &first ? second : first;
    ASSERT_EQ(skeletonOf(ragdoll), firstSkeleton);

    renderer->Render();
    renderer->RequestPhysicsStart();
    renderer->Render();
    EXPECT_FALSE(renderer->IsPhysicsStartRequested());
    ASSERT_TRUE(RenderUntilJoined());
    for (const auto& joint : ragdoll.skeleton.joints) {
        const Mat4x4 m = Physical(joint);
        EXPECT_FALSE(m.Equals(Mat4x4())) << joint->GetName();
        EXPECT_FALSE(m.Equals(joint->GetWorldTransform())) << joint->GetName(); // it moved
    }
    for (const auto& joint : other.skeleton.joints)
        EXPECT_TRUE(Physical(joint).Equals(Mat4x4())) << joint->GetName();

    // A second run starts again from the scene.
    renderer->RequestPhysicsStart();
    renderer->Render();
    EXPECT_TRUE(RenderUntilJoined());
}

TEST_F(PhysicsFrameTest, ACloseDuringARunReturnsAndEndsTheRun)
{
    const CharacterScene character = AddCharacter(1e6);
    const auto& root = character.skeleton.joints.front();
    renderer->Render();
    renderer->RequestPhysicsStart();
    renderer->Render();
    ASSERT_TRUE(renderer->IsPhysicsRunning());
    RenderUntilMoved(root, root->GetWorldTransform());

    renderer->RequestClose();
    renderer->Render(); // the thread may be waiting for the mutex this frame holds
    EXPECT_FALSE(renderer->IsInitialized());
    EXPECT_FALSE(renderer->IsPhysicsRunning());
    const Mat4x4 atClose = Physical(root);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(Physical(root).Equals(atClose)); // nothing steps any more
}

TEST_F(PhysicsFrameTest, TheRenderersEndDuringARunEndsTheRun)
{
    const CharacterScene character = AddCharacter(1e6);
    const auto& root = character.skeleton.joints.front();
    renderer->Render();
    renderer->RequestPhysicsStart();
    renderer->Render();
    RenderUntilMoved(root, root->GetWorldTransform());
    renderer.reset();
    const Mat4x4 atEnd = Physical(root);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(Physical(root).Equals(atEnd));
}

} // namespace

} // namespace TAVO::Testing
