#pragma once
// The export tests' fixture: the import fixture's fresh scene, folder and message lines, plus scenes
// built for export (object-model characters added to the graph, or the skinned character fixture
// imported), an exporter of their own, readers of what it wrote and the reference validator.
#include "importexport/gltf/GLTFJsonExporter.h"
#include "tests/importexport/ImportFixture.h"
#include "tests/support/SceneFixtures.h"

#include "scenegraph/core/CurveCreation.h"

#include "core/objectmodel/NodeType.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>
#include <string>
#include <vector>

namespace TAVO::Testing {

// What an export wrote, read back: the document, the buffer and (for .glb) the container's words.
struct ExportedFile {
    QJsonObject doc;
    QByteArray bin;
    std::vector<uint32_t> glbHeader; // magic, version, length, JSON length, JSON type
    QByteArray glbJson;              // the JSON chunk as stored, padding included
    bool ok = false;

    QJsonObject At(const char* array, int index) const { return doc[array].toArray().at(index).toObject(); }
    // The elements an accessor reads, as doubles (float, unsigned int or unsigned short components).
    std::vector<double> Read(int accessor) const;
};

// The reference validator's verdict on one file.
struct Verdict {
    bool ran = false;  // false: node or the validator is missing (reason says which)
    int errors = -1;
    std::string report;
    std::string reason;
};
Verdict Validate(const std::string& path);

class ExportTest : public ImportTest {
protected:
    void SetUp() override;

    // A character from BuildCharacter, with the extra objects attached to it, under a new current
    // scene "Export Scene" (scene mutex taken). Answers the scene's UUID.
    std::string AddCharacter(const CharacterScene& character, const std::vector<std::shared_ptr<Base::BaseNode>>& extra = {});
    // The skinned character fixture imported (two stacks "Walk" and "Wave"), shown at frame 0.
    void ImportCharacter(const CharacterOptions& options = {});
    void JumpToFrame(double frame);

    // Exports to name in the folder; the folder of a .gltf export is made by the exporter.
    ExportedFile Export(const std::string& name);
    // The path of the main output file of an export to name (.gltf inside its folder, or the .glb).
    std::string OutputOf(const std::string& name) const;

    void SetSelected(const std::string& uuid, bool selected);

    // A curve in the current stack's first layer of the node's attribute, with these keys.
    void Key(const std::string& node, const std::string& attribute, const Math::CPs<double>& keys)
    {
        std::lock_guard lock(GlobalSceneMutex);
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        const std::string stack = graph.GetCurrentAnimStackFor(node);
        const std::string curve = SG::CreateACForAttribute(node, attribute, graph.GetAnimLayerAt(stack, 0), true);
        graph.GetSGNode(curve)->SetValueOf("ControlPoints", keys);
    }
    void NewStack(const std::string& scene)
    {
        std::lock_guard lock(GlobalSceneMutex);
        SG::SceneGraph::GetInstance()->CreateAnimStackWithBaseLayer("Take", scene);
    }
    void SetTimeline(const char* attribute, double value)
    {
        std::lock_guard lock(GlobalSceneMutex);
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        graph.GetSGNode(graph.GetDefaultTimeline())->SetValueOf(attribute, value);
    }
    std::string AddEffector(const std::string& joint)
    {
        std::lock_guard lock(GlobalSceneMutex);
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        const std::string effector = graph.CreateNode(ToInt(NodeType::IKEffector), "Effector", false);
        graph.GetSGNode(effector)->SetValueOf<std::string>("Joint", joint);
        return effector;
    }

    std::unique_ptr<ImportExport::GLTFJsonExporter> Exporter;
};

} // namespace TAVO::Testing
