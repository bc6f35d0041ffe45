/*
 * Compares store-point records field by field and lists of them position by position, so the same
 * records in another order count as different.
 */
#include "scenegraph/attributes/UndoRecords.h"

#include <algorithm>

namespace TAVO::SG {

bool UndoRedoOpEqual(const UndoRedoOp& lhs, const UndoRedoOp& rhs)
{
    return lhs.uuid == rhs.uuid && lhs.diffop == rhs.diffop && lhs.type == rhs.type && lhs.payload == rhs.payload;
}

bool UndoRedoOpVectorEqual(const std::vector<UndoRedoOp>& lhs, const std::vector<UndoRedoOp>& rhs)
{
    return std::equal(lhs.begin(), lhs.end(), rhs.begin(), rhs.end(), UndoRedoOpEqual);
}

} // namespace TAVO::SG
