// The renderer's side of a weight-paint brush step: which joint is painted (and which takes the
// mirrored stroke), its index in each painted mesh's own joint list, and the per-mesh uniforms.
#include "renderer/core/TAVORenderer.h"

#include "core/utils/HighResTimer.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/records/BindMatrices.h"
#include "renderer/renderables/MeshRenderable.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QOpenGLShaderProgram>

#include <iostream>

namespace TAVO::Renderer {

using SG::SceneGraph;
using SG::SGBaseNode;

// Runs one brush step over every mesh in weight-paint mode. Joints are chosen once for the whole
// step, but their indices are looked up per mesh, since each bind list has its own order.
void TAVORenderer::PaintWeights()
{
    if (!_ComputeShaderLinked || !_ComputeProgram)
        return;
    Common::HighResTimer timer;
    timer.Start();
    // One copy of the mouse and size serves all meshes; a zero size would break the division
    // below.
    const int mouseX = _MouseX, mouseY = _MouseY, width = _Width, height = _Height;
    if (width <= 0 || height <= 0)
        return;
    SceneGraph* graph = SceneGraph::GetInstance();
    std::string painted;
    // The first selected joint in the graph's order is painted; further selected ones are ignored.
    for (const std::string& id : graph->GetUUIDsOfType(ToInt(NodeType::Joint)))
        if (SGBaseNode* joint = graph->GetSGNode(id); joint && joint->ValueOf<bool>("SelectedOut")) {
            painted = id;
            break;
        }
    std::string mirror = painted.empty() ? std::string() : FindOppositeNode(painted, 0.05, false);
    // Without an opposite joint the stroke mirrors onto the painted joint itself, so both indices
    // come out equal.
    if (mirror.empty())
        mirror = painted;

    for (BaseRenderable* r : _Renderables) {
        if (r->GetObjectTypeId() != ToInt(NodeType::Mesh))
            continue;
        auto* mesh = dynamic_cast<MeshRenderable*>(r);
        // A null node covers three cases: another renderable class, a mesh not being painted, and
        // an id the graph does not know.
        SGBaseNode* node = mesh && mesh->IsWeightPainting() ? graph->GetSGNode(mesh->GetNodeID()) : nullptr;
        if (!node)
            continue;
        const auto bind = node->ValueOf<SceneObj::bindMatrices>("BindMatrices");
        int selectedIndex = -1, mirrorIndex = -1;
        for (std::size_t i = 0; i < bind.entries.size(); ++i) {
            if (bind.entries[i].jointUUID == painted)
                selectedIndex = static_cast<int>(i);
            if (bind.entries[i].jointUUID == mirror)
                mirrorIndex = static_cast<int>(i);
        }
        // A mesh not bound to the painted joint is left alone, whereas a missing mirror joint
        // still paints, with -1 as its index.
        if (painted.empty() || selectedIndex < 0)
            continue;
        // Uniforms need the program bound, and they keep their values after the release.
        _ComputeProgram->bind();
        _ComputeProgram->setUniformValue("selectedJntID", selectedIndex);
        _ComputeProgram->setUniformValue("xmirrorJntID", mirrorIndex);
        _ComputeProgram->setUniformValue("useXmirror", _UseXMirror ? 1 : 0);
        _ComputeProgram->setUniformValue("negate", _MouseRightPressed ? 1 : 0);
        _ComputeProgram->release();
        // The mouse goes in as a fraction of the viewport: x 480 of 1920 gives 0.25.
        mesh->PaintWeights(_ComputeProgram, static_cast<float>(static_cast<double>(mouseX) / width),
                           static_cast<float>(static_cast<double>(mouseY) / height), 0);
    }
    timer.Stop();
    std::cout << "Time Taken to perform Compute Shader : " << timer.Elapsed(3) << "\n";
    _MeshDataChanged = true;
}

} // namespace TAVO::Renderer
