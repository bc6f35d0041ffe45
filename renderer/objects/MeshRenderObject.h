#pragma once
// MeshRenderObject: one drawable part of a scene mesh (one material): its own copy of the vertex
// records, GPU buffers, GPU skinning data and up to four material textures. Drawn with the main
// shading program; hit-tested by rendering it alone into a depth-only frame buffer.
//
// Skinning data on the GPU (RGBA32F buffer textures, four texels per matrix holding its rows, so the
// shader's mat4 of the four texels is the column-vector form):
// - "jointWTs_tex" (unit N-1): the current world matrix of each bound joint; sized by the joint list.
// - "bindMats_tex" (unit N-2): bind × interim matrix of each bind entry; sized by the bind list, apart
//   from the joints, so a bind list of another length never overflows it and a change of the joint
//   count keeps the bind data.
// - "jntDataMapping" (unit N-5, R32I): bind index -> skeleton joint index whose "jointData_tex" texels
//   the heat maps read (-1: not in the skeleton); any length.
// N is GL_MAX_TEXTURE_IMAGE_UNITS; N-3 is the frame's joint data and N-4 the outline depth. Material
// textures take units 0 to 3 in the order diffuse, normal, specular, alpha (present kinds only).
//
// Threads: render thread with the viewport's context current (everything touching GL); the CPU
// arrays and the setters that only store may be used without a context (tests).
#include "core/objectmodel/records/BindMatrices.h"
#include "core/objectmodel/records/VertexInfo.h"
#include "core/objectmodel/records/WeightInfo.h"
#include "renderer/objects/BaseRenderObject.h"

#include <QRect>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace TAVO::SceneObj {
class Material;
}

namespace TAVO::Renderer {

class ProgramStageSwitch;

class MeshRenderObject : public BaseRenderObject {
public:
    // Texture kinds of a material's texture list that a part draws, in slot order.
    enum TextureSlot : int { Diffuse, Normal, Specular, Alpha, SlotCount };

    MeshRenderObject();
    ~MeshRenderObject() override;

    // Builds the part: tangent frames on a copy of the vertices, the CPU arrays (blend weights from
    // the weight list when it holds four records per vertex, else from the records), the skinning
    // textures for the joint matrices, and the GPU buffers when a context is current.
    void Initialize(QOpenGLShaderProgram* program, const SceneObj::VertexInfo& vertices,
                    const std::vector<uint32_t>& indices, const SceneObj::WeightInfo& weights,
                    const std::vector<Math::Mat4x4>& jointWorlds, bool skinning, std::vector<int32_t> vertexIndexMap);
    // Bounding box of the positions.
    void ComputeBounds();
    const std::vector<int32_t>& GetVertexIndexMap() const { return vertexIndexMap; }
    // The other scene vertices each part vertex stands for: (part vertex, scene vertex).
    void SetMergedVertices(std::vector<std::pair<int32_t, int32_t>> merged) { mergedVertices = std::move(merged); }
    const std::vector<std::pair<int32_t, int32_t>>& GetMergedVertices() const { return mergedVertices; }

    // Position and normal of every vertex; a list of another length is ignored.
    void SetVertices(const SceneObj::VertexInfo& records);
    // Four records per vertex, else logged and ignored.
    void SetWeights(const SceneObj::WeightInfo& records);
    void SetExtraInfos(const SceneObj::WeightInfo& records);

    // Recreates the joint-matrix texture at the list's length and writes the list.
    void CreateSkinningTextures(const std::vector<Math::Mat4x4>& jointWorlds);
    // Stores the joint matrices (recreating the texture when the count differs); uploaded by draws.
    void SetJointWorldTransforms(const std::vector<Math::Mat4x4>& jointWorlds);
    void UploadJointWorldTransforms();
    // Entry i: AdjustedBindMatrix (a deleted joint's too: the mesh's joint refresh gives it the world
    // matrix that undoes it, so its vertices keep the bind pose). Sized and uploaded by the bind list
    // alone.
    void SetBindMatrices(const SceneObj::bindMatrices& bind, const SceneObj::bindMatrices& interim);
    void SetJointMapping(const std::vector<int>& mapping);
    void SetSkinning(bool on) { skinning = on; }
    bool IsSkinning() const { return skinning; }

    // Takes the material (not owned; null for none) and fills the texture textureSlots; samples the diffuse
    // image at the first vertex whose texel lies inside it for partial transparency.
    void SetMaterial(SceneObj::Material* material);
    SceneObj::Material* GetMaterial() const { return material; }
    bool HasTransparency() const { return hasTransparency; }
    bool HasAlphaMap() const { return textureSlots[Alpha].present; }
    bool HasMeshMaps() const
    {
        return textureSlots[Normal].present || textureSlots[Specular].present || textureSlots[Alpha].present;
    }
    // The switch of the main program the part draws with and the bits of the fragment paths its draws
    // take: a draw links what it needs first. None for a part drawn with a program of its own.
    struct StagePaths {
        ProgramStageSwitch* stages = nullptr;
        unsigned outline = 0; // DrawEdgeDetect
        unsigned maps = 0;    // a draw with a normal, specular or alpha map
    };
    void SetStagePaths(const StagePaths& paths) { stagePaths = paths; }

    // Drawing (program bound and released inside).
    void DrawMesh(bool cullOff);
    // Into the frame buffer (viewport 0, 0, width, height), optionally cleared; binds 0 afterwards.
    void DrawToFrameBuffer(GLuint frameBuffer, int width, int height, bool clear);
    // Draws with the outline against the given depth texture of the selected meshes.
    void DrawEdgeDetect(GLuint depthTexture, int width, int height);

    // Off-screen hit tests into a depth-only frame buffer. x, y: fractions of the viewport (y from the
    // top); rectangle: left, bottom, width, height as fractions. A hit stores the depth (0..1).
    // drawArea (pixels of the target, empty: all of it): only there is the depth cleared and drawn;
    // elsewhere the target keeps what it held.
    bool RenderDepthHitTest(double x, double y, GLuint frameBuffer, int width, int height, const float rectangle[4],
                            int window, const QRect& drawArea = QRect());
    bool IntersectRect(const float rectangle[4], GLuint frameBuffer, int width, int height);
    bool PickPixel(double x, double y, GLuint frameBuffer, int width, int height);

    // One weight-paint brush step over this part with the compute program, whose brush uniforms the
    // caller has set. Only when the depth hit test of a 10-pixel block at (x, y) finds the part: the
    // program runs once per vertex on the vertex buffer (its weights as SetWeights left them) against
    // the part's depth in depthTexture, and out gets the new four records per vertex, which also go
    // into this part's buffers. Returns whether the brush touched the part (out empty otherwise).
    bool PaintWeights(QOpenGLShaderProgram* compute, double x, double y, GLuint frameBuffer, GLuint depthTexture,
                      int width, int height, SceneObj::WeightInfo& out);
    // The two RGBA32F output images of a brush step: one texel per vertex, rows of at most
    // GL_MAX_TEXTURE_SIZE texels. They exist only during PaintWeights.
    void CreateWeightTextures(int width, int height);
    void DeleteWeightTextures();

    // ---- Ghost copies (the ghost renderable draws them with the ghost program) ----
    // Bind index -> global ghost joint index (sent as the R32I buffer texture "jntGTMapping", unit
    // N-3) and the ghost joint count ("noofmats"). A mapping of another length than the bind list is
    // logged and stored all the same.
    void SetGhostJointMapping(const std::vector<int>& mapping, int totalJoints);
    // A rigid mesh's attachment and the global index of the joint it hangs from (-1: none).
    void SetGhostParent(const Math::Mat4x4& attachment, int parentIndex);
    // One instance per ghost frame; nothing when invisible or for 1024 frames or more.
    void DrawGhosts(int frames, float startTime, float endTime, float currentTime, float snap, int mode);
    const std::vector<int>& GetGhostJointMapping() const { return ghostMapping; }
    int GetGhostJointCount() const { return ghostJointCount; }
    int GetGhostParentIndex() const { return ghostParentIndex; }

    // ---- BaseRenderObject ----
    double GetNearHit() override { return lastHitDepth; }
    double GetFarHit() override { return 1000000.0; }
    void SetColor(double r, double g, double b, double a) override;
    bool IntersectRay(const Vec3[4], const Vec3[4]) override { return false; }
    bool PickRay(Vec3, Vec3) override { return false; }
    void Draw() override { DrawMesh(true); }
    void ReleaseGL() override;

    // ---- Reads of the CPU copies (tests, the sync) ----
    int GetVertexCount() const { return vertexCount; }
    int GetIndexCount() const { return indexCount; }
    const std::vector<float>& GetVertexFloats() const { return vertices; }
    const std::vector<float>& GetBlendWeights() const { return blendWeights; }
    const std::vector<float>& GetExtras() const { return extras; }
    const std::vector<uint32_t>& GetIndices() const { return indices; }
    int GetMatrixCount() const { return matrixCount; }
    int GetBindMatrixCount() const { return bindMatrixCount; }
    const std::vector<float>& GetJointWorldFloats() const { return jointWorldFloats; }
    const std::vector<float>& GetBindMatrixFloats() const { return bindMatrixFloats; }
    const std::vector<int>& GetJointMapping() const { return jointDataMapping; }
    struct Slot {
        int unit = 0;
        int index = 0;
        bool present = false;
    };
    const Slot& GetSlot(TextureSlot s) const { return textureSlots[s]; }

private:
    // The pixels of a width x height hit target the brush at (x, y) can read the depth of, from the
    // program's "radius" and "aspect"; empty when that is the whole target or the uniforms are unset.
    QRect BrushArea(QOpenGLShaderProgram& compute, double x, double y, int width, int height) const;
    struct GLTextureBuffer {
        GLuint buffer = 0;
        GLuint texture = 0;
    };
    // (Re)creates the buffer texture at that many bytes and fills it (context current).
    void FillTextureBuffer(GLTextureBuffer& target, GLenum format, const void* data, std::size_t bytes);
    void DeleteTextureBuffer(GLTextureBuffer& target);
    void UploadMapping();
    int MaxUnits() const;

    std::vector<float> vertices;
    std::vector<float> colours;
    std::vector<uint32_t> indices;
    std::vector<float> blendWeights;
    std::vector<float> extras;
    bool skinning = false;
    int vertexCount = 0;
    int indexCount = 0;
    SceneObj::Material* material = nullptr;
    int matrixCount = 0;
    int bindMatrixCount = 0;
    GLTextureBuffer jointTexture;
    GLTextureBuffer bindTexture;
    GLTextureBuffer mappingTexture;
    std::vector<float> jointWorldFloats;
    std::vector<float> bindMatrixFloats;
    std::vector<int32_t> vertexIndexMap;
    std::vector<std::pair<int32_t, int32_t>> mergedVertices;
    std::vector<int> jointDataMapping;
    bool mappingDirty = true;
    std::vector<int> ghostMapping;
    int ghostJointCount = 0;
    Math::Mat4x4 ghostAttachment;
    int ghostParentIndex = -1;
    GLTextureBuffer ghostMappingTexture;
    bool ghostMappingDirty = true;
    GLuint weightTexture = 0;
    GLuint jointIdTexture = 0;
    int weightTextureWidth = 0;
    int weightTextureHeight = 0;
    std::array<Slot, SlotCount> textureSlots{};
    StagePaths stagePaths;
    int nextUnit = 0;
    bool hasTransparency = false;
    double lastHitDepth = 1000000.0;
};

} // namespace TAVO::Renderer
