#pragma once
// A developer's self-check of the binary attribute archive, run from the interface on a selected node:
// archives the node's SelectedIn, clears it, restores it from the archive and prints SelectedOut after
// each step on standard output ("Serializing Node SelectedAtt: ", "Node Set SelectedAtt: ",
// "Deserialized Set SelectedAtt: "). Only the clearing goes through SetValue (and so into the undo
// tracking); the restore writes the attribute's fields directly.
// The caller holds GlobalSceneMutex.
#include <string>

namespace TAVO::SG {

// An unknown UUID, or a node without SelectedIn or SelectedOut, is logged and nothing happens.
void SelectionArchiveRoundTrip(std::string uuid);

} // namespace TAVO::SG
