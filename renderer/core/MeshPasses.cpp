// The renderer's mesh work inside the frame: mesh renderables made by the structure pass, their pose,
// bind-pose and data refreshes, the light uniforms, the three mesh draw lists and the mesh passes.
// Render thread, scene mutex held by the frame, context current.
#include "renderer/core/TAVORenderer.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/camera/Camera.h"
#include "core/objectmodel/mesh/Mesh.h"
#include "core/objectmodel/scene/Light.h"
#include "renderer/objects/MeshRenderObject.h"
#include "renderer/renderables/MeshRenderable.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/SGMesh.h"

#include <QOpenGLShaderProgram>
#include <QVector3D>
#include <QVector4D>

#include <algorithm>
#include <string>

namespace TAVO::Renderer {

using SG::SceneGraph;
using SG::SGBaseNode;

namespace {

// Up to 20 enabled lights are written to the uniform array, but the count given to the shading
// stops at 5.
constexpr int MaxShadingLights = 5;
constexpr int LightArraySize = 20;

QVector3D ToQVector(const Vec3& v)
{
    return QVector3D(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

// Null for a null node and for a node whose object is not a mesh. The caller does not own the
// result.
SceneObj::Mesh* MeshOf(SGBaseNode* node)
{
    return node ? dynamic_cast<SceneObj::Mesh*>(node->GetObjectRef().get()) : nullptr;
}

} // namespace

MeshRenderable* TAVORenderer::MakeMeshRenderable(const std::string& nodeId)
{
    auto renderable = std::make_unique<MeshRenderable>(nodeId, _MainProgram, _BasicProgram);
    renderable->SetType(ToInt(NodeType::Mesh));
    renderable->SetHitTestTarget(_MeshPickFbo, _MeshPickDepthTex, _MeshPickWidth, _MeshPickHeight);
    // Taken before the move, since the unique_ptr is empty once AddRenderable has it.
    MeshRenderable* made = renderable.get();
    AddRenderable(std::move(renderable));
    _MeshIDs.push_back(nodeId);
    return made;
}

// Builds a new list on each call, in the order of _Renderables. The pointers are borrowed and last
// only as long as the renderables do.
std::vector<MeshRenderable*> TAVORenderer::MeshRenderables() const
{
    std::vector<MeshRenderable*> meshes;
    for (BaseRenderable* r : _Renderables)
        if (r->GetObjectTypeId() == ToInt(NodeType::Mesh))
            if (auto* mesh = dynamic_cast<MeshRenderable*>(r))
                meshes.push_back(mesh);
    return meshes;
}

void TAVORenderer::HandJointOrderToMeshes()
{
    // The order changes with the structure only, the bind entries with the mesh data: resolve again
    // after either.
    if (_StructureUpdates == _MeshJointOrderUpdate)
        return;
    // The order is that of the joint renderables: a mesh followed by joints A and B gives {A, B},
    // and the bind indices are resolved against that list.
    _MeshJointOrder.clear();
    for (BaseRenderable* r : _Renderables)
        if (r->GetObjectTypeId() == ToInt(NodeType::Joint))
            _MeshJointOrder.push_back(r->GetNodeID());
    _MeshJointOrderUpdate = _StructureUpdates;
    SceneGraph* graph = SceneGraph::GetInstance();
    for (MeshRenderable* mesh : MeshRenderables())
        if (auto* node = dynamic_cast<SG::SGMesh*>(graph->GetSGNode(mesh->GetNodeID())))
            node->ResolveBindJointIndices(_MeshJointOrder);
}

void TAVORenderer::RefreshMeshData()
{
    for (MeshRenderable* mesh : MeshRenderables())
        mesh->SyncMeshData();
    // Forces the next HandJointOrderToMeshes past its early return, because new mesh data brings
    // bind entries that are not resolved yet. Nothing is resolved here.
    _MeshJointOrderUpdate = -1;
}

// Unlike the two refreshes around it, this leaves the joint order valid: a new pose moves joints
// but does not change which joint an index means.
void TAVORenderer::UpdateMeshSkinning()
{
    for (MeshRenderable* mesh : MeshRenderables())
        mesh->UpdateSkinning();
}

void TAVORenderer::UpdateMeshBindMatrices()
{
    for (MeshRenderable* mesh : MeshRenderables())
        mesh->UpdateBindMatrices();
    _MeshJointOrderUpdate = -1;
}

void TAVORenderer::SetLightUniforms()
{
    // Without a default camera both vectors go to the program as they were constructed.
    Vec3 eye, target;
    if (SGBaseNode* cameraNode = DefaultCameraNode())
        if (auto* camera = dynamic_cast<SceneObj::Camera*>(cameraNode->GetObjectRef().get())) {
            eye = camera->GetEye();
            target = camera->GetTarget();
        }
    _MainProgram->bind();
    _MainProgram->setUniformValue("cameye", ToQVector(eye));
    _MainProgram->setUniformValue("camcenter", ToQVector(target));
    // A disabled light takes no element: the shading reads the first "nooflights" enabled ones.
    int count = 0;
    for (BaseRenderable* r : _Renderables) {
        // Lights beyond the array's 20 elements are skipped, since count is also the index of the
        // next element.
        if (r->GetObjectTypeId() != ToInt(NodeType::Light) || count == LightArraySize)
            continue;
        SGBaseNode* node = r->Node();
        auto* light = node ? dynamic_cast<SceneObj::Light*>(node->GetObjectRef().get()) : nullptr;
        if (!light || !node->ValueOf<bool>("Enabled", true))
            continue;
        const Vec3 position = node->ValueOf<Mat4x4>("WorldTransform", Mat4x4()).GetTranslation();
        // A node without a direction attribute shines straight down; the vector is brought to unit
        // length before it is uploaded.
        Vec3 direction = node->ValueOf<Vec3>("LightDir", Vec3(0, -1, 0));
        direction.Normalize();
        // The node's attribute wins, and the light object's own intensity is only the fallback.
        const float intensity = node->ValueOf<float>("LightIntensity", light->GetLightIntensity());
        const Color c = light->GetLightColor();
        const std::string element = "light[" + std::to_string(count) + "].";
        // Yields names such as "light[0].position". The temporary QByteArray lives until the end
        // of the full expression, so constData stays valid during the setUniformValue call.
        auto name = [&element](const char* field) { return QByteArray::fromStdString(element + field); };
        _MainProgram->setUniformValue(name("type").constData(), light->GetLightType());
        _MainProgram->setUniformValue(name("position").constData(), ToQVector(position));
        _MainProgram->setUniformValue(name("direction").constData(), ToQVector(direction));
        _MainProgram->setUniformValue(name("lightColor").constData(), QVector4D(c.r, c.g, c.b, c.a));
        _MainProgram->setUniformValue(name("castingShadows").constData(), light->GetIsCastingShadows() ? 1 : 0);
        _MainProgram->setUniformValue(name("enabled").constData(), 1);
        _MainProgram->setUniformValue(name("intensity").constData(), intensity);
        // Only lights that were written advance the index. With A on, B off and C on, A takes
        // element 0, C element 1 and the count is 2.
        ++count;
    }
    // Seven enabled lights fill elements 0 to 6, yet nooflights is 5.
    _ShadingLightCount = std::min(count, MaxShadingLights);
    _MainProgram->setUniformValue("nooflights", _ShadingLightCount);
    _MainProgram->release();
    // The draw lists are rebuilt along with the lights, so the mesh passes that follow use parts
    // sorted at this point.
    SortMeshParts();
}

void TAVORenderer::SortMeshParts()
{
    // Clearing first keeps parts from being listed twice and drops pointers from the previous
    // sort.
    ForgetMeshEntries();
    for (MeshRenderable* mesh : MeshRenderables()) {
        const Mat4x4 world = mesh->GetWorldTransform();
        for (MeshRenderObject* part : mesh->GetMeshParts()) {
            part->SetLocalTransform(world);
            part->SetStagePaths({&_MainStages, MainOutlinePath, MainMeshMapsPath});
            const MeshDrawEntry entry{mesh, part};
            // Each part lands in exactly one list. Transparency is tested first, so a part that
            // also has an alpha map goes to the transparent list.
            if (part->HasTransparency())
                _TransparentMeshList.push_back(entry);
            else if (part->HasAlphaMap())
                _LateMeshList.push_back(entry);
            else
                _OpaqueMeshList.push_back(entry);
        }
    }
}

// The entries hold raw pointers to renderables and their parts, so the lists must be emptied
// before any of those are destroyed.
void TAVORenderer::ForgetMeshEntries()
{
    _OpaqueMeshList.clear();
    _TransparentMeshList.clear();
    _LateMeshList.clear();
}

const std::vector<TAVORenderer::MeshDrawEntry>& TAVORenderer::MeshListOf(int list) const
{
    switch (list) {
    case TransparentMeshes:
        return _TransparentMeshList;
    case LateMeshes:
        return _LateMeshList;
    // Any value other than the two above selects the opaque list.
    default:
        return _OpaqueMeshList;
    }
}

const std::vector<TAVORenderer::MeshDrawEntry>& TAVORenderer::GetMeshList(MeshList list) const
{
    return MeshListOf(list);
}

bool TAVORenderer::MeshesShown()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    SGBaseNode* settings = graph->GetSGNode(graph->GetDefaultAllSettingsNode());
    // Meshes are shown unless the settings node exists and says otherwise.
    return !settings || settings->ValueOf<bool>("MeshVisible", true);
}

// Calls draw with the entry and its selected flag for each entry of the list whose node is visible
// and holds a mesh. The joint data texture is bound for the whole loop. draw must not change the
// lists, as they are being walked.
template <class Draw>
void TAVORenderer::ForEachShownMeshEntry(int list, Draw&& draw)
{
    if (!MeshesShown())
        return;
    // The joint data (hover and selection per joint) for the heat maps. The joint pass packs it later
    // in the frame: a heat map packs it first, or it would show the previous frame's selection.
    if (_WeightPaintMode || _ShowExtra)
        PackJointData();
    GLint maxUnits = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &maxUnits);
    _MainProgram->bind();
    _MainProgram->setUniformValue("dataSize", 2);
    // The third unit from the end, for example 29 of 32; the sampler value and the unit bound
    // below have to agree.
    _MainProgram->setUniformValue("jointData_tex", maxUnits - 3);
    _MainProgram->release();
    glActiveTexture(GL_TEXTURE0 + maxUnits - 3);
    glBindTexture(GL_TEXTURE_BUFFER, _TextureBuffers[JointData].texture);
    SceneGraph* graph = SceneGraph::GetInstance();
    for (const MeshDrawEntry& entry : MeshListOf(list)) {
        // The lists may be older than the graph, so the node is looked up by ID and a missing one
        // is skipped.
        SGBaseNode* node = graph->GetSGNode(entry.renderable->GetNodeID());
        if (!node || !node->ValueOf<bool>("Visible", true))
            continue;
        // Read again at draw time, so a mesh moved since SortMeshParts is drawn where it is now.
        entry.part->SetLocalTransform(node->ValueOf<Mat4x4>("WorldTransform", Mat4x4()));
        if (SceneObj::Mesh* mesh = MeshOf(node)) {
            entry.part->SetJointMapping(mesh->GetBindJointIndices());
            draw(entry, node->ValueOf<bool>("SelectedOut"));
        }
    }
    // draw may have activated another unit, so the unit is chosen again before unbinding.
    glActiveTexture(GL_TEXTURE0 + maxUnits - 3);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
}

// Applies the tests of ForEachShownMeshEntry without touching GL state and stops at the first
// match, so the two sets of conditions have to stay in step.
bool TAVORenderer::AnyShownMeshEntry(int list, bool selectedOnly)
{
    if (!MeshesShown())
        return false;
    SceneGraph* graph = SceneGraph::GetInstance();
    for (const MeshDrawEntry& entry : MeshListOf(list)) {
        SGBaseNode* node = graph->GetSGNode(entry.renderable->GetNodeID());
        if (node && node->ValueOf<bool>("Visible", true) && MeshOf(node) &&
            (!selectedOnly || node->ValueOf<bool>("SelectedOut")))
            return true;
    }
    return false;
}

void TAVORenderer::DrawMeshDepth(int list)
{
    // Only the selected meshes reach the depth target: an outline is drawn against its own mesh.
    ForEachShownMeshEntry(list, [this](const MeshDrawEntry& entry, bool selected) {
        if (selected)
            entry.part->DrawToFrameBuffer(_DepthPrePassFbo, _DepthPrePassWidth, _DepthPrePassHeight, false);
    });
    // DrawToFrameBuffer leaves frame buffer 0 bound; the caller's pre-pass target comes back.
    glBindFramebuffer(GL_FRAMEBUFFER, _DepthPrePassFbo);
}

void TAVORenderer::DrawMeshes(int list)
{
    ForEachShownMeshEntry(list, [this](const MeshDrawEntry& entry, bool selected) {
        // All three conditions are needed: the frame's heat map, the paint mode and this
        // particular mesh being painted.
        const bool painting = _FrameHeatMap && _WeightPaintMode && entry.renderable->IsWeightPainting();
        if (painting) {
            _MainProgram->bind();
            _MainProgram->setUniformValue("weightPaintingMode", 1);
            _MainProgram->release();
        }
        // A selected mesh is drawn with the depth pre-pass texture for its outline, so
        // DrawMeshDepth has to run first for the same list.
        if (selected)
            entry.part->DrawEdgeDetect(_DepthPrePassTex, _DepthPrePassWidth, _DepthPrePassHeight);
        else
            entry.part->Draw();
        // The uniform stays set in the program, so without this reset the meshes after this one
        // would be drawn in painting mode too.
        if (painting) {
            _MainProgram->bind();
            _MainProgram->setUniformValue("weightPaintingMode", 0);
            _MainProgram->release();
        }
    });
}

} // namespace TAVO::Renderer
