#pragma once
// The connections made or broken by SceneGraph::Connect and DisConnect since a given connection
// generation, for readers that keep what they derived from the wiring and want to mend only what a
// few new connections changed (the renderer after a re-parent). Every other change of the generation
// (a registration, a clear, an undo step) is not logged: a reader that asks across one is told to
// start over. The caller of both functions holds GlobalSceneMutex.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace TAVO::SG {

class SGBaseAttribute;

// Notes that the connection change which produced `generation` reconnected `destination`.
void NoteWiringChange(std::uint64_t generation, SGBaseAttribute* destination);
// One connection change for NoteWiringChanges.
struct WiringChange {
    std::uint64_t generation;
    SGBaseAttribute* destination;
};
// NoteWiringChange for each of count changes, under one hold of the log's lock. The log stays in
// the order of the generations even when a change noted meanwhile came after these.
void NoteWiringChanges(const WiringChange* changes, std::size_t count);

// The destination attributes of every connection change after generation `from` up to `to`, in
// order; false when a change in between was not logged (or has left the log), and then `destinations`
// is left empty. The attributes named are alive: deleting one moves the generation unlogged.
bool WiringChangesSince(std::uint64_t from, std::uint64_t to, std::vector<SGBaseAttribute*>& destinations);

} // namespace TAVO::SG
