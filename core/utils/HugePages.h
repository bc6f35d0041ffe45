#pragma once
// A hint for large buffers that are about to be written for the first time.
#include <cstddef>
#include <vector>

namespace TAVO::Common {

// Asks for 2 MiB pages for the whole 2 MiB pages inside [data, data + size): filling a scene text
// otherwise takes tens of thousands of 4 KiB page faults, which cost more than the work itself
// where faults are dear (virtual machines). Only a hint: where the system has no transparent huge
// pages, or they are off, nothing changes.
void PreferHugePages(void* data, std::size_t size);

// Makes the whole pages inside [data, data + size) present and writable in one system call, for a
// buffer about to be filled; on 2 MiB pages (PreferHugePages) this is far cheaper than one fault
// per page, and several threads may each take a part. Only a hint: where the system cannot (before
// Linux 5.14), the pages fault in on first write as usual.
void PrefaultPages(void* data, std::size_t size);

// Makes an empty list n values long, on 2 MiB pages where offered: a large list otherwise takes a
// page fault per 4 KiB as it is cleared, which costs more than filling it where faults are dear.
template <class T>
void ResizeFresh(std::vector<T>& list, std::size_t n)
{
    list.reserve(n);
    PreferHugePages(list.data(), n * sizeof(T));
    list.resize(n);
}

} // namespace TAVO::Common
