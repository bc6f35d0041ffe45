#pragma once
// Asks the processor to bring an attribute's hot cache line (the second; see the layout in
// SGBaseAttribute.h) before a walk reaches it, so that the misses of the attributes a walk visits
// overlap instead of following one another. The first line is left alone: only the outputs that
// have destinations read it. Only a hint: nothing is read or changed.
// Needs only the attribute's address, so the attribute's own header can use it. Always inlined, as
// GCC may drop a call to a function that does nothing but prefetch (see AttributeTable::Prefetch).
namespace TAVO::SG {

class SGBaseAttribute;

[[gnu::always_inline]] inline void PrefetchAttribute(const SGBaseAttribute* attribute)
{
    const auto* bytes = reinterpret_cast<const char*>(attribute);
    __builtin_prefetch(bytes + 64);
}

// The same for all three lines a registration touches: the first two and the one before them,
// where the counts of the shared pointer lie for an attribute made by std::allocate_shared.
[[gnu::always_inline]] inline void PrefetchAttributeHeader(const SGBaseAttribute* attribute)
{
    const auto* bytes = reinterpret_cast<const char*>(attribute);
    __builtin_prefetch(bytes - 8);
    __builtin_prefetch(bytes);
    __builtin_prefetch(bytes + 64);
}

} // namespace TAVO::SG
