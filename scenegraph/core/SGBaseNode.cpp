#include "scenegraph/core/SGBaseNode.h"

#include "scenegraph/core/ObjectModelBridge.h"

#include "scenegraph/attributes/RandomUuid.h"

#include "scenegraph/attributes/ValueTraits.h"

#include <algorithm>

namespace TAVO::SG {

SGBaseNode::SGBaseNode(std::shared_ptr<Base::BaseNode> object)
    : UUID(NewRandomUuid())
    , UUIDText(QUuidToString(UUID))
    , Object(std::move(object))
{
    MarkDirty(true);
    Undoable = true;
    AddStringAttribute("Name", Input, FromInputs, true, ObjectModel::NameOf(Object.get()));
    AddStringAttribute("Self", Output, FromInputs, true, GetUUID());
    AddBoolAttribute("ForceUpdate", Output, AlwaysDirty, false, true);
}

SGBaseNode::~SGBaseNode()
{
    for (const auto& [name, attribute] : Attributes)
        attribute->ReleaseLookups();
    Attributes.clear();
    Object.reset();
}

void SGBaseNode::SetUUID(const QUuid& uuid)
{
    UUID = uuid;
    UUIDText = QUuidToString(uuid);
    SelfHoldsUUID = nullptr;
}

bool SGBaseNode::AddAttribute(std::shared_ptr<SGBaseAttribute> attribute)
{
    std::string name = attribute->GetName();
    auto& held = Attributes[std::move(name)];
    if (held) {
        std::erase(InputList, held.get());
        std::erase(OutputList, held.get());
    }
    held = std::move(attribute);
    ListByDirection(held.get());
    ++BodyVersion;
    SelfHoldsUUID = nullptr;
    return true;
}

void SGBaseNode::ListByDirection(SGBaseAttribute* attribute)
{
    if (attribute->GetDirection() == Input)
        InputList.push_back(attribute);
    else if (attribute->GetDirection() == Output)
        OutputList.push_back(attribute);
}

void SGBaseNode::AttributesReplaced()
{
    InputList.clear();
    OutputList.clear();
    for (const auto& [name, attribute] : Attributes)
        ListByDirection(attribute.get());
    for (auto& slot : NameSlots)
        slot.store(nullptr, std::memory_order_relaxed);
    ++BodyVersion;
    SelfHoldsUUID = nullptr;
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
    const AttributeMap::value_type* entries[2] = {NameSlots[first].load(std::memory_order_relaxed),
                                                  NameSlots[second].load(std::memory_order_relaxed)};
    for (const AttributeMap::value_type* entry : entries) {
        if (entry && SameText(entry->first, name))
            return entry->second.get();
    }
    const auto found = Attributes.find(name);
    if (found == Attributes.end())
        return nullptr;
    NameSlots[entries[0] && !entries[1] ? second : first].store(&*found, std::memory_order_relaxed);
    return found->second.get();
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

void SGBaseNode::MarkDirty(bool dirty)
{
    Dirty = dirty;
    if (!dirty)
        return;
    AllInputsCleanMemo = false;
    const MarkingScope scope;
    if (OutputsMarkedInPass == CurrentMarkingPass)
        return;
    // Marking only sets flags, so the order of the outputs does not matter.
    for (SGBaseAttribute* attribute : OutputList)
        attribute->MarkDirty();
    OutputsMarkedInPass = CurrentMarkingPass;
}

bool SGBaseNode::HasDirtyInput() const
{
    if (InWriteStep && AllInputsCleanMemo)
        return false;
    const auto counts = [](const SGBaseAttribute* attribute) {
        return attribute->IsDirty() && !attribute->IsHubGenerated();
    };
    const std::size_t hint = DirtyInputHint.load(std::memory_order_relaxed);
    if (hint < InputList.size() && counts(InputList[hint]))
        return true;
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
    if (auto* name = NameInput.Find(*this))
        name->ReadInPlace([this](const std::string& text) { ObjectModel::Rename(Object.get(), text); });
    ReadInputs();
    Compute();
    InWriteStep = true;
    AllInputsCleanMemo = false;
    if (auto* self = SelfOutput.Find(*this)) {
        if (self == SelfHoldsUUID && self->GetValueVersion() == SelfHoldsUUIDInVersion) {
            self->RewriteEqualValue();
        } else {
            self->SetValue(UUIDText);
            SelfHoldsUUID = self;
            SelfHoldsUUIDInVersion = self->GetValueVersion();
        }
    }
    WriteOutputs();
    InWriteStep = false;
    AllInputsCleanMemo = false;
}

#define POSEWRIGHT_ADD_FACTORY(Function, T)                                                         \
    bool SGBaseNode::Function(std::string name, int direction, int policy, bool isUndoable, const T& value) \
    {                                                                                                       \
        return AddTypedAttribute<T>(std::move(name), direction, policy, isUndoable, value);                 \
    }
#define POSEWRIGHT_ADD_ENUM_FACTORY(Function, E)                                                      \
    bool SGBaseNode::Function(std::string name, int direction, int policy, bool isUndoable, int value) \
    {                                                                                                 \
        return AddTypedAttribute<E>(std::move(name), direction, policy, isUndoable, static_cast<E>(value)); \
    }
#define POSEWRIGHT_CREATE_FACTORY(Function, T)                                                                   \
    std::shared_ptr<SGAttribute<T>> Function(std::string name, int direction, int policy, SGBaseNode* owner, \
                                             bool isUndoable, const T& value)                                \
    {                                                                                                        \
        return CreateAttribute<T>(std::move(name), direction, policy, owner, isUndoable, value);             \
    }
#include "scenegraph/core/AttributeFactoryList.h"
#undef POSEWRIGHT_ADD_FACTORY
#undef POSEWRIGHT_ADD_ENUM_FACTORY
#undef POSEWRIGHT_CREATE_FACTORY

} // namespace TAVO::SG
