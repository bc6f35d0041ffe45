#pragma once
// SGBaseNode: a scene-graph node wrapping one object-model node and exposing its parameters and
// results as named, typed attributes. Reading a dirty output runs Update (ReadInputs, Compute,
// WriteOutputs); writing an input marks the node and everything downstream dirty.
//
// Ownership: the scene graph owns registered nodes; a node owns its attributes (shared with the
// scene graph's attribute registry). Attributes find their owner by UUID text through the scene graph,
// so a node must be registered before its attributes can reach it.
// Locking: the node takes no lock; callers hold GlobalSceneMutex.
#include "core/utils/ObjectPool.h"
#include "scenegraph/core/AttributeMap.h"
#include "scenegraph/attributes/SGAttribute.h"
#include "scenegraph/attributes/ValueTypesFwd.h"

#include <QUuid>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace TAVO::Base {
class BaseNode;
}

namespace TAVO::SG {

namespace SceneFile {
struct NodeEntry;
struct NodeRecord;
}

// One named attribute of a node class, found once instead of on every evaluation. The look-up is
// made again only after the node's body changed (GetBodyVersion), so Find always answers what
// node.GetAttributeAs<T>(name) would. Kept by the node class and used by its own evaluation steps,
// which run on one thread at a time.
template <class T>
class AttributeHandle {
public:
    explicit constexpr AttributeHandle(const char* name)
        : Name(name)
    {
    }

    SGAttribute<T>* Find(const SGBaseNode& node) const;
    const char* GetName() const { return Name; }
    // For a node class's constructor: makes an attribute of this name and files it in `node`, as
    // AddTypedAttribute does, and keeps it as the answer to be. Settle, called once the constructor
    // has added all its attributes, makes it the answer for the node's body as it then stands: a
    // node made by the hundred (an import's curves) finds its own attributes without a search by name.
    // Answers the attribute made.
    SGAttribute<T>* Add(SGBaseNode& node, int direction, int policy, bool isUndoable, const T& value) const;
    void Settle(const SGBaseNode& node) const;
    // The found attribute's slot in the node's record of changed inputs (SGBaseNode::InputMarkSlot),
    // as of the last Find.
    int GetMarkSlot() const { return MarkSlot; }

private:
    const char* Name;
    mutable SGAttribute<T>* Found = nullptr;
    mutable std::uint64_t FoundInVersion = 0; // versions start at 1
    mutable int MarkSlot = -1;
};

// The node's object as a T (null when it is not one), cast once per object the node holds rather
// than on every evaluation step. Kept and used as AttributeHandle is.
template <class T>
class ObjectHandle {
public:
    T* Find(const SGBaseNode& node) const;

private:
    mutable T* Found = nullptr;
    mutable std::uint64_t FoundInVersion = 0;
};

class SGBaseNode {
public:
    // Ordered by name; a name given as a C string is compared without making a string of it.
    using AttributeMap = SG::AttributeMap;

    explicit SGBaseNode(std::shared_ptr<Base::BaseNode> object);
    virtual ~SGBaseNode();

    SGBaseNode(const SGBaseNode&) = delete;
    SGBaseNode& operator=(const SGBaseNode&) = delete;

    // Nodes come from the object pool, next to the attributes they make: an evaluation walks both.
    // Over-aligned node classes take the general heap.
    static void* operator new(std::size_t bytes) { return Common::ObjectPool::Allocate(bytes); }
    static void operator delete(void* memory, std::size_t bytes) noexcept { Common::ObjectPool::Release(memory, bytes); }
    static void* operator new(std::size_t bytes, std::align_val_t alignment) { return ::operator new(bytes, alignment); }
    static void operator delete(void* memory, std::size_t bytes, std::align_val_t alignment) noexcept
    {
        ::operator delete(memory, bytes, alignment);
    }

    // Hook for classes whose object keeps a stashed copy of its parameters; the base does nothing.
    virtual void StashAttribVal() {}
    // The node's NodeType id.
    virtual int GetType() = 0;
    virtual void Compute() = 0;
    virtual void ReadInputs() = 0;
    virtual void WriteOutputs() = 0;

    // Files the attribute under its own name, replacing one of the same name. Always true.
    // Does not register it with the scene graph (SceneGraph::AddNode does that).
    bool AddAttribute(std::shared_ptr<SGBaseAttribute> attribute);
    // The attribute of that name, or null (no message: callers test where the name may be absent).
    // The form taking a C string remembers where it found each name (nodes read their attributes by
    // literal names on every evaluation), so a repeated look-up is one text comparison.
    SGBaseAttribute* GetAttribute(const std::string& name) const;
    SGBaseAttribute* GetAttribute(const char* name) const;
    // The attribute of that name if it holds values of type T, else null.
    template <class T>
    SGAttribute<T>* GetAttributeAs(const std::string& name) const
    {
        return AttributeCast<T>(GetAttribute(name));
    }
    template <class T>
    SGAttribute<T>* GetAttributeAs(const char* name) const
    {
        return AttributeCast<T>(GetAttribute(name));
    }
    bool HasAttribute(const std::string& name) const { return Attributes.count(name) != 0; }
    // Typed access by name. ValueOf evaluates the attribute when it is dirty; StoredValueOf reads the
    // stored value only. Both give the fallback when the node has no attribute of that name and type.
    // SetValueOf writes through SetValue (so a connected input or a change is handled as usual) and
    // answers false when there is no such attribute. The forms taking a C string look the name up
    // through GetAttribute(const char*).
    template <class T>
    T ValueOf(const std::string& name, const T& fallback = T{}) const
    {
        return ValueOrFallback(GetAttributeAs<T>(name), fallback);
    }
    template <class T>
    T ValueOf(const char* name, const T& fallback = T{}) const
    {
        return ValueOrFallback(GetAttributeAs<T>(name), fallback);
    }
    template <class T>
    T StoredValueOf(const std::string& name, const T& fallback = T{}) const
    {
        SGAttribute<T>* attribute = GetAttributeAs<T>(name);
        return attribute ? attribute->GetValueNoUpdate() : fallback;
    }
    template <class T>
    bool SetValueOf(const std::string& name, const T& value)
    {
        return SetIfPresent(GetAttributeAs<T>(name), value);
    }
    template <class T>
    bool SetValueOf(const char* name, const T& value)
    {
        return SetIfPresent(GetAttributeAs<T>(name), value);
    }
    // Grows whenever an attribute is added or replaced, or the node adopts an archived body (object
    // and attribute map), so that a remembered look-up (AttributeHandle, ObjectHandle) knows when to
    // look again.
    std::uint64_t GetBodyVersion() const { return BodyVersion; }
    // Every attribute of direction Output, in no fixed order: the flat list the marking walks.
    std::span<SGBaseAttribute* const> GetOutputs() const { return {OutputList.data(), OutputList.size()}; }
    // The map may be walked and its attributes changed, but no entry removed through it.
    AttributeMap& GetAttributes() { return Attributes; }
    const AttributeMap& GetAttributes() const { return Attributes; }

    std::shared_ptr<Base::BaseNode> GetObject() const { return Object; }
    // The same pointer without a copy (no reference count changes); valid while the node keeps it.
    const std::shared_ptr<Base::BaseNode>& GetObjectRef() const { return Object; }
    std::string GetUUID() const { return SharedUUIDText.str(); }
    // Valid while the node holds this UUID (until SetUUID gives it another one).
    const std::string& GetUUIDText() const { return SharedUUIDText.str(); }
    // The same text as its attributes share it (their owner's UUID text).
    const SharedText& GetSharedUUIDText() const { return SharedUUIDText; }
    bool IsDirty() const { return Dirty; }
    // Sets the flag; with true also marks every output, which carries on downstream. A node reached
    // again within the same marking (through a second input) does not walk its outputs again.
    void MarkDirty(bool dirty);
    // Whether an input that is not hub-generated is dirty: what an output's own flag follows.
    bool HasDirtyInput() const
    {
        // Each output written in the write step asks again; see AllInputsCleanMemo.
        if (InWriteStep && AllInputsCleanMemo)
            return false;
        return FindDirtyInput();
    }
    // --- The record of changed inputs ---
    // A node class whose ReadInputs reads only the inputs that changed since its last update turns
    // the record on in its constructor (KeepInputRecord). Each listed input then carries a mark in
    // the node: set when the input is listed (added, replaced, an archived body adopted), and by
    // every path that makes the input dirty or replaces its value, flags or connections
    // (SGBaseAttribute::NoteChange). The node clears a mark only right after it read that input and
    // found it clean. So a clear mark means: the input is clean and holds the value the node last
    // read. Inputs past the 63rd share the last mark, which is never cleared. A node none of whose
    // inputs is marked in another node's record trusts its record; otherwise every input counts as
    // changed.
    // The slot of an input listed by this node, or -1 (no such input; always read).
    int InputMarkSlot(const SGBaseAttribute* attribute) const;
    // Whether the input of this slot is to be read: the record is not valid, the slot is -1, or its
    // mark is set.
    bool InputNeedsRead(int slot) const
    {
        return slot < 0 || !InputRecordValid() || InputMarks[static_cast<std::size_t>(slot)].load(std::memory_order_relaxed);
    }
    // After a read of the input of this slot: clears its mark when the input is clean (not the last).
    void InputWasRead(int slot, const SGBaseAttribute& attribute) const
    {
        // The last mark stands for every input from there on, so it is never cleared.
        if (slot < 0 || slot >= static_cast<int>(InputMarkCount) - 1)
            return;
        auto& mark = InputMarks[static_cast<std::size_t>(slot)];
        mark.store(0, std::memory_order_relaxed);
        // Tested after the clear, so a marking that ran meanwhile is not lost.
        if (attribute.IsDirty())
            mark.store(1, std::memory_order_relaxed);
    }
    // The marked slots as bits (bit i: slot i), or every bit while the record is not trusted.
    std::uint64_t MarkedInputs() const;

    void SetIsUndoable(bool undoable) { Undoable = undoable; }
    bool IsUndoable() const { return Undoable; }
    // Plain commit of every undoable attribute, in name order.
    void CommitAttributes();

    // The evaluation step: Name into the object, ReadInputs, Compute, Self := UUID text, WriteOutputs.
    void Update();
    // Its "ForceUpdate" output (whose read evaluates the node), as GetAttributeAs<bool> finds it,
    // without a search by name once settled (SettleBaseAttributes).
    SGAttribute<bool>* ForceUpdateAttribute() const { return ForceUpdateOutput.Find(*this); }

    // --- JSON records for copy, paste and the interface (NodeRecords.cpp) ---
    // None evaluates anything or takes a scene-wide lock; values are read and written under each
    // attribute's own lock. Attribute names are compared as exact byte strings.
    // {"Name", "Type", "IsUndoable", "attributes"}: the copy records of the attributes named in the list,
    // in name order. An empty list logs a warning and leaves "attributes" out.
    QJsonObject WriteToJsonForCopy(const std::vector<std::string>& copyList);
    // Lets each attribute named in both the record and the list (and not hub-generated) read its element:
    // flags, hub fields and value through SetValue; UUIDs and owner stay. Name, type and the node's own
    // IsUndoable are not applied.
    void ReadFromJsonForPaste(const QJsonObject& record, const std::vector<std::string>& copyList);
    // {"Name", "Type", "ParentName", "attributes"}: brief records of every attribute in name order except
    // hub-generated ones and the bulk data (postures, redo state, bind matrices, geometry, weights,
    // materials).
    QJsonObject WriteToJsonBrief();

    // --- Scene file record (SGBaseNodeFileRecord.cpp) ---
    // {"UUID", "Name", "Type", "IsUndoable", "attributes"}: every attribute's full record in name order,
    // "LastNodeRedoState" left out and the store-point anchors (FirstStorePoint, StorePointHead) written
    // empty, as copies to be formatted later. Reads stored values only; evaluates nothing. Caller holds
    // GlobalSceneMutex.
    SceneFile::NodeEntry FileEntry();
    // Takes UUID (kept when the record's is malformed), object name, undoable flag and the values of
    // the attributes the record names, on an unregistered node; every attribute is attached to the UUID
    // taken and Self holds it. Attributes the node lacks are logged and skipped; an old "Center" of a
    // joint or transform is added to its translation. Decoded values are moved out of the record.
    void ReadFromFileRecord(SceneFile::NodeRecord& record);

    // Attribute factories. Add files the new attribute in this node; Create (below) only builds it.
    // Enumerations are passed as their int value and stored unchanged, in range or not.
    // A name given as a literal is shared by every attribute of that name (see AttributeName).
    template <class T>
    bool AddTypedAttribute(AttributeName name, int direction, int policy, bool isUndoable, const T& value);
#define POSEWRIGHT_ADD_FACTORY(Function, T) \
    bool Function(AttributeName name, int direction, int policy, bool isUndoable, const T& value);
#define POSEWRIGHT_ADD_ENUM_FACTORY(Function, E) \
    bool Function(AttributeName name, int direction, int policy, bool isUndoable, int value);
#include "scenegraph/core/AttributeFactoryList.h"
#undef POSEWRIGHT_ADD_FACTORY
#undef POSEWRIGHT_ADD_ENUM_FACTORY

    friend struct NodeArchiveAccess; // adopts an archived body (NodeArchive.h)

    // Where the attributes this node owns are carved (CreateAttribute): one arena per node, made
    // with its first attribute, so that a node's attributes are a few chunks rather than a block
    // each. Null where the pool does not pool. Used by the thread that makes the node's attributes.
    Common::PoolArena* AttributeArena()
    {
        if (!Arena)
            Arena = Common::PoolArena::Make();
        return Arena;
    }

protected:
    // For the constructor of a node class that settles its own handles (AttributeHandle::Settle),
    // once it has added all its attributes: the base's look-ups of "Name" and "Self" are settled as
    // well (and "ForceUpdate"), and Self is known to hold the UUID text it was made with, so that the
    // node's first update neither searches for the two nor compares the text (an import makes curves
    // by the hundred and updates each at once). Nothing is settled when the class replaced an attribute.
    void SettleBaseAttributes();

    // See InputNeedsRead; called by the constructor of a node class that reads only changed inputs.
    void KeepInputRecord()
    {
        KeepsInputRecord = true;
        AttachInputMarks();
        ++BodyVersion;
    }

private:
    // After the map was replaced as a whole (NodeArchiveAccess::Adopt): rebuilds the list and
    // empties the name slots.
    void AttributesReplaced();

    template <class T>
    static T ValueOrFallback(SGAttribute<T>* attribute, const T& fallback)
    {
        return attribute ? attribute->GetValue() : fallback;
    }
    template <class T>
    static bool SetIfPresent(SGAttribute<T>* attribute, const T& value)
    {
        if (!attribute)
            return false;
        attribute->SetValue(value);
        return true;
    }

    void ListByDirection(SGBaseAttribute* attribute);
    void ForgetNameSlots();
    // GetAttribute(const char*) past its slots (kept out of line, so that a hit stays short); files
    // what it finds in `slot`.
    [[gnu::noinline]] SGBaseAttribute* GetAttributeNotInSlots(const char* name,
                                                              std::atomic<const AttributeMap::value_type*>& slot) const;
    // Gives each listed input its mark (by its place in InputList); an input that is already marked
    // in another node's record keeps that mark, and this node then never trusts its own record.
    void AttachInputMarks();
    // Takes the marks of this node's record away from the attributes that carry them.
    void DetachInputMarks();
    bool InputRecordValid() const { return KeepsInputRecord && !InputRecordRefused; }
    // After a marking walked every output: puts those of policy FromInputs first and notes that the
    // others are in their marked state as of `flagsTaken` (see QuietOutputsSettledIn).
    void SettleQuietOutputs(std::uint64_t flagsTaken);
    // Whether a mark of the record is set (the record is kept and valid).
    bool AnyInputMarked() const;
    // HasDirtyInput without the memo.
    bool FindDirtyInput() const;

    void SetUUID(const QUuid& uuid);

    // The flat attribute lists are carved from the node's arena, beside its attributes (from the
    // object pool where there is no arena).
    using AttributeList = std::vector<SGBaseAttribute*, Common::ArenaOrPoolAllocator<SGBaseAttribute*>>;

    // The data, laid out by use. The first 64 bytes hold what the marking of the node reads and
    // writes (a marking reaches a node once through each connected input, and the second time it
    // reads these only), the next 64 the record of changed inputs, then what every update reads;
    // UUIDs, the map and the name slots come last.
    // The outputs and the inputs of the map in flat lists, for the walks every evaluation makes.
    // An attribute's direction is fixed by the time it is filed here (it is created with it, and an
    // archived body is loaded before the node adopts it); revert and undo restore the same
    // attribute's own earlier state.
    // Those of policy FromInputs first, then the always- and never-dirty ones (see MarkDirty).
    AttributeList OutputList;
    // The marking pass (see MarkDirty) in which this node last marked its outputs; 0: none.
    std::uint64_t OutputsMarkedInPass = 0;
    // The attributes' FlagsTakenCount when a marking last walked every output and put those of
    // policy FromInputs first (0: not since the list changed). While it holds, every always-dirty
    // output is dirty and every never-dirty one clean, as a marking would leave them, so a marking
    // walks only the first FromInputsOutputCount outputs.
    std::uint64_t QuietOutputsSettledIn = 0;

protected:
    bool Dirty = true;
    bool Undoable = true;

private:
    // While Update writes its outputs, each write refreshes the output's flag from the inputs. Inputs
    // only become dirty again by a marking of the node, so once they were all found clean in this
    // step, that answer holds until the step ends or the node is marked.
    bool InWriteStep = false;
    mutable bool AllInputsCleanMemo = false;
    bool KeepsInputRecord = false;
    bool InputRecordRefused = false;
    std::uint16_t FromInputsOutputCount = 0;
    std::uint64_t BodyVersion = 1;

    static constexpr std::size_t InputMarkCount = 64;
    // Right after the first 64 bytes; aligned so that MarkedInputs can load them eight at a time.
    // (The node is not aligned to a cache line: an over-aligned node class let the compiler assume
    // alignments of its members that the derived classes' layouts do not give.)
    alignas(8) mutable std::array<std::atomic<std::uint8_t>, InputMarkCount> InputMarks{};
    // The words of InputMarks that listed inputs use, and their slots as bits (set by AttachInputMarks).
    std::uint8_t MarkWordsInUse = 0;
    // Whether AddAttribute ever replaced an attribute of the same name (see SettleBaseAttributes).
    bool ReplacedAnAttribute = false;
    std::uint64_t MarkSlotsInUse = 0;

    AttributeList InputList;
    // Where HasDirtyInput last found a dirty input: after a change upstream the same connected input
    // is usually the dirty one again, so it is tested before the walk (the answer does not depend on
    // the order). Atomic because parallel readers may both move it.
    mutable std::atomic<std::uint32_t> DirtyInputHint{0};

protected:
    std::shared_ptr<Base::BaseNode> Object;

private:
    // Every update writes the UUID text into Self. Once Self was found holding it, the text need not be
    // compared again while Self's value version stays and neither the UUID (SetUUID) nor the
    // attribute map changes.
    // Until the first update, the version is the one Self was made with (SettleBaseAttributes).
    const SGBaseAttribute* SelfHoldsUUID = nullptr;
    std::uint64_t SelfHoldsUUIDInVersion = 0;
    AttributeHandle<std::string> NameInput{"Name"};
    AttributeHandle<std::string> SelfOutput{"Self"};
    AttributeHandle<bool> ForceUpdateOutput{"ForceUpdate"};
    // The name the last update read (only kept with the record).
    std::string NameRead;

protected:
    QUuid UUID;
    // The text of UUID, the node's one copy: its attributes' info blocks share it (they look their
    // owner up by it), in a block carved from the node's arena.
    SharedText SharedUUIDText;
    AttributeMap Attributes;

private:
    // Entries of Attributes found by C-string names, in slots chosen by the text's address. A slot
    // is trusted only when its entry's name equals the text asked for. Entries move within the
    // map's array when a name is filed before them (a slot then names another entry, or none of
    // the texts asked for), and to a new array when the map grows or is replaced as a whole
    // (NodeArchiveAccess::Adopt): both of those empty the slots.
    static constexpr std::size_t NameSlotCount = 64;
    mutable std::array<std::atomic<const AttributeMap::value_type*>, NameSlotCount> NameSlots{};
    // See AttributeArena; the node's hold on it is dropped when the node goes.
    Common::PoolArena* Arena = nullptr;
};

template <class T>
SGAttribute<T>* AttributeHandle<T>::Find(const SGBaseNode& node) const
{
    if (FoundInVersion != node.GetBodyVersion()) {
        Found = node.GetAttributeAs<T>(Name);
        MarkSlot = node.InputMarkSlot(Found);
        FoundInVersion = node.GetBodyVersion();
    }
    return Found;
}

template <class T>
T* ObjectHandle<T>::Find(const SGBaseNode& node) const
{
    if (FoundInVersion != node.GetBodyVersion()) {
        Found = dynamic_cast<T*>(node.GetObjectRef().get());
        FoundInVersion = node.GetBodyVersion();
    }
    return Found;
}

// The Create form of the factories: a new attribute owned by `owner`, filed nowhere.
template <class T>
std::shared_ptr<SGAttribute<T>> CreateAttribute(AttributeName name, int direction, int policy, SGBaseNode* owner,
                                                bool isUndoable, const T& value)
{
    // Carved from the owner's arena, beside its other attributes; without an owner, from the object
    // pool (see ObjectPool).
    if (Common::PoolArena* arena = owner ? owner->AttributeArena() : nullptr)
        return std::allocate_shared<SGAttribute<T>>(Common::ArenaAllocator<SGAttribute<T>>(*arena), std::move(name),
                                                    static_cast<AttributeDirection>(direction),
                                                    static_cast<DirtyPolicy>(policy), owner, isUndoable, value);
    return std::allocate_shared<SGAttribute<T>>(Common::PoolAllocator<SGAttribute<T>>(), std::move(name),
                                                static_cast<AttributeDirection>(direction), static_cast<DirtyPolicy>(policy),
                                                owner, isUndoable, value);
}

template <class T>
SGAttribute<T>* AttributeHandle<T>::Add(SGBaseNode& node, int direction, int policy, bool isUndoable,
                                        const T& value) const
{
    auto attribute = CreateAttribute<T>(AttributeName::Fixed(Name), direction, policy, &node, isUndoable, value);
    Found = attribute.get();
    FoundInVersion = 0; // not the answer until Settle
    node.AddAttribute(std::move(attribute));
    return Found;
}

template <class T>
void AttributeHandle<T>::Settle(const SGBaseNode& node) const
{
    MarkSlot = node.InputMarkSlot(Found);
    FoundInVersion = node.GetBodyVersion();
}

#define POSEWRIGHT_CREATE_FACTORY(Function, T)                                                                   \
    std::shared_ptr<SGAttribute<T>> Function(AttributeName name, int direction, int policy, SGBaseNode* owner, \
                                             bool isUndoable, const T& value);
#include "scenegraph/core/AttributeFactoryList.h"
#undef POSEWRIGHT_CREATE_FACTORY

template <class T>
bool SGBaseNode::AddTypedAttribute(AttributeName name, int direction, int policy, bool isUndoable, const T& value)
{
    return AddAttribute(CreateAttribute<T>(std::move(name), direction, policy, this, isUndoable, value));
}

} // namespace TAVO::SG
