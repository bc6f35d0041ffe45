#pragma once
// The texture list of a material: one file name and one kind per texture, and the
// loaded images.
#include "core/objectmodel/records/PixmapByteArray.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TAVO::SceneObj {

struct TextureInfo {
    std::vector<std::string> fileNames;
    std::vector<QPixmapByteArray> images;
    // One per file name: 0 diffuse colour, 1 normal or bump map, 2 specular colour,
    // 3 specular factor, 4 transparency.
    std::vector<int32_t> kinds;

    // Position by position, images by their bytes: a changed image, kind or file is a change.
    friend bool operator==(const TextureInfo& a, const TextureInfo& b)
    {
        return a.fileNames == b.fileNames && a.kinds == b.kinds && a.images == b.images;
    }
};

} // namespace TAVO::SceneObj
