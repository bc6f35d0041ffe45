#pragma once
// GhostGlobalRenderable: the one renderable that draws every ghost of the scene. It keeps a ghost copy
// of each mesh (a MeshRenderObject with the ghost program), packs the joint world matrices of every
// skeleton's ghost frames into one 16 MiB RGBA32F buffer texture, and draws each mesh once, one
// instance per ghost frame.
//
// Global joint numbering: skeletons in the scene graph's order, within one its joints in the order
// of its first ghost frame's map (ascending UUID); global index = position + the joint counts of the
// skeletons before. The matrix of joint j at frame f is texels (f × noofmats + j) × 4 .. + 3 (rows).
//
// Threads: render thread, scene mutex held, context current (construction, refresh, drawing). The
// packing and the mapping run as pool tasks that write only their own slice or render object.
#include "core/values/ik/Ghosts.h"
#include "renderer/renderables/BaseRenderable.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class QOpenGLShaderProgram;

namespace TAVO::Renderer {

class MeshRenderObject;

// Matrices the transform buffer holds (16 MiB of single-precision 4×4 matrices).
inline constexpr int GhostMatrixCapacity = 262144;

// The ghost frames of the skeletons, in order, packed as the transform buffer holds them: per frame
// every skeleton's matrices in map order (zero where a skeleton has fewer frames). frames and
// totalJoints come back as packed; more than GhostMatrixCapacity matrices packs nothing and answers
// frames 0.
std::vector<float> PackGhostFrames(const std::vector<const IKSolver::ghosts*>& skeletons, int& frames,
                                   int& totalJoints);

class GhostGlobalRenderable : public BaseRenderable {
public:
    explicit GhostGlobalRenderable(QOpenGLShaderProgram* program);
    ~GhostGlobalRenderable() override;

    // Every ghost mesh's bind-joint -> global-joint mapping and its rigid parent.
    void UpdateJointMapping();
    // Reads the ghost records of all skeletons and uploads their frames' joint matrices.
    void UpdateGhostTransforms();
    // Whether the scene still has the meshes and skeleton joint counts this renderable was built
    // for (otherwise the frame builds a new one).
    bool MatchesScene() const;

    std::string GetNodeID() override;
    void ReleaseRenderObjects() override;
    BaseRenderObject* GetRenderObject() override;
    bool IsSelected() override { return false; }
    void SetSelection(bool, int) override {}
    // Draws the ghosts (arguments ignored).
    void Update(Vec3 eye, Vec3 target, Vec3 up, bool, bool) override;
    Mat4x4 GetWorldTransform() override { return Mat4x4(); }
    bool IntersectRay(const Vec3[4], const Vec3[4], double*, float*) override { return false; }
    bool PickRay(Vec3, Vec3, double*, double, double) override { return false; }

    int GetFrameCount() const { return frameCount; }
    int GetTotalJointCount() const { return totalJoints; }
    std::size_t GetMeshCount() const { return meshIndex.size(); }
    // The ghost copy of the mesh node, or null.
    MeshRenderObject* GhostOf(const std::string& meshUUID) const;

private:
    // The skeleton nodes' ghost records, in the scene graph's order (a node without one: skipped).
    static std::vector<const IKSolver::ghosts*> GhostRecords();
    static std::map<std::string, int> SceneJointCounts();
    void BuildMeshes();
    void MapMesh(const std::string& meshUUID, const std::vector<const IKSolver::ghosts*>& records);

    QOpenGLShaderProgram* program = nullptr; // not owned
    std::map<std::string, std::unique_ptr<MeshRenderObject>> meshIndex; // mesh node UUID -> ghost copy
    std::map<std::string, int> jointCountsAtBuild;                     // skeleton UUID -> joint count
    std::vector<std::string> meshNodesAtBuild;                         // every mesh node, ghost or not
    unsigned transformBuffer = 0;
    unsigned transformTexture = 0;
    float startTime = 0.0f;
    float endTime = 0.0f;
    float snap = 0.0f;
    int mode = 0;
    int frameCount = 0;
    int totalJoints = 0;
    bool reportedOverflow = false;
};

} // namespace TAVO::Renderer
