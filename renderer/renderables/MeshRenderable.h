#pragma once
// MeshRenderable: the viewport's representative of one mesh node. Its construction splits the node's
// polygon mesh into one part per material (MeshRenderObject, see MeshSplitting.h for the rules); it
// then keeps the parts in step with the node's bind pose, pose and mesh data when the renderer asks,
// and answers clicks and box selections by rendering each part alone into the renderer's depth-only
// hit-test frame buffer. The mesh passes draw the parts through GetMeshParts.
//
// Threads: render thread inside the frame (scene mutex held), context current.
#include "renderer/renderables/BaseRenderable.h"

#include <qopengl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QOpenGLShaderProgram;

namespace TAVO::Renderer {

class MeshRenderObject;

class MeshRenderable : public BaseRenderable {
public:
    // Builds the parts from the node with the main program (the basic program is not used). A node
    // without weights gets them from its vertex records, written back to the node.
    MeshRenderable(std::string nodeId, QOpenGLShaderProgram* mainProgram, QOpenGLShaderProgram* basicProgram);
    ~MeshRenderable() override;

    void SetHitTestTarget(GLuint frameBuffer, GLuint depthTexture, int width, int height);
    std::vector<MeshRenderObject*> GetMeshParts() const;
    void SetWeightPainting(bool on) { weightPainting = on; }
    bool IsWeightPainting() const { return weightPainting; }

    // Bind pose changed: "BindMatrices" and "InterimBindMatTrans" into every part.
    void UpdateBindMatrices();
    // Pose changed: the mesh's joint world matrices and "IsSkinableOut" into every part.
    void UpdateSkinning();
    // Mesh data changed: each part takes the records of the scene vertices it stands for (vertices,
    // weights, extra values) and the bind matrices. Lists whose value version did not move since the
    // last sync are skipped; a part whose vertices lie beyond the node's lists keeps its data.
    void SyncMeshData();
    // One weight-paint brush step (the renderer has set the brush and joint uniforms on the compute
    // program): every part starts from the node's "WeightInfos", the parts the brush touches are
    // painted, and the result goes back into "WeightInfos" for each scene vertex a part vertex stands
    // for (merged ones too). A "WeightInfos" without four records for every scene vertex the parts
    // hold is not painted (logged once per such list). x, y: fractions of the viewport, y from the top.
    void PaintWeights(QOpenGLShaderProgram* compute, float x, float y, unsigned);

    // ---- BaseRenderable ----
    std::string GetNodeID() override { return nodeId; }
    void ReleaseRenderObjects() override;
    BaseRenderObject* GetRenderObject() override;
    bool IsSelected() override { return NodeIsSelected(); }
    void SetSelection(bool selected, int) override { SelectNode(selected); }
    // Not used by the frame: refreshes and draws each part (selected ones into the hit-test target).
    void Update(Vec3 eye, Vec3 target, Vec3 up, bool, bool) override;
    Mat4x4 GetWorldTransform() override { return NodeWorldTransform(); }
    // Rectangle test over the parts; a hit gives the depth value as distance.
    bool IntersectRay(const Vec3 planePoints[4], const Vec3 planeNormals[4], double* distance,
                      float* rectangle) override;
    // Pixel test over the parts at (x, y); the first part that covers the pixel gives its depth.
    bool PickRay(Vec3 origin, Vec3 direction, double* distance, double x, double y) override;

private:
    // Visible renderable, existing node, node "Visible".
    SG::SGBaseNode* ShownNode();

    std::string nodeId;
    std::vector<std::unique_ptr<MeshRenderObject>> parts;
    GLuint hitFrameBuffer = 0;
    GLuint hitDepthTexture = 0;
    int hitWidth = 0;
    int hitHeight = 0;
    bool weightPainting = false;
    // Value versions of the node's lists at the last sync (max: never synced).
    std::uint64_t vertexVersion = UINT64_MAX, weightVersion = UINT64_MAX, extraVersion = UINT64_MAX;
    // Value version of the last "WeightInfos" refused for painting (its log line is written once).
    std::uint64_t refusedWeightVersion = UINT64_MAX;
};

} // namespace TAVO::Renderer
