#pragma once
// Vertex records exactly as the renderer binds them (26 floats, stride 104 bytes).
#include <vector>

namespace TAVO::SceneObj {

struct VertexRecord {
    float position[3] = {};
    float normal[3] = {};
    float tangent[3] = {};
    float bitangent[3] = {};
    float texcoord[2] = {};
    float jointIndices[4] = {}; // up to four bound joints, stored as floats
    float jointWeights[4] = {};
    float color[4] = {};

    // Every field exactly (a NaN makes two records unequal).
    friend bool operator==(const VertexRecord& a, const VertexRecord& b);
};
static_assert(sizeof(VertexRecord) == 104, "the renderer binds vertex records with a stride of 104 bytes");

using VertexInfo = std::vector<VertexRecord>;

} // namespace TAVO::SceneObj
