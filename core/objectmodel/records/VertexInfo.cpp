/*
 * Compares vertex records float by float and stops at the first array that differs. Bits are not
 * compared, so 0.0f equals -0.0f.
 */
#include "core/objectmodel/records/VertexInfo.h"

#include <algorithm>
#include <iterator>

namespace TAVO::SceneObj {

namespace {

// N is deduced from both arguments, so arrays of different lengths do not compile.
template <size_t N>
bool SameFloats(const float (&a)[N], const float (&b)[N])
{
    return std::equal(std::begin(a), std::end(a), std::begin(b));
}

} // namespace

bool operator==(const VertexRecord& a, const VertexRecord& b)
{
    return SameFloats(a.position, b.position) && SameFloats(a.normal, b.normal) && SameFloats(a.tangent, b.tangent)
        && SameFloats(a.bitangent, b.bitangent) && SameFloats(a.texcoord, b.texcoord)
        && SameFloats(a.jointIndices, b.jointIndices) && SameFloats(a.jointWeights, b.jointWeights)
        && SameFloats(a.color, b.color);
}

} // namespace TAVO::SceneObj
