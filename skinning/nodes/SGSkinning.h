#pragma once
// SGSkinning: the node that binds meshes to a skeleton with bone-heat weights. The automatic-weights
// command fills "Meshes" (mesh-node UUIDs) and "Joints" (joint-node UUIDs; the first names the
// skeleton) and reads "ForceUpdate", which runs Compute on the command's job thread.
//
// Compute gathers one record under GlobalSceneMutex, solves the weights without it, then binds every
// mesh in a task of its own, in batches of the pool's thread count; each task matches its points
// without the lock and writes its mesh back under it. Success empties both lists and shows the green
// "Attached mesh to the skeleton"; any refusal or failure shows the orange "Could not attach bones to
// the given mesh" and keeps the lists (meshes that did bind stay bound). Compute must be reached
// without GlobalSceneMutex held (it takes it in slices); evaluated under it (a scene load walking
// every node) it does nothing.
#include "scenegraph/core/SGBaseNode.h"

#include "skinning/core/SkinningProblem.h"
#include "skinning/weights/BoneHeat.h"

namespace TAVO::Tasks {
class TaskPool;
}
namespace TAVO::Skinning {
class PointMatcher;
}

namespace TAVO::SG {

class SGSkinning : public SGBaseNode {
public:
    explicit SGSkinning(std::shared_ptr<Base::BaseNode> object);

    int GetType() override; // the wrapped object's type, 38
    void Compute() override;
    void ReadInputs() override;
    void WriteOutputs() override {}

    // Binds one mesh to the shared results (weights, companions and positions per merged vertex).
    // False, with its mesh unchanged, when no point matched or the mesh changed since it was gathered.
    bool BindMesh(const Skinning::SkinMeshInput& mesh, const std::vector<Skinning::JointWeightList>& weights,
                  const std::vector<Skinning::JointWeightList>& companions, const std::vector<Math::Vec3>& positions,
                  const Skinning::PointMatcher& matcher);

    // The pool the binding tasks run on; the process-wide one when null.
    void UseTaskPool(Tasks::TaskPool* pool) { Pool = pool; }

private:
    Tasks::TaskPool* Pool = nullptr;
};

} // namespace TAVO::SG
