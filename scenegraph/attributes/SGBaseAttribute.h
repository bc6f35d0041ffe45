#pragma once
// SGBaseAttribute: everything of a scene-graph attribute that does not depend on its value type:
// the info block (current and committed), the connection ends stored as UUID texts and resolved
// lazily through the scene graph, the dirty flag with its refresh and propagation, and the value
// guard that the typed reads and writes take.
//
// Locking contract: nothing here takes a lock. Connection lists and info blocks are guarded by the
// caller holding GlobalSceneMutex; only the typed value (SGAttribute<T>) is guarded by ValueMutex.
// The dirty flag is read and written atomically, because a clean read (SGAttribute<T>::GetValue)
// tests it without taking ValueMutex.
#include "scenegraph/attributes/AttributeInfo.h"
#include "scenegraph/attributes/AttributePrefetch.h"
#include "scenegraph/attributes/ValueGuard.h"
#include "scenegraph/core/NodeRegistry.h"
#include "core/utils/ObjectPool.h"

#include <QJsonObject>
#include <QJsonValue>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace TAVO::SG {

class SGBaseNode;
namespace SceneFile {
struct AttributeEntry;
struct AttributeRecord;
}
namespace JsonDetail {
struct DomValue;
}

// Aligned to a cache line, so that the hot members (see the layout below) share one.
class alignas(64) SGBaseAttribute {
public:
    // The resolved destinations, from the object pool like the attributes they point at: every
    // marking of an output reads the list.
    using DestinationList = std::vector<std::shared_ptr<SGBaseAttribute>, Common::PoolAllocator<std::shared_ptr<SGBaseAttribute>>>;

    virtual ~SGBaseAttribute();

    SGBaseAttribute(const SGBaseAttribute&) = delete;
    SGBaseAttribute& operator=(const SGBaseAttribute&) = delete;

    // Evaluates the attribute without knowing its value type (a read whose value is dropped).
    virtual void Update() {}

    // ---- JSON forms (bodies in scenegraph/json) ----
    // Records: the full record of the scene file, the brief {"Name", "Value"} record and the copy record.
    // Writers copy the stored value under ValueMutex and never evaluate.
    virtual QJsonObject ToJson() = 0;
    virtual QJsonObject ToJsonBrief() = 0;
    virtual QJsonObject ToJsonForCopy() = 0;
    // Prints "For Attribute <name> Values changed : {..} -> {..}" when the value differs from the record's.
    virtual QJsonObject PrintChangeAgainstJson(QJsonValueRef record) = 0;
    // Readers take identity, flags and value from a record (missing keys are added as null).
    virtual void ReadFromJson(QJsonObject& record) = 0;
    virtual void ReadFromJsonForFile(QJsonObject& record) = 0;
    virtual void ReadFromJsonForPaste(QJsonObject& record) = 0;
    // The scene file's record in two steps: what the save copies under the scene mutex (members and
    // a copy of the stored value), and the reading of a record the loader parsed (the same rules as
    // ReadFromJsonForFile; numbers keep the sign of a zero).
    virtual SceneFile::AttributeEntry FileEntry() = 0;
    virtual void ReadFromFileRecord(const JsonDetail::DomValue& record) = 0;
    // The same for a record the loader's workers decoded (FileRecords.h), its value moved in. False,
    // with nothing taken, when the record's value is not of this attribute's type.
    virtual bool TakeFileRecord(SceneFile::AttributeRecord& record) = 0;
    // The current or committed value alone, read in place without a lock.
    virtual QJsonValue GetJsonValue() = 0;
    virtual QJsonValue GetCommittedJsonValue() = 0;
    // {"Name", "prev": {"Op", "Diff"}, "cur": {"Op", "Diff"}} between the committed and the current value.
    virtual QJsonObject MakeDiff() = 0;
    // Sets the current value from one half of a diff record when its "Op" is "Replace".
    virtual void ApplyDiff(QJsonObject& half) = 0;
    // {"UUID", "Name", "Value"} when the value differs from the snapshot's, else {}.
    virtual QJsonObject DiffAgainstJson(QJsonObject& snapshot, bool absolute) = 0;
    // Sets the record's "Value", or adds it to / subtracts it from the current value.
    virtual void ApplyJsonValue(QJsonObject& record, bool subtract, bool absolute) = 0;
    virtual bool ChangedAgainstJson(QJsonObject& snapshot, QJsonObject& fromSnapshot, QJsonObject& fromCurrent) = 0;
    virtual void SetValueFromJson(QJsonObject& record) = 0;
    // Diagnostics on standard output: the brief record of the current, or of the committed, value.
    virtual void PrintAttribute() = 0;
    virtual void PrintNameValue() = 0;
    // ---- end of JSON forms ----

    // Current state becomes the committed one: the info block always, the value when it changed or when forced.
    virtual void Commit(bool force) = 0;
    // Committed value and info block become current again. The changed flag keeps its value.
    virtual void Revert() = 0;
    // The current info block (connections included) becomes the committed one; the value is left alone.
    void CommitInfo();

    // Accessors; none locks anything.
    std::string GetName() const { return Info.Name.str(); }
    // The same without a copy (a shared name stays shared in whatever copies it).
    const AttributeName& GetAttributeName() const { return Info.Name; }
    AttributeDirection GetDirection() const { return Direction; }
    DirtyPolicy GetDirtyPolicy() const { return Policy; }
    bool IsDirty() const { return std::atomic_ref<bool>(const_cast<bool&>(Dirty)).load(std::memory_order_acquire); }
    bool IsUndoable() const { return Info.IsUndoable; }
    void SetIsUndoable(bool undoable) { Info.IsUndoable = undoable; }
    bool IsHubGenerated() const { return (Modes & HubGeneratedMode) != 0; }
    std::string GetUUIDString() const { return QUuidToString(Info.UUID); }
    const QUuid& GetUUID() const { return Info.UUID; }
    std::string GetHubUUIDString() const { return QUuidToString(Info.HubUUID); }
    void SetAttachedNodeUUID(SharedText nodeUUID);
    const std::string& GetAttachedNodeUUID() const { return Info.attachednodeuuid; }
    // The same as the shared text, which compares with its owner's without reading the characters.
    const SharedText& GetAttachedNodeText() const { return Info.attachednodeuuid; }
    const AttributeInfo& GetInfo() const
    {
        PutFlagsIntoInfo();
        return Info;
    }
    const AttributeInfo& GetCommittedInfo() const { return *CommittedInfo; }
    // Asks the processor for the lines of the info block that registration reads (the UUID and the
    // owner's text). Only a hint; reads the attribute's own first line.
    [[gnu::always_inline]] void PrefetchInfoBlock() const
    {
        const auto* uuid = reinterpret_cast<const char*>(&Info.UUID);
        __builtin_prefetch(uuid);
        __builtin_prefetch(uuid + sizeof(QUuid) - 1);
        __builtin_prefetch(&Info.attachednodeuuid);
    }
    bool NeedsSourceLookup() const { return SourceState == SourceUnknown; }
    bool NeedsDestinationLookup() const { return DestinationState == DestinationsUnknown; }
    // Grows whenever the current value is replaced (a write, a pull from the source, a revert, an
    // archive or file read), so a node can tell cheaply whether a value changed since it last looked.
    // A text pulled from the source that equals the stored one leaves the stored text and the version.
    std::uint64_t GetValueVersion() const { return ValueVersion; }
    // The same read atomically, for a reader that does not hold ValueMutex (ValueGuard::TestUnheld).
    std::uint64_t LoadValueVersion() const
    {
        return std::atomic_ref<std::uint64_t>(const_cast<std::uint64_t&>(ValueVersion)).load(std::memory_order_relaxed);
    }
    // Identifies the value type of a typed attribute (see AttributeCast); null on the base.
    const void* GetValueTypeTag() const { return ValueTypeTag; }

    // The owner node registered under attachednodeuuid, or null. A found owner is remembered until a
    // node leaves the registry or attachednodeuuid is written (a node registered later cannot change
    // the answer; an absent owner is looked up again each time).
    SGBaseNode* GetOwnerNode() const
    {
        // The generation is stored after the owner (release), so a reader that sees it sees that owner.
        if (OwnerCacheGeneration.load(std::memory_order_acquire) == NodeRegistry::RemovalGeneration())
            return OwnerCache.load(std::memory_order_relaxed);
        return FindOwnerNode();
    }

    // For the scene graph, right after it registered `owner` under this attribute's
    // attachednodeuuid: remembers it as the answer GetOwnerNode would find.
    void RememberRegisteredOwner(SGBaseNode* owner) const
    {
        OwnerCache.store(owner, std::memory_order_relaxed);
        OwnerCacheGeneration.store(NodeRegistry::RemovalGeneration(), std::memory_order_release);
    }

    // Connection ends. These change only this attribute; the scene graph calls them on both ends.
    std::shared_ptr<SGBaseAttribute> GetSource();
    // The same source without a shared pointer of its own: valid until the next rebuild of the cache.
    // Every pull and every refresh of an input asks, so the resolved answer is read inline.
    SGBaseAttribute* GetSourcePointer() { return SourceState == SourceUnknown ? ResolveSource() : SourceCache.get(); }
    // Valid until the next rebuild of the cache. Every marking of an output asks.
    const DestinationList& GetDestinations()
    {
        return DestinationState == DestinationsUnknown ? ResolveDestinations() : DestinationCache;
    }
    // The same when the source holds values of this attribute's type, else null. Type tags never
    // change, so the answer is found with the source (a pull need not read the source's tag).
    SGBaseAttribute* GetSourcePointerOfSameType()
    {
        SGBaseAttribute* source = GetSourcePointer();
        return SourceState == SourceOfSameType ? source : nullptr;
    }
    // SetSource and AddDestination make a plain commit first; they answer false only for a null attribute.
    bool SetSource(const std::shared_ptr<SGBaseAttribute>& source);
    // SetSource for a source that is the registry's attribute under its own UUID (what a look-up
    // of the text just written finds): the look-up is answered at once instead of on next use.
    bool SetRegisteredSource(const std::shared_ptr<SGBaseAttribute>& source);
    bool ClearSource(); // copies Info into CommittedInfo; always true
    bool AddDestination(const std::shared_ptr<SGBaseAttribute>& dst);
    bool RemoveDestination(const std::shared_ptr<SGBaseAttribute>& dst);

    // Drops both caches (they are resolved again on next use). A destroyed node calls it on its
    // attributes, so that two attributes whose caches point at each other do not keep each other alive.
    void ReleaseLookups();

    // Recomputes this attribute's own flag from the stored flags around it (never recurses, never evaluates).
    void RefreshDirty()
    {
        // Every pull of an input refreshes it: the input's rule is read inline, from the hot line.
        if ((Modes & (InputMode | PolicyModes)) == InputMode) {
            const SGBaseAttribute* source = GetSourcePointer();
            SetDirtyFlag(source && source->IsDirty());
            return;
        }
        RefreshDirtyGivenOwner(IsInput() ? nullptr : GetOwnerNode());
    }
    // Marks this attribute dirty and pushes dirtiness downstream; stops at attributes already dirty.
    void MarkDirty();
    // Grows whenever an attribute anywhere takes its flags from its info block (TakeFlagsFromInfo:
    // made, reverted, read from an archive or a record), the only way other than evaluation and
    // marking by which a dirty policy or a dirty flag changes. While it stands, an always-dirty
    // attribute that a marking left dirty, or a never-dirty one it left clean, is still so.
    static std::uint64_t FlagsTakenCount() { return FlagsTaken.load(std::memory_order_relaxed); }
    // The nodes that a marking has reached through inputs it made dirty and that are still to be
    // marked, in the order reached (a node may be listed more than once).
    class PendingOwners {
    public:
        void Add(SGBaseNode* owner)
        {
            if (Count < Inline.size())
                Inline[Count++] = owner;
            else
                Overflow.push_back(owner);
        }
        // Marks each listed node (SGBaseNode::MarkDirty(true)) in the order reached.
        void MarkAll() const;
        // Calls `use` with each listed node in the order reached.
        template <class Use>
        void ForEach(Use&& use) const
        {
            for (std::size_t i = 0; i < Count; ++i)
                use(Inline[i]);
            for (SGBaseNode* owner : Overflow)
                use(owner);
        }

    private:
        std::array<SGBaseNode*, 8> Inline;
        std::size_t Count = 0;
        std::vector<SGBaseNode*> Overflow;
    };
    // MarkDirty, except that the owners of the inputs it makes dirty are added to `owners` instead
    // of being marked. A node marks all its outputs so and then the nodes they reached: both
    // connections into one node (a joint's parent link and parent matrix) are then marked while
    // that node's lines are at hand, not once before and once after the walk of its whole subtree.
    // The flags end the same as with MarkDirty; only the order in which they are set differs.
    void MarkDirtyLeavingOwners(PendingOwners& owners);
    // The same for an output of policy FromInputs that is clean, which the caller knows (a node's
    // marking of its outputs): the flag is set and the destinations are marked.
    void MarkCleanOutputLeavingOwners(PendingOwners& owners)
    {
        SetDirtyFlag(true);
        MarkDestinationsLeavingOwners(owners);
    }
    // What a write of a value equal to the stored one does (a SetValue that answers false), for a
    // caller that knows it is equal without comparing: the flag is refreshed, nothing is stored.
    void RewriteEqualValue()
    {
        if (IsDirty())
            RefreshDirty();
    }

    // --- Binary archive (bodies in scenegraph/attributes/AttributeArchive.h) ---
    // Both info blocks and both values as in-memory archive bytes, for undo and redo. Sets both
    // look-up flags.
    virtual std::string SerializeToString() = 0;
    // Loads bytes made by SerializeToString on an attribute of the same value type. Short or
    // malformed bytes throw cereal::Exception and leave the attribute as it was.
    virtual void DeserializeFromString(std::string bytes) = 0;
    // Reads such bytes without changing anything and answers the step that applies them, which
    // cannot fail (the undo history reads a whole step before it applies any of it). Throws
    // cereal::Exception on malformed bytes and on bytes of another attribute (another UUID).
    // The step must run while this attribute lives.
    virtual std::function<void()> StageDeserialize(const std::string& bytes) = 0;
    friend struct AttributeArchiveAccess;
    // --- end of binary archive ---

    friend class SGBaseNode; // sets and clears ChangeMark

protected:
    // Both info blocks, the current one first. The typed attribute holds them as its last member, so
    // that the one allocation that makes an attribute makes its blocks too (an import makes
    // thousands), and neither the hot lines nor the value move (see the layout below).
    using InfoBlocks = std::array<AttributeInfo, 2>;
    // Binds the blocks, which the typed attribute constructs after this base (nothing here reads
    // them); its constructor then fills them through SetUpInfo before anything else.
    explicit SGBaseAttribute(InfoBlocks& blocks);
    // The blocks of a new attribute: named, a new UUID, attached to `owner` (when given), dirty, and
    // the committed block a copy of the current one. Only for the fresh blocks the typed constructor made.
    void SetUpInfo(AttributeName name, AttributeDirection direction, DirtyPolicy policy, const SGBaseNode* owner,
                   bool isUndoable);
    // The same blocks made in place, for the typed constructor's member initializer: each field is
    // written once instead of defaulted and then set (a node class makes its attributes by the
    // hundred). The constructor then calls TakeFreshFlags.
    static InfoBlocks FreshInfoBlocks(AttributeName name, AttributeDirection direction, DirtyPolicy policy,
                                      const SGBaseNode* owner, bool isUndoable);
    // The working copies of fresh blocks' flags (dirty, no hub), as CopyFlagsFromInfo(true) takes
    // them; not counted in FlagsTaken, as no node lists the attribute yet.
    void TakeFreshFlags(AttributeDirection direction, DirtyPolicy policy)
    {
        Direction = direction;
        Policy = policy;
        Modes = ModesOf(direction, policy, false);
        SetDirtyFlag(true);
    }
    // The working copy of direction, policy and hub flag as one byte (see Modes).
    static std::uint8_t ModesOf(AttributeDirection direction, DirtyPolicy policy, bool hubGenerated)
    {
        std::uint8_t modes = policy == AlwaysDirty ? AlwaysDirtyMode : policy == NeverDirty ? NeverDirtyMode : 0;
        if (direction == Input)
            modes |= InputMode;
        if ((static_cast<std::int32_t>(direction) & ~std::int32_t{2}) != 0)
            modes |= ReadsAsOutputMode;
        if (hubGenerated)
            modes |= HubGeneratedMode;
        return modes;
    }

    // The slow halves of GetOwnerNode, GetSourcePointer and GetDestinations: the look-ups by UUID text.
    SGBaseNode* FindOwnerNode() const;
    SGBaseAttribute* ResolveSource();
    const DestinationList& ResolveDestinations();
    // Sets both look-up flags so that the next GetSource/GetDestinations resolve afresh, and forgets
    // the owner (every wholesale write of Info comes with it).
    void InvalidateLookups();
    // The same, keeping the owner: for a commit, which leaves attachednodeuuid as it is (a bulk build
    // commits the shared outputs it wires once per connection, and each forgotten owner cost a
    // look-up by UUID text in the next cycle search).
    void InvalidateConnectionLookups();
    // The committed info block := the current one. The destination texts known to agree already
    // (CommittedDestinationsAgree) are not copied again: an output that gains one destination per
    // connection (a timeline driving hundreds of new curves) commits before each, and copying its
    // whole list each time made a bulk build quadratic.
    void CommitInfoBlock();
    // Called whenever the resolved source may change (a look-up flag is set or the cache dropped):
    // whatever a typed attribute remembers about its source's value is no longer known to hold.
    virtual void ForgetSourceReads() {}
    // Forgets the remembered owner; whatever writes Info.attachednodeuuid calls it.
    void ForgetOwner();
    // The walk of MarkDirtyLeavingOwners from a marked output to its destinations. Marking never
    // changes connection lists, so the cache stays valid through the walk (cycles included).
    void MarkDestinationsLeavingOwners(PendingOwners& owners)
    {
        // Most outputs lead nowhere: told from the hot line, without reading the list in the first.
        if (DestinationState == NoDestinations)
            return;
        const auto& destinations = GetDestinations();
        for (const auto& destination : destinations)
            PrefetchAttribute(destination.get());
        for (const auto& destination : destinations)
            destination->MarkReachedLeavingOwners(owners);
    }
    // MarkDirtyLeavingOwners with its most common case read inline: a destination that is an
    // input of policy FromInputs (a link into another node).
    void MarkReachedLeavingOwners(PendingOwners& owners)
    {
        if ((Modes & (InputMode | PolicyModes)) != InputMode) {
            MarkDirtyLeavingOwners(owners);
            return;
        }
        if (IsDirty())
            return;
        SetDirtyFlag(true);
        if (SGBaseNode* owner = GetOwnerNode())
            owners.Add(owner);
    }
    // RefreshDirty with the owner already found (GetOwnerNode's answer; unused for an input).
    void RefreshDirtyGivenOwner(const SGBaseNode* owner);
    // See FlagsTakenCount; starts at 1, so that a node's 0 means "never walked all its outputs".
    static inline std::atomic<std::uint64_t> FlagsTaken{1};
    void SetDirtyFlag(bool dirty)
    {
        std::atomic_ref<bool>(Dirty).store(dirty, std::memory_order_release);
        if (dirty)
            NoteChange();
    }
    // Tells the node that lists this attribute as an input that it changed: it became dirty, or its
    // value, flags or connections were replaced. Every such path calls it (SetDirtyFlag and
    // ReplacedValue do), so a node that keeps a record of its inputs' changes may skip the inputs
    // whose mark is clear.
    void NoteChange() const
    {
        if (ChangeMark)
            ChangeMark->store(1, std::memory_order_relaxed);
    }
    // The current value was replaced: grows the value version and notes the change.
    [[gnu::always_inline]] void ReplacedValue()
    {
        std::atomic_ref<std::uint64_t>(ValueVersion).store(ValueVersion + 1, std::memory_order_relaxed);
        NoteChange();
    }
    // The info block holds the direction, policy and hub flag; the attribute keeps working copies of
    // them (and the only live dirty flag) in its first cache line. After a write of the block's
    // flags, TakeFlagsFromInfo refreshes the copies (the dirty flag too when `withDirty`);
    // PutFlagsIntoInfo stores the live dirty flag into the block before the block is read whole.
    void TakeFlagsFromInfo(bool withDirty);
    // TakeFlagsFromInfo without counting it in FlagsTaken.
    void CopyFlagsFromInfo(bool withDirty);
    // The working copies as the walks test them, read from the hot line (see the layout below).
    bool IsInput() const { return (Modes & InputMode) != 0; }
    // Whether a dirty read evaluates the owner (any direction bit other than bit 1 set; Output is
    // 1) rather than pulling from the source.
    bool ReadsAsOutput() const { return (Modes & ReadsAsOutputMode) != 0; }
    bool IsAlwaysDirty() const { return (Modes & PolicyModes) == AlwaysDirtyMode; }
    bool IsNeverDirty() const { return (Modes & PolicyModes) == NeverDirtyMode; }
    void PutFlagsIntoInfo() const
    {
        std::atomic_ref<bool>(Info.Dirty).store(IsDirty(), std::memory_order_relaxed);
    }

    // Laid out by use, in two cache lines ahead of the typed value. The second line holds everything
    // the walks touch on every attribute they reach: a clean read (the value guard, the dirty flag),
    // the marking (the flags as one byte, the change mark, the owner), a pull (the resolved
    // source, the value version), and a small value or the start of a large one, which follows the
    // base's members: a read of a clean number or the marking of an input touches one line. The
    // first line holds what commits, files, archives and type tests read (the info blocks, the type
    // tag, the full direction and policy) and the resolved destinations, which only the marking of
    // an output that has some walks.
    // Never null; only connections, commits, reverts, files and archives touch them. The typed
    // attribute holds both blocks (InfoBlocks).
    AttributeInfo& Info;
    AttributeInfo* const CommittedInfo;
    const void* ValueTypeTag = nullptr;
    DestinationList DestinationCache;
    // How many leading entries of Info's destination texts CommittedInfo holds as well, in the same
    // places. Every write of either list keeps it true: set by CommitInfoBlock and Revert, lowered by
    // RemoveDestination, 0 after an archive is applied; AddDestination only appends.
    std::size_t CommittedDestinationsAgree = 0;
    AttributeDirection Direction = Input;
    DirtyPolicy Policy = FromInputs;
    // --- second line ---
    // The last owner found and the registry's replacement generation it was found in (0: none remembered).
    // Atomic because parallel readers of one attribute may each refresh it.
    mutable std::atomic<SGBaseNode*> OwnerCache{nullptr};
    mutable std::atomic<std::uint64_t> OwnerCacheGeneration{0};
    std::uint64_t ValueVersion = 0;
    std::shared_ptr<SGBaseAttribute> SourceCache;
    // The mark of this attribute in the change record of the node that lists it among its inputs
    // (SGBaseNode::KeepInputRecord), or null. Set and cleared by that node only.
    std::atomic<std::uint8_t>* ChangeMark = nullptr;
    ValueGuard ValueMutex;
    bool Dirty = true;
    // Direction, policy and hub flag as the walks test them (TakeFlagsFromInfo writes them with
    // Direction and Policy).
    enum : std::uint8_t {
        PolicyModes = 3, // FromInputs (0), AlwaysDirtyMode or NeverDirtyMode
        AlwaysDirtyMode = 1,
        NeverDirtyMode = 2,
        InputMode = 4,
        ReadsAsOutputMode = 8,
        HubGeneratedMode = 16,
    };
    std::uint8_t Modes = InputMode;
    // Whether SourceCache is to be resolved again, else whether it holds this attribute's type.
    enum : std::uint8_t { SourceUnknown, SourceOfOtherType, SourceOfSameType };
    std::uint8_t SourceState = SourceUnknown;
    // Whether DestinationCache is to be resolved again, else whether it is empty.
    enum : std::uint8_t { DestinationsUnknown, NoDestinations, SomeDestinations };
    std::uint8_t DestinationState = DestinationsUnknown;
};

} // namespace TAVO::SG
