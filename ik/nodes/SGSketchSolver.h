#pragma once
// SGSketchSolver: the node of sketch posing. Evaluated after a stroke (or a move of the stroke's
// control points), it finds the joint the stroke starts on, grows a chain of visible joints along
// the stroke, bends it with the SketchSolver and writes the new rotations into the joint nodes;
// MovedSGJoints then lists the chain's joint nodes, parent first, and stays empty when no joint
// lies at either end of the stroke.
// Runs on the render thread under GlobalSceneMutex; takes no lock of its own.
#include "scenegraph/core/SGBaseNode.h"

#include "core/math/Quaternion.h"
#include "core/math/Vec3.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TAVO::SceneObj {
class Camera;
}
namespace TAVO::Sketch {
class SketchSolver;
}
namespace TAVO::Skeleton {
class Joint;
}

namespace TAVO::SG {

class SGSketchSpline;

class SGSketchSolver : public SGBaseNode {
public:
    // What a solve works with: the sketch spline node holding the stroke, the camera it was drawn
    // through and the scene scale of the settings. Compute takes the scene graph's defaults.
    struct SketchScene {
        SGSketchSpline* Spline = nullptr;
        std::shared_ptr<SceneObj::Camera> Camera;
        double SceneScale = 1.0;
    };
    static SketchScene DefaultSketchScene();

    // A node around any other object logs the mistake and wraps a new SketchSolver of its name.
    explicit SGSketchSolver(std::shared_ptr<Base::BaseNode> object);
    ~SGSketchSolver() override;

    int GetType() override; // the object's type, 18
    void Compute() override;
    void ReadInputs() override;
    void WriteOutputs() override {}

    // The sketch posing of Compute with the given scene.
    void Solve(const SketchScene& scene);

    // The joint node whose image on the sketch plane of the default camera lies nearest to the
    // stroke point, or an empty text when none lies within 0.03.
    std::string CollectJointsNearCameraRay(const Math::Vec3& point);
    static std::string CollectJointsNearCameraRay(const SceneObj::Camera& camera, const Math::Vec3& point);

    Sketch::SketchSolver* GetSketchSolver() const { return Solver.get(); }
    // Joint node UUID -> the local rotation the last solve gave that joint.
    const std::map<std::string, Math::Quaternion>& GetSketchedRotations() const { return sketchedRotations; }

private:
    // A solve in steps: read the stroke and grow the chain (false: nothing to pose), put the
    // rotations of the last solve back when the stroke's points changed, choose the joints to
    // turn, solve, write the chain's joints back into their nodes.
    struct SketchProblem;
    bool ReadSketchProblem(const SketchScene& scene, SketchProblem& problem);
    void RestoreSketchedRotations();
    static std::vector<std::shared_ptr<Skeleton::Joint>> JointsToSolve(const SketchProblem& problem, const SceneObj::Camera& camera,
                                                                       double sceneScale);
    void WriteChainToNodes(const SketchProblem& problem);

    std::shared_ptr<Sketch::SketchSolver> Solver;
    std::map<std::string, Math::Quaternion> sketchedRotations;
};

} // namespace TAVO::SG
