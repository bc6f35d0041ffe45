/*
 * Holds one triangle mesh as CPU arrays plus their GL copies and draws it, rigid or skinned, into
 * the current target or an offscreen one. Setters change the CPU arrays; vertex data is copied to
 * its buffer at once, while joint matrices and the joint mapping wait for the next draw. Hit tests
 * render the mesh and read back the depth it left; weight painting runs such a test first, then
 * lets a compute program write new weights, which come back through the ordinary weight setter.
 * Initialize must come first, since the later setters check their input against its vertex count.
 */
#include "renderer/objects/MeshRenderObject.h"
#include "renderer/objects/ProgramStageSwitch.h"

#include "core/objectmodel/mesh/Material.h"
#include "renderer/objects/EmbeddedImage.h"
#include "renderer/objects/MeshSplitting.h"

#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QOpenGLVertexArrayObject>
#include <QVector2D>
#include <QVector4D>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

namespace TAVO::Renderer {

using SceneObj::VertexRecord;

namespace {

// Floats in one vertex: position 0 to 2, normal 3 to 5, tangent 6 to 8, bitangent 9 to 11, texture
// coordinate 12 and 13, joint indices 14 to 17, joint weights 18 to 21, colour 22 to 25.
// Initialize copies VertexRecord arrays straight into this layout, so the record must stay exactly
// this size and order. The stride is 26 * 4 = 104 bytes.
constexpr int FloatsPerVertex = 26;
constexpr int VertexStride = FloatsPerVertex * 4;
// Floats per vertex in the separate colour buffer. Four are filled from the record and the fifth
// stays 0, so the attribute reads 4 floats at a stride of 20 bytes.
constexpr int ColourFloats = 5;

// Null when no context is current on the calling thread. Callers test for it and skip their GL
// work, so the CPU arrays can still be filled without a context.
QOpenGLExtraFunctions* GL()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? context->extraFunctions() : nullptr;
}

// Rows of the row-major matrix, single precision: the shader's mat4 of the four texels.
void AppendRows(std::vector<float>& out, const Math::Mat4x4& m)
{
    for (int i = 0; i < 16; ++i)
        out.push_back(static_cast<float>(m.m[i]));
}

// Turns a row-vector matrix (translation in elements 12 to 14) into the column-vector form the
// program multiplies with.
QMatrix4x4 ColumnForm(const Math::Mat4x4& m)
{
    float transposed[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            transposed[4 * i + j] = static_cast<float>(m.m[4 * j + i]);
    // This constructor reads its 16 floats row by row, so the transposition has to be done by hand
    // above: element 12, the x translation, lands at index 3, the end of the first row.
    return QMatrix4x4(transposed);
}

QVector4D Vector(const Color& c)
{
    return QVector4D(c.r, c.g, c.b, c.a);
}

const char* const SamplerNames[MeshRenderObject::SlotCount] = {"tex", "normalmap", "specularmap", "alphamap"};
const char* const SwitchNames[MeshRenderObject::SlotCount] = {"useTexture", "useNormalMap", "useSpecularMap",
                                                               "useAlphaMap"};
// The texture kind each slot looks for in TextureInfo::kinds, in the same order as the two name
// tables above. Kind 3 has no slot here, so a texture of that kind is not bound.
constexpr int SlotKinds[MeshRenderObject::SlotCount] = {0, 1, 2, 4};

} // namespace

MeshRenderObject::MeshRenderObject()
    : BaseRenderObject("")
{
    kind = 7;
    SetScaleWithRenderables(false);
}

// The buffer textures are deleted only if a context is current here; without one their names are
// merely forgotten.
MeshRenderObject::~MeshRenderObject()
{
    ReleaseGL();
}

// Number of texture units of the fragment stage, 16 if it can't be asked. The buffer and depth
// textures are counted down from this number while material textures count up from 0, which keeps
// the two groups apart: with 16 units the mesh uses 15, 14 and 11, and the material at most 0 to
// 3.
int MeshRenderObject::MaxUnits() const
{
    GLint units = 16;
    if (QOpenGLExtraFunctions* gl = GL())
        gl->glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    return units;
}

// Fills the CPU arrays first, then creates the vertex array and its buffers if a context is
// current. The vertex count set here is what SetVertices, SetWeights and SetExtraInfos later
// demand of their input.
void MeshRenderObject::Initialize(QOpenGLShaderProgram* program_, const SceneObj::VertexInfo& records,
                                  const std::vector<uint32_t>& triangleIndices, const SceneObj::WeightInfo& weights,
                                  const std::vector<Math::Mat4x4>& jointWorlds, bool skinning_,
                                  std::vector<int32_t> vertexIndexMap_)
{
    program = program_;
    skinning = skinning_;
    vertexIndexMap = std::move(vertexIndexMap_);
    const std::size_t n = records.size();
    vertexCount = static_cast<int>(n);

    // Whole triangles naming vertices of this part only: a bad index never reaches the GPU.
    indices.clear();
    indices.reserve(triangleIndices.size());
    // The bound drops an incomplete triangle at the end: of 7 indices, the loop takes 0 to 2 and 3
    // to 5 and leaves the last one out.
    for (std::size_t t = 0; t + 2 < triangleIndices.size(); t += 3) {
        const uint32_t* tri = &triangleIndices[t];
        if (tri[0] >= n || tri[1] >= n || tri[2] >= n) {
            spdlog::error("vertexindex >= vinfo._VertexData.size() : {} >= {}", std::max({tri[0], tri[1], tri[2]}), n);
            continue;
        }
        indices.insert(indices.end(), tri, tri + 3);
    }
    indexCount = static_cast<int>(indices.size());

    // The tangent frames are computed on a copy, as the caller's records are const, and from the
    // filtered indices, so no triangle can point past the vertex array.
    SceneObj::VertexInfo framed = records;
    ComputeTangentFrames(framed, indices);
    vertices.assign(n * FloatsPerVertex, 0.0f);
    if (n)
        std::memcpy(vertices.data(), framed.data(), n * sizeof(VertexRecord));
    colours.assign(n * ColourFloats, 0.0f);
    blendWeights.assign(n * 4, 0.0f);
    extras.assign(n * 4, 0.0f);
    // The separate list is used only if it has exactly four weights per vertex; otherwise the
    // weights inside the records are taken. The choice affects the blendWeights buffer alone: the
    // joint indices and weights in the vertex array come from the records either way.
    const bool fromList = weights.size() == n * 4;
    for (std::size_t i = 0; i < n; ++i) {
        for (int k = 0; k < 4; ++k) {
            colours[i * ColourFloats + k] = framed[i].color[k];
            blendWeights[i * 4 + k] = fromList ? weights[i * 4 + k].weight : framed[i].jointWeights[k];
        }
    }
    CreateSkinningTextures(jointWorlds);

    if (!GL())
        return;
    // The vertex array stays bound through all the fills, so that it records the attribute layout
    // and the index buffer. Drawing then needs only this one bind.
    vao->create();
    vao->bind();
    auto fill = [](QOpenGLBuffer& buffer, const void* data, std::size_t bytes) {
        buffer.create();
        buffer.setUsagePattern(QOpenGLBuffer::StaticDraw);
        buffer.bind();
        buffer.allocate(data, static_cast<int>(bytes));
    };
    // An attribute takes its data from the array buffer bound at that moment, so each fill must
    // directly precede the BindAttribute calls that belong to it.
    fill(*colourBuffer, colours.data(), colours.size() * 4);
    BindAttribute("color", 0, 4, ColourFloats * 4);
    fill(*blendWeightBuffer, blendWeights.data(), blendWeights.size() * 4);
    BindAttribute("blendWeights", 0, 4, 16);
    fill(*extraBuffer, extras.data(), extras.size() * 4);
    BindAttribute("vertexExtraAtts", 0, 4, 16);
    fill(*vertexBuffer, vertices.data(), vertices.size() * 4);
    // Offsets are in bytes: 12 is float 3 (normal), 48 is float 12 (texture coordinate), 56 is
    // float 14 (joint indices). The weights at float 18 are not bound from here, because
    // blendWeights has its own buffer.
    BindAttribute("position", 0, 3, VertexStride);
    BindAttribute("normal", 12, 3, VertexStride);
    BindAttribute("tangent", 24, 3, VertexStride);
    BindAttribute("bitangent", 36, 3, VertexStride);
    BindAttribute("texcoord", 48, 2, VertexStride);
    BindAttribute("bindMatIndices", 56, 4, VertexStride);
    fill(*indexBuffer, indices.data(), indices.size() * 4);
    // The vertex array is released before the buffer, so that unbinding buffers can no longer
    // alter what it recorded.
    vao->release();
    vertexBuffer->release();
}

// Takes the box from the CPU positions as stored, without localTransform, parentTransform or joint
// matrices. A mesh without vertices keeps the values ResetBounds leaves.
void MeshRenderObject::ComputeBounds()
{
    boundingBox.ResetBounds();
    for (int i = 0; i < vertexCount; ++i) {
        const float* p = &vertices[static_cast<std::size_t>(i) * FloatsPerVertex];
        boundingBox.minX = std::min(boundingBox.minX, static_cast<double>(p[0]));
        boundingBox.minY = std::min(boundingBox.minY, static_cast<double>(p[1]));
        boundingBox.minZ = std::min(boundingBox.minZ, static_cast<double>(p[2]));
        boundingBox.maxX = std::max(boundingBox.maxX, static_cast<double>(p[0]));
        boundingBox.maxY = std::max(boundingBox.maxY, static_cast<double>(p[1]));
        boundingBox.maxZ = std::max(boundingBox.maxZ, static_cast<double>(p[2]));
    }
}

// Replaces positions and normals only; tangents, texture coordinates, joints and colour keep their
// values. A list of another length is ignored without a message, since topology and the other
// arrays belong to the old vertex count.
void MeshRenderObject::SetVertices(const SceneObj::VertexInfo& records)
{
    if (records.size() != static_cast<std::size_t>(vertexCount))
        return;
    for (std::size_t i = 0; i < records.size(); ++i) {
        float* v = &vertices[i * FloatsPerVertex];
        std::memcpy(v, records[i].position, 3 * sizeof(float));
        std::memcpy(v + 3, records[i].normal, 3 * sizeof(float));
    }
    MapAndCopy(*vertexBuffer, vertices.data(), static_cast<int>(vertices.size() * 4));
}

// Expects four records per vertex, vertex by vertex, and stores each weight twice: in the vertex
// array, which PaintWeights hands to the compute program, and in blendWeights, which the drawing
// program reads. Both copies must change together, or painting would start from weights other than
// those drawn.
void MeshRenderObject::SetWeights(const SceneObj::WeightInfo& records)
{
    const std::size_t expected = static_cast<std::size_t>(vertexCount) * 4;
    if (records.size() != expected) {
        spdlog::critical("Weights Size: {0} NOT EQUAL TO _noofvertices * 4: {1}", records.size(), expected);
        return;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(vertexCount); ++i)
        for (int k = 0; k < 4; ++k) {
            const SceneObj::WeightRecord& r = records[i * 4 + k];
            // The index is stored as a float because the whole record is one float array. Record 9
            // is influence 1 of vertex 2: its index goes to float 2 * 26 + 14 + 1 = 67 and its
            // weight to float 71.
            vertices[i * FloatsPerVertex + 14 + k] = static_cast<float>(r.jointIndex);
            vertices[i * FloatsPerVertex + 18 + k] = r.weight;
            blendWeights[i * 4 + k] = r.weight;
        }
    MapAndCopy(*blendWeightBuffer, blendWeights.data(), static_cast<int>(blendWeights.size() * 4));
    MapAndCopy(*vertexBuffer, vertices.data(), static_cast<int>(vertices.size() * 4));
}

// Borrows the weight list type to carry four free floats per vertex; only the weight of each
// record is used and its joint index is ignored.
void MeshRenderObject::SetExtraInfos(const SceneObj::WeightInfo& records)
{
    const std::size_t expected = static_cast<std::size_t>(vertexCount) * 4;
    if (records.size() != expected) {
        spdlog::critical("extrainfos Size: {0} NOT EQUAL TO _noofvertices * 4: {1}", records.size(), expected);
        return;
    }
    for (std::size_t i = 0; i < expected; ++i)
        extras[i] = records[i].weight;
    MapAndCopy(*extraBuffer, extras.data(), static_cast<int>(extras.size() * 4));
}

// Creates the buffer and its texture on the first call and only replaces the contents later. The
// format therefore counts on the first call alone; changing it needs DeleteTextureBuffer first. A
// first call also leaves the active unit without a buffer texture, so uploads belong before the
// binds for a draw.
void MeshRenderObject::FillTextureBuffer(GLTextureBuffer& target, GLenum format, const void* data, std::size_t bytes)
{
    QOpenGLExtraFunctions* gl = GL();
    if (!gl)
        return;
    const bool fresh = !target.buffer;
    if (fresh)
        gl->glGenBuffers(1, &target.buffer);
    gl->glBindBuffer(GL_TEXTURE_BUFFER, target.buffer);
    // Allocates new storage of the given size on each call. The texture refers to the buffer
    // object and not to one allocation, so it follows a change of size without being attached
    // again.
    gl->glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(bytes), data, GL_DYNAMIC_DRAW);
    gl->glBindBuffer(GL_TEXTURE_BUFFER, 0);
    // The texture is attached once the buffer object exists (its first bind creates it).
    if (fresh) {
        gl->glGenTextures(1, &target.texture);
        gl->glBindTexture(GL_TEXTURE_BUFFER, target.texture);
        gl->glTexBuffer(GL_TEXTURE_BUFFER, format, target.buffer);
        gl->glBindTexture(GL_TEXTURE_BUFFER, 0);
    }
}

void MeshRenderObject::DeleteTextureBuffer(GLTextureBuffer& target)
{
    if (QOpenGLExtraFunctions* gl = GL()) {
        if (target.texture)
            gl->glDeleteTextures(1, &target.texture);
        if (target.buffer)
            gl->glDeleteBuffers(1, &target.buffer);
    }
    // Zeroing the names makes the next FillTextureBuffer create a fresh pair, and lets a second
    // call here pass without effect.
    target = {};
}

// Starts over with a new texture for a new number of joints and sets matrixCount, against which
// SetJointWorldTransforms compares.
void MeshRenderObject::CreateSkinningTextures(const std::vector<Math::Mat4x4>& jointWorlds)
{
    DeleteTextureBuffer(jointTexture);
    matrixCount = static_cast<int>(jointWorlds.size());
    jointWorldFloats.clear();
    jointWorldFloats.reserve(jointWorlds.size() * 16);
    for (const Math::Mat4x4& m : jointWorlds)
        AppendRows(jointWorldFloats, m);
    UploadJointWorldTransforms();
}

// With an unchanged joint count only the CPU copy is replaced, so no context is needed; DrawMesh
// and PaintWeights upload it when the mesh is skinned. Another count rebuilds the texture at once,
// which does need the context.
void MeshRenderObject::SetJointWorldTransforms(const std::vector<Math::Mat4x4>& jointWorlds)
{
    if (static_cast<int>(jointWorlds.size()) != matrixCount) {
        std::cout << "No Of Skinning Matrices Not Same, Recreating -> " << jointWorlds.size() << " != " << matrixCount
                  << "\n";
        CreateSkinningTextures(jointWorlds);
        return;
    }
    jointWorldFloats.clear();
    for (const Math::Mat4x4& m : jointWorlds)
        AppendRows(jointWorldFloats, m);
}

void MeshRenderObject::UploadJointWorldTransforms()
{
    // An empty list still gets a one-matrix buffer, so the sampler never reads a texture without storage.
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Each matrix takes four RGBA texels, one per row, so matrix j starts at texel 4 * j. For 50
    // joints that is 800 floats, or 200 texels.
    if (jointWorldFloats.empty())
        FillTextureBuffer(jointTexture, GL_RGBA32F, identity, sizeof identity);
    else
        FillTextureBuffer(jointTexture, GL_RGBA32F, jointWorldFloats.data(), jointWorldFloats.size() * 4);
}

// Uploads one matrix per entry in the order of the entries, four texels each as for the joint
// matrices. The count kept here also sizes the ghost mapping, so call this before
// SetGhostJointMapping, which compares its list with it.
void MeshRenderObject::SetBindMatrices(const SceneObj::bindMatrices& bind, const SceneObj::bindMatrices& interim)
{
    bindMatrixFloats.clear();
    bindMatrixFloats.reserve(bind.entries.size() * 16);
    // A deleted joint keeps its bind matrix too: the mesh's joint refresh gives it the world matrix
    // that undoes it, so its vertices keep the bind pose.
    for (const SceneObj::BindMatrixEntry& entry : bind.entries) {
        const Math::Mat4x4 m = SceneObj::AdjustedBindMatrix(entry, interim);
        AppendRows(bindMatrixFloats, m);
    }
    bindMatrixCount = static_cast<int>(bind.entries.size());
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (bindMatrixFloats.empty())
        FillTextureBuffer(bindTexture, GL_RGBA32F, identity, sizeof identity);
    else
        FillTextureBuffer(bindTexture, GL_RGBA32F, bindMatrixFloats.data(), bindMatrixFloats.size() * 4);
}

// Only stores the list and marks it; the upload waits for UploadMapping in the next draw, so this
// may be called without a context. An equal list that is still waiting simply stays marked.
void MeshRenderObject::SetJointMapping(const std::vector<int>& mapping)
{
    if (mapping == jointDataMapping && !mappingDirty)
        return;
    jointDataMapping = mapping;
    mappingDirty = true;
}

void MeshRenderObject::UploadMapping()
{
    // The buffer is tested as well as the flag: an upload tried without a context clears the flag
    // but creates no buffer, and the next draw then tries again.
    if (!mappingDirty && mappingTexture.buffer)
        return;
    // An empty mapping still needs storage behind the sampler, so it is sent as the single entry
    // -1.
    const int32_t none = -1;
    if (jointDataMapping.empty())
        FillTextureBuffer(mappingTexture, GL_R32I, &none, sizeof none);
    else
        FillTextureBuffer(mappingTexture, GL_R32I, jointDataMapping.data(), jointDataMapping.size() * sizeof(int));
    mappingDirty = false;
}

// Assigns the material's textures to slots and units, and decides from one texel whether the mesh
// counts as transparent. Call it after Initialize, because it reads the texture coordinates of the
// vertices. The pointer is kept but not owned: the material must outlive its use here, and null
// clears the assignment.
void MeshRenderObject::SetMaterial(SceneObj::Material* material_)
{
    material = material_;
    textureSlots = {};
    nextUnit = 0;
    hasTransparency = false;
    if (!material)
        return;
    const SceneObj::TextureInfo& info = material->GetTexInfo();
    if (info.kinds.empty())
        return;
    for (int s = 0; s < SlotCount; ++s) {
        const auto found = std::find(info.kinds.begin(), info.kinds.end(), SlotKinds[s]);
        if (found == info.kinds.end())
            continue;
        // Units are handed out without gaps in slot order, while the index remembers the place in
        // the material's list. With kinds {2, 0}, "tex" gets unit 0 and index 1, and "specularmap"
        // gets unit 1 and index 0.
        textureSlots[s] = {nextUnit++, static_cast<int>(found - info.kinds.begin()), true};
    }
    for (std::size_t k = 0; k < info.kinds.size(); ++k) {
        // Looks for the first kind 0 entry that has an image. The search ends with that entry,
        // even if its image does not decode.
        if (info.kinds[k] != 0 || k >= info.images.size())
            continue;
        const QImage image = DecodeEmbeddedImage(info.images[k]);
        if (image.isNull())
            break;
        // Only the first vertex whose texel lies inside the image is sampled.
        for (int i = 0; i < vertexCount; ++i) {
            const float* v = &vertices[static_cast<std::size_t>(i) * FloatsPerVertex];
            const double x = image.width() * static_cast<double>(v[12]);
            const double y = image.height() * static_cast<double>(v[13]);
            // Written as a negated test so that NaN coordinates are skipped too. A coordinate of
            // exactly 1 lies outside the image, and the next vertex is tried.
            if (!(x >= 0 && y >= 0 && x < image.width() && y < image.height()))
                continue;
            const double alpha = image.pixelColor(static_cast<int>(x), static_cast<int>(y)).alphaF();
            // An almost invisible texel does not count as transparent: an 8-bit alpha of 128 gives
            // 0.50 and true, while 10 gives 0.04 and false, as does a fully opaque 255.
            hasTransparency = alpha > 0.05 && alpha < 1.0;
            break;
        }
        break;
    }
}

// Draws with the mesh's program into whatever target is bound, then puts back the switches, units
// and culling it changed, because uniform values stay in a program for the next object that uses
// it.
void MeshRenderObject::DrawMesh(bool cullOff)
{
    QOpenGLExtraFunctions* gl = GL();
    if (!visible || !program || !gl || !vao->isCreated())
        return;
    if (stagePaths.stages && material && HasMeshMaps())
        stagePaths.stages->Take(stagePaths.maps);
    const int units = MaxUnits();
    Math::Mat4x4 model = parentTransform.Multiply(localTransform);
    program->bind();
    program->setUniformValue("isSkinning", skinning ? 1 : 0);
    if (skinning) {
        // A skinned mesh gets the identity here, since its joint matrices are world matrices and
        // already place the vertices; the object transform on top would move them twice.
        model = Math::Mat4x4();
        UploadJointWorldTransforms();
    }
    UploadMapping();
    program->setUniformValue("modelmat", ColumnForm(model));

    // Remembers which slots were really bound, so that the clean-up after the draw touches just
    // those.
    std::array<bool, SlotCount> bound{};
    if (material) {
        program->setUniformValue("shadingModel", material->GetShadingType());
        program->setUniformValue("material.ambient", Vector(material->GetAmbient()));
        program->setUniformValue("material.diffuse", Vector(material->GetDiffuse()));
        program->setUniformValue("material.specular", Vector(material->GetSpecular()));
        program->setUniformValue("material.emissive", Vector(material->GetEmissive()));
        program->setUniformValue("material.shininess", material->GetShininess());
        const auto [s, t] = material->GetTiling();
        program->setUniformValue("material.sttiling", QVector2D(s, t));
        const std::vector<QOpenGLTexture*>& textures = material->GetGLTextures();
        for (int k = 0; k < SlotCount; ++k) {
            const Slot& slot = textureSlots[k];
            // A texture that failed to load is a null placeholder: drawn as absent.
            if (!slot.present || slot.index >= static_cast<int>(textures.size()) || !textures[slot.index])
                continue;
            gl->glActiveTexture(GL_TEXTURE0 + slot.unit);
            textures[slot.index]->bind();
            program->setUniformValue(SamplerNames[k], slot.unit);
            program->setUniformValue(SwitchNames[k], 1);
            bound[k] = true;
        }
    }
    // These units are a shared convention: units - 3 serves DrawGhosts and PaintWeights, and units
    // - 4 holds the depth texture of DrawEdgeDetect. A new texture here must avoid both.
    gl->glActiveTexture(GL_TEXTURE0 + units - 1);
    gl->glBindTexture(GL_TEXTURE_BUFFER, jointTexture.texture);
    gl->glActiveTexture(GL_TEXTURE0 + units - 2);
    gl->glBindTexture(GL_TEXTURE_BUFFER, bindTexture.texture);
    gl->glActiveTexture(GL_TEXTURE0 + units - 5);
    gl->glBindTexture(GL_TEXTURE_BUFFER, mappingTexture.texture);
    program->setUniformValue("jointWTs_tex", units - 1);
    program->setUniformValue("bindMats_tex", units - 2);
    program->setUniformValue("jntDataMapping", units - 5);

    // Culling is switched on again only if it was on before, so a caller that draws without it
    // finds it still off.
    const bool culling = gl->glIsEnabled(GL_CULL_FACE);
    if (cullOff)
        gl->glDisable(GL_CULL_FACE);
    vao->bind();
    RenderObjectDrawCalls.fetch_add(1, std::memory_order_relaxed);
    gl->glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
    vao->release();
    if (cullOff && culling)
        gl->glEnable(GL_CULL_FACE);

    // Leaves units - 4 alone, as DrawEdgeDetect keeps its depth texture bound there around its
    // draw.
    for (int unit : {units - 1, units - 2, units - 5}) {
        gl->glActiveTexture(GL_TEXTURE0 + unit);
        gl->glBindTexture(GL_TEXTURE_BUFFER, 0);
    }
    if (material) {
        const std::vector<QOpenGLTexture*>& textures = material->GetGLTextures();
        for (int k = 0; k < SlotCount; ++k) {
            if (!bound[k])
                continue;
            program->setUniformValue(SwitchNames[k], 0);
            gl->glActiveTexture(GL_TEXTURE0 + textureSlots[k].unit);
            textures[textureSlots[k].index]->release();
        }
        program->setUniformValue("material.sttiling", QVector2D(1, 1));
    }
    gl->glActiveTexture(GL_TEXTURE0);
    program->setUniformValue("shadingModel", 0);
    program->setUniformValue("isSkinning", 0);
    program->release();
}

// Draws both sides of the triangles into the given target. Afterwards framebuffer 0 is bound and
// the viewport keeps the target's size, so a caller that goes on drawing elsewhere sets both
// itself. Without clear, the mesh is added to what the target holds.
void MeshRenderObject::DrawToFrameBuffer(GLuint frameBuffer, int width, int height, bool clear)
{
    QOpenGLExtraFunctions* gl = GL();
    if (!gl)
        return;
    gl->glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    gl->glViewport(0, 0, width, height);
    if (clear) {
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    DrawMesh(true);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Draws the mesh with the program's edge mode on, reading an existing depth texture of the given
// size. Mode and texture are set around an ordinary Draw().
void MeshRenderObject::DrawEdgeDetect(GLuint depthTexture, int width, int height)
{
    QOpenGLExtraFunctions* gl = GL();
    if (!gl || !program)
        return;
    const int unit = MaxUnits() - 4;
    if (stagePaths.stages)
        stagePaths.stages->Take(stagePaths.outline);
    program->bind();
    program->setUniformValue("edgeDetect", 1);
    program->setUniformValue("meshDepthTex", unit);
    gl->glActiveTexture(GL_TEXTURE0 + unit);
    gl->glBindTexture(GL_TEXTURE_2D, depthTexture);
    program->setUniformValue("meshDepthTexSize", QVector2D(static_cast<float>(width), static_cast<float>(height)));
    // The program can be released here because the uniforms stay stored in it and still apply when
    // the draw binds it again.
    program->release();
    Draw();
    gl->glActiveTexture(GL_TEXTURE0 + unit);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    gl->glActiveTexture(GL_TEXTURE0);
    program->bind();
    program->setUniformValue("edgeDetect", 0);
    program->release();
}

// Renders the mesh alone into the target and reads depth back in one of three ways: a block around
// the point if window is at least 2, else the rectangle if it spans a pixel, else a single pixel.
// True if the mesh covers something there; lastHitDepth then holds its depth, and 1000000
// otherwise. x and y are fractions with y counted from the top, while the rectangle (left, bottom,
// width, height) counts from the bottom.
bool MeshRenderObject::RenderDepthHitTest(double x, double y, GLuint frameBuffer, int width, int height,
                                          const float rectangle[4], int window, const QRect& drawArea)
{
    QOpenGLExtraFunctions* gl = GL();
    lastHitDepth = 1000000.0;
    if (!gl)
        return false;
    gl->glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    gl->glViewport(0, 0, width, height);
    // The depth must be cleared, written and tested (nearest wins) whatever state the caller left
    // (the transparent pass leaves depth writes off, the screen overlays another depth function).
    const bool depthTest = gl->glIsEnabled(GL_DEPTH_TEST);
    GLboolean depthMask = GL_TRUE;
    gl->glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    GLint depthFunc = GL_LESS;
    gl->glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    gl->glEnable(GL_DEPTH_TEST);
    gl->glDepthMask(GL_TRUE);
    gl->glDepthFunc(GL_LESS);
    gl->glClearColor(0, 0, 0, 1);
    const bool scissored = !drawArea.isEmpty();
    // The scissor box limits the clear as well as the draw, so pixels outside it keep old depth.
    // The area must therefore contain all that is read from this target afterwards.
    if (scissored) {
        gl->glEnable(GL_SCISSOR_TEST);
        gl->glScissor(drawArea.x(), drawArea.y(), drawArea.width(), drawArea.height());
    }
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Draw();
    if (scissored)
        gl->glDisable(GL_SCISSOR_TEST);
    if (!depthTest)
        gl->glDisable(GL_DEPTH_TEST);
    gl->glDepthMask(depthMask);
    gl->glDepthFunc(static_cast<GLenum>(depthFunc));
    const int px = static_cast<int>(width * x);
    // GL rows count from the bottom, hence 1 - y: in a target 600 high, y = 0.25 gives row 450.
    const int py = static_cast<int>((1.0 - y) * height);
    // A window of 10 gives half = 5 and a block of 11 by 11 pixels, the centre pixel included.
    const int half = window / 2;
    double result = 1000000.0;
    if (half > 0) {
        // The smallest depth of the block centred on the brush pixel, clipped to the target.
        const int x0 = std::max(0, px - half), y0 = std::max(0, py - half);
        const int x1 = std::min(width - 1, px + half), y1 = std::min(height - 1, py + half);
        if (x0 <= x1 && y0 <= y1) {
            std::vector<float> depths(static_cast<std::size_t>(x1 - x0 + 1) * (y1 - y0 + 1));
            gl->glReadPixels(x0, y0, x1 - x0 + 1, y1 - y0 + 1, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
            const float smallest = *std::min_element(depths.begin(), depths.end());
            // The clear left depth 1, so only a smaller value means that the mesh covers the
            // pixel.
            if (smallest < 1.0f)
                result = smallest;
        }
    } else if (static_cast<int>(width * rectangle[2]) > 0 || static_cast<int>(height * rectangle[3]) > 0) {
        // A rectangle thinner than a pixel in one direction is widened to one: 0.001 of 800 pixels
        // truncates to 0 columns and is read as 1.
        const int columns = std::max(1, static_cast<int>(width * rectangle[2]));
        const int rows = std::max(1, static_cast<int>(height * rectangle[3]));
        const int left = static_cast<int>(width * rectangle[0]);
        const int bottom = static_cast<int>(height * rectangle[1]);
        // Only the part of the rectangle inside the target is read.
        const int x0 = std::clamp(left, 0, width), y0 = std::clamp(bottom, 0, height);
        const int x1 = std::clamp(left + columns, 0, width), y1 = std::clamp(bottom + rows, 0, height);
        if (x1 > x0 && y1 > y0) {
            std::vector<float> depths(static_cast<std::size_t>(x1 - x0) * (y1 - y0));
            gl->glReadPixels(x0, y0, x1 - x0, y1 - y0, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
            // Any covered pixel is enough for a hit. The depth kept is that of the first one, row
            // by row from the bottom, and not necessarily the nearest.
            const auto first = std::find_if(depths.begin(), depths.end(), [](float d) { return d < 1.0f; });
            if (first != depths.end())
                result = *first;
        }
    } else if (px - 1 >= 0 && py - 1 >= 0 && px - 1 < width && py - 1 < height) {
        // Reads the pixel one to the left of and one below the computed position: x = 0.5 in a
        // width of 800 reads column 399. Positions that fall outside the target read nothing and
        // count as a miss.
        float depth = 1.0f;
        gl->glReadPixels(px - 1, py - 1, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        if (depth < 1.0f)
            result = depth;
    }
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    lastHitDepth = result;
    return result < 1.0;
}

bool MeshRenderObject::IntersectRect(const float rectangle[4], GLuint frameBuffer, int width, int height)
{
    if (!visible)
        return false;
    // The point (-1, -1) lies outside any target, so a rectangle that spans no pixel ends as a
    // miss instead of falling back to some pixel.
    const bool hit = RenderDepthHitTest(-1, -1, frameBuffer, width, height, rectangle, 0);
    if (QOpenGLExtraFunctions* gl = GL())
        if (const GLenum error = gl->glGetError(); error != GL_NO_ERROR)
            spdlog::critical("DetectCollision OffScreenRender() Drawing GL ERROR: {0}", error);
    return hit;
}

bool MeshRenderObject::PickPixel(double x, double y, GLuint frameBuffer, int width, int height)
{
    if (!visible)
        return false;
    // An empty rectangle together with window 0 selects the single-pixel read.
    const float none[4] = {0, 0, 0, 0};
    const bool hit = RenderDepthHitTest(x, y, frameBuffer, width, height, none, 0);
    if (QOpenGLExtraFunctions* gl = GL())
        if (const GLenum error = gl->glGetError(); error != GL_NO_ERROR)
            spdlog::critical("DetectCollision OffScreenRender() Drawing GL ERROR: {0}", error);
    return hit;
}

// Makes two float textures with one texel per vertex, whose four channels are the vertex's four
// influences. The old pair is deleted first because glTexStorage2D fixes the size of a texture for
// good.
void MeshRenderObject::CreateWeightTextures(int width, int height)
{
    QOpenGLExtraFunctions* gl = GL();
    DeleteWeightTextures();
    if (!gl || width <= 0 || height <= 0)
        return;
    GLint maxSize = 0;
    gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const long long texels = static_cast<long long>(width) * height;
    if (maxSize > 0 && width > maxSize) {
        width = maxSize;
        // A row longer than the driver allows is folded into several, rounding up. 40000 vertices
        // with a limit of 16384 give (40000 + 16383) / 16384 = 3 rows, or 49152 texels, the last
        // 9152 of them unused.
        height = static_cast<int>((texels + maxSize - 1) / maxSize);
    }
    weightTextureWidth = width;
    weightTextureHeight = height;
    for (GLuint* texture : {&weightTexture, &jointIdTexture}) {
        gl->glGenTextures(1, texture);
        gl->glBindTexture(GL_TEXTURE_2D, *texture);
        gl->glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, width, height);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    gl->glBindTexture(GL_TEXTURE_2D, 0);
}

void MeshRenderObject::DeleteWeightTextures()
{
    if (QOpenGLExtraFunctions* gl = GL())
        for (GLuint* texture : {&weightTexture, &jointIdTexture})
            if (*texture)
                gl->glDeleteTextures(1, texture);
    weightTexture = jointIdTexture = 0;
    weightTextureWidth = weightTextureHeight = 0;
}

// Gives the part of the target the hit test has to draw; an empty rectangle means all of it. The
// caller must have set "radius" and "aspect" on the compute program beforehand, as they are read
// back from it. If either is absent, not positive or not finite, the whole target is drawn.
QRect MeshRenderObject::BrushArea(QOpenGLShaderProgram& compute, double x, double y, int width, int height) const
{
    // The program reads the depth only where a vertex or its mirror image falls inside the brush, a
    // circle of "radius" (device coordinates, x scaled by "aspect") around the mouse: the hit test
    // draws only that circle's box, and the 10-pixel block at the mouse, with two pixels to spare for
    // the sampling. Drawing the whole target would give the same weights at several times the cost.
    QOpenGLExtraFunctions* gl = GL();
    const GLint radiusAt = compute.uniformLocation("radius"), aspectAt = compute.uniformLocation("aspect");
    if (!gl || radiusAt < 0 || aspectAt < 0)
        return {};
    GLfloat radius = 0, aspect = 0;
    gl->glGetUniformfv(compute.programId(), radiusAt, &radius);
    gl->glGetUniformfv(compute.programId(), aspectAt, &aspect);
    if (!(radius > 0) || !(aspect > 0) || !std::isfinite(radius) || !std::isfinite(aspect))
        return {};
    // Device coordinates span 2 units across the target, hence the factor 0.5. With radius 0.2 and
    // aspect 2 in a target of 800 by 400, both halves come to 40 + 2 = 42 pixels, so a mouse at
    // the centre gives x 358 to 442 and y 158 to 242.
    const double halfWidth = std::max(radius / aspect * 0.5 * width, 5.0) + 2.0;
    const double halfHeight = std::max(radius * 0.5 * height, 5.0) + 2.0;
    const double cx = width * x, cy = (1.0 - y) * height;
    const int x0 = static_cast<int>(std::floor(std::max(cx - halfWidth, 0.0)));
    const int y0 = static_cast<int>(std::floor(std::max(cy - halfHeight, 0.0)));
    const int x1 = static_cast<int>(std::ceil(std::min(cx + halfWidth, static_cast<double>(width))));
    const int y1 = static_cast<int>(std::ceil(std::min(cy + halfHeight, static_cast<double>(height))));
    // A box that covers the target gains nothing; an empty one (the mouse far outside) must not mean
    // the whole target.
    if (x0 <= 0 && y0 <= 0 && x1 >= width && y1 >= height)
        return {};
    return QRect(x0, y0, std::max(x1 - x0, 1), std::max(y1 - y0, 1));
}

// One brush step on the GPU: the hit test fills the depth, the compute program writes weights and
// joint numbers per vertex into two textures, and these are read back into out and applied with
// SetWeights. False, with out empty, if the mesh is hidden, something needed is absent or the
// block under the mouse misses the mesh.
bool MeshRenderObject::PaintWeights(QOpenGLShaderProgram* compute, double x, double y, GLuint frameBuffer,
                                    GLuint depthTexture, int width, int height, SceneObj::WeightInfo& out)
{
    out.clear();
    QOpenGLContext* context = QOpenGLContext::currentContext();
    QOpenGLExtraFunctions* gl = GL();
    if (!visible || !compute || !gl || vertexCount <= 0 || !vertexBuffer->isCreated())
        return false;
    // Desktop GL: the read-back of a whole texture is not among the ES-style wrappers.
    using GetTexImage = void (*)(GLenum, GLint, GLenum, GLenum, void*);
    const auto getTexImage = reinterpret_cast<GetTexImage>(context->getProcAddress("glGetTexImage"));
    if (!getTexImage)
        return false;
    const float none[4] = {0, 0, 0, 0};
    // Must run before the dispatch, which reads the depth drawn here through depthTexture; that
    // texture is expected to be the depth attachment of frameBuffer.
    if (!RenderDepthHitTest(x, y, frameBuffer, width, height, none, 10, BrushArea(*compute, x, y, width, height)))
        return false;
    Math::Mat4x4 model = parentTransform.Multiply(localTransform);
    if (skinning) {
        model = Math::Mat4x4();
        UploadJointWorldTransforms();
    }
    // One texel per vertex; the textures may come back folded, so the dispatch and the read-back
    // below use the stored size and not vertexCount.
    CreateWeightTextures(vertexCount, 1);
    GLint maxSize = 0;
    gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const int units = MaxUnits();

    compute->bind();
    compute->setUniformValue("maxTexSize", maxSize);
    compute->setUniformValue("noofverts", vertexCount);
    compute->setUniformValue("isSkinning", skinning ? 1 : 0);
    compute->setUniformValue("modelmat", ColumnForm(model));
    // The compute program reads the same buffer the mesh is drawn from, which is why SetWeights
    // has to keep the indices and weights in it up to date.
    gl->glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, vertexBuffer->bufferId());
    gl->glBindImageTexture(0, weightTexture, 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA32F);
    gl->glBindImageTexture(1, jointIdTexture, 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA32F);
    gl->glActiveTexture(GL_TEXTURE0 + units - 1);
    gl->glBindTexture(GL_TEXTURE_BUFFER, jointTexture.texture);
    gl->glActiveTexture(GL_TEXTURE0 + units - 2);
    gl->glBindTexture(GL_TEXTURE_BUFFER, bindTexture.texture);
    gl->glActiveTexture(GL_TEXTURE0 + units - 3);
    gl->glBindTexture(GL_TEXTURE_2D, depthTexture);
    compute->setUniformValue("jointWTs_tex", units - 1);
    compute->setUniformValue("bindMats_tex", units - 2);
    compute->setUniformValue("depth_tex", units - 3);

    // One work group per texel. In a folded texture this includes texels past the last vertex;
    // "noofverts" tells the program where the vertices end.
    gl->glDispatchCompute(static_cast<GLuint>(weightTextureWidth), static_cast<GLuint>(weightTextureHeight), 1);
    // Image writes of a compute program are not ordered with later reads by themselves; without
    // the barrier the read-back could return old contents.
    gl->glMemoryBarrier(GL_ALL_BARRIER_BITS);

    const std::size_t texels = static_cast<std::size_t>(weightTextureWidth) * weightTextureHeight;
    // Sized for the whole texture, because glGetTexImage writes all its texels, unused ones
    // included. Sizing by vertexCount would overrun the vectors when the texture is folded.
    std::vector<float> weights(texels * 4), ids(texels * 4);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, weightTexture);
    getTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, weights.data());
    gl->glBindTexture(GL_TEXTURE_2D, jointIdTexture);
    getTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, ids.data());
    gl->glBindTexture(GL_TEXTURE_2D, 0);

    gl->glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, 0);
    gl->glBindImageTexture(0, 0, 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA32F);
    gl->glBindImageTexture(1, 0, 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA32F);
    for (int unit : {units - 1, units - 2}) {
        gl->glActiveTexture(GL_TEXTURE0 + unit);
        gl->glBindTexture(GL_TEXTURE_BUFFER, 0);
    }
    gl->glActiveTexture(GL_TEXTURE0 + units - 3);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    gl->glActiveTexture(GL_TEXTURE0);
    compute->release();
    DeleteWeightTextures();

    out.reserve(static_cast<std::size_t>(vertexCount) * 4);
    // Walks both arrays linearly, four values per vertex, so vertex v is expected at column v %
    // width and row v / width. The unused texels at the end are left out.
    for (std::size_t i = 0; i < static_cast<std::size_t>(vertexCount) * 4; ++i)
        out.push_back({JointIndexOfWord(ids[i]), weights[i]});
    // Stores and uploads the result, so that the next step of the stroke builds on it.
    SetWeights(out);
    return true;
}

// Writes the colour into floats 22 to 25 of each vertex record and uploads the whole vertex array
// again.
void MeshRenderObject::SetColor(double r, double g, double b, double a)
{
    colour.r = static_cast<float>(r);
    colour.g = static_cast<float>(g);
    colour.b = static_cast<float>(b);
    colour.a = static_cast<float>(a);
    for (int i = 0; i < vertexCount; ++i) {
        float* c = &vertices[static_cast<std::size_t>(i) * FloatsPerVertex + 22];
        c[0] = colour.r;
        c[1] = colour.g;
        c[2] = colour.b;
        c[3] = colour.a;
    }
    MapAndCopy(*vertexBuffer, vertices.data(), static_cast<int>(vertices.size() * 4));
}

// Frees the GL objects and empties the mesh, after which Initialize has to run again before it can
// be drawn. The material is only forgotten, not deleted.
void MeshRenderObject::ReleaseGL()
{
    DestroyGLNames();
    for (GLTextureBuffer* target : {&jointTexture, &bindTexture, &mappingTexture, &ghostMappingTexture})
        DeleteTextureBuffer(*target);
    DeleteWeightTextures();
    ghostMappingDirty = true;
    vertices.clear();
    colours.clear();
    indices.clear();
    blendWeights.clear();
    extras.clear();
    jointWorldFloats.clear();
    bindMatrixFloats.clear();
    jointDataMapping.clear();
    // Marked again so that a mapping set or left empty after this is uploaded anew, since its
    // buffer is gone.
    mappingDirty = true;
    material = nullptr;
    matrixCount = 0;
    bindMatrixCount = 0;
    vertexCount = 0;
    indexCount = 0;
}

// Keeps the joint number for each bind matrix, for DrawGhosts to upload. A list of another length
// than the bind matrices is logged but still stored, and is fitted to their number at the upload.
void MeshRenderObject::SetGhostJointMapping(const std::vector<int>& mapping, int totalJoints)
{
    if (static_cast<int>(mapping.size()) != bindMatrixCount)
        spdlog::critical("Joint Mapping Size not the same as noOfSkinMats");
    ghostMapping = mapping;
    ghostJointCount = totalJoints;
    ghostMappingDirty = true;
}

// The attachment matrix matters only for a mesh without skinning, where DrawGhosts puts it in
// front of the object's own transform; the parent index is passed on to the program in both cases.
void MeshRenderObject::SetGhostParent(const Math::Mat4x4& attachment, int parentIndex)
{
    ghostAttachment = attachment;
    ghostParentIndex = parentIndex;
}

// Draws the mesh once per frame with a single instanced call, leaving the program to place each
// instance from the time values and joint tables. It binds only the bind matrices and the mapping:
// the caller must have bound the ghost matrices already. Counts outside 1 to 1023 draw nothing.
void MeshRenderObject::DrawGhosts(int frames, float startTime, float endTime, float currentTime, float snap, int mode)
{
    QOpenGLExtraFunctions* gl = GL();
    if (!visible || !program || !gl || !vao->isCreated() || frames <= 0 || frames >= 1024)
        return;
    const int units = MaxUnits();
    if (ghostMappingDirty || !ghostMappingTexture.buffer) {
        // Uploaded on the mapping's own unit: the ghost matrices stay bound on theirs.
        gl->glActiveTexture(GL_TEXTURE0 + units - 3);
        // Every bind index reads an entry: one the mapping lacks reads joint 0.
        std::vector<int32_t> entries(static_cast<std::size_t>(std::max(bindMatrixCount, 1)), 0);
        // With 5 bind matrices and a mapping of 3, entries 3 and 4 stay 0; mapping entries beyond
        // the number of bind matrices are dropped.
        for (std::size_t i = 0; i < entries.size() && i < ghostMapping.size(); ++i)
            entries[i] = ghostMapping[i];
        FillTextureBuffer(ghostMappingTexture, GL_R32I, entries.data(), entries.size() * sizeof(int32_t));
        ghostMappingDirty = false;
    }
    const Math::Mat4x4 model = skinning ? Math::Mat4x4() : ghostAttachment.Multiply(parentTransform.Multiply(localTransform));
    program->bind();
    program->setUniformValue("isSkinning", skinning ? 1 : 0);
    program->setUniformValue("modelmat", ColumnForm(model));
    program->setUniformValue("noofmats", ghostJointCount);
    program->setUniformValue("parentJointIndex", ghostParentIndex);
    program->setUniformValue("startTime", startTime);
    program->setUniformValue("endTime", endTime);
    program->setUniformValue("currentTime", currentTime);
    program->setUniformValue("snap", snap);
    program->setUniformValue("mode", mode);
    gl->glActiveTexture(GL_TEXTURE0 + units - 2);
    gl->glBindTexture(GL_TEXTURE_BUFFER, bindTexture.texture);
    gl->glActiveTexture(GL_TEXTURE0 + units - 3);
    gl->glBindTexture(GL_TEXTURE_BUFFER, ghostMappingTexture.texture);
    program->setUniformValue("bindMats_tex", units - 2);
    program->setUniformValue("jntGTMapping", units - 3);

    // Back faces: where the frame culls, a ghost shows its far side, which reads as a shell.
    gl->glCullFace(GL_FRONT);
    vao->bind();
    RenderObjectDrawCalls.fetch_add(1, std::memory_order_relaxed);
    gl->glDrawElementsInstanced(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr, frames);
    vao->release();
    // Sets the GL default instead of a saved value, so the surrounding frame is expected to cull
    // back faces.
    gl->glCullFace(GL_BACK);

    for (int unit : {units - 2, units - 3}) {
        gl->glActiveTexture(GL_TEXTURE0 + unit);
        gl->glBindTexture(GL_TEXTURE_BUFFER, 0);
    }
    gl->glActiveTexture(GL_TEXTURE0);
    // The switch goes back to 0 because it would otherwise stay in the program for the next object
    // drawn with it.
    program->setUniformValue("isSkinning", 0);
    program->release();
}

} // namespace TAVO::Renderer
