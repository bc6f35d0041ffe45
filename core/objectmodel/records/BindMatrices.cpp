/*
 * Compares skin bindings from the whole record down to single matrices, and picks the bind matrix
 * of a joint after an interim edit.
 */
#include "core/objectmodel/records/BindMatrices.h"

#include "core/values/ValueEquality.h"

namespace TAVO::SceneObj {

bool operator==(const BindMatrixEntry& a, const BindMatrixEntry& b)
{
    return a.jointUUID == b.jointUUID && Values::Equal(a.matrix, b.matrix);
}

bool operator==(const BindPoseEntry& a, const BindPoseEntry& b)
{
    return Values::Equal(a.matrices, b.matrices) && Values::Equal(a.vectors, b.vectors);
}

bool operator==(const bindMatrices& a, const bindMatrices& b)
{
    return a.entries == b.entries && a.poses == b.poses;
}

Math::Mat4x4 AdjustedBindMatrix(const BindMatrixEntry& entry, const bindMatrices& interim)
{
    // Matches by UUID, not by position, so the two lists may differ in order and length.
    for (const BindMatrixEntry& adjust : interim.entries)
        if (adjust.jointUUID == entry.jointUUID)
            return entry.matrix.Multiply(adjust.matrix);
    return entry.matrix;
}

} // namespace TAVO::SceneObj
