#pragma once
// Asks the processor to bring an attribute's two hot cache lines (see the layout in
// SGBaseAttribute.h) before a walk reaches it, so that the misses of the attributes a walk visits
// overlap instead of following one another. Only a hint: nothing is read or changed.
#include "scenegraph/attributes/SGBaseAttribute.h"

namespace TAVO::SG {

inline void PrefetchAttribute(const SGBaseAttribute* attribute)
{
    const auto* bytes = reinterpret_cast<const char*>(attribute);
    __builtin_prefetch(bytes);
    __builtin_prefetch(bytes + 64);
}

} // namespace TAVO::SG
