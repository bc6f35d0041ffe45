#pragma once
// The info block of a scene-graph attribute and the two small enumerations it carries.
#include "core/utils/ObjectPool.h"
#include "scenegraph/attributes/AttributeName.h"

#include <QUuid>

#include <bit>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace TAVO::SG {

// Where an attribute's value comes from. Stored as a 32-bit integer; archives and JSON carry the number.
enum AttributeDirection : std::int32_t {
    Input = 0,  // taken from the connected source, or set directly
    Output = 1, // computed by the owner node's update
};

// How an attribute's dirty flag behaves. Any value other than AlwaysDirty and NeverDirty acts as FromInputs.
enum DirtyPolicy : std::int32_t {
    FromInputs = 0,
    AlwaysDirty = 1,
    NeverDirty = 2,
};

// An immutable text that copies share instead of duplicating: a node's UUID text, which each of its
// attributes carries in both info blocks (an import makes thousands of attributes, and copying the
// 36 characters into each block was an allocation apiece). Compares by content; an assignment of
// the text it already holds keeps the shared one.
class SharedText {
public:
    SharedText() = default;
    SharedText(const std::string& text) { Assign(text); }
    SharedText(std::string&& text) { Assign(std::move(text)); }
    SharedText(const char* text) { Assign(std::string(text)); }
    SharedText(const SharedText&) = default;
    SharedText(SharedText&&) noexcept = default;
    // Taking the text already shared leaves the count alone (a commit copies a block's owner text
    // onto the one it holds already).
    SharedText& operator=(const SharedText& other)
    {
        if (Text != other.Text)
            Text = other.Text;
        return *this;
    }
    SharedText& operator=(SharedText&&) noexcept = default;
    SharedText& operator=(const std::string& text)
    {
        Assign(text);
        return *this;
    }
    SharedText& operator=(std::string&& text)
    {
        Assign(std::move(text));
        return *this;
    }
    SharedText& operator=(const char* text) { return *this = std::string(text); }
    // The text moved into a block carved from `arena` (from the object pool when null) rather than
    // one of the general heap: a node's UUID text, made with every node next to its attributes.
    static SharedText MadeIn(Common::PoolArena* arena, std::string&& text)
    {
        SharedText made;
        if (text.empty())
            return made;
        if (arena)
            made.Text = std::allocate_shared<const std::string>(Common::ArenaAllocator<std::string>(*arena), std::move(text));
        else
            made.Text = std::allocate_shared<const std::string>(Common::PoolAllocator<std::string>(), std::move(text));
        return made;
    }

    const std::string& str() const { return Text ? *Text : EmptyText(); }
    operator const std::string&() const { return str(); }
    bool empty() const { return str().empty(); }
    std::size_t size() const { return str().size(); }

    bool operator==(const SharedText& other) const { return Text == other.Text || str() == other.str(); }
    friend bool operator==(const SharedText& text, const std::string& other) { return text.str() == other; }
    friend bool operator==(const SharedText& text, const char* other) { return text.str() == other; }

private:
    template <class String>
    void Assign(String&& text)
    {
        if (text == str())
            return;
        Text = text.empty() ? nullptr : std::make_shared<const std::string>(std::forward<String>(text));
    }
    static const std::string& EmptyText();

    std::shared_ptr<const std::string> Text; // null for the empty text
};

// The text of a connection end: an attribute's UUID text, as QUuidToString writes it. Texts of up to
// 40 characters (every UUID text) lie inside the object, so that making, copying and committing a
// connection allocates nothing for them (an import makes thousands of connections, and each end was
// a 36-character std::string apiece, past its inline 15); any longer text is kept on the heap.
// Compares by content with itself and with std::string, string views and C strings; converts to a
// std::string wherever one is asked for.
class UuidText {
public:
    // Provided, not defaulted: `UuidText{}` (an info block's empty source, thousands per import)
    // would otherwise zero the whole inline buffer, which no read ever looks at past Size.
    constexpr UuidText() noexcept {}
    UuidText(const char* text) { Assign(std::string_view(text)); }
    explicit UuidText(std::string_view text) { Assign(text); }
    explicit UuidText(const std::string& text) { Assign(std::string_view(text)); }
    // The text QUuidToString(uuid) gives, written in place.
    explicit UuidText(const QUuid& uuid) { AssignUuid(uuid); }
    UuidText(const UuidText& other)
    {
        if (other.Size <= InlineCapacity)
            CopyInline(other);
        else
            Assign(other.view());
    }
    UuidText(UuidText&& other) noexcept { TakeFrom(other); }
    UuidText& operator=(const UuidText& other)
    {
        if (this == &other)
            return *this;
        if (other.Size <= InlineCapacity && Size <= InlineCapacity)
            CopyInline(other);
        else
            Assign(other.view());
        return *this;
    }
    UuidText& operator=(UuidText&& other) noexcept
    {
        if (this != &other) {
            Release();
            TakeFrom(other);
        }
        return *this;
    }
    UuidText& operator=(std::string_view text)
    {
        Assign(text);
        return *this;
    }
    UuidText& operator=(const std::string& text) { return *this = std::string_view(text); }
    UuidText& operator=(const char* text) { return *this = std::string_view(text); }
    ~UuidText() { Release(); }

    // Writes QUuidToString(uuid) in place.
    void AssignUuid(const QUuid& uuid);

    std::string_view view() const { return {data(), Size}; }
    std::string str() const { return std::string(view()); }
    operator std::string() const { return str(); }
    const char* data() const { return Size > InlineCapacity ? Heap : Inline; }
    std::size_t size() const { return Size; }
    bool empty() const { return Size == 0; }
    void clear()
    {
        Release();
        Size = 0;
    }

    bool operator==(const UuidText& other) const { return view() == other.view(); }
    friend bool operator==(const UuidText& text, const std::string& other) { return text.view() == other; }
    friend bool operator==(const UuidText& text, std::string_view other) { return text.view() == other; }
    friend bool operator==(const UuidText& text, const char* other) { return text.view() == other; }

private:
    static constexpr std::size_t InlineCapacity = 40;
    void Assign(std::string_view text);
    void Release()
    {
        if (Size > InlineCapacity)
            delete[] Heap;
    }
    void TakeFrom(UuidText& other) noexcept
    {
        Size = other.Size;
        if (Size > InlineCapacity)
            Heap = other.Heap;
        else
            std::memcpy(Inline, other.Inline, InlineCapacity);
        other.Size = 0;
    }
    // An inline text copied with its whole room: a copy of fixed size is a few moves, where one of
    // the text's own length was a call (each commit and each growth of a destination list copies
    // or moves its texts). The bytes past Size go along unread. This text holds nothing on the heap.
    void CopyInline(const UuidText& other) noexcept
    {
        std::memcpy(Inline, other.Inline, InlineCapacity);
        Size = other.Size;
    }

    std::size_t Size = 0;
    union {
        char Inline[InlineCapacity];
        char* Heap; // when Size > InlineCapacity
    };
};

// Lists of connection ends compare with lists of plain texts by content, in order.
bool operator==(const std::vector<UuidText>& texts, const std::vector<std::string>& others);
// For diagnostics and test failure messages.
std::ostream& operator<<(std::ostream& stream, const UuidText& text);

// Everything about an attribute except its value. Held twice (current and committed);
// a plain value type: copying copies every field deeply.
// The flags every read and dirty walk tests come first, so that they share a cache line with the
// attribute's value guard.
struct AttributeInfo {
    AttributeDirection Direction = Input;
    DirtyPolicy Policy = FromInputs;
    bool Dirty = true;
    bool IsUndoable = false;
    bool IsHubGenerated = false;
    std::int32_t HubCount = 0;
    AttributeName Name;
    QUuid UUID;
    UuidText SourceUUID;                    // empty when unconnected
    std::vector<UuidText> DestinationUUIDs; // in the order added; duplicates allowed
    std::vector<std::string> AuxTexts;         // carried with the block, never read by the attribute core
    SharedText attachednodeuuid;               // owner node's UUID text, empty without owner
    QUuid HubUUID;

    bool operator==(const AttributeInfo&) const = default;
};

// The 36-character, upper-case, brace-less text of a UUID used for every node and attribute.
std::string QUuidToString(const QUuid& uuid);
// Reads such a text back; anything that is not a UUID gives a null QUuid.
QUuid QUuidFromString(const std::string& text);
// Reads back only the exact text QUuidToString makes (36 characters, upper-case digits, dashes in
// their four places), so that a text names a UUID here exactly when it equals that UUID's text.
// False, with uuid untouched, for any other text.
bool ParseExactUuidText(std::string_view text, QUuid& uuid);

// A hash of the 16 bytes of a UUID, for tables keyed by UUID. In line: every registration and
// look-up of an attribute by UUID hashes (an import makes tens of thousands).
struct UuidHash {
    std::size_t operator()(const QUuid& uuid) const noexcept
    {
        // The UUIDs are random: a multiply folds all sixteen bytes into the word.
        const std::uint64_t high = std::uint64_t{uuid.data1} << 32 | std::uint64_t{uuid.data2} << 16 | uuid.data3;
        // The last eight bytes as one word, the first of them highest.
        std::uint64_t low = 0;
        std::memcpy(&low, uuid.data4, sizeof low);
        if constexpr (std::endian::native == std::endian::little)
            low = __builtin_bswap64(low);
        return static_cast<std::size_t>((high ^ (low * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull >> 16 ^ low);
    }
};

} // namespace TAVO::SG
