/*
 * Writes a list of byte pieces to a path so that the target is replaced only when all of them were
 * stored. The pieces go through QSaveFile, which collects them in a temporary file; commit puts it
 * in place of the target, and a failure before that leaves the old content alone. Every write
 * first takes its size from a process-wide budget, which is unlimited until a test sets one, so a
 * full disk can be imitated at an exact byte. On failure the caller gets false and a message.
 */
#include "core/utils/AtomicFileWrite.h"

#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(Q_OS_UNIX)
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace TAVO::Common {

namespace {
// 16 MiB. In the Unix branch this only stops further pieces from joining a batch, so one larger
// piece still goes out whole; in the other branch it caps each write.
constexpr std::int64_t ChunkBytes = std::int64_t{16} << 20;

std::mutex BudgetMutex;
// Guarded by BudgetMutex. Negative means no limit; otherwise it is the number of bytes that may
// still be stored.
std::int64_t WriteBudget = -1;

// How many of `size` bytes the next write may store.
std::int64_t TakeBudget(std::int64_t size)
{
    std::lock_guard lock(BudgetMutex);
    if (WriteBudget < 0)
        return size;
    // With a budget of 10, a request for 6 gets 6 and leaves 4; the next request for 6 gets 4, and
    // later ones get 0.
    const std::int64_t allowed = std::min(size, WriteBudget);
    WriteBudget -= allowed;
    return allowed;
}

// Gives back budget that a write took but did not use.
void ReturnBudget(std::int64_t unused)
{
    std::lock_guard lock(BudgetMutex);
    // Without this check, returning 100 bytes to an unlimited budget of -1 would turn it into a
    // limit of 99.
    if (WriteBudget >= 0)
        WriteBudget += unused;
}

// Writes the pieces one after another into the open file, counting what was written in done; false,
// with reason, when a write fails or stops short.
bool WritePieces(QSaveFile& file, std::span<const std::string_view> pieces, std::int64_t& done, std::string& reason)
{
#if defined(Q_OS_UNIX)
    // Straight into the file's descriptor, as many pieces a system call as it takes (one write per
    // piece costs more than joining them first); the file's own buffer stays empty for commit.
    const int fd = file.handle();
    std::vector<iovec> batch;
    std::size_t piece = 0;
    std::size_t at = 0; // bytes of pieces[piece] already written
    for (;;) {
        // Steps over finished and empty pieces, so the batch below holds at least one byte and a
        // refused budget can only mean that it is used up.
        while (piece < pieces.size() && at == pieces[piece].size()) {
            ++piece;
            at = 0;
        }
        if (piece == pieces.size())
            return true;
        batch.clear();
        std::int64_t bytes = 0;
        for (std::size_t p = piece; p < pieces.size() && batch.size() < static_cast<std::size_t>(IOV_MAX) && bytes < ChunkBytes; ++p) {
            const std::size_t from = p == piece ? at : 0;
            if (pieces[p].size() > from) {
                batch.push_back({const_cast<char*>(pieces[p].data() + from), pieces[p].size() - from});
                bytes += static_cast<std::int64_t>(pieces[p].size() - from);
            }
        }
        const std::int64_t allowed = TakeBudget(bytes);
        if (allowed <= 0) {
            reason = "no space left";
            return false;
        }
        // Only as many bytes as allowed go to this call.
        std::int64_t keep = allowed;
        std::size_t count = 0;
        // Cuts the batch to the budget: lengths 5, 8 and 4 with 9 allowed become 5 and 4, and
        // count ends at 2.
        for (; count < batch.size() && keep > 0; ++count) {
            if (static_cast<std::int64_t>(batch[count].iov_len) > keep)
                batch[count].iov_len = static_cast<std::size_t>(keep);
            keep -= static_cast<std::int64_t>(batch[count].iov_len);
        }
        const ssize_t n = ::writev(fd, batch.data(), static_cast<int>(count));
        if (n < 0) {
            ReturnBudget(allowed);
            if (errno == EINTR)
                continue;
            reason = std::strerror(errno);
            return false;
        }
        ReturnBudget(allowed - n);
        done += n;
        // writev may stop inside a piece. With pieces of 5 and 8 bytes and n = 9, this ends at the
        // second piece with at = 4, where the next batch resumes.
        for (std::size_t left = static_cast<std::size_t>(n); left > 0;) {
            const std::size_t step = std::min(left, pieces[piece].size() - at);
            at += step;
            left -= step;
            if (at == pieces[piece].size()) {
                ++piece;
                at = 0;
            }
        }
        // A short write within the allowance is no error yet: the loop tries the rest again.
        if (n == 0 || (allowed < bytes && n == allowed)) {
            reason = n == 0 ? "nothing was written" : "no space left";
            return false;
        }
    }
#else
    for (const std::string_view piece : pieces) {
        for (std::size_t at = 0; at < piece.size();) {
            const std::int64_t size = std::min<std::int64_t>(ChunkBytes, static_cast<std::int64_t>(piece.size() - at));
            const std::int64_t allowed = TakeBudget(size);
            const std::int64_t written = allowed > 0 ? file.write(piece.data() + at, allowed) : 0;
            // write answers -1 on failure, which must not lower the count.
            done += std::max<std::int64_t>(written, 0);
            if (written != size) {
                reason = file.errorString().toStdString();
                return false;
            }
            at += static_cast<std::size_t>(written);
        }
    }
    return true;
#endif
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
    // Where no temporary file can be created, open then fails instead of writing over the target
    // directly.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        error = "cannot write there (" + file.errorString().toStdString() + ")";
        return false;
    }
    std::int64_t done = 0;
    std::string reason;
    const bool written = WritePieces(file, pieces, done, reason);
    if (!written) {
        error = "the write stopped after " + std::to_string(done) + " of " + std::to_string(total) + " bytes; is the disk full? ("
            + reason + ")";
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = "the file could not be completed (" + file.errorString().toStdString() + ")";
        return false;
    }
    return true;
}

} // namespace TAVO::Common
