#pragma once
// Replacing a file without risking the old one: the bytes go to a temporary file in the target's
// folder, which is flushed and then renamed over the target. Any failure (no folder, no permission, a
// short write, a full disk, a failed rename) removes the temporary file, leaves the target as it was
// and answers false with a reason fit for the user.
#include <QByteArray>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace TAVO::Common {

bool WriteFileAtomically(const std::string& path, const QByteArray& bytes, std::string& error);
// The same for a file made of pieces, written one after another straight from where they lie (a
// large file need not be joined into one copy first). The pieces must stay unchanged until it returns.
bool WriteFileAtomically(const std::string& path, std::span<const std::string_view> pieces, std::string& error);

// Test seam that stands for a disk filling up: later writes store at most `bytes` bytes in all and then
// fail as a short write. A negative value (the default) removes the limit.
void SetWriteBudgetForTesting(std::int64_t bytes);

} // namespace TAVO::Common
