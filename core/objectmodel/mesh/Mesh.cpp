#include "core/objectmodel/mesh/Mesh.h"

#include "core/objectmodel/NodeType.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TAVO::SceneObj {

namespace {

#if !defined(__SSE2__)
// Truncation towards zero; a word outside the int range (or NaN, or an infinity) cannot name a joint.
// Two plain comparisons, both false for NaN, so that the loop over a mesh's words needs no branch.
int32_t JointIndexOf(float word)
{
    const bool inRange = word > static_cast<float>(std::numeric_limits<int32_t>::min())
        && word < static_cast<float>(std::numeric_limits<int32_t>::max());
    return inRange ? static_cast<int32_t>(word) : -1;
}
#endif

// A vertex's four weight records and four extra records (its joints with a weight of 0), the same
// as JointIndexOf word by word.
void WriteWeightRecords(const VertexRecord& vertex, WeightRecord* weights, WeightRecord* extras)
{
#if defined(__SSE2__)
    // The four words at once: both comparisons are false for NaN, as in JointIndexOf.
    const __m128 words = _mm_loadu_ps(vertex.jointIndices);
    const __m128 inRange =
        _mm_and_ps(_mm_cmpgt_ps(words, _mm_set1_ps(static_cast<float>(std::numeric_limits<int32_t>::min()))),
                   _mm_cmplt_ps(words, _mm_set1_ps(static_cast<float>(std::numeric_limits<int32_t>::max()))));
    const __m128i mask = _mm_castps_si128(inRange);
    const __m128i joints = _mm_or_si128(_mm_and_si128(mask, _mm_cvttps_epi32(words)),
                                        _mm_andnot_si128(mask, _mm_set1_epi32(-1)));
    const __m128i weightBits = _mm_castps_si128(_mm_loadu_ps(vertex.jointWeights));
    static_assert(sizeof(WeightRecord) == 8, "a weight record is its joint and its weight, 4 bytes each");
    _mm_storeu_si128(reinterpret_cast<__m128i*>(weights), _mm_unpacklo_epi32(joints, weightBits));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(weights + 2), _mm_unpackhi_epi32(joints, weightBits));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(extras), _mm_unpacklo_epi32(joints, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(extras + 2), _mm_unpackhi_epi32(joints, _mm_setzero_si128()));
#else
    for (std::size_t k = 0; k < 4; ++k) {
        const int32_t joint = JointIndexOf(vertex.jointIndices[k]);
        weights[k].jointIndex = joint;
        weights[k].weight = vertex.jointWeights[k];
        extras[k].jointIndex = joint;
        extras[k].weight = 0.0f;
    }
#endif
}

} // namespace

Mesh::Mesh(std::string name)
    : BaseNode(std::move(name), ToInt(NodeType::Mesh))
{
}

void Mesh::SetMaterials(const std::vector<std::shared_ptr<Material>>& materials)
{
    if (&materials == &Materials)
        return;
    Materials.assign(materials.begin(), materials.end());
}

void Mesh::SetGeometry(const VertexInfo& vertices, const PrimitiveInfo& primitives)
{
    // Copied first: the arguments may be the mesh's own lists.
    SetGeometry(VertexInfo(vertices.begin(), vertices.end()), PrimitiveInfo(primitives.begin(), primitives.end()));
}

void Mesh::SetGeometry(VertexInfo&& vertices, PrimitiveInfo&& primitives)
{
    // Sized once and written in place: a large mesh has hundreds of thousands of records of each.
    WeightInfo weights(vertices.size() * 4);
    WeightInfo extras(vertices.size() * 4); // their weights stay 0
    WeightRecord* weight = weights.data();
    WeightRecord* extra = extras.data();
    for (const VertexRecord& vertex : vertices) {
        WriteWeightRecords(vertex, weight, extra);
        weight += 4;
        extra += 4;
    }
    PrimitiveInfos = std::move(primitives);
    VertexInfos = std::move(vertices);
    WeightInfos = std::move(weights);
    ExtraInfos = std::move(extras);
    BindMatrices.entries.clear();
    InterimBindMatTrans.entries.clear();
}

void Mesh::ResolveBindJointIndices(const std::vector<std::string>& jointUUIDs)
{
    if (BindMatrices.entries.empty())
        return;
    BindJointIndices.clear();
    for (const BindMatrixEntry& entry : BindMatrices.entries) {
        const auto found = std::find(jointUUIDs.begin(), jointUUIDs.end(), entry.jointUUID);
        BindJointIndices.push_back(found == jointUUIDs.end() ? -1 : static_cast<int32_t>(found - jointUUIDs.begin()));
    }
}

} // namespace TAVO::SceneObj
