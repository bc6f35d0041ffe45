#pragma once
// Stands in for the subsystems behind the controller's command hooks: every hook records its call
// (name and arguments), whether the scene mutex was held at that moment and whether the call came
// from the GUI thread. When the recorder goes the keying hooks get their real functions back and the
// others are cleared again.
#include "app/central/CommandHooks.h"
#include "app/central/KeyCommands.h"
#include "app/central/TrajectoryCommands.h"
#include "app/central/RetargetCommands.h"
#include "app/central/KeyEditorModel.h"
#include "app/central/PostureCommands.h"
#include "core/Globals.h"
#include "scenegraph/core/SGBaseNode.h"

#include <QCoreApplication>
#include <QThread>

#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace TAVO::Testing {

struct HookCall {
    std::string name;
    std::string arguments;
    bool sceneLocked = false;
    bool guiThread = false;
};

// Whether some thread holds GlobalSceneMutex (asked from a thread of its own, so that it also tells
// for the calling thread).
inline bool SceneMutexHeld()
{
    return std::async(std::launch::async, [] {
               const bool free = GlobalSceneMutex.try_lock();
               if (free)
                   GlobalSceneMutex.unlock();
               return !free;
           }).get();
}

class HookRecorder {
public:
    // What RemoveFlaggedMappingsLocked answers (whether it removed an entry).
    bool mappingsRemoved = false;

    HookRecorder()
    {
        namespace H = Central::CommandHooks;
        H::DeleteSelectedKeysLocked.Register([this] { Record("DeleteSelectedKeys"); });
        H::ClearKeySelectionLocked.Register([this] { Record("ClearKeySelection"); });
        H::SetKeyInterpolation.Register([this](int code) { Record("SetKeyInterpolation", std::to_string(code)); });
        H::CreateKeyForSelected.Register([this] { Record("CreateKeyForSelected"); });
        H::CreateKeyFor.Register([this](const std::vector<std::string>& uuids) {
            std::string list;
            for (const std::string& uuid : uuids)
                list += (list.empty() ? "" : ",") + uuid;
            Record("CreateKeyFor", list);
        });
        H::CreateKeyForLocked.Register([this](const std::vector<std::string>& uuids) {
            std::string list;
            for (const std::string& uuid : uuids)
                list += (list.empty() ? "" : ",") + uuid;
            Record("CreateKeyForLocked", list);
        });
        H::ModifyKeysForPFIKLocked.Register([this] { Record("ModifyKeysForPFIK"); });
        H::SaveMissingRestPosesLocked.Register([this] { Record("SaveMissingRestPoses"); });
        H::ResetRestPosesLocked.Register([this] { Record("ResetRestPoses"); });
        H::RemoveFlaggedMappingsLocked.Register([this](SG::SGBaseNode& retargeter) {
            Record("RemoveFlaggedMappings", retargeter.GetUUIDText());
            return mappingsRemoved;
        });
    }
    ~HookRecorder()
    {
        namespace H = Central::CommandHooks;
        Central::RegisterKeyEditorHooks();
        Central::Keying::RegisterKeyHooks();
        Central::Trajectories::RegisterTrajectoryHooks();
        Central::RegisterPostureHooks();
        Central::RegisterRetargetHooks();
    }
    HookRecorder(const HookRecorder&) = delete;
    HookRecorder& operator=(const HookRecorder&) = delete;

    std::vector<HookCall> Calls() const
    {
        std::scoped_lock lock(Mutex);
        return Recorded;
    }
    // The names of the calls, in order.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const HookCall& call : Calls())
            names.push_back(call.name);
        return names;
    }
    void Reset()
    {
        std::scoped_lock lock(Mutex);
        Recorded.clear();
    }
    void Record(const std::string& name, const std::string& arguments = {})
    {
        const bool locked = SceneMutexHeld();
        const bool gui = QThread::currentThread() == QCoreApplication::instance()->thread();
        std::scoped_lock lock(Mutex);
        Recorded.push_back({name, arguments, locked, gui});
    }

private:
    mutable std::mutex Mutex;
    std::vector<HookCall> Recorded;
};

} // namespace TAVO::Testing
