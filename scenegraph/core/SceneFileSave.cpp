// SceneGraph: writing the scene file.
#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "core/log/EscapeHtml.h"
#include "core/log/TAVOLogger.h"
#include "core/objectmodel/NodeType.h"
#include "core/utils/AtomicFileWrite.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/json/ValueJson.h"

#include <spdlog/spdlog.h>

namespace TAVO::SG {

namespace {
bool IsStorePoint(SGBaseNode* node)
{
    return node && node->GetType() == ToInt(NodeType::Diff);
}

void ReportSaveFailure(const std::string& fileName, const std::string& reason)
{
    spdlog::error("Saving {} failed: {}", fileName, reason);
    LogToGUI("<br><span style='color:grey'>File Not Saved: </span> <span style='color:red'>"
                 + Logger::EscapeHtml(fileName) + ": " + Logger::EscapeHtml(reason)
                 + ". The previous file, if any, is unchanged.</span>",
             true);
}
} // namespace

SceneFile::SceneRecords SceneGraph::CollectSceneFileRecords()
{
    SceneFile::SceneRecords records;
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
    records.Header.insert(QStringLiteral("RootUUID"), StringToJson(GetRootUUID()));
    for (const auto& [key, uuid] : defaults)
        records.Header.insert(QString::fromLatin1(key), StringToJson(*uuid));

    const QString sourceKey = QStringLiteral("AttribA");
    const QString destinationKey = QStringLiteral("AttribB");
    for (const auto& [uuid, node] : Nodes.InUUIDOrder()) {
        if (IsStorePoint(node))
            continue;
        for (const auto& [name, attribute] : node->GetAttributes()) {
            if (attribute->GetDirection() != Output)
                continue;
            for (const auto& destination : attribute->GetDestinations()) {
                SGBaseNode* owner = destination ? destination->GetOwnerNode() : nullptr;
                if (!owner || IsStorePoint(owner))
                    continue;
                const std::string target = destination->IsHubGenerated() ? destination->GetHubUUIDString()
                                                                         : destination->GetUUIDString();
                records.Connections.push_back(
                    QJsonObject{{sourceKey, StringToJson(attribute->GetUUIDString())}, {destinationKey, StringToJson(target)}});
            }
        }
        records.Nodes.push_back(node->WriteToJsonForFile());
    }
    return records;
}

bool SceneGraph::SaveToFile(std::string fileName)
{
    SceneFile::SceneRecords records;
    {
        std::lock_guard lock(GlobalSceneMutex);
        records = CollectSceneFileRecords();
    }
    const QByteArray packed = SceneFile::PackSceneText(SceneFile::JoinSceneText(records));
    if (packed.isEmpty()) {
        ReportSaveFailure(fileName, "the scene is too large to be saved in one file");
        return false;
    }
    std::string error;
    if (!Common::WriteFileAtomically(fileName, packed, error)) {
        ReportSaveFailure(fileName, error);
        return false;
    }
    spdlog::info("SAVING TO PWZ-----> Nodes: {0}  Connections: {1}", records.Nodes.size(), records.Connections.size());
    return true;
}

} // namespace TAVO::SG
