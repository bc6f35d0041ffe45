#pragma once
// The vertex indices of one polygon. Up to four (a triangle or a quad, nearly every face a file
// holds) live inside the object; a longer polygon keeps them in one heap block. A mesh has one list
// per face, so this saves a heap block per face of every mesh made, copied, loaded or freed.
// Reads and writes like the std::vector<int32_t> it replaces (iterators are plain pointers, valid
// until the list grows or is moved from); equal lists compare equal whichever storage they use.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace TAVO::SceneObj {

class PolygonIndices {
public:
    using value_type = int32_t;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = int32_t&;
    using const_reference = const int32_t&;
    using pointer = int32_t*;
    using const_pointer = const int32_t*;
    using iterator = int32_t*;
    using const_iterator = const int32_t*;

    static constexpr size_type InlineCapacity = 4;

    // Not "= default": a value-initialised list would then zero its inline places first.
    PolygonIndices() noexcept {}
    PolygonIndices(std::initializer_list<int32_t> indices) { assign(indices.begin(), indices.end()); }
    PolygonIndices(const std::vector<int32_t>& indices) { assign(indices.begin(), indices.end()); }
    template <class InputIt, class = typename std::iterator_traits<InputIt>::iterator_category>
    PolygonIndices(InputIt first, InputIt last)
    {
        assign(first, last);
    }
    PolygonIndices(const PolygonIndices& other) { assign(other.begin(), other.end()); }
    PolygonIndices(PolygonIndices&& other) noexcept { TakeFrom(other); }
    ~PolygonIndices() { Release(); }

    PolygonIndices& operator=(const PolygonIndices& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    PolygonIndices& operator=(PolygonIndices&& other) noexcept
    {
        if (this != &other) {
            Release();
            TakeFrom(other);
        }
        return *this;
    }
    PolygonIndices& operator=(std::initializer_list<int32_t> indices)
    {
        assign(indices.begin(), indices.end());
        return *this;
    }

    // Replaces the contents; the range must not lie inside this list.
    template <class InputIt>
    void assign(InputIt first, InputIt last)
    {
        if constexpr (std::is_base_of_v<std::forward_iterator_tag, typename std::iterator_traits<InputIt>::iterator_category>) {
            const auto count = static_cast<size_type>(std::distance(first, last));
            Count = 0;
            reserve(count);
            std::copy(first, last, data());
            Count = static_cast<uint32_t>(count);
        } else {
            clear();
            for (; first != last; ++first)
                push_back(*first);
        }
    }
    void assign(std::initializer_list<int32_t> indices) { assign(indices.begin(), indices.end()); }

    size_type size() const noexcept { return Count; }
    bool empty() const noexcept { return Count == 0; }
    size_type capacity() const noexcept { return Capacity; }
    int32_t* data() noexcept { return OnHeap() ? Heap : Inline; }
    const int32_t* data() const noexcept { return OnHeap() ? Heap : Inline; }

    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + Count; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + Count; }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }

    int32_t& operator[](size_type i) noexcept { return data()[i]; }
    const int32_t& operator[](size_type i) const noexcept { return data()[i]; }
    int32_t& front() noexcept { return data()[0]; }
    const int32_t& front() const noexcept { return data()[0]; }
    int32_t& back() noexcept { return data()[Count - 1]; }
    const int32_t& back() const noexcept { return data()[Count - 1]; }

    void clear() noexcept { Count = 0; }
    // Room for count indices without another allocation; throws std::length_error past 2^32 - 1.
    void reserve(size_type count)
    {
        if (count > Capacity)
            Grow(count);
    }
    // New indices are value.
    void resize(size_type count, int32_t value = 0)
    {
        reserve(count);
        if (count > Count)
            std::fill(data() + Count, data() + count, value);
        Count = static_cast<uint32_t>(count);
    }
    // Count indices whose new places the caller writes at once through the returned pointer (they
    // are left unwritten here, so a reader that fills every place does not fill them twice).
    int32_t* ResizeForOverwrite(size_type count)
    {
        reserve(count);
        Count = static_cast<uint32_t>(count);
        return data();
    }
    void push_back(int32_t index)
    {
        if (Count == Capacity)
            GrowForOneMore();
        data()[Count++] = index;
    }

    friend bool operator==(const PolygonIndices& lhs, const PolygonIndices& rhs) noexcept
    {
        return std::equal(lhs.begin(), lhs.end(), rhs.begin(), rhs.end());
    }
    friend bool operator==(const PolygonIndices& lhs, const std::vector<int32_t>& rhs) noexcept
    {
        return std::equal(lhs.begin(), lhs.end(), rhs.begin(), rhs.end());
    }

private:
    bool OnHeap() const noexcept { return Capacity > InlineCapacity; }
    // Moves the indices to a heap block of exactly places places (more than the capacity).
    void Grow(size_type places);
    // Twice the capacity, as a vector grows.
    void GrowForOneMore();
    void Release() noexcept
    {
        if (OnHeap())
            ::operator delete(Heap);
        Capacity = static_cast<uint32_t>(InlineCapacity);
    }
    // Takes other's indices (its heap block, if any) and leaves it empty and inline.
    void TakeFrom(PolygonIndices& other) noexcept
    {
        if (other.OnHeap())
            Heap = other.Heap;
        else
            std::copy_n(other.Inline, other.Count, Inline);
        Capacity = std::exchange(other.Capacity, static_cast<uint32_t>(InlineCapacity));
        Count = std::exchange(other.Count, 0);
    }

    // Only the first Count places hold indices.
    union {
        int32_t Inline[InlineCapacity];
        int32_t* Heap;
    };
    uint32_t Count = 0;
    uint32_t Capacity = static_cast<uint32_t>(InlineCapacity);
};

} // namespace TAVO::SceneObj
