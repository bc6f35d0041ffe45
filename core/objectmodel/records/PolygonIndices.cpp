/*
 * Moves a polygon's indices to a larger heap block when they outgrow their places.
 */
#include "core/objectmodel/records/PolygonIndices.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace TAVO::SceneObj {

void PolygonIndices::GrowForOneMore()
{
    // The fifth index turns 4 places into max(5, 8) = 8.
    Grow(std::max(static_cast<size_type>(Count) + 1, 2 * static_cast<size_type>(Capacity)));
}

void PolygonIndices::Grow(size_type places)
{
    if (places > std::numeric_limits<uint32_t>::max())
        throw std::length_error("a polygon of more than 2^32 - 1 corners");
    auto* block = static_cast<int32_t*>(::operator new(places * sizeof(int32_t)));
    if (Count > 0)
        std::memcpy(block, data(), Count * sizeof(int32_t));
    Release();
    // Heap overlays the inline indices, so it is set only after they are copied.
    Heap = block;
    Capacity = static_cast<uint32_t>(places);
}

} // namespace TAVO::SceneObj
