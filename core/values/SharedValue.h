#pragma once
// A value held as a shared immutable snapshot: a store makes a new snapshot, a copy of the holder
// shares the existing one, and a reader that only looks holds the snapshot instead of copying. The
// scene graph's attributes hold their bulk values so, and the mesh object holds its lists so, which
// lets the mesh and its scene-graph node share one copy of each list.
//
// A snapshot handed out is never changed again. The one exception is editing in place (Lend): the
// holder then owns a private snapshot that it marks as lent, and hands out copies of it until its
// value is next replaced.
#include <memory>
#include <utility>

namespace TAVO::Values {

// Never null; the pointee is created non-const, so the holder may edit a snapshot
// that nobody else holds.
template <class T>
class SharedValue {
public:
    SharedValue()
        : Snapshot(std::make_shared<T>())
    {
    }
    explicit SharedValue(std::shared_ptr<const T> snapshot)
        : Snapshot(std::move(snapshot))
    {
    }
    SharedValue(const SharedValue& other)
        : Snapshot(other.Share())
    {
    }

    operator const T&() const { return *Snapshot; }
    const T& Get() const { return *Snapshot; }

    // A new snapshot holding this value.
    SharedValue& operator=(const T& value)
    {
        Snapshot = std::make_shared<T>(value);
        Lent = false;
        return *this;
    }
    SharedValue& operator=(T&& value)
    {
        Snapshot = std::make_shared<T>(std::move(value));
        Lent = false;
        return *this;
    }
    // Shares the other's snapshot (a copy of it while the other's is lent for editing).
    SharedValue& operator=(const SharedValue& other)
    {
        if (this != &other)
            Adopt(other.Share());
        return *this;
    }
    void Adopt(std::shared_ptr<const T> snapshot)
    {
        Snapshot = std::move(snapshot);
        Lent = false;
    }

    // The snapshot for a reader to keep.
    std::shared_ptr<const T> Share() const { return Lent ? std::make_shared<T>(*Snapshot) : Snapshot; }

    // The value for editing in place: a private copy first when the snapshot is shared. It stays
    // lent (readers get copies) until the value is next replaced.
    T& Lend()
    {
        if (!Lent && Snapshot.use_count() > 1)
            Snapshot = std::make_shared<T>(*Snapshot);
        Lent = true;
        // Every snapshot is created non-const (make_shared<T>) and this one is held by nobody else.
        return const_cast<T&>(*Snapshot);
    }

private:
    std::shared_ptr<const T> Snapshot;
    bool Lent = false;
};

} // namespace TAVO::Values
