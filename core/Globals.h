#pragma once
// Process-wide locks and sizes shared by every module.
#include <mutex>

namespace TAVO {

// A plain mutex that also knows whether the calling thread holds it. Code reached both inside and
// outside a locked command (the key editor's list and single-selection refresh, which the interface
// runs synchronously from signals emitted under the lock) locks only when HeldHere is false. Locking
// through std::scoped_lock / std::unique_lock of this type keeps the mark; a guard declared on
// std::mutex itself locks the same mutex without marking.
class SceneMutex : public std::mutex {
public:
    void lock()
    {
        std::mutex::lock();
        Held = true;
    }
    bool try_lock()
    {
        if (!std::mutex::try_lock())
            return false;
        Held = true;
        return true;
    }
    void unlock()
    {
        Held = false;
        std::mutex::unlock();
    }
    static bool HeldHere() { return Held; }

private:
    static thread_local bool Held;
};

// The one lock that makes an update of the scene graph atomic. Not recursive:
// entry points (commands, the render frame, jobs) lock it; internals assume it is held.
extern SceneMutex GlobalSceneMutex;

// Guards the scene graph's node registry during unregistration and its JSON dump.
// Always taken after GlobalSceneMutex when both are needed, never before.
extern std::mutex GlobalSceneGraphMutex;

// Number of hardware threads the process may run on (at least 1), as of its start: the batch
// size of parallel tasks.
extern const int HardwareThreadCount;
// The same count for the calling thread as of now.
int UsableThreadCount();

} // namespace TAVO
