#include "core/utils/HugePages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace TAVO::Common {

namespace {
// madvise on the whole pages of `pageBytes` inside [data, data + size), if there are any.
[[maybe_unused]] void AdviseWholePages(void* data, std::size_t size, std::uintptr_t pageBytes, int advice)
{
#if defined(__linux__)
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + pageBytes - 1) & ~(pageBytes - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(pageBytes - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, advice);
#else
    (void)data;
    (void)size;
    (void)pageBytes;
    (void)advice;
#endif
}
} // namespace

void PreferHugePages(void* data, std::size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    AdviseWholePages(data, size, std::uintptr_t{1} << 21, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

void PrefaultPages(void* data, std::size_t size)
{
    // Not every build environment names it yet; the number is the kernel's (MADV_POPULATE_WRITE).
    constexpr int PopulateWrite = 23;
    AdviseWholePages(data, size, 4096, PopulateWrite);
}

} // namespace TAVO::Common
