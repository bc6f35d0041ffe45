// Meshes, their primitives (one per material group) and skins.
#include "importexport/gltf/GLTFJsonExporter.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/math/Mat4x4.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/records/PrimitiveInfo.h"
#include "core/objectmodel/records/WeightInfo.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace TAVO::ImportExport {

namespace {

// Buffer view targets as glTF defines them: the first for vertex attributes, the second for index
// data. The inverse bind matrices are neither, so AddSkinsLocked passes 0 instead.
constexpr int ArrayBuffer = 34962;
constexpr int ElementArrayBuffer = 34963;

// Turns NaN into 0 and returns every other value as it is.
float Finite(float v)
{
    return std::isnan(v) ? 0.0f : v;
}

// A node without an object yields an empty name.
std::string NameOf(const SG::SGBaseNode& node)
{
    return node.GetObject() ? node.GetObject()->GetName() : std::string();
}

// One triangle cut from a polygon, carrying that polygon's material. The numbers in v index the
// mesh's whole vertex list, not the shorter list a material group builds later.
struct Triangle {
    std::string materialName;
    int32_t materialNumber = 0;
    uint32_t v[3] = {};
};

// The vertex's bytes, for finding identical vertices of a group; a vertex holding a NaN has no key
// (it equals nothing, not even itself).
bool VertexKey(const SceneObj::VertexRecord& vertex, std::string& key)
{
    // The record is walked as one run of floats starting at position. This holds only while
    // position is the first member and the record consists of floats without padding; a member of
    // another type would break both the NaN test and the key.
    const float* f = vertex.position;
    for (std::size_t i = 0; i < sizeof(SceneObj::VertexRecord) / sizeof(float); ++i) {
        if (std::isnan(f[i]))
            return false;
    }
    // +0 and -0 compare equal: key them alike.
    SceneObj::VertexRecord copy = vertex;
    float* c = copy.position;
    for (std::size_t i = 0; i < sizeof(SceneObj::VertexRecord) / sizeof(float); ++i) {
        // The test is true for -0 as well, and the assignment clears its sign bit. Without it the
        // byte-wise key would keep two vertices apart that compare equal. Only the copy changes,
        // so the exported vertex keeps its own value.
        if (c[i] == 0.0f)
            c[i] = 0.0f;
    }
    key.assign(reinterpret_cast<const char*>(&copy), sizeof(copy));
    return true;
}

} // namespace

// Converts the four influence slots of one vertex from bind-list positions to skin joint
// positions, merges repeated joints and scales the weights to a sum of 1. With bindCount 6, joints
// {2,2,5,0}, weights {0.5,0.25,0.25,0} and a remap of 2 to 1 and 5 to -1, the first two slots
// merge to 0.75, the third is dropped and the fourth weighs nothing. The result is joint 1 with
// weight 1.
GLTFJsonExporter::Influences GLTFJsonExporter::MakeInfluences(const float joints[4], const float weights[4],
                                                              std::size_t bindCount, const std::vector<int>& remap)
{
    int slotJoint[4] = {0, 0, 0, 0};
    double slotWeight[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        const float j = joints[k];
        // A negative weight counts by its magnitude and a NaN weight counts as 0, which the next
        // test drops.
        const float w = std::isnan(weights[k]) ? 0.0f : std::fabs(weights[k]);
        // The comparisons are written negated so that a NaN index fails them too. They must come
        // before the cast to int below, which is undefined for NaN or for values an int cannot
        // hold.
        if (!(j >= 0.0f) || !(static_cast<double>(j) < static_cast<double>(bindCount)) || !(w > 0.0f))
            continue;
        const int bind = static_cast<int>(j);
        const int skin = bind < static_cast<int>(remap.size()) ? remap[static_cast<std::size_t>(bind)] : -1;
        if (skin < 0)
            continue;
        // glTF allows a joint only one non-zero weight per vertex, so a repeat is added to the
        // earlier slot that already holds the same skin joint.
        int first = -1;
        for (int e = 0; e < k; ++e) {
            // The weight test tells a slot really bound to joint 0 from an unused slot, whose
            // joint is 0 by initialization.
            if (slotWeight[e] > 0.0 && slotJoint[e] == skin) {
                first = e;
                break;
            }
        }
        if (first >= 0) {
            slotWeight[first] += w;
        } else {
            slotJoint[k] = skin;
            slotWeight[k] = w;
        }
    }
    Influences result;
    const double sum = slotWeight[0] + slotWeight[1] + slotWeight[2] + slotWeight[3];
    if (!(sum > 0.0))
        return result; // joint 0 with full weight
    // Slots keep their places and are not packed together. Dividing by the sum turns weights 1 and
    // 3 into 0.25 and 0.75; an unused slot comes out as joint 0 with weight 0.
    for (int k = 0; k < 4; ++k) {
        result.joints[k] = slotWeight[k] > 0.0 ? static_cast<uint16_t>(slotJoint[k]) : 0;
        result.weights[k] = static_cast<float>(slotWeight[k] / sum);
    }
    return result;
}

// Keeps the bind entries whose joint already has a glTF node, in bind-list order. That order is a
// contract: the remap in MakeMeshPrimitivesLocked and the joints array in AddSkinsLocked follow
// it, and JOINTS_0 would point at the wrong joints if one of them differed. The joints must be in
// UUID2Node before this is called.
std::vector<std::string> GLTFJsonExporter::ExportedSkinJoints(const SceneObj::bindMatrices& bind) const
{
    std::vector<std::string> joints;
    for (const auto& entry : bind.entries) {
        if (UUID2Node.contains(entry.jointUUID))
            joints.push_back(entry.jointUUID);
    }
    return joints;
}

// Decides by one of two rules. A mesh with bind entries stays if a joint named by one of its
// vertex records is selected, whatever weight the record gives it. A mesh without bind entries
// stays if a Joint among its ancestors is selected.
bool GLTFJsonExporter::SelectedOnlyKeepsMeshLocked(SG::SGBaseNode& mesh)
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    const auto vertices = mesh.ValueOf<SceneObj::VertexInfo>("VertexInfos");
    const auto bind = mesh.ValueOf<SceneObj::bindMatrices>("BindMatrices");
    if (!bind.entries.empty()) {
        // Each bind joint is asked once, in the order the vertices first name it.
        std::vector<char> asked(bind.entries.size(), 0);
        for (const auto& vertex : vertices) {
            for (float j : vertex.jointIndices) {
                if (!(j >= 0.0f) || !(static_cast<double>(j) < static_cast<double>(bind.entries.size())))
                    continue;
                const auto position = static_cast<std::size_t>(j);
                if (asked[position])
                    continue;
                asked[position] = 1;
                SG::SGBaseNode* joint = graph.GetSGNode(bind.entries[position].jointUUID);
                if (joint && joint->ValueOf<bool>("SelectedOut"))
                    return true;
            }
        }
        // A bound mesh is judged by its joints alone; its ancestors are not consulted.
        return false;
    }
    std::string parent = mesh.ValueOf<std::string>("Parent");
    const std::string root = graph.GetRootUUID();
    // A parent chain without a loop cannot have more steps than the graph has nodes, so the step
    // count ends the climb even when the "Parent" values form a circle.
    for (std::size_t step = 0; step <= graph.GetSGNodeMap().size() && !parent.empty() && parent != root; ++step) {
        SG::SGBaseNode* node = graph.GetSGNode(parent);
        if (!node)
            return false;
        if (node->GetType() == ToInt(NodeType::Joint) && node->ValueOf<bool>("SelectedOut"))
            return true;
        parent = node->ValueOf<std::string>("Parent");
    }
    return false;
}

// Turns the entries collected by the node walk into glTF meshes and attaches each to a node. It
// needs UUID2Node and Materials filled beforehand, and it must run before AddSkinsLocked, which
// reads SkinnedMeshNodes, and before AddSceneRootsAndChildrenLocked, which reads the nodes and
// roots added here.
void GLTFJsonExporter::AddMeshesLocked()
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    for (const MeshEntry& entry : MeshEntries) {
        SG::SGBaseNode* mesh = graph.GetSGNode(entry.meshUUID);
        if (!mesh)
            continue;
        if (SelectedOnly && !SelectedOnlyKeepsMeshLocked(*mesh))
            continue;
        const std::vector<std::string> skinJoints = ExportedSkinJoints(mesh->ValueOf<SceneObj::bindMatrices>("BindMatrices"));
        const QJsonArray primitives = MakeMeshPrimitivesLocked(*mesh, skinJoints);
        if (primitives.isEmpty())
            continue; // nothing to draw: no mesh and no node for it
        const QString name = QString::fromStdString(NameOf(*mesh));
        Meshes.push_back(QJsonObject{{"name", name}, {"primitives", primitives}});
        const int meshIndex = static_cast<int>(Meshes.size()) - 1;
        if (!skinJoints.empty()) {
            // A skinned mesh gets a node of its own at the scene root, because glTF places it by
            // its joints and ignores the transform of the node that carries it.
            Nodes.push_back(QJsonObject{{"name", name}, {"mesh", meshIndex}});
            // The empty UUID keeps NodeUUIDs in step with Nodes and makes the children pass skip
            // this node. It has no UUID2Node entry either, so SceneRootNodes is what links it into
            // the scene.
            NodeUUIDs.emplace_back();
            const int node = static_cast<int>(Nodes.size()) - 1;
            SceneRootNodes.push_back(node);
            SkinnedMeshNodes[node] = entry.meshUUID;
        } else if (entry.meshCount <= 1) {
            // A mesh that is the only one under its Transform sits directly on the Transform's
            // node.
            Nodes[static_cast<std::size_t>(entry.node)]["mesh"] = meshIndex;
        } else {
            // A glTF node can hold just one mesh, so with two or more under a Transform each
            // unskinned one gets its own node. Registering it under the mesh's UUID lets the
            // children pass find it among the Transform's children.
            Nodes.push_back(QJsonObject{{"name", name}, {"mesh", meshIndex}});
            NodeUUIDs.push_back(entry.meshUUID);
            UUID2Node[entry.meshUUID] = static_cast<int>(Nodes.size()) - 1;
        }
    }
}

// Builds one primitive per material number, or a single one over the unchanged vertex list when
// there are fewer than two. The result is empty when no polygon yields a triangle, and the caller
// then writes no mesh.
QJsonArray GLTFJsonExporter::MakeMeshPrimitivesLocked(SG::SGBaseNode& mesh, const std::vector<std::string>& skinJoints)
{
    SceneObj::VertexInfo vertices = mesh.ValueOf<SceneObj::VertexInfo>("VertexInfos");
    const auto polygons = mesh.ValueOf<SceneObj::PrimitiveInfo>("PrimitiveInfos");
    const auto bind = mesh.ValueOf<SceneObj::bindMatrices>("BindMatrices");
    const auto weights = mesh.ValueOf<SceneObj::WeightInfo>("WeightInfos");
    const bool skinned = !skinJoints.empty();

    // Bind-list position → position in the skin's "joints" (-1: that joint is not exported).
    std::vector<int> remap(bind.entries.size(), -1);
    // One pass is enough because skinJoints is the bind list with some entries left out, in the
    // same order. For bind joints A, B, C with B not exported, skinJoints is A, C and remap
    // becomes 0, -1, 1.
    for (std::size_t b = 0, s = 0; b < bind.entries.size() && s < skinJoints.size(); ++b) {
        if (bind.entries[b].jointUUID == skinJoints[s])
            remap[b] = static_cast<int>(s++);
    }

    // The weight list, where there is one, holds the influences; slots it does not cover weigh 0.
    // Without one the vertex records carry their own influences (as every importer leaves them).
    if (!weights.empty()) {
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            for (std::size_t k = 0; k < 4; ++k) {
                // The weight list is flat with four slots per vertex: vertex 2 owns slots 8 to 11.
                // If the list ends after 10 slots, its last two become joint 0 with weight 0.
                const std::size_t w = 4 * i + k;
                vertices[i].jointIndices[k] = w < weights.size() ? static_cast<float>(weights[w].jointIndex) : 0.0f;
                vertices[i].jointWeights[k] = w < weights.size() ? weights[w].weight : 0.0f;
            }
        }
    }

    std::vector<Triangle> triangles;
    std::size_t refused = 0;
    for (const auto& polygon : polygons) {
        const auto& idx = polygon.indices;
        if (idx.size() < 3)
            continue;
        // One bad index drops the whole polygon. The code further on uses the indices on the
        // vertex list without checking them again.
        const bool inRange = std::all_of(idx.begin(), idx.end(), [&](int32_t v) {
            return v >= 0 && static_cast<std::size_t>(v) < vertices.size();
        });
        if (!inRange) {
            ++refused;
            continue;
        }
        // Cuts the polygon into a fan around its first corner: 4, 5, 6, 7 becomes (4,5,6) and
        // (4,6,7). The winding order is kept.
        for (std::size_t t = 1; t + 1 < idx.size(); ++t) {
            triangles.push_back({polygon.materialName, polygon.materialIndex,
                                 {static_cast<uint32_t>(idx[0]), static_cast<uint32_t>(idx[t]), static_cast<uint32_t>(idx[t + 1])}});
        }
    }
    if (refused > 0)
        spdlog::critical("{}: {} polygons name vertices outside the mesh and are left out", NameOf(mesh), refused);

    // Groups stand in the order their material numbers first appear, and each takes its material
    // name from the first triangle with that number.
    std::vector<std::pair<int32_t, std::string>> groups;
    for (const Triangle& triangle : triangles) {
        if (std::none_of(groups.begin(), groups.end(), [&](const auto& g) { return g.first == triangle.materialNumber; }))
            groups.emplace_back(triangle.materialNumber, triangle.materialName);
    }
    // Finds a material by name and returns its position in Materials, the first one if names
    // repeat, or -1 if there is none.
    const auto materialIndex = [&](const std::string& name) {
        for (std::size_t m = 0; m < Materials.size(); ++m) {
            if (Materials[m].value("name").toString().toStdString() == name)
                return static_cast<int>(m);
        }
        return -1;
    };
    const auto influencesOf = [&](const SceneObj::VertexInfo& list) {
        std::vector<Influences> influences;
        influences.reserve(list.size());
        for (const auto& v : list)
            influences.push_back(MakeInfluences(v.jointIndices, v.jointWeights, bind.entries.size(), remap));
        return influences;
    };

    QJsonArray primitives;
    // With at most one group the vertex list is written whole, unreferenced vertices included, and
    // the polygon indices stay valid as they are.
    if (groups.size() < 2) {
        std::vector<uint32_t> indices;
        indices.reserve(triangles.size() * 3);
        for (const Triangle& triangle : triangles)
            indices.insert(indices.end(), triangle.v, triangle.v + 3);
        // MakePrimitive must not be called without indices, since it dereferences their minimum
        // and maximum.
        if (indices.empty())
            return primitives;
        const std::vector<Influences> influences = skinned ? influencesOf(vertices) : std::vector<Influences>{};
        QJsonObject primitive = MakePrimitive(vertices, indices, skinned ? &influences : nullptr);
        if (!groups.empty()) {
            if (const int m = materialIndex(groups.front().second); m >= 0)
                primitive["material"] = m;
        }
        primitives.append(primitive);
        return primitives;
    }

    // Each group gets a compact vertex list of its own, with the indices renumbered to match. Two
    // triangles (8,9,10) and (8,10,11) over four different vertices give four list entries and the
    // indices 0,1,2,0,2,3.
    for (const auto& [number, materialName] : groups) {
        SceneObj::VertexInfo list;
        std::vector<uint32_t> indices;
        std::unordered_map<std::string, uint32_t> seen;
        std::string key;
        for (const Triangle& triangle : triangles) {
            if (triangle.materialNumber != number)
                continue;
            for (uint32_t v : triangle.v) {
                const SceneObj::VertexRecord& vertex = vertices[v];
                if (VertexKey(vertex, key)) {
                    // The map stores the position the vertex is about to take, so the size must be
                    // read before the push_back below. A vertex without a key skips the map and is
                    // appended at each use.
                    auto [found, added] = seen.try_emplace(key, static_cast<uint32_t>(list.size()));
                    if (!added) {
                        indices.push_back(found->second);
                        continue;
                    }
                }
                indices.push_back(static_cast<uint32_t>(list.size()));
                list.push_back(vertex);
            }
        }
        // Computed from the group's list rather than the mesh's, so that influences and vertices
        // match position by position.
        const std::vector<Influences> influences = skinned ? influencesOf(list) : std::vector<Influences>{};
        QJsonObject primitive = MakePrimitive(list, indices, skinned ? &influences : nullptr);
        if (const int m = materialIndex(materialName); m >= 0)
            primitive["material"] = m;
        else
            spdlog::critical("Could not find Primitive material : {} ", materialName);
        primitives.append(primitive);
    }
    return primitives;
}

// Writes the index and attribute blocks and returns the primitive that refers to them. The indices
// must not be empty; influences is null for an unskinned mesh and otherwise needs one element per
// vertex, as its accessor is given the vertex count.
QJsonObject GLTFJsonExporter::MakePrimitive(const SceneObj::VertexInfo& vertices, const std::vector<uint32_t>& indices,
                                            const std::vector<Influences>* influences)
{
    const std::size_t n = vertices.size();
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> uvs;
    positions.reserve(3 * n);
    normals.reserve(3 * n);
    uvs.reserve(2 * n);
    for (const auto& v : vertices) {
        for (float p : v.position)
            positions.push_back(static_cast<float>(static_cast<double>(Finite(p)) * ScaleFactor));
        Math::Vec3 normal(Finite(v.normal[0]), Finite(v.normal[1]), Finite(v.normal[2]));
        normal.Normalize();
        // glTF requires unit normals, so a normal without a direction is replaced by +Z.
        if (normal.Equals(Math::Vec3(0.0, 0.0, 0.0)))
            normal = Math::Vec3(0.0, 0.0, 1.0);
        normals.insert(normals.end(), {static_cast<float>(normal.x), static_cast<float>(normal.y), static_cast<float>(normal.z)});
        // Flips the vertical texture coordinate, since glTF counts it from the top of the image:
        // 0.25 becomes 0.75.
        uvs.insert(uvs.end(), {Finite(v.texcoord[0]), 1.0f - Finite(v.texcoord[1])});
    }

    const auto [low, high] = std::minmax_element(indices.begin(), indices.end());
    const int indexView = AppendBlock(indices.data(), indices.size() * sizeof(uint32_t), ElementArrayBuffer);
    // 5125 is glTF's component type for 32-bit unsigned integers and must agree with the element
    // type of indices.
    const int indexAccessor = AddAccessor(indexView, 5125, indices.size(), "SCALAR", QJsonArray{static_cast<qint64>(*low)},
                                          QJsonArray{static_cast<qint64>(*high)});
    QJsonObject attributes{{"POSITION", AppendFloatAccessor(positions, 3, "VEC3", ArrayBuffer)},
                           {"NORMAL", AppendFloatAccessor(normals, 3, "VEC3", ArrayBuffer)},
                           {"TEXCOORD_0", AppendFloatAccessor(uvs, 2, "VEC2", ArrayBuffer)}};
    if (influences) {
        std::vector<uint16_t> joints;
        std::vector<float> weights;
        joints.reserve(4 * n);
        weights.reserve(4 * n);
        // The bounds start at the opposite extremes so that the first influence replaces them.
        // They are kept per slot, as accessor bounds are given per component.
        uint16_t jointLow[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
        uint16_t jointHigh[4] = {0, 0, 0, 0};
        for (const Influences& influence : *influences) {
            for (int k = 0; k < 4; ++k) {
                joints.push_back(influence.joints[k]);
                weights.push_back(influence.weights[k]);
                jointLow[k] = std::min(jointLow[k], influence.joints[k]);
                jointHigh[k] = std::max(jointHigh[k], influence.joints[k]);
            }
        }
        const int jointView = AppendBlock(joints.data(), joints.size() * sizeof(uint16_t), ArrayBuffer);
        // 5123 is the 16-bit unsigned component type, matching the uint16_t elements of joints.
        attributes["JOINTS_0"] = AddAccessor(jointView, 5123, n, "VEC4",
                                             QJsonArray{jointLow[0], jointLow[1], jointLow[2], jointLow[3]},
                                             QJsonArray{jointHigh[0], jointHigh[1], jointHigh[2], jointHigh[3]});
        attributes["WEIGHTS_0"] = AppendFloatAccessor(weights, 4, "VEC4", ArrayBuffer);
    }
    // Mode 4 is a plain triangle list, three indices per triangle.
    return QJsonObject{{"mode", 4}, {"indices", indexAccessor}, {"attributes", attributes}};
}

// Writes one skin for each node AddMeshesLocked recorded in SkinnedMeshNodes, with joints and
// inverse bind matrices in the same order.
void GLTFJsonExporter::AddSkinsLocked()
{
    SetProgress("Exporting Mesh Skinning Info", 0.0, true);
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    for (const auto& [node, meshUUID] : SkinnedMeshNodes) {
        SG::SGBaseNode* mesh = graph.GetSGNode(meshUUID);
        if (!mesh)
            continue;
        const auto bind = mesh->ValueOf<SceneObj::bindMatrices>("BindMatrices");
        const auto interim = mesh->ValueOf<SceneObj::bindMatrices>("InterimBindMatTrans");
        std::vector<float> matrices;
        QJsonArray joints;
        for (const auto& entry : bind.entries) {
            // Applies the same filter as ExportedSkinJoints, so the positions in this joints array
            // are the ones already written to JOINTS_0.
            auto found = UUID2Node.find(entry.jointUUID);
            if (found == UUID2Node.end())
                continue;
            // The first interim record for the joint is used; without one, t keeps its default
            // value.
            Math::Mat4x4 t;
            for (const auto& record : interim.entries) {
                if (record.jointUUID == entry.jointUUID) {
                    t = record.matrix;
                    break;
                }
            }
            const Math::Mat4x4 p = entry.matrix.Multiply(t);
            Math::Quaternion rotation;
            Math::Vec3 scale;
            Math::Vec3 translation;
            // The matrix is taken apart so that ScaleFactor reaches only the translation, as it
            // does for positions and node translations. Scaling the whole matrix would also resize
            // the mesh.
            p.Decompose(rotation, scale, translation);
            translation.ScaleInPlace(ScaleFactor);
            const Math::Mat4x4 rebuilt = Math::Mat4x4::FromQuaternionScaleTranslation(rotation, scale, translation);
            // The elements go out in storage order, which is column by column with the translation
            // in elements 12 to 14, the layout glTF expects.
            for (double e : rebuilt.m)
                matrices.push_back(static_cast<float>(e));
            joints.append(found->second);
        }
        // The mesh writer made this node only for a mesh with exported joints, so joints is not empty.
        if (joints.isEmpty())
            continue;
        const int view = AppendBlock(matrices.data(), matrices.size() * sizeof(float), 0);
        // Sixteen floats make one matrix, so the count equals the number of joints. 5126 is the
        // float component type.
        const int accessor = AddAccessor(view, 5126, matrices.size() / 16, "MAT4", {}, {});
        Skins.push_back(QJsonObject{{"inverseBindMatrices", accessor}, {"joints", joints}});
        Nodes[static_cast<std::size_t>(node)]["skin"] = static_cast<int>(Skins.size()) - 1;
    }
}

} // namespace TAVO::ImportExport
