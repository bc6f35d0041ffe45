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
    QSaveFile file(QString::fromStdString(path));
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        error = "cannot write there (" + file.errorString().toStdString() + ")";
        return false;
    }
    std::int64_t done = 0;
    while (done < bytes.size()) {
        const std::int64_t size = std::min<std::int64_t>(ChunkBytes, bytes.size() - done);
        const std::int64_t allowed = TakeBudget(size);
        const std::int64_t written = allowed > 0 ? file.write(bytes.constData() + done, allowed) : 0;
        if (written != size) {
            error = "the write stopped after " + std::to_string(done + std::max<std::int64_t>(written, 0))
                + " of " + std::to_string(bytes.size()) + " bytes; is the disk full? ("
                + file.errorString().toStdString() + ")";
            file.cancelWriting();
            return false;
        }
        done += written;
    }
    if (!file.commit()) {
        error = "the file could not be completed (" + file.errorString().toStdString() + ")";
        return false;
    }
    return true;
}

} // namespace TAVO::Common
