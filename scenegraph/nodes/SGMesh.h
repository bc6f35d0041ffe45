#pragma once
// SGMesh: the node of one polygon mesh. The mesh data (vertices, primitives, weights, bind
// matrices, materials) are attributes, mirrored into the wrapped Mesh; the world matrix is the
// parent's. A large list is copied into the mesh only when its attribute's value changed since the
// last copy (by its value version), so moving or selecting a mesh copies no vertex data.
#include "scenegraph/core/SGBaseNode.h"

#include "core/math/Mat4x4.h"

#include <cstdint>
#include <string>
#include <vector>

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
    // Copies one list attribute into the mesh when it was written since the last copy.
    template <class List, class Setter>
    void CopyListIfChanged(const char* name, std::uint64_t& seenVersion, List& meshList, Setter store);

    Math::Mat4x4 ParentWorld;
    Math::Mat4x4 World;
    // Value versions of the list attributes at their last copy; max means "never copied".
    std::uint64_t VertexVersion = UINT64_MAX;
    std::uint64_t PrimitiveVersion = UINT64_MAX;
    std::uint64_t WeightVersion = UINT64_MAX;
    std::uint64_t ExtraVersion = UINT64_MAX;
};

} // namespace TAVO::SG
