// Commands that read or change the scene take the scene mutex: while a frame holds it, each of them
// waits for the frame to end instead of racing the render thread.
#include "CentralFixture.h"

#include "core/Globals.h"
#include "scenegraph/core/SceneGraph.h"

#include <QColor>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace TAVO::Testing {
namespace {

using Central::TAVOCentral;
using SceneLockingTest = CentralTest;

TEST_F(SceneLockingTest, CommandsWaitForAFrameThatHoldsTheSceneMutex)
{
    Central();
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    const QString light = QString::fromStdString(graph.GetDefaultLight());
    const std::vector<std::pair<const char*, std::function<void(TAVOCentral&)>>> commands = {
        {"ToggleShowHide", [&](TAVOCentral& c) { c.ToggleShowHide(light, -1, true); }},
        {"SetAllRenderableVisible",
         [](TAVOCentral& c) { c.SetAllRenderableVisible(true, true, true, true, true, true, true, true, true); }},
        {"SetBoxSelected", [&](TAVOCentral& c) { c.SetBoxSelected({light}, true); }},
        {"SetObjectName", [&](TAVOCentral& c) { c.SetObjectName(light, "Lamp"); }},
        {"AddLight", [](TAVOCentral& c) { c.AddLight(); }},
        {"SetLightType", [&](TAVOCentral& c) { c.SetLightType(1, light); }},
        {"SetLightColor", [&](TAVOCentral& c) { c.SetLightColor(QColor(Qt::red), light); }},
        {"SetCastShadows", [&](TAVOCentral& c) { c.SetCastShadows(true, light); }},
        {"JumpToCamLocation", [](TAVOCentral& c) { c.JumpToCamLocation(1); }},
        {"SetCameraProjType", [](TAVOCentral& c) { c.SetCameraProjType(1); }},
        {"setGizmosScale", [](TAVOCentral& c) { c.setGizmosScale(2.0); }},
        {"IncExportScale", [](TAVOCentral& c) { c.IncExportScale(); }},
        {"DecExportScale", [](TAVOCentral& c) { c.DecExportScale(); }},
        {"DeleteObject", [](TAVOCentral& c) { c.DeleteObject(); }},
        {"Copy", [](TAVOCentral& c) { c.Copy(); }},
        {"Paste", [](TAVOCentral& c) { c.Paste(); }},
    };
    for (const auto& [name, command] : commands) {
        // The frame says it has ended while it still holds the mutex: a command that took the mutex
        // can only return after that.
        std::atomic<bool> frameEnded = false;
        std::promise<void> holding;
        std::thread frame([&] {
            std::scoped_lock lock(GlobalSceneMutex);
            holding.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            frameEnded = true;
        });
        holding.get_future().wait();
        command(Central());
        const bool waited = frameEnded;
        frame.join();
        EXPECT_TRUE(waited) << name << " ran while a frame held the scene mutex";
    }
}

} // namespace
} // namespace TAVO::Testing
