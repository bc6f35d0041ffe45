/*
 * Reads everything the weight solve needs out of the scene graph into one self-contained record.
 * It finds the root joint through the first selected joint, walks the skeleton below it, then adds
 * each usable mesh to a common polygon soup in world space. A skeleton without a root joint
 * refuses the whole request, while an unusable mesh is merely counted in leftOut. Nothing here
 * takes a lock, so the caller must hold the scene lock throughout.
 */
#include "skinning/nodes/SkinningGather.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/records/BindMatrices.h"
#include "core/objectmodel/records/PrimitiveInfo.h"
#include "core/objectmodel/records/VertexInfo.h"
#include "core/objectmodel/records/WeightInfo.h"
#include "scenegraph/attributes/SGAttribute.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <spdlog/spdlog.h>

#include <set>

namespace TAVO::Skinning {

namespace {

// A missing attribute yields an empty record set, so callers can loop over the result without
// testing for it.
template <class T>
std::shared_ptr<const T> Snapshot(SG::SGBaseNode& node, const char* name)
{
    SG::SGAttribute<T>* attribute = node.GetAttributeAs<T>(name);
    return attribute ? attribute->GetSnapshot() : std::make_shared<const T>();
}

bool IsType(SG::SGBaseNode* node, NodeType type)
{
    return node && node->GetType() == ToInt(type);
}

// The node and, for a joint, everything below it; bounded by the set of nodes already read.
void GatherJointsBelow(SG::SceneGraph& graph, const std::string& uuid, JointRecord& record)
{
    // An explicit stack instead of recursion. Children are pushed in reverse so that the first is
    // popped first: for children A and B, all of A's branch is read before B.
    std::vector<std::string> pending{uuid};
    while (!pending.empty()) {
        const std::string current = pending.back();
        pending.pop_back();
        SG::SGBaseNode* node = graph.GetSGNode(current);
        // Skipping nodes already recorded also ends the walk when the parent links form a loop.
        if (!node || record.nodes.count(current))
            continue;
        // A child that is not a joint is still recorded, with its parent and isJoint false, but
        // the walk does not go below it.
        SkinJoint& joint = record.nodes[current];
        joint.isJoint = IsType(node, NodeType::Joint);
        joint.parent = node->ValueOf<std::string>("Parent");
        if (!joint.isJoint)
            continue;
        joint.world = node->ValueOf<Math::Mat4x4>("WorldTransform");
        joint.visible = node->ValueOf<bool>("Visible", true);
        joint.children = graph.GetChildren(current);
        pending.insert(pending.end(), joint.children.rbegin(), joint.children.rend());
    }
}

// Why the mesh cannot be bound, or empty.
std::string MeshFault(const SceneObj::VertexInfo& vertices, const SceneObj::PrimitiveInfo& polygons,
                      const SceneObj::WeightInfo& weights, bool skinned)
{
    // Indices are later shifted into the common soup, where one past the end of this mesh could
    // silently name a point of the next.
    for (const SceneObj::PrimitiveRecord& polygon : polygons) {
        for (const int32_t index : polygon.indices) {
            if (index < 0 || static_cast<std::size_t>(index) >= vertices.size())
                return "a polygon names vertex " + std::to_string(index) + " of " + std::to_string(vertices.size());
        }
    }
    // Skinning reads records 4 * i to 4 * i + 3 for each vertex without a bounds test, so fewer
    // than that must be refused here. An unskinned mesh does not use its weights.
    if (skinned && weights.size() < 4 * vertices.size())
        return std::to_string(weights.size()) + " weight records for " + std::to_string(vertices.size()) + " vertices";
    return {};
}

Math::Vec3 RowTimes(const SceneObj::VertexRecord& vertex, const Math::Mat4x4& m)
{
    // Row vector times matrix, so the translation comes from elements 12 to 14 through the fourth
    // component of 1.
    const double p[4] = {vertex.position[0], vertex.position[1], vertex.position[2], 1.0};
    double out[4] = {};
    for (int c = 0; c < 4; ++c) {
        for (int k = 0; k < 4; ++k)
            out[c] += p[k] * m.m[k * 4 + c];
    }
    const double w = out[3] == 0.0 ? 1.0 : out[3];
    return {out[0] / w, out[1] / w, out[2] / w};
}

} // namespace

// Gives one point per vertex, in vertex order; BindMesh relies on that when it pairs points with
// vertices. A skinned mesh must have passed MeshFault first, as the weight records are not counted
// again here.
std::vector<Math::Vec3> CollectSkinnedMeshWorldPoints(SG::SGBaseNode& mesh)
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    const auto vertices = Snapshot<SceneObj::VertexInfo>(mesh, "VertexInfos");
    const bool skinned = mesh.ValueOf<bool>("IsSkinableOut");
    const Math::Mat4x4 world = mesh.ValueOf<Math::Mat4x4>("WorldTransform");
    std::vector<Math::Vec3> points;
    points.reserve(vertices->size());
    // Without skinning the mesh's own transform places the vertices. In the skinned case below it
    // plays no part, because the bind matrices already include it.
    if (!skinned) {
        spdlog::warn("Unskinned Mesh, using WT for Vertices for points");
        for (const SceneObj::VertexRecord& vertex : *vertices)
            points.push_back(RowTimes(vertex, world));
        return points;
    }
    spdlog::warn("Mesh is Skinable using Skinned Vertices for points");
    const auto weights = Snapshot<SceneObj::WeightInfo>(mesh, "WeightInfos");
    const SceneObj::bindMatrices binding = mesh.ValueOf<SceneObj::bindMatrices>("BindMatrices");
    const SceneObj::bindMatrices interim = mesh.ValueOf<SceneObj::bindMatrices>("InterimBindMatTrans");
    // Bind × world of every entry, read once; identity for an entry whose joint is gone.
    std::vector<Math::Mat4x4> skinning(binding.entries.size());
    for (std::size_t e = 0; e < binding.entries.size(); ++e) {
        SG::SGBaseNode* joint = graph.GetSGNode(binding.entries[e].jointUUID);
        if (IsType(joint, NodeType::Joint))
            skinning[e] = SceneObj::AdjustedBindMatrix(binding.entries[e], interim).Multiply(joint->ValueOf<Math::Mat4x4>("WorldTransform"));
    }
    const Math::Mat4x4 identity;
    for (std::size_t i = 0; i < vertices->size(); ++i) {
        // The sum has to start from zero, as a default matrix is the identity and would add itself
        // to the result. With weights 0.75 and 0.25 on joints that shift x by 4 and by 0, the
        // blended matrix shifts the vertex by 3.
        Math::Mat4x4 blend;
        blend.SetZero();
        for (std::size_t j = 0; j < 4; ++j) {
            const SceneObj::WeightRecord& record = (*weights)[4 * i + j];
            // A record with index -1, or one beyond the bind entries, contributes the identity at
            // its weight instead of reading outside the array.
            const bool bound = record.jointIndex >= 0 && static_cast<std::size_t>(record.jointIndex) < skinning.size();
            blend = blend.Add((bound ? skinning[static_cast<std::size_t>(record.jointIndex)] : identity).Scale(record.weight));
        }
        points.push_back(RowTimes((*vertices)[i], blend));
    }
    return points;
}

std::optional<GatheredProblem> GatherSkinningProblemLocked(const std::vector<std::string>& joints,
                                                           const std::vector<std::string>& meshes)
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    // Only the first joint decides which skeleton is used; the other selected joints are not
    // looked at. Each step of the chain from joint to skeleton to root may come up empty, and all
    // such cases end in the one refusal below.
    SG::SGBaseNode* first = joints.empty() ? nullptr : graph.GetSGNode(joints.front());
    SG::SGBaseNode* skeleton = IsType(first, NodeType::Joint) ? graph.GetSGNode(first->ValueOf<std::string>("Skeleton")) : nullptr;
    const std::string root = skeleton ? skeleton->ValueOf<std::string>("Root") : std::string();
    SG::SGBaseNode* rootNode = root.empty() ? nullptr : graph.GetSGNode(root);
    if (!IsType(rootNode, NodeType::Joint)) {
        spdlog::warn("Skinning refused: the first selected joint has no skeleton with a root joint");
        return std::nullopt;
    }
    GatheredProblem gathered;
    JointRecord& record = gathered.problem.joints;
    record.root = root;
    GatherJointsBelow(graph, root, record);
    // The joint above the root, when there is one, gives the root's end vertex its direction.
    const std::string above = record.nodes[root].parent;
    // This entry gets no children list, so the root's siblings stay out of the record. The count
    // test keeps a joint that the walk has already read from being overwritten.
    if (SG::SGBaseNode* parent = graph.GetSGNode(above); IsType(parent, NodeType::Joint) && !record.nodes.count(above)) {
        SkinJoint& joint = record.nodes[above];
        joint.isJoint = true;
        joint.world = parent->ValueOf<Math::Mat4x4>("WorldTransform");
    }

    PolygonSoup& soup = gathered.problem.soup;
    for (const std::string& uuid : meshes) {
        SG::SGBaseNode* mesh = graph.GetSGNode(uuid);
        if (!IsType(mesh, NodeType::Mesh)) {
            spdlog::warn("Skinning leaves out {}: not a mesh", uuid);
            // The caller treats any count above zero as an incomplete binding, even if all the
            // other meshes succeed.
            ++gathered.leftOut;
            continue;
        }
        const std::string name = mesh->ValueOf<std::string>("Name");
        const auto vertices = Snapshot<SceneObj::VertexInfo>(*mesh, "VertexInfos");
        const auto polygons = Snapshot<SceneObj::PrimitiveInfo>(*mesh, "PrimitiveInfos");
        const auto weights = Snapshot<SceneObj::WeightInfo>(*mesh, "WeightInfos");
        const std::string fault = MeshFault(*vertices, *polygons, *weights, mesh->ValueOf<bool>("IsSkinableOut"));
        if (!fault.empty()) {
            spdlog::warn("Skinning leaves out mesh {} ({}): {}", name, uuid, fault);
            ++gathered.leftOut;
            continue;
        }
        SkinMeshInput input{uuid, name, CollectSkinnedMeshWorldPoints(*mesh), mesh->ValueOf<Math::Mat4x4>("WorldTransform")};
        // Must be read before the insert: it is the number of points from earlier meshes. If those
        // hold 100 points, index 5 of this mesh becomes corner 105 in the soup.
        const std::size_t base = soup.points.size();
        soup.points.insert(soup.points.end(), input.points.begin(), input.points.end());
        for (const SceneObj::PrimitiveRecord& polygon : *polygons) {
            std::vector<std::size_t>& corners = soup.polygons.emplace_back();
            corners.reserve(polygon.indices.size());
            for (const int32_t index : polygon.indices)
                corners.push_back(base + static_cast<std::size_t>(index));
        }
        // Stored with its own points and world matrix, so binding can later work per mesh although
        // the solve sees one soup. If every mesh was left out, this list stays empty and the
        // caller has to test for that.
        gathered.problem.meshes.push_back(std::move(input));
    }
    return gathered;
}

} // namespace TAVO::Skinning
