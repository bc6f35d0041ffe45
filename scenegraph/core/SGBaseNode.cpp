#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/NodeRegistry.h"
#include "scenegraph/core/SceneWriteCount.h"

#include "scenegraph/core/ObjectModelBridge.h"

#include "scenegraph/attributes/AttributePrefetch.h"
#include "scenegraph/attributes/RandomUuid.h"

#include "scenegraph/attributes/ValueTraits.h"

#include "core/objectmodel/base/BaseNode.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <string_view>

namespace TAVO::SG {

SGBaseNode::SGBaseNode(std::shared_ptr<Base::BaseNode> object)
    : Object(std::move(object))
    , UUID(NewRandomUuid())
{
    // The lists and the map's arrays lie in the arena the attributes are carved from: a node is
    // then a few chunks of the pool, not a block and two heap arrays besides. So does its UUID text.
    Common::PoolArena* arena = AttributeArena();
    SharedUUIDText = SharedText::MadeIn(arena, QUuidToString(UUID));
    InputList = AttributeList(Common::ArenaOrPoolAllocator<SGBaseAttribute*>(arena));
    OutputList = AttributeList(Common::ArenaOrPoolAllocator<SGBaseAttribute*>(arena));
    Attributes.UseArena(arena);
    // Room for the attributes of most node classes, so that filing them does not grow the lists
    // step by step (an import makes hundreds of nodes).
    InputList.reserve(16);
    OutputList.reserve(8);
    MarkDirty(true);
    Undoable = true;
    NameInput.Add(*this, Input, FromInputs, true, ObjectModel::NameOf(Object.get()));
    SelfHoldsUUIDInVersion = SelfOutput.Add(*this, Output, FromInputs, true, GetUUIDText())->GetValueVersion();
    ForceUpdateOutput.Add(*this, Output, AlwaysDirty, false, true);
}

void SGBaseNode::SettleBaseAttributes()
{
    if (ReplacedAnAttribute)
        return;
    NameInput.Settle(*this);
    SelfOutput.Settle(*this);
    ForceUpdateOutput.Settle(*this);
    // The same attribute as made (none was replaced); its version tells whether its text was.
    SGAttribute<std::string>* self = SelfOutput.Find(*this);
    if (self && self->GetValueVersion() == SelfHoldsUUIDInVersion)
        SelfHoldsUUID = self;
}

SGBaseNode::~SGBaseNode()
{
    DetachInputMarks();
    for (const auto& [name, attribute] : Attributes)
        attribute->ReleaseLookups();
    Attributes.clear();
    Object.reset();
    if (Arena)
        Arena->Release();
}

void SGBaseNode::SetUUID(const QUuid& uuid)
{
    UUID = uuid;
    // The same text keeps the block its attributes share.
    std::string text = QUuidToString(uuid);
    if (text != SharedUUIDText.str())
        SharedUUIDText = SharedText::MadeIn(AttributeArena(), std::move(text));
    SelfHoldsUUID = nullptr;
}

// In line in AddAttribute: a node class's constructor files its attributes by the dozen.
inline void SGBaseNode::ListByDirection(SGBaseAttribute* attribute)
{
    if (attribute->GetDirection() == Input)
        InputList.push_back(attribute);
    else if (attribute->GetDirection() == Output)
        OutputList.push_back(attribute);
    QuietOutputsSettledIn = 0;
}

bool SGBaseNode::AddAttribute(std::shared_ptr<SGBaseAttribute> attribute)
{
    const auto* storage = Attributes.Storage();
    auto& held = Attributes[attribute->GetAttributeName()];
    // No slot can name an entry of a map that had none (a new node's first attribute).
    if (Attributes.Storage() != storage && storage)
        ForgetNameSlots();
    if (held) [[unlikely]] {
        ReplacedAnAttribute = true;
        DetachInputMarks();
        std::erase(InputList, held.get());
        std::erase(OutputList, held.get());
        QuietOutputsSettledIn = 0;
    }
    held = std::move(attribute);
    ListByDirection(held.get());
    if (KeepsInputRecord)
        AttachInputMarks();
    ++BodyVersion;
    SelfHoldsUUID = nullptr;
    return true;
}

void SGBaseNode::AttributesReplaced()
{
    InputList.clear();
    OutputList.clear();
    QuietOutputsSettledIn = 0;
    for (const auto& [name, attribute] : Attributes)
        ListByDirection(attribute.get());
    AttachInputMarks();
    ForgetNameSlots();
    ++BodyVersion;
    SelfHoldsUUID = nullptr;
}

void SGBaseNode::ForgetNameSlots()
{
    for (auto& slot : NameSlots)
        slot.store(nullptr, std::memory_order_relaxed);
}

namespace {
// Whether `mark` is one of `marks` (compared as addresses: it may point into another node).
template <class Marks>
bool IsMarkOf(const Marks& marks, const std::atomic<std::uint8_t>* mark)
{
    const auto address = reinterpret_cast<std::uintptr_t>(mark);
    const auto first = reinterpret_cast<std::uintptr_t>(marks.data());
    return address >= first && address < first + sizeof(marks);
}
} // namespace

void SGBaseNode::AttachInputMarks()
{
    if (!KeepsInputRecord)
        return;
    InputRecordRefused = false;
    const std::size_t inUse = std::min(InputList.size(), InputMarkCount);
    MarkWordsInUse = static_cast<std::uint8_t>((inUse + 7) / 8);
    MarkSlotsInUse = inUse == InputMarkCount ? ~std::uint64_t{0} : (std::uint64_t{1} << inUse) - 1;
    for (auto& mark : InputMarks)
        mark.store(0, std::memory_order_relaxed);
    for (std::size_t i = 0; i < InputList.size(); ++i) {
        SGBaseAttribute* attribute = InputList[i];
        if (attribute->ChangeMark && !IsMarkOf(InputMarks, attribute->ChangeMark)) {
            InputRecordRefused = true;
            continue;
        }
        // Not read by this node yet.
        attribute->ChangeMark = &InputMarks[std::min(i, InputMarkCount - 1)];
        attribute->ChangeMark->store(1, std::memory_order_relaxed);
    }
}

void SGBaseNode::DetachInputMarks()
{
    for (SGBaseAttribute* attribute : InputList) {
        if (IsMarkOf(InputMarks, attribute->ChangeMark))
            attribute->ChangeMark = nullptr;
    }
}

int SGBaseNode::InputMarkSlot(const SGBaseAttribute* attribute) const
{
    if (!attribute || !KeepsInputRecord || !IsMarkOf(InputMarks, attribute->ChangeMark))
        return -1;
    return static_cast<int>(attribute->ChangeMark - InputMarks.data());
}

std::uint64_t SGBaseNode::MarkedInputs() const
{
    if (!InputRecordValid())
        return ~std::uint64_t{0};
    // Marks are bytes of 0 or 1, read eight at a time.
    using MarkWord [[gnu::may_alias]] = std::uint64_t;
    static_assert(sizeof(InputMarks) == 8 * sizeof(MarkWord));
    const auto* words = reinterpret_cast<const MarkWord*>(InputMarks.data());
    std::uint64_t marked = 0;
    for (std::size_t w = 0; w < MarkWordsInUse; ++w) {
        // Byte k (0 or 1) of the word becomes bit k: the products of distinct bytes land in
        // distinct bits below bit 56 or beyond bit 63, so they never carry into the top byte.
        const std::uint64_t word = __atomic_load_n(words + w, __ATOMIC_RELAXED);
        marked |= ((word * 0x0102040810204080ull) >> 56) << (w * 8);
    }
    // Only the slots in use.
    return marked & MarkSlotsInUse;
}

SGBaseAttribute* SGBaseNode::GetAttribute(const std::string& name) const
{
    const auto found = Attributes.find(name);
    return found == Attributes.end() ? nullptr : found->second.get();
}

namespace {
// key == name, without measuring name first (names are short and usually match).
bool SameText(const std::string& key, const char* name)
{
    const char* text = key.data();
    const std::size_t size = key.size();
    for (std::size_t i = 0; i < size; ++i) {
        if (text[i] != name[i])
            return false;
    }
    return name[size] == '\0';
}
} // namespace

SGBaseAttribute* SGBaseNode::GetAttribute(const char* name) const
{
    // Two neighbouring slots per address, so that two names whose addresses meet share them.
    const auto address = reinterpret_cast<std::uintptr_t>(name);
    static_assert(NameSlotCount == 64, "the slot index takes the top six bits");
    const std::size_t first = (address * 0x9E3779B97F4A7C15ull) >> 58;
    const std::size_t second = first ^ 1u;
    const AttributeMap::value_type* const atFirst = NameSlots[first].load(std::memory_order_relaxed);
    const AttributeMap::value_type* const atSecond = NameSlots[second].load(std::memory_order_relaxed);
    // Tested one by one, not in a loop over both: a node's first look-up of a name (most of an
    // import's, as each new node is asked for each name about once) then goes on without setting
    // up more than the two tests.
    if (atFirst && SameText(atFirst->first, name))
        return atFirst->second.get();
    if (atSecond && SameText(atSecond->first, name))
        return atSecond->second.get();
    return GetAttributeNotInSlots(name, NameSlots[atFirst && !atSecond ? second : first]);
}

namespace {
// The search past the remembered place, kept out of line so that a find at that place stays short.
[[gnu::noinline]] const AttributeMap::value_type* SearchAndNote(const AttributeMap& attributes, const char* name,
                                                                std::pair<const char*, std::uint32_t>& hint)
{
    // Measured once, not at every comparison of the search.
    const auto found = attributes.find(std::string_view(name));
    if (found == attributes.end())
        return nullptr;
    hint = {name, attributes.FiledIndex(found)};
    return &*found;
}
} // namespace

SGBaseAttribute* SGBaseNode::GetAttributeNotInSlots(const char* name,
                                                    std::atomic<const AttributeMap::value_type*>& slot) const
{
    // A node class files its attributes in the same order in every node it makes, so the place this
    // text was found at in the last node asked is tried first: a node made by the hundred (an
    // import's curves, wired by name right after) then finds each name without a search.
    thread_local std::array<std::pair<const char*, std::uint32_t>, 256> foundAt{};
    auto& hint = foundAt[(reinterpret_cast<std::uintptr_t>(name) * 0x9E3779B97F4A7C15ull) >> 56];
    if (hint.first == name) {
        const AttributeMap::value_type* entry = Attributes.FiledEntry(hint.second);
        if (entry && SameText(entry->first, name)) {
            slot.store(entry, std::memory_order_relaxed);
            return entry->second.get();
        }
    }
    const AttributeMap::value_type* entry = SearchAndNote(Attributes, name, hint);
    if (!entry)
        return nullptr;
    slot.store(entry, std::memory_order_relaxed);
    return entry->second.get();
}


namespace {
// A marking pass is one outermost call of SGBaseNode::MarkDirty(true) with everything it reaches.
// Within a pass only marking runs, and marking only ever leaves each output in its marked state
// (dirty, or clean for a never-dirty one); so once a node has walked its outputs in this pass, a
// second walk would find every output already so and change nothing.
std::atomic<std::uint64_t> MarkingPasses{0};
thread_local std::uint64_t CurrentMarkingPass = 0;
thread_local int MarkingDepth = 0;

struct MarkingScope {
    MarkingScope()
    {
        if (MarkingDepth++ == 0)
            CurrentMarkingPass = MarkingPasses.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    ~MarkingScope() { --MarkingDepth; }
    MarkingScope(const MarkingScope&) = delete;
    MarkingScope& operator=(const MarkingScope&) = delete;
};
} // namespace

namespace {
std::atomic<std::uint64_t> ValueWrites{0};
} // namespace

std::uint64_t SceneWriteCount()
{
    return MarkingPasses.load(std::memory_order_relaxed) + ValueWrites.load(std::memory_order_relaxed) +
        NodeRegistry::Generation();
}

void NoteValueWrite()
{
    ValueWrites.fetch_add(1, std::memory_order_relaxed);
}

void SGBaseNode::MarkDirty(bool dirty)
{
    Dirty = dirty;
    if (!dirty)
        return;
    AllInputsCleanMemo = false;
    // Reached again within a pass (through a second input): told before a scope is opened.
    if (MarkingDepth > 0 && OutputsMarkedInPass == CurrentMarkingPass)
        return;
    const MarkingScope scope;
    if (OutputsMarkedInPass == CurrentMarkingPass)
        return;
    // Marking only sets flags, so the order of the outputs, and of the nodes they reach, does not
    // matter. Every output is in its marked state once the first loop ends, so a walk that comes
    // back here from the nodes reached would change nothing.
    // Always- and never-dirty outputs never pass a marking on, and once a marking left them in
    // their marked state only a change of their flags from outside (counted in FlagsTakenCount)
    // takes them out of it: until then they are not visited.
    const std::uint64_t flagsTaken = SGBaseAttribute::FlagsTakenCount();
    const bool quietSettled = QuietOutputsSettledIn == flagsTaken;
    SGBaseAttribute* const* outputs = OutputList.data();
    const std::size_t walked = quietSettled ? FromInputsOutputCount : OutputList.size();
    for (std::size_t i = 0; i < walked; ++i)
        PrefetchAttribute(outputs[i]);
    SGBaseAttribute::PendingOwners reached;
    if (quietSettled) {
        // Every output walked is of policy FromInputs: a clean one is marked, a dirty one is so already.
        for (std::size_t i = 0; i < walked; ++i) {
            if (!outputs[i]->IsDirty())
                outputs[i]->MarkCleanOutputLeavingOwners(reached);
        }
    } else {
        for (std::size_t i = 0; i < walked; ++i) {
            // An output already in its marked state (dirty, or clean for a never-dirty one) is left
            // as marking would leave it, without the call.
            SGBaseAttribute* attribute = outputs[i];
            if (attribute->IsDirty() == attribute->IsNeverDirty())
                attribute->MarkDirtyLeavingOwners(reached);
        }
        SettleQuietOutputs(flagsTaken);
    }
    OutputsMarkedInPass = CurrentMarkingPass;
    reached.ForEach([](SGBaseNode* owner) {
        // A node reached a second time in this pass (through its second input) holds what
        // MarkDirty(true) would set again, and would return at once: it is not called.
        if (owner->OutputsMarkedInPass == CurrentMarkingPass && owner->Dirty && !owner->AllInputsCleanMemo)
            return;
        owner->MarkDirty(true);
    });
}

void SGBaseNode::SettleQuietOutputs(std::uint64_t flagsTaken)
{
    const auto fromInputs = [](const SGBaseAttribute* attribute) { return attribute->GetDirtyPolicy() == FromInputs; };
    const auto quiet = std::partition(OutputList.begin(), OutputList.end(), fromInputs);
    const auto count = static_cast<std::size_t>(quiet - OutputList.begin());
    // A list too long to count here is walked whole every time.
    if (count > std::numeric_limits<std::uint16_t>::max())
        return;
    FromInputsOutputCount = static_cast<std::uint16_t>(count);
    QuietOutputsSettledIn = flagsTaken;
}

bool SGBaseNode::AnyInputMarked() const
{
    using MarkWord [[gnu::may_alias]] = std::uint64_t;
    const auto* words = reinterpret_cast<const MarkWord*>(InputMarks.data());
    std::uint64_t any = 0;
    for (std::size_t w = 0; w < MarkWordsInUse; ++w)
        any |= __atomic_load_n(words + w, __ATOMIC_RELAXED);
    return any != 0;
}

bool SGBaseNode::FindDirtyInput() const
{
    // A never-dirty input is made dirty only by its creation and is cleaned by no read the node has
    // to make (a skeleton never reads its "BindPoses"): counting it would keep every output dirty,
    // and every node below evaluating again on each read, for good.
    const auto counts = [](const SGBaseAttribute* attribute) {
        return attribute->IsDirty() && !attribute->IsHubGenerated() && !attribute->IsNeverDirty();
    };
    // The input found dirty last time first: any dirty input answers.
    const std::size_t hint = DirtyInputHint.load(std::memory_order_relaxed);
    if (hint < InputList.size() && counts(InputList[hint]))
        return true;
    if (InputRecordValid()) {
        // Only a marked input can be dirty; after an update that found its inputs clean (the
        // write step) none is marked.
        if (!AnyInputMarked()) {
            AllInputsCleanMemo = InWriteStep;
            return false;
        }
        for (std::uint64_t marked = MarkedInputs(); marked; marked &= marked - 1) {
            const auto i = static_cast<std::size_t>(std::countr_zero(marked));
            if (i < InputMarkCount - 1) {
                if (counts(InputList[i])) {
                    DirtyInputHint.store(static_cast<std::uint32_t>(i), std::memory_order_relaxed);
                    return true;
                }
                continue;
            }
            for (std::size_t j = i; j < InputList.size(); ++j) {
                if (counts(InputList[j])) {
                    DirtyInputHint.store(static_cast<std::uint32_t>(j), std::memory_order_relaxed);
                    return true;
                }
            }
        }
        AllInputsCleanMemo = InWriteStep;
        return false;
    }
    for (std::size_t i = 0; i < InputList.size(); ++i) {
        if (counts(InputList[i])) {
            DirtyInputHint.store(static_cast<std::uint32_t>(i), std::memory_order_relaxed);
            return true;
        }
    }
    AllInputsCleanMemo = InWriteStep;
    return false;
}

void SGBaseNode::CommitAttributes()
{
    for (const auto& [name, attribute] : Attributes) {
        if (attribute->IsUndoable())
            attribute->Commit(false);
    }
}

void SGBaseNode::Update()
{
    Dirty = false;
    if (auto* name = NameInput.Find(*this)) {
        const int slot = NameInput.GetMarkSlot();
        if (!KeepsInputRecord) {
            name->ReadInPlace([this](const std::string& text) { ObjectModel::Rename(Object.get(), text); });
        } else if (InputNeedsRead(slot)) {
            name->ReadInPlace([this](const std::string& text) {
                NameRead = text;
                ObjectModel::Rename(Object.get(), text);
            });
            InputWasRead(slot, *name);
        } else if (Object) {
            // ObjectModel::Rename, read inline: the name is set on every update.
            Object->SetName(NameRead);
        }
    }
    ReadInputs();
    Compute();
    InWriteStep = true;
    AllInputsCleanMemo = false;
    if (auto* self = SelfOutput.Find(*this)) {
        if (self == SelfHoldsUUID && self->GetValueVersion() == SelfHoldsUUIDInVersion) {
            self->RewriteEqualValue();
        } else {
            self->SetValue(GetUUIDText());
            SelfHoldsUUID = self;
            SelfHoldsUUIDInVersion = self->GetValueVersion();
        }
    }
    WriteOutputs();
    InWriteStep = false;
    AllInputsCleanMemo = false;
}

#define POSEWRIGHT_ADD_FACTORY(Function, T)                                                         \
    bool SGBaseNode::Function(AttributeName name, int direction, int policy, bool isUndoable, const T& value) \
    {                                                                                                       \
        return AddTypedAttribute<T>(std::move(name), direction, policy, isUndoable, value);                 \
    }
#define POSEWRIGHT_ADD_ENUM_FACTORY(Function, E)                                                      \
    bool SGBaseNode::Function(AttributeName name, int direction, int policy, bool isUndoable, int value) \
    {                                                                                                 \
        return AddTypedAttribute<E>(std::move(name), direction, policy, isUndoable, static_cast<E>(value)); \
    }
#define POSEWRIGHT_CREATE_FACTORY(Function, T)                                                                   \
    std::shared_ptr<SGAttribute<T>> Function(AttributeName name, int direction, int policy, SGBaseNode* owner, \
                                             bool isUndoable, const T& value)                                   \
    {                                                                                                        \
        return CreateAttribute<T>(std::move(name), direction, policy, owner, isUndoable, value);             \
    }
#include "scenegraph/core/AttributeFactoryList.h"
#undef POSEWRIGHT_ADD_FACTORY
#undef POSEWRIGHT_ADD_ENUM_FACTORY
#undef POSEWRIGHT_CREATE_FACTORY

} // namespace TAVO::SG
