// SceneGraph: writing the scene file.
#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "core/log/EscapeHtml.h"
#include "core/log/TAVOLogger.h"
#include "core/objectmodel/NodeType.h"
#include "core/utils/AtomicFileWrite.h"
#include "scenegraph/core/SGBaseNode.h"

#include <spdlog/spdlog.h>

namespace TAVO::SG {

namespace {
// A null node counts as not being a store point, so callers that must reject null check for it
// themselves, as the connection loop does with its owner.
bool IsStorePoint(SGBaseNode* node)
{
    return node && node->GetType() == ToInt(NodeType::Diff);
}

// The log gets the raw text, while the GUI message is HTML, so file name and reason are escaped
// there: a "<" in a path would otherwise be read as markup.
void ReportSaveFailure(const std::string& fileName, const std::string& reason)
{
    spdlog::error("Saving {} failed: {}", fileName, reason);
    LogToGUI("<br><span style='color:grey'>File Not Saved: </span> <span style='color:red'>"
                 + Logger::EscapeHtml(fileName) + ": " + Logger::EscapeHtml(reason)
                 + ". The previous file, if any, is unchanged.</span>",
             true);
}
} // namespace

SceneFile::SceneContent SceneGraph::CollectSceneFileContent()
{
    SceneFile::SceneContent content;
    // Holds pointers to the members, so each UUID is copied once, into the header. With RootUUID
    // first, the header gets 14 entries in this fixed order; an unset default is written as an
    // empty string.
    const std::pair<const char*, const std::string*> defaults[] = {
        {"DefaultCamera", &DefaultCamera},
        {"DefaultLight", &DefaultLight},
        {"DefaultIKHandler", &DefaultIKHandler},
        {"DefaultRetargeter", &DefaultRetargeter},
        {"DefaultMirroring", &DefaultMirroring},
        {"DefaultSkinning", &DefaultSkinning},
        {"DefaultSpline", &DefaultSpline},
        {"DefaultCamStore", &DefaultCamStore},
        {"DefaultSketchSolver", &DefaultSketchSolver},
        {"DefaultTimeline", &DefaultTimeline},
        {"DefaultOrientCube", &DefaultOrientCube},
        {"DefaultAllSettingsNode", &DefaultAllSettingsNode},
        {"CurrentScene", &CurrentScene},
    };
    content.Header.emplace_back("RootUUID", GetRootUUID());
    for (const auto& [key, uuid] : defaults)
        content.Header.emplace_back(key, *uuid);

    for (const auto& [uuid, node] : Nodes.InUUIDOrder()) {
        if (IsStorePoint(node))
            continue;
        for (const auto& [name, attribute] : node->GetAttributes()) {
            // Connections are gathered from the output end only, so each is written once, with the
            // source first.
            if (attribute->GetDirection() != Output)
                continue;
            for (const auto& destination : attribute->GetDestinations()) {
                SGBaseNode* owner = destination ? destination->GetOwnerNode() : nullptr;
                // Store points are left out of the node records, so a connection to one would name
                // a node the file does not hold. An output with three destinations, one null and
                // one on a store point, yields one record.
                if (!owner || IsStorePoint(owner))
                    continue;
                // A hub-generated destination is recorded under its hub's UUID instead of its own.
                content.Connections.emplace_back(attribute->GetUUIDString(), destination->IsHubGenerated()
                                                                                 ? destination->GetHubUUIDString()
                                                                                 : destination->GetUUIDString());
            }
        }
        content.Nodes.push_back(node->FileEntry());
    }
    return content;
}

// Goes through the formatted text and back, so the result shows what the file would hold. A split
// failure is only logged, and records is still returned.
SceneFile::SceneRecords SceneGraph::CollectSceneFileRecords()
{
    SceneFile::SceneRecords records;
    std::string error;
    if (!SceneFile::SplitSceneText(SceneFile::FormatSceneText(CollectSceneFileContent()), records, error))
        spdlog::error("The scene's records do not read back: {}", error);
    return records;
}

bool SceneGraph::SaveToFile(std::string fileName)
{
    SceneFile::SceneContent content;
    {
        // The lock covers only the copying; the slow steps below work on content alone.
        std::lock_guard lock(GlobalSceneMutex);
        content = CollectSceneFileContent();
    }
    QByteArray packed;
    {
        const std::vector<std::string> pieces = SceneFile::FormatScenePieces(content);
        // A file that Open would refuse is not written: the user keeps the old one and the message.
        if (const std::string unreadable = SceneFile::UnreadableTextError(content, pieces); !unreadable.empty()) {
            ReportSaveFailure(fileName, unreadable);
            return false;
        }
        // The views point into pieces, which must outlive this call; the block then frees the text
        // before the file is written.
        packed = SceneFile::PackSceneText(std::vector<std::string_view>(pieces.begin(), pieces.end()));
    }
    // An empty result is how packing reports failure here.
    if (packed.isEmpty()) {
        ReportSaveFailure(fileName, "the scene is too large to be saved in one file");
        return false;
    }
    std::string error;
    if (!Common::WriteFileAtomically(fileName, packed, error)) {
        ReportSaveFailure(fileName, error);
        return false;
    }
    spdlog::info("SAVING TO PWZ-----> Nodes: {0}  Connections: {1}", content.Nodes.size(), content.Connections.size());
    return true;
}

} // namespace TAVO::SG
