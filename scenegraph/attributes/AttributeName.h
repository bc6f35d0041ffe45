#pragma once
// The name of an attribute, as its info blocks and its node's map of attributes carry it.
//
// A node class names its attributes with literals and makes the same ones for every node (an import
// makes thousands of attributes, each name held three times: the current block, the committed block
// and the map key). A name given as a literal (or through Fixed) is therefore shared: one text per
// distinct name, made once and kept for the life of the process, which every holder points at, so
// that copying it is copying a pointer and a name of 16 characters or more costs no heap block per
// holder. Any other name (a std::string, a view, a name read from a file or an archive) is held as a
// std::string of its own on the heap (names made at run time are few). The two forms are the same name when their texts are: comparisons are by
// content, and assigning the text a name holds already leaves it as it is.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

namespace TAVO::SG {

class AttributeName {
public:
    AttributeName() = default;
    AttributeName(std::string text) { Take(std::move(text)); }
    explicit AttributeName(std::string_view text) { Take(std::string(text)); }
    // A literal (or any array of characters: its text is then shared for good): the shared text.
    template <std::size_t N>
    AttributeName(const char (&literal)[N])
        : Text(&LiteralText(literal, N - 1))
    {
    }
    // The shared text of `text`, which must be of static storage and never change (a literal, as
    // the names of AttributeHandle and of the node classes' name tables are): it is known by its
    // address alone.
    static AttributeName Fixed(const char* text)
    {
        AttributeName name;
        name.Text = &FixedText(text);
        return name;
    }
    AttributeName(const AttributeName& other)
        : Text(other.Owned ? new std::string(*other.Text) : other.Text)
        , Owned(other.Owned)
    {
    }
    AttributeName(AttributeName&& other) noexcept
        : Text(std::exchange(other.Text, nullptr))
        , Owned(std::exchange(other.Owned, false))
    {
    }
    AttributeName& operator=(const AttributeName& other)
    {
        if (this != &other) {
            if (other.Owned || !other.Text)
                *this = other.view();
            else
                Adopt(other.Text, false);
        }
        return *this;
    }
    AttributeName& operator=(AttributeName&& other) noexcept
    {
        if (this != &other)
            Adopt(std::exchange(other.Text, nullptr), std::exchange(other.Owned, false));
        return *this;
    }
    ~AttributeName()
    {
        if (Owned)
            delete Text;
    }

    AttributeName& operator=(std::string_view text)
    {
        if (view() != text) {
            if (Owned && !text.empty())
                const_cast<std::string*>(Text)->assign(text.data(), text.size());
            else
                Take(std::string(text));
        }
        return *this;
    }
    AttributeName& operator=(const std::string& text) { return *this = std::string_view(text); }
    AttributeName& operator=(const char* text) { return *this = std::string_view(text); }

    const std::string& str() const { return Text ? *Text : EmptyText(); }
    operator const std::string&() const { return str(); }
    std::string_view view() const { return str(); }
    const char* data() const { return str().data(); }
    const char* c_str() const { return str().c_str(); }
    std::size_t size() const { return str().size(); }
    bool empty() const { return str().empty(); }
    // Whether the name points at the shared text (for tests).
    bool IsShared() const { return Text && !Owned; }
    // The shared text's address, which stands for its content for the life of the process (two
    // shared names are the same name exactly when their addresses are); null for any other name.
    const void* SharedAddress() const { return Owned ? nullptr : Text; }

    bool operator==(const AttributeName& other) const { return Text == other.Text || str() == other.str(); }
    friend bool operator==(const AttributeName& name, const std::string& other) { return name.str() == other; }
    friend bool operator==(const AttributeName& name, std::string_view other) { return name.view() == other; }
    friend bool operator==(const AttributeName& name, const char* other) { return name.str() == other; }
    // std::less<std::string>'s order.
    friend bool operator<(const AttributeName& a, const AttributeName& b) { return a.str() < b.str(); }

private:
    // Each thread remembers the shared texts it met by the address they were given at, two places
    // per address, so that the names of a node class, met by the hundred, are found without a lock.
    struct Met {
        const char* Address = nullptr;
        const std::string* Text = nullptr;
    };
    static constexpr std::size_t MetCount = 512;
    static Met* MetPair(const char* text)
    {
        thread_local Met met[MetCount];
        const std::size_t at = (reinterpret_cast<std::uintptr_t>(text) * 0x9E3779B97F4A7C15ull) >> 55;
        return &met[at & ~std::size_t{1}];
    }
    static const std::string& FixedText(const char* text)
    {
        Met* pair = MetPair(text);
        if (pair[0].Address == text)
            return *pair[0].Text;
        if (pair[1].Address == text)
            return *pair[1].Text;
        return Intern(text, pair);
    }
    // The same for an array of characters, which may not be a literal: an address is trusted only
    // with the text it was met with.
    static const std::string& LiteralText(const char* text, std::size_t length)
    {
        Met* pair = MetPair(text);
        for (int i = 0; i < 2; ++i) {
            if (pair[i].Address == text && pair[i].Text->size() == length
                && std::memcmp(pair[i].Text->data(), text, length) == 0)
                return *pair[i].Text;
        }
        return Intern(text, pair);
    }
    // The shared text equal to `text` (up to its terminating zero), remembered in the pair.
    static const std::string& Intern(const char* text, Met* pair);

    static const std::string& EmptyText();
    // Drops the text held and holds `text` (owned or shared).
    void Adopt(const std::string* text, bool owned)
    {
        if (Owned)
            delete Text;
        Text = text;
        Owned = owned;
    }
    // Holds `text` as a name of its own (none for the empty name).
    void Take(std::string text)
    {
        if (text.empty())
            Adopt(nullptr, false);
        else
            Adopt(new std::string(std::move(text)), true);
    }

    // The shared text, a text of the name's own (Owned), or null for the empty name: two words, so
    // that a shared name is copied and moved as a pointer.
    const std::string* Text = nullptr;
    bool Owned = false;
};

std::ostream& operator<<(std::ostream& stream, const AttributeName& name);

} // namespace TAVO::SG
