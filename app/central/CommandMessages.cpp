/*
 * Message text goes into the markup as it stands, so a caller escapes names first, and playback
 * suppresses the undo point rather than delaying it.
 */
#include "app/central/CommandMessages.h"

#include "app/central/TAVOCentral.h"
#include "core/log/TAVOLogger.h"
#include "scenegraph/core/SceneGraph.h"

namespace TAVO::Central {

void Show(const char* colour, const std::string& text, bool flash)
{
    LogToGUI("<br><span style='color:" + std::string(colour) + "'>" + text + "</span>", flash);
}

void StorePointUnlessPlayingLocked()
{
    if (!PlayRunning)
        SG::SceneGraph::GetInstance()->CreateStorePoint();
}

} // namespace TAVO::Central
