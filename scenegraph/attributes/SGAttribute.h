#pragma once
// SGAttribute<T>: an attribute holding a current and a committed value of one of the value types
// listed in AttributeValueTypes.h. This header stays light: the member bodies and the per-type rules
// (ValueTraits) live in SGAttribute.cpp, which instantiates the template once per listed type.
// Using a type that is not on the list fails at link time.
//
// GetValue pulls lazily (a dirty input copies its source, a dirty output runs its owner's update);
// SetValue stores only a value that differs and, for an input, records the change with the scene graph
// and marks everything downstream dirty.
//
// Bulk values (SharedValue.h) are held as shared immutable snapshots. GetSnapshot hands one out
// without copying: the pointer is taken under ValueMutex, and the snapshot never changes afterwards,
// so its holder reads it without any lock (GlobalSceneMutex released, another thread, as long as it
// likes). A write replaces the attribute's snapshot and leaves the held one as it was.
//
// Small values (IsSequenceReadable: numbers, enumerations, vectors, matrices) are read without
// taking ValueMutex while the attribute is clean: the copy is made optimistically and kept only
// when no write overlapped it (ValueGuard). Writes under ValueMutex publish such values so.
#include "scenegraph/attributes/SGBaseAttribute.h"
#include "scenegraph/attributes/SharedValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

namespace TAVO::Math {
class Vec3;
class Quaternion;
template <class T>
class CPs;
} // namespace TAVO::Math

namespace TAVO::SG {

template <class T>
class SGAttribute : public SGBaseAttribute {
public:
    using ValueType = T;

    SGAttribute(AttributeName name, AttributeDirection direction, DirtyPolicy policy, SGBaseNode* owner,
                bool isUndoable, const T& value);
    // Only for the blank instances that archive loading fills.
    SGAttribute();
    ~SGAttribute() override;

    // A copy of the (possibly re-evaluated) current value. Takes ValueMutex; an output releases it
    // while its owner node updates.
    T GetValue();
    // The same value assigned to `target`, without the copy that a returned value adds.
    void ReadInto(T& target);
    // Stores the value when it differs from the current one; true when stored.
    bool SetValue(const T& value);
    // The same; a bulk value is moved into its new snapshot instead of copied.
    bool SetValue(T&& value);
    // A snapshot taken as both the current and the committed value, without a copy: the first value
    // of a new node's bulk attribute, shared with its object. Nothing is recorded or marked.
    void AdoptInitialSnapshot(std::shared_ptr<const T> snapshot)
        requires IsBulkValue<T>
    {
        std::lock_guard lock(ValueMutex);
        CurrentValue.Adopt(std::move(snapshot));
        CommittedValue = CurrentValue;
        NoteChange();
    }
    // A copy of the current value without any evaluation.
    T GetValueNoUpdate();
    // Evaluates as GetValue does, without copying the value.
    void Evaluate();
    // Evaluates as GetValue does and hands the current value to `use` under ValueMutex, without a
    // copy. `use` must not read or write this attribute.
    template <class Use>
    void ReadInPlace(Use&& use)
    {
        std::unique_lock lock(ValueMutex);
        EvaluateLocked(lock);
        use(static_cast<const T&>(CurrentValue));
    }
    // The current value as a snapshot, evaluated as GetValue evaluates, or as stored. Free of copies
    // for bulk values; other values are copied into a fresh snapshot.
    std::shared_ptr<const T> GetSnapshot();
    std::shared_ptr<const T> GetSnapshotNoUpdate();
    // The committed value as a snapshot; callers hold GlobalSceneMutex.
    std::shared_ptr<const T> GetCommittedSnapshot() const;
    // The current value without evaluation and without ValueMutex. Only for a caller that holds
    // GlobalSceneMutex and may itself run inside this attribute's GetValue (which holds ValueMutex
    // while it pulls from its source): the animation nodes' write rule reads their driven attribute so.
    const T& GetValueUnlocked() const { return static_cast<const T&>(CurrentValue); }

    // Curve keys for editing in place (position, rotation and value curves only). An input first takes its
    // source's keys, on every call; the changed flag is set so that the next commit takes the edit.
    // Null on an output. The pointer is used without the value lock: callers hold GlobalSceneMutex and
    // record the edit themselves.
    T* GetControlPoints()
        requires std::is_same_v<T, Math::CPs<Math::Vec3>>
    {
        return PullKeysForEditing();
    }
    T* GetRotControlPoints()
        requires std::is_same_v<T, Math::CPs<Math::Quaternion>>
    {
        return PullKeysForEditing();
    }
    // The same for value curves (the key editor's).
    T* GetValueRef()
        requires std::is_same_v<T, Math::CPs<double>>
    {
        return PullKeysForEditing();
    }

    void Update() override;

    // ---- JSON forms (bodies in scenegraph/json/AttributeJson*.cpp) ----
    QJsonObject ToJson() override;
    QJsonObject ToJsonBrief() override;
    QJsonObject ToJsonForCopy() override;
    QJsonObject PrintChangeAgainstJson(QJsonValueRef record) override;
    void ReadFromJson(QJsonObject& record) override;
    void ReadFromJsonForFile(QJsonObject& record) override;
    void ReadFromJsonForPaste(QJsonObject& record) override;
    SceneFile::AttributeEntry FileEntry() override;
    void ReadFromFileRecord(const JsonDetail::DomValue& record) override;
    bool TakeFileRecord(SceneFile::AttributeRecord& record) override;
    QJsonValue GetJsonValue() override;
    QJsonValue GetCommittedJsonValue() override;
    QJsonObject MakeDiff() override;
    void ApplyDiff(QJsonObject& half) override;
    QJsonObject DiffAgainstJson(QJsonObject& snapshot, bool absolute) override;
    void ApplyJsonValue(QJsonObject& record, bool subtract, bool absolute) override;
    bool ChangedAgainstJson(QJsonObject& snapshot, QJsonObject& fromSnapshot, QJsonObject& fromCurrent) override;
    void SetValueFromJson(QJsonObject& record) override;
    void PrintAttribute() override;
    void PrintNameValue() override;
    // ---- end of JSON forms ----

    void Commit(bool force) override;
    void Revert() override;

    // Read-only views for the undo history and tests; callers hold GlobalSceneMutex.
    bool IsChanged() const { return Changed; }
    const T& GetCommittedValue() const { return static_cast<const T&>(CommittedValue); }

    // Binary archive (scenegraph/attributes/AttributeArchive.h).
    std::string SerializeToString() override;
    void DeserializeFromString(std::string bytes) override;
    std::function<void()> StageDeserialize(const std::string& bytes) override;
    friend struct AttributeArchiveAccess;

protected:
    T* PullKeysForEditing();
    // With ValueMutex held: brings a dirty value up to date (pull from the source, or the owner's
    // update with the lock released meanwhile); returns with the lock held, except after an owner's
    // update when `relock` is false.
    void EvaluateLocked(std::unique_lock<ValueGuard>& lock, bool relock = true);
    // The evaluated value copied into `target` (whose storage it may reuse).
    void CopyEvaluatedInto(T& target);
    // The same, except that nothing is copied when the value's version is `unlessVersion` (when
    // given); answers the version of the evaluated value.
    std::uint64_t CopyEvaluatedIntoUnless(T& target, std::optional<std::uint64_t> unlessVersion);
    void ForgetSourceReads() override;
    // With ValueMutex held: replaces the current value (published for lock-free readers).
    void StoreCurrentLocked(const T& value);
    // SetValue after its lock-free check: stores under ValueMutex what differs, moving a bulk rvalue.
    template <class V>
    bool StoreIfDifferent(V&& value);
    // The evaluated value in its stored form (a shared snapshot for bulk values).
    ValueStore<T> GetEvaluatedStore();

    // The current value right after the base's members, then what a text pull tests next to it (in
    // the line where the text ends), the committed value (touched by commits only) last.
    ValueStore<T> CurrentValue{};
    // A text input pulls its source's text on every pass upstream (node links), and the text almost
    // never changed. What the last pull found: the source's value version, and this attribute's
    // version right after it. While both still hold (and the source is the same one), the stored
    // text is the source's, so the next pull need not copy or compare it.
    struct PullMemo {
        bool Known = false;
        std::uint64_t SourceVersion = 0;
        std::uint64_t OwnVersion = 0;
    };
    struct NoPullMemo {};
    [[no_unique_address]] std::conditional_t<std::is_same_v<T, std::string>, PullMemo, NoPullMemo> LastPull{};
    bool Changed = false;
    ValueStore<T> CommittedValue{};
    // The base's info blocks (SGBaseAttribute::InfoBlocks), past everything the walks read.
    InfoBlocks Blocks;
};

// One address per value type: the tag an SGAttribute<T> carries.
template <class T>
inline constexpr char ValueTypeTagOf = 0;

// The attribute as an SGAttribute<T> when it holds values of type T, else null. Cheaper than a
// dynamic_cast, which every typed read by name used to make.
template <class T>
SGAttribute<T>* AttributeCast(SGBaseAttribute* attribute)
{
    return attribute && attribute->GetValueTypeTag() == &ValueTypeTagOf<T> ? static_cast<SGAttribute<T>*>(attribute)
                                                                          : nullptr;
}

} // namespace TAVO::SG
