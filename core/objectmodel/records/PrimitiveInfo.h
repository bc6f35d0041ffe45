#pragma once
// One record per polygon: its material and its vertex indices.
#include "core/objectmodel/records/CompactText.h"
#include "core/objectmodel/records/PolygonIndices.h"

#include <cstdint>
#include <vector>

namespace TAVO::SceneObj {

struct PrimitiveRecord {
    CompactText materialName;
    CompactText secondText; // left empty by the importers
    int32_t materialIndex = 0;
    PolygonIndices indices;

    friend bool operator==(const PrimitiveRecord&, const PrimitiveRecord&) = default;
};

using PrimitiveInfo = std::vector<PrimitiveRecord>;

} // namespace TAVO::SceneObj
