#include "core/objectmodel/mesh/Mesh.h"

#include "core/objectmodel/NodeType.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace TAVO::SceneObj {

namespace {

// Truncation towards zero; a word outside the int range (or NaN) cannot name a joint.
int32_t JointIndexOf(float word)
{
    if (!std::isfinite(word) || word <= static_cast<float>(std::numeric_limits<int32_t>::min())
        || word >= static_cast<float>(std::numeric_limits<int32_t>::max()))
        return -1;
    return static_cast<int32_t>(word);
}

} // namespace

Mesh::Mesh(std::string name)
    : BaseNode(std::move(name), ToInt(NodeType::Mesh))
{
}

void Mesh::SetMaterials(const std::vector<std::shared_ptr<Material>>& materials)
{
    if (&materials == &Materials)
        return;
    Materials.assign(materials.begin(), materials.end());
}

void Mesh::SetGeometry(const VertexInfo& vertices, const PrimitiveInfo& primitives)
{
    if (&vertices == &VertexInfos || &primitives == &PrimitiveInfos) {
        // The mesh's own lists are emptied below: work from copies.
        const VertexInfo vertexCopy = vertices;
        const PrimitiveInfo primitiveCopy = primitives;
        SetGeometry(vertexCopy, primitiveCopy);
        return;
    }
    VertexInfos.clear();
    PrimitiveInfos.clear();
    WeightInfos.clear();
    ExtraInfos.clear();
    VertexInfos.reserve(vertices.size());
    WeightInfos.reserve(vertices.size() * 4);
    ExtraInfos.reserve(vertices.size() * 4);
    for (const VertexRecord& vertex : vertices) {
        VertexInfos.push_back(vertex);
        for (int k = 0; k < 4; ++k)
            WeightInfos.push_back({JointIndexOf(vertex.jointIndices[k]), vertex.jointWeights[k]});
        for (int k = 0; k < 4; ++k)
            ExtraInfos.push_back({JointIndexOf(vertex.jointIndices[k]), 0.0f});
    }
    PrimitiveInfos.assign(primitives.begin(), primitives.end());
    BindMatrices.entries.clear();
    InterimBindMatTrans.entries.clear();
}

void Mesh::ResolveBindJointIndices(const std::vector<std::string>& jointUUIDs)
{
    if (BindMatrices.entries.empty())
        return;
    BindJointIndices.clear();
    for (const BindMatrixEntry& entry : BindMatrices.entries) {
        const auto found = std::find(jointUUIDs.begin(), jointUUIDs.end(), entry.jointUUID);
        BindJointIndices.push_back(found == jointUUIDs.end() ? -1 : static_cast<int32_t>(found - jointUUIDs.begin()));
    }
}

} // namespace TAVO::SceneObj
