#include "core/utils/AtomicFileWrite.h"

#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <mutex>

namespace TAVO::Common {

namespace {
constexpr std::int64_t ChunkBytes = std::int64_t{16} << 20;

std::mutex BudgetMutex;
std::int64_t WriteBudget = -1;

// How many of `size` bytes the next write may store.
std::int64_t TakeBudget(std::int64_t size)
{
    std::lock_guard lock(BudgetMutex);
    if (WriteBudget < 0)
        return size;
    const std::int64_t allowed = std::min(size, WriteBudget);
    WriteBudget -= allowed;
    return allowed;
}
} // namespace

void SetWriteBudgetForTesting(std::int64_t bytes)
{
    std::lock_guard lock(BudgetMutex);
    WriteBudget = bytes;
}

bool WriteFileAtomically(const std::string& path, const QByteArray& bytes, std::string& error)
{
    const std::string_view whole(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return WriteFileAtomically(path, std::span<const std::string_view>(&whole, 1), error);
}

bool WriteFileAtomically(const std::string& path, std::span<const std::string_view> pieces, std::string& error)
{
    std::int64_t total = 0;
    for (const std::string_view piece : pieces)
        total += static_cast<std::int64_t>(piece.size());
    QSaveFile file(QString::fromStdString(path));
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        error = "cannot write there (" + file.errorString().toStdString() + ")";
        return false;
    }
    std::int64_t done = 0;
    const auto stopped = [&](std::int64_t written) {
        error = "the write stopped after " + std::to_string(done + std::max<std::int64_t>(written, 0)) + " of "
            + std::to_string(total) + " bytes; is the disk full? (" + file.errorString().toStdString() + ")";
        file.cancelWriting();
        return false;
    };
    // Runs of small pieces go out through the file's buffer as one write; a large piece goes
    // straight from where it lies.
    for (const std::string_view piece : pieces) {
        for (std::size_t at = 0; at < piece.size();) {
            const std::int64_t size = std::min<std::int64_t>(ChunkBytes, static_cast<std::int64_t>(piece.size() - at));
            const std::int64_t allowed = TakeBudget(size);
            const std::int64_t written = allowed > 0 ? file.write(piece.data() + at, allowed) : 0;
            if (written != size)
                return stopped(written);
            done += written;
            at += static_cast<std::size_t>(written);
        }
    }
    if (!file.commit()) {
        error = "the file could not be completed (" + file.errorString().toStdString() + ")";
        return false;
    }
    return true;
}

} // namespace TAVO::Common
