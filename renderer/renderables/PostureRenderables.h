#pragma once
// The preferred postures in the viewport. PostureRenderable draws one stored posture of one skeleton
// (a sphere on each joint, a thin prism along each bone) where the joints would stand in it;
// PosRenderables stands for one RefPos node: one PostureRenderable per skeleton the node stores, drawn
// in the node's colour only while the posture matters (always active, selected, or at its frame).
// Neither is ever picked or box-selected.
//
// Render thread, context current (construction uploads geometry), scene mutex held. Building and
// refreshing borrow the live skeleton and give it back in the pose it had.
#include "core/math/MatMxN.h"
#include "renderer/renderables/BaseRenderable.h"

#include <memory>
#include <string>
#include <vector>

class QOpenGLShaderProgram;

namespace TAVO::Skeleton {
class Skel;
}

namespace TAVO::Renderer {

class Cone;
class SimpleRenderable;

class PostureRenderable : public BaseRenderable {
public:
    // Spheres of radius size, bones of radius 0.4 × size, in (0.8, 0, 0.8, 0.7) until recoloured.
    PostureRenderable(std::string skeletonId, const Math::MatMxN& dofs, const std::shared_ptr<Skeleton::Skel>& skeleton,
                      QOpenGLShaderProgram* mainProgram, QOpenGLShaderProgram* basicProgram, double size);
    ~PostureRenderable() override;

    std::string GetNodeID() override { return skeletonId; }
    void ReleaseRenderObjects() override;
    BaseRenderObject* GetRenderObject() override;
    bool IsSelected() override { return NodeIsSelected(); }
    void SetSelection(bool selected, int) override;
    // Draws the bones (thicker or thinner with the display scale, never longer) and the spheres.
    void Update(Vec3 eye, Vec3 target, Vec3 up, bool scaleWithDistance, bool faceCamera) override;
    Mat4x4 GetWorldTransform() override { return Mat4x4(); }
    bool IntersectRay(const Vec3[4], const Vec3[4], double*, float*) override { return false; }
    bool PickRay(Vec3, Vec3, double*, double, double) override { return false; }

    void SetPostureColor(double r, double g, double b, double a);
    // Moves the spheres and bones to another posture of the same skeleton, under the skeleton's parent
    // transform as construction places them; the live skeleton is not touched. A skeleton whose
    // joints changed since construction moves only the spheres and bones that still pair up.
    void UpdatePosture(const Math::MatMxN& dofs, const std::shared_ptr<Skeleton::Skel>& skeleton);

    std::size_t SphereCount() const { return spheres.size(); }
    std::size_t BoneCount() const { return bones.size(); }
    SimpleRenderable* GetSphere(std::size_t i) const { return spheres[i].get(); }
    Cone* GetBone(std::size_t i) const { return bones[i].get(); }

private:
    void Place(const std::vector<Vec3>& positions, const std::vector<int>& parents);

    std::string skeletonId;
    Math::MatMxN dofs;
    std::vector<std::unique_ptr<Cone>> bones;
    std::vector<std::unique_ptr<SimpleRenderable>> spheres;
    QOpenGLShaderProgram* mainProgram = nullptr;  // not owned
    QOpenGLShaderProgram* basicProgram = nullptr; // not owned, kept for the creator's symmetry
};

class PosRenderables : public BaseRenderable {
public:
    PosRenderables(std::string nodeId, QOpenGLShaderProgram* mainProgram, QOpenGLShaderProgram* basicProgram,
                   double size);
    ~PosRenderables() override;

    std::string GetNodeID() override { return nodeId; }
    void ReleaseRenderObjects() override;
    BaseRenderObject* GetRenderObject() override;
    bool IsSelected() override { return NodeIsSelected(); }
    void SetSelection(bool selected, int) override;
    // Draws the postures when the node's type is not 0 and it is the current posture, selected, or
    // (with no current posture) the timeline stands on its frame.
    void Update(Vec3 eye, Vec3 target, Vec3 up, bool scaleWithDistance, bool faceCamera) override;
    Mat4x4 GetWorldTransform() override { return Mat4x4(); }
    bool IntersectRay(const Vec3[4], const Vec3[4], double*, float*) override { return false; }
    bool PickRay(Vec3, Vec3, double*, double, double) override { return false; }

    // Recomputes every posture from the node's stored postures, paired by skeleton.
    void RefreshPostures();
    // Whether Update would draw now.
    bool IsShown();

    const std::vector<std::unique_ptr<PostureRenderable>>& GetPostures() const { return postures; }

private:
    std::string nodeId;
    std::vector<std::unique_ptr<PostureRenderable>> postures;
};

} // namespace TAVO::Renderer
