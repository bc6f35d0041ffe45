#pragma once
// A count that grows with every write that can change what the scene shows: every marking pass
// (outermost SGBaseNode::MarkDirty(true) call), every value stored by a write (SetValue of an input
// or an output, even on a node that was dirty already, whose marking stops at once) or edit of keys
// in place, and every change of the node registry. A reader that saw the
// same count knows that no value was written since. Any thread; exact for a reader that holds
// GlobalSceneMutex, which every writer holds.
#include <cstdint>

namespace TAVO::SG {

std::uint64_t SceneWriteCount();
// Called by the attributes' write paths.
void NoteValueWrite();

} // namespace TAVO::SG
