#pragma once
// A hint for large buffers that are about to be written for the first time.
#include <cstddef>

namespace TAVO::Common {

// Asks for 2 MiB pages for the whole 2 MiB pages inside [data, data + size): filling a scene text
// otherwise takes tens of thousands of 4 KiB page faults, which cost more than the work itself
// where faults are dear (virtual machines). Only a hint: where the system has no transparent huge
// pages, or they are off, nothing changes.
void PreferHugePages(void* data, std::size_t size);

} // namespace TAVO::Common
