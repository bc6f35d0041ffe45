#include "core/utils/PagePrefaulter.h"

#include "core/tasks/TaskPool.h"
#include "core/utils/HugePages.h"

#include <algorithm>

namespace TAVO::Common {

PagePrefaulter::PagePrefaulter(char* data, std::size_t size)
    : Data(data), Size(size), Parts(static_cast<int>((size + PartBytes - 1) / PartBytes))
{
    PreferHugePages(data, size);
    if (size < MinimumBytes)
        return; // a few faults cost less than handing them over
    Tasks::TaskPool& pool = Tasks::TaskPool::Instance();
    const int helpers = std::min(pool.ThreadCount() - 1, Parts);
    for (int i = 0; i < helpers; ++i)
        Helpers.push_back(pool.Submit([this] {
            for (int part = Next++; part < Parts; part = Next++) {
                const std::size_t begin = static_cast<std::size_t>(part) * PartBytes;
                PrefaultPages(Data + begin, std::min(PartBytes, Size - begin));
            }
        }));
}

PagePrefaulter::~PagePrefaulter()
{
    Next = Parts; // a helper that has not started finds nothing left
    for (Tasks::TaskHandle<void>& helper : Helpers)
        helper.get();
}

} // namespace TAVO::Common
