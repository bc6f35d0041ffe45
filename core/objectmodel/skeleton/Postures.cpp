/*
 * Decides whether two posture records are equal; the names are compared exactly and first, so
 * differing names skip the walk through the five maps.
 */
#include "core/objectmodel/skeleton/Postures.h"

#include "core/values/ValueEquality.h"

namespace TAVO::Skeleton {

bool operator==(const PostureRecord& a, const PostureRecord& b)
{
    using Values::Equal;
    return a.Name == b.Name && Equal(a.Rotations, b.Rotations) && Equal(a.FirstVectors, b.FirstVectors)
        && Equal(a.SecondVectors, b.SecondVectors) && Equal(a.ThirdVectors, b.ThirdVectors)
        && Equal(a.Matrices, b.Matrices);
}

} // namespace TAVO::Skeleton
