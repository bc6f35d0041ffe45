#pragma once
// A text that a face record holds (its material's name): up to InlineCapacity bytes (as many as a
// std::string holds without a heap block) live inside the 16-byte object, a longer text in one heap
// block that copies share by reference count. Copying one never allocates and never copies a long
// text's bytes, though a mesh copies a record per face and nearly every face of a mesh names the same
// material. The bytes are never changed in place: a store makes a new text. Reads as the std::string
// it replaces (any bytes, '\0' included); it converts to std::string_view and to std::string, and
// compares equal to any text with the same bytes.
#include <atomic>
#include <cstddef>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>

namespace TAVO::SceneObj {

class CompactText {
public:
    static constexpr std::size_t InlineCapacity = 15;

    CompactText() noexcept { Clear(); }
    CompactText(std::string_view text) { Init(text); }
    CompactText(const std::string& text) { Init(text); }
    CompactText(const char* text) { Init(text); }
    CompactText(const CompactText& other) noexcept
    {
        std::memcpy(Bytes, other.Bytes, sizeof(Bytes));
        Retain();
    }
    CompactText(CompactText&& other) noexcept
    {
        std::memcpy(Bytes, other.Bytes, sizeof(Bytes));
        other.Clear();
    }
    ~CompactText() { Release(); }

    CompactText& operator=(const CompactText& other) noexcept
    {
        if (this != &other) {
            other.Retain(); // first: both may share one block
            Release();
            std::memcpy(Bytes, other.Bytes, sizeof(Bytes));
        }
        return *this;
    }
    CompactText& operator=(CompactText&& other) noexcept
    {
        if (this != &other) {
            Release();
            std::memcpy(Bytes, other.Bytes, sizeof(Bytes));
            other.Clear();
        }
        return *this;
    }

    std::size_t size() const noexcept { return OnHeap() ? HeapBlock()->size : Bytes[TagPlace]; }
    bool empty() const noexcept { return size() == 0; }
    // Not followed by a '\0'.
    const char* data() const noexcept { return OnHeap() ? HeapChars() : reinterpret_cast<const char*>(Bytes); }
    std::string_view view() const noexcept { return {data(), size()}; }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const noexcept { return view(); }
    operator std::string() const { return str(); }

    friend bool operator==(const CompactText& lhs, const CompactText& rhs) noexcept
    {
        // Inline bytes past the text are zero, so equal inline texts are equal objects.
        if (!lhs.OnHeap() && !rhs.OnHeap())
            return std::memcmp(lhs.Bytes, rhs.Bytes, sizeof(Bytes)) == 0;
        return lhs.view() == rhs.view();
    }
    friend bool operator==(const CompactText& lhs, std::string_view rhs) noexcept { return lhs.view() == rhs; }
    friend bool operator==(const CompactText& lhs, const std::string& rhs) noexcept { return lhs.view() == rhs; }
    friend bool operator==(const CompactText& lhs, const char* rhs) noexcept { return lhs.view() == rhs; }

private:
    // A long text: its reference count and size, its bytes right after.
    struct Block {
        std::atomic<std::size_t> references;
        std::size_t size;
    };
    static constexpr std::size_t TagPlace = InlineCapacity;
    static constexpr unsigned char HeapTag = 0xFF; // in the tag place: the text is in a block
    static_assert(InlineCapacity < HeapTag);

    bool OnHeap() const noexcept { return Bytes[TagPlace] == HeapTag; }
    Block* HeapBlock() const noexcept
    {
        Block* block;
        std::memcpy(&block, Bytes, sizeof(block));
        return block;
    }
    const char* HeapChars() const noexcept { return reinterpret_cast<const char*>(HeapBlock() + 1); }
    void Clear() noexcept { std::memset(Bytes, 0, sizeof(Bytes)); }
    void Init(std::string_view text);
    void Retain() const noexcept
    {
        if (OnHeap())
            HeapBlock()->references.fetch_add(1, std::memory_order_relaxed);
    }
    void Release() noexcept
    {
        if (OnHeap())
            ReleaseBlock();
    }
    void ReleaseBlock() noexcept;

    // Inline: the text's bytes, zeros after them, its size in the tag place. Long: the block's
    // address in the first bytes and HeapTag in the tag place.
    alignas(std::size_t) unsigned char Bytes[TagPlace + 1];
};

static_assert(sizeof(CompactText) == 16, "a face record holds two texts; it stays one cache line");

std::ostream& operator<<(std::ostream& out, const CompactText& text);

} // namespace TAVO::SceneObj
