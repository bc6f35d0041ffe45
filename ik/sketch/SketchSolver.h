#pragma once
// SketchSolver: bends a chain of joints so that, seen from the camera, its bones follow a stroke
// drawn in the viewport. Only the node base outlives a call (it is all the archive holds); the
// chain's world matrices are working state of one solve.
//
// SolvePaperMethod changes the local rotations of the chain's joint objects and nothing else; the
// caller hands it the world matrix of the first joint's parent as it read it.
#include "core/math/Mat4x4.h"
#include "core/math/Vec3.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"

#include <memory>
#include <string>
#include <vector>

namespace TAVO::SceneObj {
class Camera;
}
namespace TAVO::Skeleton {
class Joint;
}
namespace TAVO::Renderer {
class BaseRenderObject;
}
class QOpenGLShaderProgram;

namespace TAVO::Sketch {

class SketchSolver : public Base::BaseNode {
public:
    static constexpr int NodeTypeId = ToInt(NodeType::SketchSolver);

    explicit SketchSolver(std::string name);
    SketchSolver(); // archive loading, and the renderer's own solver
    ~SketchSolver() override;

    // Turns joints 0 .. n-2 of the chain (parent first, each the parent of the next) so that
    // their bones lie along the stroke as the camera sees it. A chain of fewer than two joints,
    // a stroke without length and bones that cannot be laid on the stroke are left alone.
    // parentWorld: the world matrix of the first joint's parent (the identity for none).
    void SolvePaperMethod(const std::shared_ptr<SceneObj::Camera>& camera, const std::vector<Math::Vec3>& stroke,
                          const std::vector<std::shared_ptr<Skeleton::Joint>>& chain, const Math::Mat4x4& parentWorld = Math::Mat4x4());

    // Where the solver's display objects go and the programs they would draw with (the renderer's
    // list and programs, owned by the renderer). Kept for the display objects; nothing draws yet.
    struct RenderContext {
        std::vector<Renderer::BaseRenderObject*>* renderObjects = nullptr;
        QOpenGLShaderProgram* mainProgram = nullptr;
        QOpenGLShaderProgram* thickLineProgram = nullptr;
    };
    void SetRenderContext(std::vector<Renderer::BaseRenderObject*>* renderObjects, QOpenGLShaderProgram* mainProgram,
                          QOpenGLShaderProgram* thickLineProgram)
    {
        Context = {renderObjects, mainProgram, thickLineProgram};
    }
    const RenderContext& GetRenderContext() const { return Context; }

private:
    std::vector<Math::Mat4x4> ChainWorld;
    RenderContext Context;
};

} // namespace TAVO::Sketch
