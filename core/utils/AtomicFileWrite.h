#pragma once
// Replacing a file without risking the old one: the bytes go to a temporary file in the target's
// folder, which is flushed and then renamed over the target. Any failure (no folder, no permission, a
// short write, a full disk, a failed rename) removes the temporary file, leaves the target as it was
// and answers false with a reason fit for the user.
#include <QByteArray>

#include <cstdint>
#include <string>

namespace TAVO::Common {

bool WriteFileAtomically(const std::string& path, const QByteArray& bytes, std::string& error);

// Test seam that stands for a disk filling up: later writes store at most `bytes` bytes in all and then
// fail as a short write. A negative value (the default) removes the limit.
void SetWriteBudgetForTesting(std::int64_t bytes);

} // namespace TAVO::Common
