#include "scenegraph/attributes/SGBaseAttribute.h"

#include "scenegraph/attributes/RandomUuid.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <ostream>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TAVO::SG {

namespace {
// The two upper-case hex digits of each byte value.
constexpr std::array<std::array<char, 2>, 256> HexPairs = [] {
    constexpr char Hex[] = "0123456789ABCDEF";
    std::array<std::array<char, 2>, 256> pairs{};
    for (std::size_t byte = 0; byte < pairs.size(); ++byte)
        pairs[byte] = {Hex[byte >> 4], Hex[byte & 0xFu]};
    return pairs;
}();
} // namespace

namespace {
constexpr std::size_t UuidTextLength = 36;

#if defined(__SSE2__)
// The 32 hex digits of the 16 bytes (in text order) `bytes`, upper case, computed side by side.
[[gnu::always_inline]] inline void FormatHexDigits(__m128i bytes, char* digits)
{
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble);
    const __m128i low = _mm_and_si128(bytes, nibble);
    const auto toDigits = [](__m128i values) {
        const __m128i letters = _mm_cmpgt_epi8(values, _mm_set1_epi8(9));
        return _mm_add_epi8(_mm_add_epi8(values, _mm_set1_epi8('0')), _mm_and_si128(letters, _mm_set1_epi8('A' - '0' - 10)));
    };
    // Each byte's high digit before its low one.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(digits), toDigits(_mm_unpacklo_epi8(high, low)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(digits + 16), toDigits(_mm_unpackhi_epi8(high, low)));
}
#endif

// Writes the 36 characters of a UUID's text to `text`.
[[gnu::always_inline]] inline void FormatUuidText(const QUuid& uuid, char* text)
{
#if defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little) {
        // All 32 digits at once, then placed between the dashes: every connection end made writes
        // one such text, and the digits one byte at a time were most of the work.
        const std::uint64_t head = std::uint64_t{uuid.data1} << 32 | std::uint64_t{uuid.data2} << 16 | uuid.data3;
        std::uint64_t tail = 0;
        std::memcpy(&tail, uuid.data4, sizeof tail);
        char digits[32];
        FormatHexDigits(_mm_set_epi64x(static_cast<long long>(tail), static_cast<long long>(__builtin_bswap64(head))),
                        digits);
        std::memcpy(text, digits, 8);
        text[8] = '-';
        std::memcpy(text + 9, digits + 8, 4);
        text[13] = '-';
        std::memcpy(text + 14, digits + 12, 4);
        text[18] = '-';
        std::memcpy(text + 19, digits + 16, 4);
        text[23] = '-';
        std::memcpy(text + 24, digits + 20, 12);
        return;
    }
#endif
    // Formatted here rather than through QString: every registration and look-up of an attribute,
    // and each end of every connection, goes through this text. Each byte's two digits are one
    // copy from the table at a fixed place, without a loop or a test for the dashes.
    const auto put = [text](std::size_t at, std::uint8_t byte) { std::memcpy(text + at, HexPairs[byte].data(), 2); };
    put(0, static_cast<std::uint8_t>(uuid.data1 >> 24));
    put(2, static_cast<std::uint8_t>(uuid.data1 >> 16));
    put(4, static_cast<std::uint8_t>(uuid.data1 >> 8));
    put(6, static_cast<std::uint8_t>(uuid.data1));
    text[8] = '-';
    put(9, static_cast<std::uint8_t>(uuid.data2 >> 8));
    put(11, static_cast<std::uint8_t>(uuid.data2));
    text[13] = '-';
    put(14, static_cast<std::uint8_t>(uuid.data3 >> 8));
    put(16, static_cast<std::uint8_t>(uuid.data3));
    text[18] = '-';
    put(19, uuid.data4[0]);
    put(21, uuid.data4[1]);
    text[23] = '-';
    for (std::size_t byte = 2; byte < 8; ++byte)
        put(24 + 2 * (byte - 2), uuid.data4[byte]);
}
} // namespace

std::string QUuidToString(const QUuid& uuid)
{
    std::array<char, UuidTextLength> text;
    FormatUuidText(uuid, text.data());
    return std::string(text.data(), text.size());
}

void UuidText::AssignUuid(const QUuid& uuid)
{
    static_assert(UuidTextLength <= InlineCapacity);
    Release();
    FormatUuidText(uuid, Inline);
    Size = UuidTextLength;
}

void UuidText::Assign(std::string_view text)
{
    // The text may be a view into this one: it is copied before the old one is dropped.
    if (text.size() > InlineCapacity) {
        char* heap = new char[text.size()];
        std::memcpy(heap, text.data(), text.size());
        Release();
        Heap = heap;
    } else if (Size > InlineCapacity) {
        char* old = Heap;
        if (!text.empty())
            std::memcpy(Inline, text.data(), text.size());
        delete[] old;
    } else if (!text.empty()) {
        std::memmove(Inline, text.data(), text.size());
    }
    Size = text.size();
}

bool operator==(const std::vector<UuidText>& texts, const std::vector<std::string>& others)
{
    return std::equal(texts.begin(), texts.end(), others.begin(), others.end(),
                      [](const UuidText& text, const std::string& other) { return text == other; });
}

std::ostream& operator<<(std::ostream& stream, const UuidText& text)
{
    return stream << text.view();
}

QUuid QUuidFromString(const std::string& text)
{
    return QUuid::fromString(QString::fromStdString(text));
}

namespace {
// The value of each upper-case hex digit, 0xFF for every other character.
constexpr std::array<std::uint8_t, 256> HexDigitValues = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(0xFF);
    for (int c = 0; c < 10; ++c)
        values[static_cast<std::size_t>('0' + c)] = static_cast<std::uint8_t>(c);
    for (int c = 0; c < 6; ++c)
        values[static_cast<std::size_t>('A' + c)] = static_cast<std::uint8_t>(10 + c);
    return values;
}();
} // namespace

bool ParseExactUuidText(std::string_view text, QUuid& uuid)
{
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return false;
    // Where each of the 16 bytes' two digits start.
    static constexpr std::array<std::uint8_t, 16> Starts = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
    std::array<std::uint8_t, 16> bytes{};
    std::uint8_t invalid = 0;
    for (std::size_t byte = 0; byte < bytes.size(); ++byte) {
        const std::uint8_t high = HexDigitValues[static_cast<unsigned char>(text[Starts[byte]])];
        const std::uint8_t low = HexDigitValues[static_cast<unsigned char>(text[Starts[byte] + 1u])];
        invalid |= static_cast<std::uint8_t>(high | low);
        bytes[byte] = static_cast<std::uint8_t>(high << 4 | (low & 0x0F));
    }
    if (invalid & 0xF0)
        return false;
    const auto word = [&](std::size_t from, std::size_t count) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < count; ++i)
            value = value << 8 | bytes[from + i];
        return value;
    };
    uuid = QUuid(word(0, 4), static_cast<ushort>(word(4, 2)), static_cast<ushort>(word(6, 2)), bytes[8], bytes[9],
                 bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return true;
}

const std::string& SharedText::EmptyText()
{
    static const std::string empty;
    return empty;
}

SGBaseAttribute::SGBaseAttribute(InfoBlocks& blocks)
    : Info(blocks[0])
    , CommittedInfo(&blocks[1])
{
}

void SGBaseAttribute::SetUpInfo(AttributeName name, AttributeDirection direction, DirtyPolicy policy,
                                const SGBaseNode* owner, bool isUndoable)
{
    Info.Name = std::move(name);
    Info.UUID = NewRandomUuid();
    Info.Direction = direction;
    Info.Policy = policy;
    Info.Dirty = true;
    Info.IsUndoable = isUndoable;
    if (owner)
        Info.attachednodeuuid = owner->GetSharedUUIDText();
    // The committed block is fresh too: only what was just set differs from its defaults, so only
    // that is copied (a whole-block assignment walks every list and text; an import makes thousands).
    AttributeInfo& committed = *CommittedInfo;
    committed.Direction = direction;
    committed.Policy = policy;
    committed.Dirty = true;
    committed.IsUndoable = isUndoable;
    committed.Name = Info.Name;
    committed.UUID = Info.UUID;
    committed.attachednodeuuid = Info.attachednodeuuid;
    // Not counted in FlagsTaken: no node lists the attribute yet, and one that lists it later
    // makes its next marking walk every output.
    CopyFlagsFromInfo(true);
}

SGBaseAttribute::InfoBlocks SGBaseAttribute::FreshInfoBlocks(AttributeName name, AttributeDirection direction,
                                                             DirtyPolicy policy, const SGBaseNode* owner, bool isUndoable)
{
    const QUuid uuid = NewRandomUuid();
    SharedText ownerText = owner ? owner->GetSharedUUIDText() : SharedText();
    // Each block made in its place in the array (a returned prvalue, and the named block it returns,
    // are not copied). Made as a default block with its own fields set, not as one aggregate: the
    // compiler zero-fills a whole aggregate of mostly empty fields first (two 176-byte fills per
    // attribute), where the default block writes only what is not left unread.
    const auto block = [&](AttributeName&& blockName, SharedText&& blockOwner) {
        AttributeInfo info;
        info.Direction = direction;
        info.Policy = policy;
        info.Dirty = true;
        info.IsUndoable = isUndoable;
        info.Name = std::move(blockName);
        info.UUID = uuid;
        info.attachednodeuuid = std::move(blockOwner);
        return info;
    };
    AttributeName committedName = name;
    SharedText committedOwner = ownerText;
    return InfoBlocks{block(std::move(name), std::move(ownerText)), block(std::move(committedName), std::move(committedOwner))};
}

namespace {
// `to` := `from`, field by field, but for the destination texts, which the caller sees to: a commit
// runs on each end of every connection made, and a whole-block assignment walked every list and
// took the owner's shared text anew (two atomic counts) each time.
void AssignAllButDestinations(AttributeInfo& to, const AttributeInfo& from)
{
    static_assert(sizeof(AttributeInfo) == 176, "a field added to AttributeInfo is to be committed here too");
    to.Direction = from.Direction;
    to.Policy = from.Policy;
    to.Dirty = from.Dirty;
    to.IsUndoable = from.IsUndoable;
    to.IsHubGenerated = from.IsHubGenerated;
    to.HubCount = from.HubCount;
    to.Name = from.Name;
    to.UUID = from.UUID;
    // Nearly always the same text already (both empty for an output or an unconnected input): told
    // inline, without the out-of-line copy.
    if (!(to.SourceUUID == from.SourceUUID))
        to.SourceUUID = from.SourceUUID;
    if (!to.AuxTexts.empty() || !from.AuxTexts.empty())
        to.AuxTexts = from.AuxTexts;
    to.attachednodeuuid = from.attachednodeuuid;
    to.HubUUID = from.HubUUID;
}
} // namespace

void SGBaseAttribute::CommitInfoBlock()
{
    AssignAllButDestinations(*CommittedInfo, Info);
    const std::vector<UuidText>& current = Info.DestinationUUIDs;
    std::vector<UuidText>& committed = CommittedInfo->DestinationUUIDs;
    // The lists agree already (an input's, or an output's committed twice without a change between).
    if (CommittedDestinationsAgree >= current.size() && committed.size() == current.size()) {
        CommittedDestinationsAgree = current.size();
        return;
    }
    const std::size_t agree = std::min({CommittedDestinationsAgree, current.size(), committed.size()});
    if (committed.capacity() < current.size())
        committed.reserve(current.capacity());
    // One destination added since the lists last agreed (the commit before each connection made
    // from an output): that text is appended alone, without a resize and a copy of a range.
    if (agree == committed.size() && current.size() == agree + 1) {
        committed.push_back(current.back());
        CommittedDestinationsAgree = current.size();
        return;
    }
    committed.resize(current.size());
    std::copy(current.begin() + static_cast<std::ptrdiff_t>(agree), current.end(),
              committed.begin() + static_cast<std::ptrdiff_t>(agree));
    CommittedDestinationsAgree = current.size();
}

void SGBaseAttribute::TakeFlagsFromInfo(bool withDirty)
{
    const DirtyPolicy policyBefore = Policy;
    const bool dirtyBefore = IsDirty();
    CopyFlagsFromInfo(withDirty);
    // Only an always- or never-dirty attribute can leave the state a marking left it in.
    if ((policyBefore != FromInputs || Policy != FromInputs) && (Policy != policyBefore || IsDirty() != dirtyBefore))
        FlagsTaken.fetch_add(1, std::memory_order_relaxed);
}

void SGBaseAttribute::CopyFlagsFromInfo(bool withDirty)
{
    NoteChange();
    Direction = Info.Direction;
    Policy = Info.Policy;
    Modes = ModesOf(Direction, Policy, Info.IsHubGenerated);
    if (withDirty)
        SetDirtyFlag(Info.Dirty);
}

// The blocks go with the typed attribute, before this base.
SGBaseAttribute::~SGBaseAttribute() = default;

SGBaseNode* SGBaseAttribute::FindOwnerNode() const
{
    // Every read and dirty walk asks for the owner; a look-up of the UUID text each time cost more
    // than the evaluation itself. The answer stands while no node has left the registry (a node
    // leaves it before it is destroyed) and the owner's text is the one it was found by: every
    // write of attachednodeuuid forgets it (ForgetOwner).
    const std::uint64_t generation = NodeRegistry::RemovalGeneration();
    SGBaseNode* owner = SceneGraph::GetInstance()->GetSGNode(Info.attachednodeuuid);
    if (owner) {
        OwnerCache.store(owner, std::memory_order_relaxed);
        OwnerCacheGeneration.store(generation, std::memory_order_release);
    }
    return owner;
}

void SGBaseAttribute::SetAttachedNodeUUID(SharedText nodeUUID)
{
    Info.attachednodeuuid = std::move(nodeUUID);
    ForgetOwner();
    NoteChange();
}

void SGBaseAttribute::ForgetOwner()
{
    OwnerCacheGeneration.store(0, std::memory_order_relaxed);
}

void SGBaseAttribute::InvalidateConnectionLookups()
{
    NoteChange();
    SourceState = SourceUnknown;
    ForgetSourceReads();
    DestinationState = DestinationsUnknown;
}

void SGBaseAttribute::InvalidateLookups()
{
    InvalidateConnectionLookups();
    ForgetOwner();
}

void SGBaseAttribute::ReleaseLookups()
{
    SourceCache.reset();
    DestinationCache.clear();
    InvalidateLookups();
}

std::shared_ptr<SGBaseAttribute> SGBaseAttribute::GetSource()
{
    return GetSourcePointer() ? SourceCache : nullptr;
}

SGBaseAttribute* SGBaseAttribute::ResolveSource()
{
    // Most inputs of a new node are unconnected: no attribute is registered under an empty text
    // (GetAttributeByUUID answers null for it), so there is nothing to look up.
    if (Info.SourceUUID.empty()) {
        SourceCache.reset();
        SourceState = SourceOfOtherType;
        return nullptr;
    }
    SourceCache = SceneGraph::GetInstance()->GetAttributeByUUID(Info.SourceUUID.view());
    SourceState = SourceCache && SourceCache->ValueTypeTag == ValueTypeTag ? SourceOfSameType : SourceOfOtherType;
    return SourceCache.get();
}

const SGBaseAttribute::DestinationList& SGBaseAttribute::ResolveDestinations()
{
    DestinationCache.clear();
    SceneGraph* graph = SceneGraph::GetInstance();
    for (const UuidText& uuid : Info.DestinationUUIDs) {
        if (auto destination = graph->GetAttributeByUUID(uuid.view()))
            DestinationCache.push_back(std::move(destination));
    }
    DestinationState = DestinationCache.empty() ? NoDestinations : SomeDestinations;
    return DestinationCache;
}

bool SGBaseAttribute::SetSource(const std::shared_ptr<SGBaseAttribute>& source)
{
    if (!source)
        return false;
    Commit(false);
    Info.SourceUUID.AssignUuid(source->GetUUID());
    NoteChange();
    SourceState = SourceUnknown;
    ForgetSourceReads();
    return true;
}

bool SGBaseAttribute::SetRegisteredSource(const std::shared_ptr<SGBaseAttribute>& source)
{
    if (!SetSource(source))
        return false;
    SourceCache = source;
    SourceState = source->ValueTypeTag == ValueTypeTag ? SourceOfSameType : SourceOfOtherType;
    return true;
}

void SGBaseAttribute::CommitInfo()
{
    PutFlagsIntoInfo();
    CommitInfoBlock();
    InvalidateConnectionLookups();
}

bool SGBaseAttribute::ClearSource()
{
    PutFlagsIntoInfo();
    CommitInfoBlock();
    Info.SourceUUID.clear();
    InvalidateConnectionLookups();
    return true;
}

bool SGBaseAttribute::AddDestination(const std::shared_ptr<SGBaseAttribute>& destination)
{
    if (!destination)
        return false;
    Commit(false);
    Info.DestinationUUIDs.emplace_back(destination->GetUUID());
    DestinationState = DestinationsUnknown;
    return true;
}

bool SGBaseAttribute::RemoveDestination(const std::shared_ptr<SGBaseAttribute>& destination)
{
    DestinationState = DestinationsUnknown;
    if (!destination)
        return false;
    auto& list = Info.DestinationUUIDs;
    const auto found = std::find(list.begin(), list.end(), UuidText(destination->GetUUID()));
    if (found == list.end())
        return false;
    CommittedDestinationsAgree = std::min(CommittedDestinationsAgree, static_cast<std::size_t>(found - list.begin()));
    list.erase(found);
    return true;
}

void SGBaseAttribute::RefreshDirtyGivenOwner(const SGBaseNode* owner)
{
    // The flag is stored once, so that a reader never sees it pass through a value it does not end at.
    bool dirty = false;
    if (IsAlwaysDirty()) {
        dirty = true;
    } else if (IsNeverDirty()) {
        dirty = false;
    } else if (IsInput()) {
        const SGBaseAttribute* source = GetSourcePointer();
        dirty = source && source->IsDirty();
    } else if (owner) {
        dirty = owner->HasDirtyInput();
    }
    SetDirtyFlag(dirty);
}

void SGBaseAttribute::PendingOwners::MarkAll() const
{
    ForEach([](SGBaseNode* owner) { owner->MarkDirty(true); });
}

void SGBaseAttribute::MarkDirty()
{
    // A dirty attribute that may stay dirty is where every marking stops: a new input (made dirty)
    // is marked on each connection made to it.
    if (IsDirty() && !IsNeverDirty())
        return;
    PendingOwners owners;
    MarkDirtyLeavingOwners(owners);
    owners.MarkAll();
}

void SGBaseAttribute::MarkDirtyLeavingOwners(PendingOwners& owners)
{
    // A flag that already holds its marked state is not stored again: a walk reaches many such
    // attributes, and a store would take their cache lines away from other cores' readers.
    const bool dirty = IsDirty();
    if (IsAlwaysDirty()) {
        if (!dirty)
            SetDirtyFlag(true);
        return;
    }
    if (IsNeverDirty()) {
        if (dirty)
            SetDirtyFlag(false);
        return;
    }
    if (dirty)
        return;
    SetDirtyFlag(true);
    if (IsInput()) {
        if (SGBaseNode* owner = GetOwnerNode())
            owners.Add(owner);
        return;
    }
    MarkDestinationsLeavingOwners(owners);
}

} // namespace TAVO::SG
