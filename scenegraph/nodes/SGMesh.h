#pragma once
// SGMesh: the node of one polygon mesh. The mesh data (vertices, primitives, weights, bind
// matrices, materials) are attributes, mirrored into the wrapped Mesh; the world matrix is the
// parent's. The mesh and the node share one snapshot of each large list: the node starts with the
// mesh's, and hands the mesh its own when its value changed (by its value version), so neither
// creating, moving nor selecting a mesh copies vertex data.
#include "scenegraph/core/SGBaseNode.h"

#include "core/math/Mat4x4.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TAVO::SceneObj {
class Mesh;
}

namespace TAVO::SG {

class SGMesh : public SGBaseNode {
public:
    explicit SGMesh(std::shared_ptr<Base::BaseNode> object);

    void StashAttribVal() override; // stashes the interim bind-matrix adjustments
    int GetType() override;
    void Compute() override;
    void ReadInputs() override;
    void WriteOutputs() override;

    // For each bind entry, the position of its joint UUID in the list, or -1 (viewport joint buffer order).
    void ResolveBindJointIndices(const std::vector<std::string>& jointUUIDs);

private:
    // Hands one list attribute's snapshot to the mesh (no copy) when it was written since last time.
    template <class List>
    void ShareListIfChanged(const char* name, std::uint64_t& seenVersion, const List& meshList,
                            void (SceneObj::Mesh::*adopt)(std::shared_ptr<const List>));

    Math::Mat4x4 ParentWorld;
    Math::Mat4x4 World;
    // Value versions of the list attributes at their last copy; max means "never copied".
    std::uint64_t VertexVersion = UINT64_MAX;
    std::uint64_t PrimitiveVersion = UINT64_MAX;
    std::uint64_t WeightVersion = UINT64_MAX;
    std::uint64_t ExtraVersion = UINT64_MAX;
};

} // namespace TAVO::SG
