#pragma once
// The one friend that the archive bodies need for private members. Classes whose archived members
// are private declare `friend struct TAVO::Persist::Access;`; the bodies themselves live in
// core/archive/ObjectArchive.h, so no class header pulls in the archive library.

namespace TAVO::Persist {
struct Access;
} // namespace TAVO::Persist
