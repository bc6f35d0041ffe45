#pragma once
// Curve creation shared by every keying path (key commands, the importers, pose transfer): a new
// animation-curve node for one scalar attribute of one node in one animation layer, spliced into that
// attribute's chain of layer curves (ordered by "LayerIndex", lowest at the bottom). The caller holds
// GlobalSceneMutex.
#include <string>

namespace TAVO::SG {

// Makes a curve node named after the attribute, fed by the default timeline's "CurrentFrameOut" and by
// the layer (its "Self", "AnimationLayerTypeOut", "WeightOut", "LayerIndexOut"), records it as new for
// the next store point and keeps the target attribute's UUID in its "OutAttribUUID". Then:
// - nothing drives the attribute yet: with connect, the curve's "OutVal" drives it;
// - one curve D drives it and the new layer's index is below D's: the curve goes into the chain below
//   the lowest curve whose layer is above it;
// - D's layer index is not above the new one: with connect, the curve goes on top of D and drives the
//   attribute; without, it stays out of the chain.
// Answers the curve's UUID. Two or more curves driving the attribute: a critical line and an empty
// answer (the curve made stays, wired to timeline and layer only).
std::string CreateACForAttribute(const std::string& nodeUUID, const std::string& attributeName,
                                 const std::string& layerUUID, bool connect);

} // namespace TAVO::SG
