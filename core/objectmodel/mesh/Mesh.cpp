#include "core/objectmodel/mesh/Mesh.h"

#include "core/objectmodel/NodeType.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace TAVO::SceneObj {

namespace {

// Truncation towards zero; a word outside the int range (or NaN, or an infinity) cannot name a joint.
// Two plain comparisons, both false for NaN, so that the loop over a mesh's words needs no branch.
int32_t JointIndexOf(float word)
{
    const bool inRange = word > static_cast<float>(std::numeric_limits<int32_t>::min())
        && word < static_cast<float>(std::numeric_limits<int32_t>::max());
    return inRange ? static_cast<int32_t>(word) : -1;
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
    // Copied first: the arguments may be the mesh's own lists.
    SetGeometry(VertexInfo(vertices.begin(), vertices.end()), PrimitiveInfo(primitives.begin(), primitives.end()));
}

void Mesh::SetGeometry(VertexInfo&& vertices, PrimitiveInfo&& primitives)
{
    // Sized once and written in place: a large mesh has hundreds of thousands of records of each.
    WeightInfo weights(vertices.size() * 4);
    WeightInfo extras(vertices.size() * 4); // their weights stay 0
    WeightRecord* weight = weights.data();
    WeightRecord* extra = extras.data();
    for (const VertexRecord& vertex : vertices) {
        for (std::size_t k = 0; k < 4; ++k, ++weight, ++extra) {
            const int32_t joint = JointIndexOf(vertex.jointIndices[k]);
            weight->jointIndex = joint;
            weight->weight = vertex.jointWeights[k];
            extra->jointIndex = joint;
        }
    }
    PrimitiveInfos = std::move(primitives);
    VertexInfos = std::move(vertices);
    WeightInfos = std::move(weights);
    ExtraInfos = std::move(extras);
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
