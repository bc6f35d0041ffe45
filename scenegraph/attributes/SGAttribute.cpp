#include "scenegraph/attributes/SGAttribute.h"
#include "scenegraph/core/SceneWriteCount.h"

#include "scenegraph/attributes/AttributeValueTypes.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

namespace TAVO::SG {

namespace {
// Stores a value the way its trait copies it (curve keys sorted by knot); a bulk value gets a new snapshot.
template <class T>
void StoreValue(ValueStore<T>& target, const T& value)
{
    if constexpr (IsBulkValue<T>) {
        T stored;
        ValueTraits<T>::Assign(stored, value);
        target = std::move(stored);
    } else {
        ValueTraits<T>::Assign(target, value);
    }
}

// Takes another store's value. A bulk value shares the other's snapshot when it is already in the
// stored form, so that commit, revert and a pull from a source copy nothing.
template <class T>
void ShareValue(ValueStore<T>& target, const ValueStore<T>& source)
{
    if constexpr (IsBulkValue<T>) {
        if (ValueTraits<T>::InStoredForm(source.Get()))
            target = source;
        else
            StoreValue<T>(target, source.Get());
    } else {
        ValueTraits<T>::Assign(target, source);
    }
}

// A value in the form StoreValue stores it, made in place (a bulk value's one snapshot, with no
// empty snapshot made first and dropped).
template <class T>
ValueStore<T> StoredForm(const T& value)
{
    if constexpr (IsBulkValue<T>) {
        auto stored = std::make_shared<T>();
        ValueTraits<T>::Assign(*stored, value);
        return ValueStore<T>(std::shared_ptr<const T>(std::move(stored)));
    } else if constexpr (std::is_base_of_v<CopyByAssignment<T>, ValueTraits<T>>) {
        return value;
    } else {
        T stored;
        ValueTraits<T>::Assign(stored, value);
        return stored;
    }
}

template <class T>
std::shared_ptr<const T> SnapshotOf(const ValueStore<T>& store)
{
    if constexpr (IsBulkValue<T>)
        return store.Share();
    else
        return std::make_shared<const T>(store);
}
} // namespace

template <class T>
SGAttribute<T>::SGAttribute(AttributeName name, AttributeDirection direction, DirtyPolicy policy, SGBaseNode* owner,
                            bool isUndoable, const T& value)
    : SGBaseAttribute(Blocks)
    , CurrentValue(StoredForm<T>(value))
    // The stored form is shared as it stands (a bulk value's snapshot), as ShareValue would.
    , CommittedValue(CurrentValue)
    , Blocks(FreshInfoBlocks(std::move(name), direction, policy, owner, isUndoable))
{
    TakeFreshFlags(direction, policy);
    ValueTypeTag = &ValueTypeTagOf<T>;
    Changed = false;
}

template <class T>
SGAttribute<T>::SGAttribute()
    : SGBaseAttribute(Blocks)
{
    SetUpInfo(AttributeName(), Input, NeverDirty, nullptr, false);
    ValueTypeTag = &ValueTypeTagOf<T>;
}

template <class T>
SGAttribute<T>::~SGAttribute() = default;

template <class T>
void SGAttribute<T>::StoreCurrentLocked(const T& value)
{
    if constexpr (IsSequenceReadable<T>) {
        static_assert(std::is_base_of_v<CopyByAssignment<T>, ValueTraits<T>>,
                      "a value read without the lock is stored as a plain copy");
        ValueGuard::Publish<T>(CurrentValue, value);
    } else {
        StoreValue<T>(CurrentValue, value);
    }
}

template <class T>
void SGAttribute<T>::EvaluateLocked(std::unique_lock<ValueGuard>& lock, bool relock)
{
    if (!IsDirty())
        return;

    if (ReadsAsOutput()) {
        SGBaseNode* owner = GetOwnerNode();
        RefreshDirtyGivenOwner(owner);
        if (!owner) // the node left the graph while this attribute lives on: its stored value is all there is
            return;
        lock.unlock();
        owner->Update();
        if (relock)
            lock.lock();
        return;
    }

    RefreshDirty();
    // The source may be of another type only through a caller's error; such a pull is skipped.
    auto* typed = static_cast<SGAttribute<T>*>(GetSourcePointerOfSameType());
    if (!typed)
        return;
    // The source's pull can run a long chain of upstream updates (an undo history is one chain per
    // edit): like the output branch, it runs without this lock, so a thread never holds one lock
    // per link of the chain.
    if constexpr (IsSequenceReadable<T>) {
        // A clean source is copied without its lock (as its GetValue would), so this lock can be
        // kept meanwhile: no second lock is waited for while holding it.
        if (!typed->IsDirty()) {
            // Copied into place under this lock, then published as StoreCurrentLocked does (a
            // lock-free reader of this attribute sees the guard held meanwhile and retries).
            alignas(T) unsigned char pulled[sizeof(T)];
            T& copy = *reinterpret_cast<T*>(pulled);
            if (typed->ValueMutex.TryReadInto(static_cast<const T&>(typed->CurrentValue), copy)) {
                StoreCurrentLocked(copy);
                Changed = true;
                ReplacedValue();
                return;
            }
        }
        lock.unlock();
        const T pulled = typed->GetValue();
        lock.lock();
        StoreCurrentLocked(pulled);
    } else if constexpr (std::is_same_v<T, std::string>) {
        // Node links pull their UUID text on every move upstream: the copy goes through a buffer
        // that keeps its capacity, not through a fresh string. The buffer is not touched between
        // the copy and the store (upstream pulls that reuse it finish before the copy).
        thread_local std::string pulled;
        const std::uint64_t ownVersion = ValueVersion;
        const bool memoHolds = LastPull.Known && LastPull.OwnVersion == ownVersion;
        // A clean source that kept the text of the last pull, told without giving up this lock
        // (the source's is only looked at between its holds, never waited for): nothing to copy,
        // as below.
        if (memoHolds && !typed->IsDirty() && typed->ValueMutex.TestUnheld([&] {
                return !typed->IsDirty() && typed->LoadValueVersion() == LastPull.SourceVersion;
            })) {
            Changed = true;
            return;
        }
        // The source's text stored as a pull stores it, and what the pull found kept for the next.
        // A link pulls the same text again on almost every pass: the stored text then stays, and so
        // does the value version, which tells the link's readers that it names the same node.
        const auto take = [&](const std::string& text, std::uint64_t sourceVersion) {
            const bool same = ValueTraits<T>::Equal(CurrentValue, text);
            if (!same)
                ShareValue<T>(CurrentValue, text);
            Changed = true;
            if (!same)
                ReplacedValue();
            LastPull = {true, sourceVersion, ValueVersion};
        };
        // A clean source whose guard is free is read in place, under both guards: no copy through
        // the buffer, no second hold of this guard. The source's guard is only tried, never waited
        // for while this one is held; a source that is dirty or held takes the way below.
        if (!typed->IsDirty() && typed->ValueMutex.try_lock()) {
            std::lock_guard sourceLock(typed->ValueMutex, std::adopt_lock);
            if (!typed->IsDirty()) {
                take(typed->CurrentValue, typed->ValueVersion);
                return;
            }
        }
        lock.unlock();
        std::uint64_t sourceVersion =
            typed->CopyEvaluatedIntoUnless(pulled, memoHolds ? std::optional(LastPull.SourceVersion) : std::nullopt);
        lock.lock();
        if (memoHolds && sourceVersion == LastPull.SourceVersion) {
            if (ValueVersion == ownVersion) {
                // Neither text was replaced since the pull that made them equal.
                Changed = true;
                return;
            }
            // Written meanwhile by another hand: take the text after all (rare).
            lock.unlock();
            sourceVersion = typed->CopyEvaluatedIntoUnless(pulled, std::nullopt);
            lock.lock();
        }
        take(pulled, sourceVersion);
        if (pulled.capacity() > 4096) // a long text is not kept alive by the buffer
            std::string().swap(pulled);
        return;
    } else {
        lock.unlock();
        const ValueStore<T> pulled = typed->GetEvaluatedStore();
        lock.lock();
        ShareValue<T>(CurrentValue, pulled);
    }
    Changed = true;
    ReplacedValue();
}

template <class T>
T SGAttribute<T>::GetValue()
{
    if constexpr (IsSequenceReadable<T>) {
        if (!IsDirty()) {
            if (std::optional<T> value = ValueMutex.TryRead(static_cast<const T&>(CurrentValue)))
                return *value;
        }
        // After the owner's update the value is read as a clean one is, without taking the guard again.
        std::unique_lock lock(ValueMutex);
        EvaluateLocked(lock, false);
        if (!lock.owns_lock()) {
            if (std::optional<T> value = ValueMutex.TryRead(static_cast<const T&>(CurrentValue)))
                return *value;
            lock.lock();
        }
        return static_cast<const T&>(CurrentValue);
    } else {
        std::unique_lock lock(ValueMutex);
        EvaluateLocked(lock);
        return static_cast<const T&>(CurrentValue);
    }
}

template <class T>
void SGAttribute<T>::ReadInto(T& target)
{
    if constexpr (IsSequenceReadable<T>) {
        // A clean value is copied straight into `target`; a copy that a write overlapped is
        // replaced below.
        if (!IsDirty() && ValueMutex.TryReadInto(static_cast<const T&>(CurrentValue), target))
            return;
    }
    if (!IsDirty()) {
        target = GetValue();
        return;
    }
    std::unique_lock lock(ValueMutex);
    if constexpr (IsSequenceReadable<T>) {
        // As GetValue: after the owner's update the value is read as a clean one is.
        EvaluateLocked(lock, false);
        if (!lock.owns_lock()) {
            if (ValueMutex.TryReadInto(static_cast<const T&>(CurrentValue), target))
                return;
            lock.lock();
        }
    } else {
        EvaluateLocked(lock);
    }
    target = static_cast<const T&>(CurrentValue);
}

template <class T>
void SGAttribute<T>::Evaluate()
{
    if (!IsDirty())
        return;
    std::unique_lock lock(ValueMutex);
    EvaluateLocked(lock);
}

template <class T>
void SGAttribute<T>::CopyEvaluatedInto(T& target)
{
    std::unique_lock lock(ValueMutex);
    EvaluateLocked(lock);
    target = static_cast<const T&>(CurrentValue);
}

template <class T>
std::uint64_t SGAttribute<T>::CopyEvaluatedIntoUnless(T& target, std::optional<std::uint64_t> unlessVersion)
{
    std::unique_lock lock(ValueMutex);
    EvaluateLocked(lock);
    if (unlessVersion != ValueVersion)
        target = static_cast<const T&>(CurrentValue);
    return ValueVersion;
}

template <class T>
void SGAttribute<T>::ForgetSourceReads()
{
    if constexpr (std::is_same_v<T, std::string>)
        LastPull.Known = false;
}

template <class T>
ValueStore<T> SGAttribute<T>::GetEvaluatedStore()
{
    std::unique_lock lock(ValueMutex);
    EvaluateLocked(lock);
    return CurrentValue;
}

template <class T>
std::shared_ptr<const T> SGAttribute<T>::GetSnapshot()
{
    std::unique_lock lock(ValueMutex);
    EvaluateLocked(lock);
    return SnapshotOf<T>(CurrentValue);
}

template <class T>
std::shared_ptr<const T> SGAttribute<T>::GetSnapshotNoUpdate()
{
    std::lock_guard lock(ValueMutex);
    return SnapshotOf<T>(CurrentValue);
}

template <class T>
std::shared_ptr<const T> SGAttribute<T>::GetCommittedSnapshot() const
{
    return SnapshotOf<T>(CommittedValue);
}

template <class T>
bool SGAttribute<T>::SetValue(const T& value)
{
    // An evaluation writes mostly values that did not change; telling so needs no lock. A large
    // value (a matrix) is compared in place under the lock instead: the copy that a check
    // without the lock needs costs more than the lock, and a changed value needs the lock anyway.
    if constexpr (IsSequenceReadable<T> && sizeof(T) <= 4 * sizeof(std::uint64_t)) {
        if (std::optional<T> current = ValueMutex.TryRead(static_cast<const T&>(CurrentValue));
            current && ValueTraits<T>::Equal(*current, value)) {
            if (IsDirty())
                RefreshDirty();
            return false;
        }
    }
    return StoreIfDifferent(value);
}

template <class T>
bool SGAttribute<T>::SetValue(T&& value)
{
    if constexpr (IsBulkValue<T>)
        return StoreIfDifferent(std::move(value));
    else
        return SetValue(static_cast<const T&>(value));
}

template <class T>
template <class V>
bool SGAttribute<T>::StoreIfDifferent(V&& value)
{
    std::lock_guard lock(ValueMutex);
    if (ValueTraits<T>::Equal(CurrentValue, value)) {
        if (IsDirty())
            RefreshDirty();
        return false;
    }
    RefreshDirty();
    if constexpr (IsBulkValue<T> && std::is_rvalue_reference_v<V&&>) {
        // A list already in its stored form becomes the snapshot as it is.
        if (ValueTraits<T>::InStoredForm(value))
            CurrentValue = std::move(value);
        else
            StoreValue<T>(CurrentValue, value);
    } else {
        StoreCurrentLocked(value);
    }
    Changed = true;
    ReplacedValue();
    NoteValueWrite();
    if (IsInput()) {
        if (SGBaseNode* owner = GetOwnerNode()) {
            SceneGraph::GetInstance()->GetUndoHistory().RecordInputChange(*owner, *this);
            owner->MarkDirty(true);
        }
    }
    return true;
}

template <class T>
T SGAttribute<T>::GetValueNoUpdate()
{
    if constexpr (IsSequenceReadable<T>) {
        if (std::optional<T> value = ValueMutex.TryRead(static_cast<const T&>(CurrentValue)))
            return *value;
    }
    std::lock_guard lock(ValueMutex);
    return static_cast<const T&>(CurrentValue);
}

template <class T>
T* SGAttribute<T>::PullKeysForEditing()
{
    std::lock_guard lock(ValueMutex);
    if (Direction != Input)
        return nullptr;
    if (SGBaseAttribute* source = GetSourcePointer()) {
        if (auto* typed = AttributeCast<T>(source))
            ShareValue<T>(CurrentValue, typed->GetEvaluatedStore());
    }
    Changed = true;
    // The caller edits the value in place: the version moves, so that readers who compare versions
    // (held node inputs, the viewport's instance records) read the edited keys.
    ReplacedValue();
    NoteValueWrite();
    if constexpr (IsBulkValue<T>)
        return &CurrentValue.Lend();
    else
        return &CurrentValue;
}

template <class T>
void SGAttribute<T>::Update()
{
    Evaluate();
}

template <class T>
void SGAttribute<T>::Commit(bool force)
{
    PutFlagsIntoInfo();
    CommitInfoBlock();
    if (Changed || force)
        ShareValue<T>(CommittedValue, CurrentValue);
    Changed = false;
    InvalidateConnectionLookups();
}

template <class T>
void SGAttribute<T>::Revert()
{
    ShareValue<T>(CurrentValue, CommittedValue);
    ReplacedValue();
    Info = *CommittedInfo;
    CommittedDestinationsAgree = Info.DestinationUUIDs.size();
    TakeFlagsFromInfo(true);
    InvalidateLookups();
}

#define POSEWRIGHT_INSTANTIATE_ATTRIBUTE(T) template class SGAttribute<T>;
POSEWRIGHT_ATTRIBUTE_VALUE_TYPES(POSEWRIGHT_INSTANTIATE_ATTRIBUTE)
#undef POSEWRIGHT_INSTANTIATE_ATTRIBUTE

} // namespace TAVO::SG
