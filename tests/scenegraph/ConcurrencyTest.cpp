// Parallel tasks writing and reading separate, unconnected nodes while one thread holds the scene
// mutex, as parallel jobs inside a command do. Run under ThreadSanitizer in the thread build.
#include "SceneGraphFixture.h"

#include "core/Globals.h"
#include "core/tasks/TaskPool.h"

#include <algorithm>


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

} // namespace
} // namespace TAVO::Testing
