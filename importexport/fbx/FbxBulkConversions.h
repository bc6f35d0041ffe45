#pragma once
// The conversions of an export's bulk lists (a mesh's vertices and polygons, a skin's weights) that
// run on the task pool while the export goes on: each works only on the immutable snapshots and
// values it was given, never on the scene graph, so it needs no lock. Its result is installed into
// the kit scene on the exporting thread, by Join, in the order the conversions were started.
#include "core/tasks/TaskPool.h"

#include <exception>
#include <functional>
#include <utility>
#include <vector>

namespace TAVO::ImportExport {

class BulkConversions {
public:
    // What a conversion hands back: the step that moves its result into place.
    using Install = std::function<void()>;

    BulkConversions() = default;
    BulkConversions(const BulkConversions&) = delete;
    BulkConversions& operator=(const BulkConversions&) = delete;
    // Waits for every conversion still running: none outlives what it was given.
    ~BulkConversions() { Abandon(); }

    // Starts convert on the pool; it must own (or share) everything it reads.
    template <class Convert>
    void Start(Convert convert)
    {
        Running.push_back(Tasks::TaskPool::Instance().Submit(std::move(convert)));
    }

    // Waits for each conversion in turn (running it here when no pool thread has started it, and
    // taking a share of the items it hands to the pool when one has) and installs its result. The first exception a conversion threw is rethrown once all are done.
    void Join()
    {
        std::exception_ptr failed;
        for (auto& running : Running) {
            try {
                Install install = Tasks::TaskPool::Instance().GetHelping(running);
                if (install && !failed)
                    install();
            } catch (...) {
                if (!failed)
                    failed = std::current_exception();
            }
        }
        Running.clear();
        if (failed)
            std::rethrow_exception(failed);
    }

    // Waits for every conversion and drops its result.
    void Abandon() noexcept
    {
        for (auto& running : Running) {
            try {
                running.get();
            } catch (...) {
            }
        }
        Running.clear();
    }

private:
    std::vector<Tasks::TaskHandle<Install>> Running;
};

} // namespace TAVO::ImportExport
