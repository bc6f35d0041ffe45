#pragma once
// Fresh memory made present ahead of the thread that fills it.
#include "core/tasks/TaskHandle.h"

#include <atomic>
#include <cstddef>
#include <vector>

namespace TAVO::Common {

// Makes the pages of a large buffer present on the task pool's threads while its owner fills it from
// the front, on 2 MiB pages where offered (PreferHugePages, PrefaultPages): a fresh page costs most
// where memory is virtual, and the filling thread alone would fault them in one by one as it writes.
// Parts are taken front first; the filling thread never waits for a part no pool thread took. The
// buffer must outlive the prefaulter, which waits for its helpers when it goes.
class PagePrefaulter {
public:
    PagePrefaulter(char* data, std::size_t size);
    ~PagePrefaulter();
    PagePrefaulter(const PagePrefaulter&) = delete;
    PagePrefaulter& operator=(const PagePrefaulter&) = delete;

private:
    static constexpr std::size_t PartBytes = std::size_t{8} << 20;
    static constexpr std::size_t MinimumBytes = std::size_t{1} << 20;
    char* const Data;
    const std::size_t Size;
    const int Parts;
    std::atomic<int> Next{0};
    std::vector<Tasks::TaskHandle<void>> Helpers;
};

} // namespace TAVO::Common
