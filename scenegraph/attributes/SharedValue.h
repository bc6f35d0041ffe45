#pragma once
// How an attribute stores its value. Small values are held in place. Bulk values (vertex, weight
// and primitive lists, curve keys and sampled points) are held as shared immutable snapshots: a
// store makes a new snapshot, a commit, a revert or a pull from a connected source shares the
// existing one, and a reader that only looks holds the snapshot instead of copying the list.
//
// A snapshot handed out is never changed again. The one exception is the curve-key editing in
// place (SGAttribute::GetControlPoints): the attribute then owns a private snapshot that it marks
// as lent, and hands out copies of it until its value is next replaced.
#include "scenegraph/attributes/ValueTypesFwd.h"

#include <memory>
#include <type_traits>
#include <utility>

namespace TAVO::SG {

// Whether values of type T are held as shared snapshots.
template <class T>
inline constexpr bool IsBulkValue = false;
template <>
inline constexpr bool IsBulkValue<SceneObj::VertexInfo> = true;
template <>
inline constexpr bool IsBulkValue<SceneObj::WeightInfo> = true;
template <>
inline constexpr bool IsBulkValue<SceneObj::PrimitiveInfo> = true;
template <class K>
inline constexpr bool IsBulkValue<Math::CPs<K>> = true;
template <class K>
inline constexpr bool IsBulkValue<std::vector<Math::pts<K>>> = true;

// A bulk value: never null; the pointee is created non-const, so the attribute may edit a snapshot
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

// The member type an attribute stores its value in.
template <class T>
using ValueStore = std::conditional_t<IsBulkValue<T>, SharedValue<T>, T>;

} // namespace TAVO::SG
