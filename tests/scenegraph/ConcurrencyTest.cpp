// Parallel tasks writing and reading separate, unconnected nodes while one thread holds the scene
// mutex, as parallel jobs inside a command do. Run under ThreadSanitizer in the thread build.
#include "SceneGraphFixture.h"

#include "core/Globals.h"
#include "core/tasks/TaskPool.h"

#include "core/math/Mat4x4.h"

#include <algorithm>
#include <atomic>
#include <thread>


namespace TAVO::Testing {

using namespace SG;
namespace {

TEST_F(SceneGraphTest, ParallelWritesOnSeparateNodesUnderOneSceneLock)
{
    const int taskCount = std::max(4, HardwareThreadCount);
    std::vector<CountingNode*> nodes;
    for (int i = 0; i < taskCount; ++i)
        nodes.push_back(AddCountingNode(i));

    std::lock_guard scene(GlobalSceneMutex);
    const std::vector<double> lastRead =
        Tasks::TaskPool::Instance().RunInBatches(taskCount, [&nodes](int i) {
            double read = 0.0;
            for (int step = 1; step <= 200; ++step) {
                nodes[static_cast<std::size_t>(i)]->In()->SetValue(step);
                read = nodes[static_cast<std::size_t>(i)]->Out()->GetValue();
            }
            return read;
        });

    std::set<std::string> nodeIds;
    std::set<std::string> attributeIds;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(lastRead[i], 200.0 + static_cast<double>(i));
        nodeIds.insert(nodes[i]->GetUUID());
        attributeIds.insert(nodes[i]->In()->GetUUIDString());
    }
    EXPECT_EQ(Graph->GetNewlyModifiedNodes(), nodeIds);
    EXPECT_EQ(Graph->GetNewlyModifiedAttribs(), attributeIds);
}

// Clean small values are read without the value lock; a reader on another thread must still get
// either the old or the new matrix whole while one thread keeps writing it.
TEST(AttributeReads, MatricesReadWhileWrittenAreNeverTorn)
{
    SGAttribute<Math::Mat4x4> matrix("m", Input, FromInputs, nullptr, true, Math::Mat4x4());
    auto filled = [](double value) {
        Math::Mat4x4 m;
        for (double& entry : m.m)
            entry = value;
        return m;
    };
    matrix.SetValue(filled(0.0));
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&, r] {
            while (!done.load()) {
                const Math::Mat4x4 m = r == 0 ? matrix.GetValue() : matrix.GetValueNoUpdate();
                for (const double entry : m.m) {
                    if (entry != m.m[0])
                        ++torn;
                }
            }
        });
    }
    for (int i = 1; i <= 20000; ++i)
        matrix.SetValue(filled(static_cast<double>(i)));
    done = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(matrix.GetValue().m[15], 20000.0);
}

// A look at an attribute's flags and versions without taking its value guard (a pull's check of
// its source) stands only when no hold of the guard was under way or began and ended around it.
TEST(ValueGuardLooks, StandOnlyWhenNoHoldOverlapsThem)
{
    struct Case {
        const char* name;
        bool heldAround;     // a writer holds the guard throughout
        bool holdMadeInside; // a writer takes and leaves the guard while the look reads
        bool lookAnswers;
        bool stands;
    };
    const Case cases[] = {
        {"no hold, the look answers yes", false, false, true, true},
        {"no hold, the look answers no", false, false, false, false},
        {"held throughout", true, false, true, false},
        {"a hold made and left during the look", false, true, true, false},
    };
    for (const Case& c : cases) {
        ValueGuard guard;
        // Holds made before the look leave the guard as free as before.
        guard.lock();
        guard.unlock();
        if (c.heldAround)
            guard.lock();
        const bool stands = guard.TestUnheld([&] {
            if (c.holdMadeInside) {
                guard.lock();
                guard.unlock();
            }
            return c.lookAnswers;
        });
        EXPECT_EQ(stands, c.stands) << c.name;
        if (c.heldAround)
            guard.unlock();
    }
}

} // namespace
} // namespace TAVO::Testing
