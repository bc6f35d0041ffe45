/*
 * Answers whether two attribute values hold the same content, both for direct callers and for
 * ValueTraits, where an equal value is not stored again. Simple cases go to the type's own
 * operator== or to a shared helper, while sampled points, posture records and vertices are walked
 * here. Several of these functions are template arguments of CompareWith, so their signatures must
 * stay two const references returning bool. The record headers are needed here because the
 * declaring header only forward-declares the types.
 */
#include "scenegraph/attributes/ValueEquality.h"

#include "core/curves/CurveKeys.h"
#include "core/objectmodel/records/BindMatrices.h"
#include "core/objectmodel/records/Color.h"
#include "core/objectmodel/records/PixmapByteArray.h"
#include "core/objectmodel/records/PrimitiveInfo.h"
#include "core/objectmodel/records/TextureInfo.h"
#include "core/objectmodel/records/VertexInfo.h"
#include "core/objectmodel/records/WeightInfo.h"
#include "core/objectmodel/skeleton/Postures.h"
#include "core/values/ik/SkelRefPos.h"

#include <algorithm>

namespace TAVO::SG {

bool StringVectorEqual(const std::vector<std::string>& lhs, const std::vector<std::string>& rhs)
{
    return lhs == rhs;
}

namespace {
// The point's value by its type's tolerance equality, its knot exactly.
template <class T>
bool SamePoints(const std::vector<Math::pts<T>>& lhs, const std::vector<Math::pts<T>>& rhs)
{
    // Passing both end iterators makes lists of different length unequal instead of reading past
    // the shorter one.
    return std::equal(lhs.begin(), lhs.end(), rhs.begin(), rhs.end(), [](const auto& a, const auto& b) {
        return a.value.Equals(b.value) && a.knot == b.knot;
    });
}
} // namespace

bool Vec3PointsEqual(const std::vector<Math::pts<Math::Vec3>>& lhs, const std::vector<Math::pts<Math::Vec3>>& rhs)
{
    return SamePoints(lhs, rhs);
}

bool QuaternionPointsEqual(const std::vector<Math::pts<Math::Quaternion>>& lhs,
                           const std::vector<Math::pts<Math::Quaternion>>& rhs)
{
    return SamePoints(lhs, rhs);
}

// Keys are paired by index, not by knot. Keys at knots 2, 1 therefore differ from their stored
// copy, which ValueTraits sorts to 1, 2: index 0 pairs knot 2 with knot 1.
bool DoubleCPsEqual(const Math::CPs<double>& lhs, const Math::CPs<double>& rhs)
{
    return Math::CPsEqual(lhs, rhs);
}

bool Vec3CPsEqual(const Math::CPs<Math::Vec3>& lhs, const Math::CPs<Math::Vec3>& rhs)
{
    return Math::CPsEqual(lhs, rhs);
}

bool QuaternionCPsEqual(const Math::CPs<Math::Quaternion>& lhs, const Math::CPs<Math::Quaternion>& rhs)
{
    return Math::CPsEqual(lhs, rhs);
}

// Defined as the negation, so exactly one of the two answers is true for any pair, NaN included.
bool DoubleCPsDiffer(const Math::CPs<double>& lhs, const Math::CPs<double>& rhs)
{
    return !DoubleCPsEqual(lhs, rhs);
}

bool Vec3CPsDiffer(const Math::CPs<Math::Vec3>& lhs, const Math::CPs<Math::Vec3>& rhs)
{
    return !Vec3CPsEqual(lhs, rhs);
}

bool QuaternionCPsDiffer(const Math::CPs<Math::Quaternion>& lhs, const Math::CPs<Math::Quaternion>& rhs)
{
    return !QuaternionCPsEqual(lhs, rhs);
}

bool ColorVectorEqual(const std::vector<Color>& lhs, const std::vector<Color>& rhs)
{
    return lhs == rhs;
}

bool PosturesEqual(const Skeleton::Postures& lhs, const Skeleton::Postures& rhs)
{
    return lhs == rhs;
}

bool PrimitiveInfoEqual(const SceneObj::PrimitiveInfo& lhs, const SceneObj::PrimitiveInfo& rhs)
{
    return lhs == rhs;
}

bool PixmapByteArrayEqual(const SceneObj::QPixmapByteArray& lhs, const SceneObj::QPixmapByteArray& rhs)
{
    return lhs == rhs;
}

// Looks at the joint maps alone: two records that differ only in name, transform or dofVector
// still pass. PostureRecordEqual adds those fields.
bool SkelRefPosMapsEqual(const IKSolver::posture& lhs, const IKSolver::posture& rhs)
{
    return IKSolver::PostureMapsEqual(lhs, rhs);
}

namespace {
// The whole record: its joint maps, its name, its matrix and its DOF vector.
bool PostureRecordEqual(const IKSolver::posture& lhs, const IKSolver::posture& rhs)
{
    return SkelRefPosMapsEqual(lhs, rhs) && lhs.name == rhs.name && lhs.transform.Equals(rhs.transform)
        && !lhs.dofVector.NotEquals(rhs.dofVector);
}
} // namespace

bool SkelRefPosEqual(const IKSolver::SkelRefPos& lhs, const IKSolver::SkelRefPos& rhs)
{
    // Entries are paired in iteration order; the keys must match before the posture lists are
    // compared, and a different count at either level means unequal.
    return std::equal(lhs.postures.begin(), lhs.postures.end(), rhs.postures.begin(), rhs.postures.end(),
                      [](const auto& a, const auto& b) {
                          return a.first == b.first
                              && std::equal(a.second.begin(), a.second.end(), b.second.begin(), b.second.end(),
                                            PostureRecordEqual);
                      });
}

bool TextureInfoEqual(const SceneObj::TextureInfo& lhs, const SceneObj::TextureInfo& rhs)
{
    return lhs == rhs;
}

namespace {
// Every element by IEEE equality, without early exit, so that the compiler can vectorise it.
template <std::size_t N>
bool SameFloats(const float (&lhs)[N], const float (&rhs)[N])
{
    // Can only be cleared, never set again: comparing {1, NaN} with itself gives true, then false.
    // A byte comparison would instead accept that NaN and reject 0.0 against -0.0.
    bool same = true;
    for (std::size_t i = 0; i < N; ++i)
        same &= lhs[i] == rhs[i];
    return same;
}

bool SameVertex(const SceneObj::VertexRecord& a, const SceneObj::VertexRecord& b)
{
    // The single & evaluates all eight arrays without branching. A field added to the record must
    // be added here too, or changes to it go unnoticed.
    return SameFloats(a.position, b.position) & SameFloats(a.normal, b.normal) & SameFloats(a.tangent, b.tangent)
         & SameFloats(a.bitangent, b.bitangent) & SameFloats(a.texcoord, b.texcoord)
         & SameFloats(a.jointIndices, b.jointIndices) & SameFloats(a.jointWeights, b.jointWeights)
         & SameFloats(a.color, b.color);
}
} // namespace

// The same rule as the record's operator==, written to run over large meshes quickly.
bool VertexInfoEqual(const SceneObj::VertexInfo& lhs, const SceneObj::VertexInfo& rhs)
{
    // The walk still stops at the first vertex that differs; only the work within one vertex runs
    // to the end.
    return std::equal(lhs.begin(), lhs.end(), rhs.begin(), rhs.end(), SameVertex);
}

// A mesh with a NaN in any compared field differs even from its own copy.
bool VertexInfoDiffers(const SceneObj::VertexInfo& lhs, const SceneObj::VertexInfo& rhs)
{
    return !VertexInfoEqual(lhs, rhs);
}

bool BindMatricesEqual(const SceneObj::bindMatrices& lhs, const SceneObj::bindMatrices& rhs)
{
    return lhs == rhs;
}

bool NamedRecordVectorDiffers(const SceneObj::bindMatrices& lhs, const SceneObj::bindMatrices& rhs)
{
    return !BindMatricesEqual(lhs, rhs);
}

// Records are matched by position, so the same weights in another order count as a difference.
bool IndexWeightVectorDiffers(const SceneObj::WeightInfo& lhs, const SceneObj::WeightInfo& rhs)
{
    return lhs != rhs;
}

} // namespace TAVO::SG
