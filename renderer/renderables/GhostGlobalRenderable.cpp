/*
 * Draws the scene's ghost poses from one shared buffer texture of joint matrices. Construction
 * copies the eligible meshes and creates the buffer; UpdateJointMapping ties each copy to global
 * joint indices, UpdateGhostTransforms fills the buffer and sets frame count and time range, and
 * Update draws from those. The bind-joint indices and the packed layout both rest on the order of
 * GhostRecords and on JointsOf as the slot count, so a change to either must reach both. GL work
 * goes to the current context, and without one nothing is uploaded or drawn.
 */
#include "renderer/renderables/GhostGlobalRenderable.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/mesh/Mesh.h"
#include "core/objectmodel/records/BindMatrices.h"
#include "core/objectmodel/records/Color.h"
#include "core/objectmodel/records/PrimitiveInfo.h"
#include "core/objectmodel/records/VertexInfo.h"
#include "core/objectmodel/records/WeightInfo.h"
#include "core/tasks/TaskPool.h"
#include "renderer/objects/MeshRenderObject.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/nodes/SGSkel.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QVector4D>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>

namespace TAVO::Renderer {

using SG::SceneGraph;
using SG::SGBaseNode;

namespace {

// Equals GhostMatrixCapacity times the 64 bytes of a matrix of 16 floats: 262144 × 64 = 16777216.
// Change both together, because PackGhostFrames checks only the matrix count and the upload copies
// whatever it returns.
constexpr std::size_t TransformBufferBytes = 16777216;

// Asked anew at each call, so the functions belong to the context current at that moment; null
// when there is none, and callers then skip their GL work.
QOpenGLExtraFunctions* GL()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? context->extraFunctions() : nullptr;
}

int MaxUnits()
{
    GLint units = 16;
    if (QOpenGLExtraFunctions* gl = GL())
        gl->glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    return units;
}

// Position of the joint in the record's first frame, or -1.
int PositionInFirstFrame(const IKSolver::ghosts& record, const std::string& joint)
{
    if (record.postures.empty())
        return -1;
    const auto& map = record.postures.front().second.matrices;
    const auto at = map.find(joint);
    // The slot is the number of keys sorted before the joint: with keys a, b, c the joint c gives
    // 2.
    return at == map.end() ? -1 : static_cast<int>(std::distance(map.begin(), at));
}

// The record's joint count as the packing lays it out: its frame maps' size.
int JointsOf(const IKSolver::ghosts& record)
{
    // A record without frames still reserves jointCount slots, which shifts the skeletons packed
    // after it.
    return record.postures.empty() ? record.jointCount
                                   : static_cast<int>(record.postures.front().second.matrices.size());
}

} // namespace

// The first pass sizes the table from the longest record and the sum of the joint counts, the
// second fills it. Skeletons of 2 and 3 joints with 10 and 4 frames give 10 × 5 matrices, and in
// frames 4 to 9 the last 3 slots stay zero.
std::vector<float> PackGhostFrames(const std::vector<const IKSolver::ghosts*>& skeletons, int& frames,
                                   int& totalJoints)
{
    frames = 0;
    totalJoints = 0;
    std::vector<int> counts;
    for (const IKSolver::ghosts* record : skeletons) {
        frames = std::max(frames, static_cast<int>(record->postures.size()));
        counts.push_back(JointsOf(*record));
        totalJoints += counts.back();
    }
    if (totalJoints == 0 || frames == 0)
        return {};
    // Multiplied as long long, since frames × joints can pass the range of int before the compare.
    // totalJoints keeps its value, so the caller can still report it.
    if (static_cast<long long>(frames) * totalJoints > GhostMatrixCapacity) {
        frames = 0;
        return {};
    }
    std::vector<float> packed(static_cast<std::size_t>(frames) * totalJoints * 16, 0.0f);
    Tasks::RunInBatches(frames, [&](int f) {
        // Each frame has its own range of the table, so the tasks need no lock. With 5 joints in
        // all, frame 2 starts at float 2 × 5 × 16 = 160.
        float* out = packed.data() + static_cast<std::size_t>(f) * totalJoints * 16;
        for (std::size_t s = 0; s < skeletons.size(); ++s) {
            const auto& postures = skeletons[s]->postures;
            if (f < static_cast<int>(postures.size())) {
                int written = 0;
                for (const auto& [joint, matrix] : postures[f].second.matrices) {
                    // A frame with more joints than the first one keeps within its skeleton's slots.
                    if (written++ == counts[s])
                        break;
                    for (int k = 0; k < 16; ++k)
                        out[k] = static_cast<float>(matrix.m[k]);
                    out += 16;
                }
                // Steps over the slots a shorter frame left empty, so the next skeleton starts at
                // its fixed place. After the break above, written is counts[s] + 1; the min turns
                // that into a skip of 0 instead of a negative count.
                out += static_cast<std::size_t>(counts[s] - std::min(written, counts[s])) * 16;
            } else {
                out += static_cast<std::size_t>(counts[s]) * 16;
            }
        }
    });
    return packed;
}

GhostGlobalRenderable::GhostGlobalRenderable(QOpenGLShaderProgram* program_)
    : BaseRenderable(3), program(program_)
{
    BuildMeshes();
    jointCountsAtBuild = SceneJointCounts();
    if (QOpenGLExtraFunctions* gl = GL()) {
        gl->glGenBuffers(1, &transformBuffer);
        gl->glBindBuffer(GL_TEXTURE_BUFFER, transformBuffer);
        gl->glBufferData(GL_TEXTURE_BUFFER, TransformBufferBytes, nullptr, GL_DYNAMIC_DRAW);
        gl->glBindBuffer(GL_TEXTURE_BUFFER, 0);
        gl->glGenTextures(1, &transformTexture);
        gl->glBindTexture(GL_TEXTURE_BUFFER, transformTexture);
        // The texture is a view of the buffer's storage, so later writes to the buffer reach the
        // shader without touching the texture again. A texel is four floats, a matrix four texels.
        gl->glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, transformBuffer);
        gl->glBindTexture(GL_TEXTURE_BUFFER, 0);
    }
    spdlog::critical("TOTAL NUMBER OF MESHES IN GLOBAL GHOST RENDERABLE: {}", meshIndex.size());
}

GhostGlobalRenderable::~GhostGlobalRenderable()
{
    ReleaseRenderObjects();
}

std::vector<const IKSolver::ghosts*> GhostGlobalRenderable::GhostRecords()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    std::vector<const IKSolver::ghosts*> records;
    for (const std::string& uuid : graph->GetUUIDsOfType(ToInt(NodeType::Skeleton)))
        if (auto* skeleton = dynamic_cast<SG::SGSkel*>(graph->GetSGNode(uuid)))
            records.push_back(&skeleton->GetSkelData());
    return records;
}

std::map<std::string, int> GhostGlobalRenderable::SceneJointCounts()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    std::map<std::string, int> counts;
    for (const std::string& uuid : graph->GetUUIDsOfType(ToInt(NodeType::Skeleton)))
        if (auto* skeleton = dynamic_cast<SG::SGSkel*>(graph->GetSGNode(uuid)))
            counts[uuid] = JointsOf(skeleton->GetSkelData());
    return counts;
}

// The mesh lists are compared as vectors, so a changed order is a mismatch too. Joint counts come
// from JointsOf, so a record that gains its first frame can also cause one.
bool GhostGlobalRenderable::MatchesScene() const
{
    return SceneGraph::GetInstance()->GetUUIDsOfType(ToInt(NodeType::Mesh)) == meshNodesAtBuild &&
           SceneJointCounts() == jointCountsAtBuild;
}

// Copies skinned meshes, meaning those with bind matrices, and rigid meshes below a joint; other
// meshes have no joint to follow. meshNodesAtBuild still keeps the skipped nodes, or MatchesScene
// would fail as soon as one was skipped.
void GhostGlobalRenderable::BuildMeshes()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    meshNodesAtBuild = graph->GetUUIDsOfType(ToInt(NodeType::Mesh));
    for (const std::string& uuid : meshNodesAtBuild) {
        SGBaseNode* node = graph->GetSGNode(uuid);
        auto* mesh = node ? dynamic_cast<SceneObj::Mesh*>(node->GetObjectRef().get()) : nullptr;
        if (!mesh)
            continue;
        const auto bind = node->ValueOf<SceneObj::bindMatrices>("BindMatrices");
        if (bind.entries.empty()) {
            // A rigid mesh needs a joint above it before the root.
            bool underJoint = false;
            std::string current = node->ValueOf<std::string>("Parent");
            // Climbs the Parent UUIDs until a joint, a missing node or a node of type Node ends
            // the walk; the guard bounds it should the parents form a cycle.
            for (int guard = 0; guard < 100000 && !current.empty(); ++guard) {
                SGBaseNode* ancestor = graph->GetSGNode(current);
                if (!ancestor || ancestor->GetType() == ToInt(NodeType::Node))
                    break;
                if (ancestor->GetType() == ToInt(NodeType::Joint)) {
                    underJoint = true;
                    break;
                }
                current = ancestor->ValueOf<std::string>("Parent");
            }
            if (!underJoint)
                continue;
        }
        const auto interim = node->ValueOf<SceneObj::bindMatrices>("InterimBindMatTrans");
        const auto vertices = node->ValueOf<SceneObj::VertexInfo>("VertexInfos");
        const auto primitives = node->ValueOf<SceneObj::PrimitiveInfo>("PrimitiveInfos");
        const auto weights = node->ValueOf<SceneObj::WeightInfo>("WeightInfos");
        std::vector<uint32_t> triangles;
        // Splits each polygon into a fan around its first corner: indices 4, 5, 6, 7 give the
        // triangles 4 5 6 and 4 6 7. Fewer than three indices give none.
        for (const SceneObj::PrimitiveRecord& primitive : primitives)
            for (std::size_t k = 2; k < primitive.indices.size(); ++k)
                for (const int32_t index : {primitive.indices[0], primitive.indices[k - 1], primitive.indices[k]})
                    triangles.push_back(static_cast<uint32_t>(index));
        std::vector<int32_t> identity(vertices.size());
        for (std::size_t i = 0; i < identity.size(); ++i)
            identity[i] = static_cast<int32_t>(i);
        auto ghost = std::make_unique<MeshRenderObject>();
        ghost->Initialize(program, vertices, triangles, weights, {}, node->ValueOf<bool>("IsSkinableIn"),
                          std::move(identity));
        ghost->SetBindMatrices(bind, interim);
        const auto materials = mesh->GetMaterials();
        // Only the first material is used, however many the mesh has.
        if (!materials.empty())
            ghost->SetMaterial(materials.front().get());
        meshIndex[uuid] = std::move(ghost);
    }
}

// Runs as a pool task for one mesh, reading the shared records and changing only that mesh's copy.
// A bind joint's global index is its position in the first record that knows it plus the slots of
// the records before: after a record of 3 joints, position 1 gives 4.
void GhostGlobalRenderable::MapMesh(const std::string& meshUUID, const std::vector<const IKSolver::ghosts*>& records)
{
    MeshRenderObject* ghost = GhostOf(meshUUID);
    SGBaseNode* node = SceneGraph::GetInstance()->GetSGNode(meshUUID);
    if (!ghost || !node)
        return;
    const auto bind = node->ValueOf<SceneObj::bindMatrices>("BindMatrices");
    std::vector<int> mapping(bind.entries.size(), 0); // a joint in no first frame reads joint 0
    for (std::size_t i = 0; i < bind.entries.size(); ++i) {
        int offset = 0;
        for (const IKSolver::ghosts* record : records) {
            const int position = PositionInFirstFrame(*record, bind.entries[i].jointUUID);
            if (position >= 0) {
                mapping[i] = position + offset;
                break;
            }
            offset += JointsOf(*record);
        }
    }
    ghost->SetGhostJointMapping(mapping, totalJoints);

    Mat4x4 attachment;
    int parent = -1;
    int offset = 0;
    for (const IKSolver::ghosts* record : records) {
        if (record->postures.empty())
            continue;
        if (const auto at = record->meshes.find(meshUUID); at != record->meshes.end()) {
            const int position = PositionInFirstFrame(*record, at->second.jointUUID);
            if (position >= 0) {
                attachment = at->second.bindingMatrix;
                parent = position + offset;
                break;
            }
        }
        offset += JointsOf(*record);
    }
    ghost->SetGhostParent(attachment, parent);
}

// totalJoints has to be complete before the tasks start, as MapMesh hands it to each copy. With no
// joints at all the earlier mappings stay in place.
void GhostGlobalRenderable::UpdateJointMapping()
{
    const auto start = std::chrono::steady_clock::now();
    const std::vector<const IKSolver::ghosts*> records = GhostRecords();
    totalJoints = 0;
    for (const IKSolver::ghosts* record : records)
        totalJoints += JointsOf(*record);
    if (totalJoints == 0)
        return;
    std::vector<std::string> meshes;
    for (const auto& entry : meshIndex)
        meshes.push_back(entry.first);
    Tasks::RunInBatches(static_cast<int>(meshes.size()), [&](int i) { MapMesh(meshes[i], records); });
    std::cout << "Time Taken to Update JointMapping and Parent Info: "
              << std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() << "\n";
}

// The results are reset first, so a return before the packing succeeded leaves frameCount 0, which
// Update takes as nothing to draw.
void GhostGlobalRenderable::UpdateGhostTransforms()
{
    startTime = endTime = snap = 0.0f;
    mode = 0;
    frameCount = 0;
    const std::vector<const IKSolver::ghosts*> records = GhostRecords();
    if (records.empty())
        return;
    bool first = true;
    // The time range spans the records from the earliest start to the latest end: 10 to 50 and 0
    // to 30 give 0 to 50. Step and mode are not merged but taken from the first record.
    for (const IKSolver::ghosts* record : records) {
        startTime = first ? static_cast<float>(record->start) : std::min(startTime, static_cast<float>(record->start));
        endTime = first ? static_cast<float>(record->end) : std::max(endTime, static_cast<float>(record->end));
        if (first) {
            snap = static_cast<float>(record->step);
            mode = record->mode;
        }
        first = false;
    }
    int frames = 0;
    int joints = 0;
    const std::vector<float> packed = PackGhostFrames(records, frames, joints);
    totalJoints = joints;
    if (packed.empty()) {
        // Too many matrices for the buffer: no ghosts rather than last time's poses.
        if (joints > 0 && !reportedOverflow) {
            spdlog::warn("Ghosts not drawn: {} joints over the ghost frames exceed {} matrices", joints,
                         GhostMatrixCapacity);
            reportedOverflow = true;
        }
        return;
    }
    frameCount = frames;
    QOpenGLExtraFunctions* gl = GL();
    if (!gl || !transformBuffer)
        return;
    const std::size_t bytes = packed.size() * sizeof(float);
    gl->glBindBuffer(GL_TEXTURE_BUFFER, transformBuffer);
    // Invalidating lets the driver hand out fresh storage instead of waiting for draws that still
    // read the old matrices. Whatever lies past the bytes written here is undefined afterwards, so
    // readers must stay within frameCount × totalJoints matrices.
    if (void* target = gl->glMapBufferRange(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(bytes),
                                            GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT)) {
        std::memcpy(target, packed.data(), bytes);
        gl->glUnmapBuffer(GL_TEXTURE_BUFFER);
    } else {
        // The mapping failed and the new matrices are not in the buffer, so no frames are offered
        // for drawing.
        frameCount = 0;
    }
    gl->glBindBuffer(GL_TEXTURE_BUFFER, 0);
}

std::string GhostGlobalRenderable::GetNodeID()
{
    return SceneGraph::GetInstance()->GetRootUUID();
}

// The context must be current for the GL names to be deleted. Names and map are cleared
// afterwards, so the destructor's call after an explicit release finds nothing left to do.
void GhostGlobalRenderable::ReleaseRenderObjects()
{
    if (QOpenGLExtraFunctions* gl = GL()) {
        if (transformTexture)
            gl->glDeleteTextures(1, &transformTexture);
        if (transformBuffer)
            gl->glDeleteBuffers(1, &transformBuffer);
    }
    transformTexture = transformBuffer = 0;
    for (auto& entry : meshIndex)
        entry.second->ReleaseGL();
    meshIndex.clear();
}

BaseRenderObject* GhostGlobalRenderable::GetRenderObject()
{
    return meshIndex.empty() ? nullptr : meshIndex.begin()->second.get();
}

MeshRenderObject* GhostGlobalRenderable::GhostOf(const std::string& meshUUID) const
{
    const auto at = meshIndex.find(meshUUID);
    return at == meshIndex.end() ? nullptr : at->second.get();
}

// Sets the uniforms the copies share once, then lets each copy draw its instances. Current frame,
// palette and transparency are read from the scene at each call, so changing them needs no new
// upload.
void GhostGlobalRenderable::Update(Vec3, Vec3, Vec3, bool, bool)
{
    QOpenGLExtraFunctions* gl = GL();
    if (!visible || !program || !gl || frameCount <= 0)
        return;
    SceneGraph* graph = SceneGraph::GetInstance();
    SGBaseNode* timeline = graph->GetSGNode(graph->GetDefaultTimeline());
    SGBaseNode* settings = graph->GetSGNode(graph->GetDefaultAllSettingsNode());
    const double current = timeline ? timeline->ValueOf<double>("CurrentFrameOut") : 0.0;
    const auto palette = settings ? settings->ValueOf<std::vector<Color>>("GhostPalatte") : std::vector<Color>{};
    const float alpha = settings ? static_cast<float>(settings->ValueOf<double>("GhostTransparency")) : 1.0f;
    const int units = MaxUnits();
    program->bind();
    gl->glActiveTexture(GL_TEXTURE0 + units - 1);
    gl->glBindTexture(GL_TEXTURE_BUFFER, transformTexture);
    program->setUniformValue("ghostJointWTs_tex", units - 1);
    static const char* const Names[4] = {"ghostColor0", "ghostColor1", "ghostColor2", "ghostColor3"};
    for (int k = 0; k < 4; ++k) {
        // A palette of fewer than four colors is filled up with white. The palette's own alpha is
        // not used; the transparency setting replaces it.
        const Color c = k < static_cast<int>(palette.size()) ? palette[k] : Color(1.0f, 1.0f, 1.0f, 1.0f);
        program->setUniformValue(Names[k], QVector4D(c.r, c.g, c.b, alpha));
    }
    program->setUniformValue("noofframes", frameCount);
    program->release();
    for (const auto& entry : meshIndex)
        entry.second->DrawGhosts(frameCount, startTime, endTime, static_cast<float>(current), snap, mode);
    program->bind();
    program->setUniformValue("ghostJointWTs_tex", units - 1);
    program->release();
    gl->glActiveTexture(GL_TEXTURE0 + units - 1);
    gl->glBindTexture(GL_TEXTURE_BUFFER, 0);
    // Unit 0 is GL's initial active unit; with another one left active, later texture binds that
    // don't choose a unit would land there.
    gl->glActiveTexture(GL_TEXTURE0);
}

} // namespace TAVO::Renderer
