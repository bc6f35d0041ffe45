#pragma once
// Version-4 (random) UUIDs for nodes and attributes, and their text form.
//
// Each thread draws from its own generator (xoshiro256**), seeded once from the operating system's
// entropy source, so creating a UUID takes no lock and no system call. The UUIDs are for identity
// within and across scene files, not for secrecy.
#include <QUuid>

namespace TAVO::SG {

// A fresh version-4, variant-1 UUID.
QUuid NewRandomUuid();

} // namespace TAVO::SG
