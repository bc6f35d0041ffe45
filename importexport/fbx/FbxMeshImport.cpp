// Kit meshes into object-model meshes: one vertex per distinct (control point, UV index) pair, one
// primitive per polygon, up to four skin influences per vertex, and the bind data of each cluster.
// Every index read from the file is checked before it is used; a mesh with a bad one is left out
// with a message. Runs without any lock.
#include "importexport/fbx/FBXLoader.h"
#include "importexport/common/ImportHelpers.h"

#include "core/log/EscapeHtml.h"
#include "core/log/TAVOLogger.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/Transform.h"
#include "core/objectmodel/mesh/Material.h"
#include "core/objectmodel/mesh/Mesh.h"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <iostream>
#include <unordered_map>

namespace TAVO::ImportExport {

namespace {

// The element's index for corner `corner` of polygon `polygon` (running polygon-vertex number
// `running`), or -1 when the mapping or its index array points outside size.
template <class T>
int ElementIndex(const FbxKit::LayerElement<T>& element, std::size_t size, int controlPoint, int polygon, int running)
{
    using FbxKit::MappingMode;
    int index = 0;
    switch (element.mapping) {
    // For triangles, corner 1 of polygon 2 has running number 7, so ByPolygonVertex picks entry 7,
    // ByPolygon entry 2 and ByControlPoint the entry of the control point itself.
    case MappingMode::ByControlPoint: index = controlPoint; break;
    case MappingMode::ByPolygonVertex: index = running; break;
    case MappingMode::ByPolygon: index = polygon; break;
    // AllSame returns before the index array is consulted, so entry 0 is used even when the
    // element is an indexed one.
    case MappingMode::AllSame: return size > 0 ? 0 : -1;
    default: index = 0; break;
    }
    // In an indexed element the number found so far is only a position in indexArray, and the
    // value stored there is the real index. Both steps need their own bounds check, because the
    // stored value comes from the file.
    if (element.reference != FbxKit::ReferenceMode::Direct) {
        if (index < 0 || index >= static_cast<int>(element.indexArray.size()))
            return -1;
        index = element.indexArray[static_cast<std::size_t>(index)];
    }
    return index >= 0 && static_cast<std::size_t>(index) < size ? index : -1;
}

// The resolved indices of one output vertex. Only the first two decide whether corners share a
// vertex; the normal is carried along.
struct VertexKey {
    int controlPoint;
    int uv;
    int normal;
};

} // namespace

// Fills influences with one record per control point and binds with one entry per usable cluster.
// It returns false at the first control point index out of range, with the outputs half filled, so
// the caller must drop them.
bool ReadSkins(const FbxKit::Mesh& mesh, const FbxKit::Node& meshNode, double unitScale,
               std::vector<ControlPointInfluences>& influences, std::vector<ClusterBind>& binds,
               std::map<const FbxKit::Node*, SceneObj::BindPoseEntry>& records)
{
    const int points = mesh.GetControlPointsCount();
    spdlog::warn("++++++++++++++++++++++++ No Of Skins : {}", mesh.skins.size());
    // Sizing the list before the loop gives a mesh without skins its records too; ConvertMesh
    // looks them up by control point for every vertex.
    influences.assign(static_cast<std::size_t>(points), {});
    for (const auto& skin : mesh.skins) {
        // Each skin starts from empty results, so what the caller receives comes from the last
        // entry of mesh.skins alone.
        binds.clear();
        records.clear();
        influences.assign(static_cast<std::size_t>(points), {});
        if (!skin)
            continue;
        spdlog::warn("No Of skinclusters: {}", skin->clusters.size());
        for (std::size_t c = 0; c < skin->clusters.size(); ++c) {
            const FbxKit::Cluster* cluster = skin->clusters[c].get();
            if (!cluster || !cluster->link)
                continue;
            // Indices and weights are separate arrays; when their lengths differ, the surplus
            // entries have no partner and are ignored.
            const std::size_t pairs = std::min(cluster->indices.size(), cluster->weights.size());
            for (std::size_t w = 0; w < pairs; ++w) {
                const int point = cluster->indices[w];
                if (point < 0 || point >= points)
                    return false;
                const auto weight = static_cast<float>(cluster->weights[w]);
                // A zero weight must not occupy one of the four slots. The index check comes
                // first, so a bad index fails the mesh even with zero weight.
                if (weight == 0.0f)
                    continue;
                ControlPointInfluences& record = influences[static_cast<std::size_t>(point)];
                record.controlPoint = point;
                if (record.weights.size() < 4) {
                    record.weights.push_back(weight);
                    record.clusters.push_back(static_cast<int>(c));
                    continue;
                }
                // With four slots taken, a new weight replaces the smallest one if it is larger.
                // Holding 0.4, 0.25, 0.2 and 0.05, a new 0.1 takes the slot of 0.05; a new 0.05
                // would change nothing, since the comparison is strict.
                std::size_t smallest = 0;
                for (std::size_t k = 1; k < 4; ++k) {
                    if (record.weights[k] < record.weights[smallest])
                        smallest = k;
                }
                if (record.weights[smallest] < weight) {
                    record.weights[smallest] = weight;
                    record.clusters[smallest] = static_cast<int>(c);
                }
            }
            const FbxKit::Node& link = *cluster->link;
            const Math::Mat4x4 meshGeo = meshNode.GeometricOffset();
            const Math::Mat4x4 linkGeo = link.GeometricOffset();
            // Keyed by the linked node: if two clusters share a link, the later one overwrites
            // this record, while binds receives an entry for each.
            SceneObj::BindPoseEntry& entry = records[&link];
            entry.matrices = {cluster->transformLinkMatrix, cluster->transformMatrix};
            entry.vectors = {link.geometricTranslation, link.geometricScaling, link.geometricRotation,
                             meshNode.geometricTranslation, meshNode.geometricScaling, meshNode.geometricRotation};
            // inverse(linkBind × linkGeo) × (meshBind × meshGeo) in the kit's product, in row form.
            const Math::Mat4x4 bind = meshGeo.Multiply(cluster->transformMatrix)
                                          .Multiply(linkGeo.Multiply(cluster->transformLinkMatrix).Inverse());
            Math::Quaternion rotation;
            Math::Vec3 scale;
            Math::Vec3 translation;
            bind.DecomposeRows(rotation, scale, translation);
            // Only the translation is a length, so it alone takes the unit scale, the same one
            // ConvertMesh applies to positions. Rotation and scale must stay as they are.
            translation = {translation.x * unitScale, translation.y * unitScale, translation.z * unitScale};
            // The cluster number is stored because skipped clusters make positions in binds differ
            // from it: if cluster 1 has no link, cluster 2 lands at position 1 but keeps number 2,
            // the number the influences use.
            binds.push_back({&link, Math::Mat4x4::ComposeSRT(scale, rotation.ToMat4x4(), translation), static_cast<int>(c)});
        }
    }
    // Padding runs after all clusters are read, since an earlier zero entry would count as a taken
    // slot. The added entries name cluster 0 with weight 0, so they add no influence.
    for (auto& record : influences) {
        while (record.weights.size() < 4) {
            record.weights.push_back(0.0f);
            record.clusters.push_back(0);
        }
    }
    return true;
}

// Each mesh attribute becomes a child of the node's transform. The transform is returned even when
// no mesh could be converted, so CollectNodes can still attach the node's children to it.
std::shared_ptr<Base::Transform> FBXLoader::ImportMesh(FbxKit::Node& node)
{
    auto transform = CreateTransform(node);
    transform->SetName(node.GetName());
    for (int k = 0; k < node.GetNodeAttributeCount(); ++k) {
        auto* mesh = dynamic_cast<FbxKit::Mesh*>(node.GetNodeAttributeByIndex(k));
        if (!mesh || mesh->GetPolygonCount() == 0)
            continue;
        if (auto converted = ConvertMesh(node, *mesh, k))
            AttachChild(transform, converted);
    }
    FbxNode2Node[&node] = transform;
    return transform;
}

// Every refusal comes before Materials and the two per-mesh maps are written, so a mesh that is
// left out leaves no entry in them. New checks belong before that point as well.
std::shared_ptr<SceneObj::Mesh> FBXLoader::ConvertMesh(FbxKit::Node& node, FbxKit::Mesh& mesh, int position)
{
    // An unnamed second attribute on node Arm becomes Arm_mesh_1; position counts all attributes
    // of the node, not just meshes.
    const std::string name = mesh.GetName().empty() ? node.GetName() + "_mesh_" + std::to_string(position) : mesh.GetName();
    const auto refuse = [&](const std::string& why) -> std::shared_ptr<SceneObj::Mesh> {
        // The GUI message is HTML, so names from the file are escaped. The reason is inserted as
        // it is and must therefore stay fixed text from this code.
        spdlog::critical("Mesh {} left out: {}", name, why);
        LogToGUI("<br><span style='color:orange'>Mesh " + Logger::EscapeHtml(name) + " was left out: " + why + " (in "
                     + Logger::EscapeHtml(KitFileName) + ")</span>",
                 false);
        return nullptr;
    };

    const FbxKit::Layer* layer = mesh.GetLayer(0);
    if (!layer || !layer->normals) {
        spdlog::warn("-------------------------- NORMALS NOT FOUND, CREATING NEW NORMALS");
        FbxKit::GeometryConverter(*KitManager).EmulateNormalsByPolygonVertex(mesh);
        // The layer is fetched again because the earlier pointer may have been null or lacked
        // normals.
        layer = mesh.GetLayer(0);
    }
    const auto* normals = layer ? layer->normals.get() : nullptr;
    const auto* uvs = layer ? layer->uvs.get() : nullptr;
    const auto* materialElement = layer ? layer->materials.get() : nullptr;
    const int points = mesh.GetControlPointsCount();

    // Keys by (control point, UV index): the first corner that makes a key gives its normal; the
    // numbering is the order of first use.
    std::vector<VertexKey> keys;
    std::unordered_map<std::uint64_t, int> keyIndex;
    SceneObj::PrimitiveInfo primitives;
    primitives.reserve(static_cast<std::size_t>(mesh.GetPolygonCount()));
    // Counts corners across the whole mesh and is not reset per polygon: after a quad and a
    // triangle, the next polygon starts at 7.
    int running = 0;
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        SceneObj::PrimitiveRecord primitive;
        const int size = mesh.GetPolygonSize(p);
        primitive.indices.reserve(static_cast<std::size_t>(size));
        for (int c = 0; c < size; ++c, ++running) {
            const int point = mesh.GetPolygonVertex(p, c);
            if (point < 0 || point >= points)
                return refuse("a polygon names a control point outside the mesh");
            // Without a UV element every corner gets UV index 0, so vertices are then shared by
            // control point alone.
            const int uv = uvs ? ElementIndex(*uvs, uvs->directArray.size(), point, p, running) : 0;
            const int normal = normals ? ElementIndex(*normals, normals->directArray.size(), point, p, running) : 0;
            if (uv < 0 || normal < 0)
                return refuse("a normal or UV index lies outside its element");
            int material = 0;
            if (materialElement) {
                // The bound is the node's material count because the index selects from the node's
                // list, not from the element's own direct array.
                material = ElementIndex(*materialElement, static_cast<std::size_t>(node.GetMaterialCount()), point, p, running);
                if (material < 0 && node.GetMaterialCount() > 0)
                    return refuse("a material index lies outside the node's materials");
                // On a node without materials every lookup gives -1, which is accepted here and
                // becomes index 0.
                material = std::max(material, 0);
                if (const FbxKit::SurfaceMaterial* used = node.GetMaterial(material))
                    primitive.materialName = used->GetName();
            }
            primitive.materialIndex = material;
            // The control point fills the upper 32 bits and the UV index the lower, so different
            // pairs cannot collide. Point 3 with UV 5 gives 3 × 2^32 + 5 = 12884901893.
            const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(point)) << 32) |
                                      static_cast<std::uint32_t>(uv);
            // A new key gets the current length of keys as its number, so the push must follow
            // before the next lookup. Corners (3,5), (4,1), (3,5) are numbered 0, 1, 0.
            const auto [found, made] = keyIndex.try_emplace(key, static_cast<int>(keys.size()));
            if (made)
                keys.push_back({point, uv, normal});
            primitive.indices.push_back(found->second);
        }
        primitives.push_back(std::move(primitive));
    }

    std::vector<ControlPointInfluences> influences;
    std::vector<ClusterBind> binds;
    std::map<const FbxKit::Node*, SceneObj::BindPoseEntry> records;
    if (!ReadSkins(mesh, node, UnitScale, influences, binds, records))
        return refuse("a skin cluster names a control point outside the mesh");
    std::cout << "TOTAL NO OF VERTICES: " << keys.size() << '\n';

    // Vertices stand in the same order as keys, which is what makes the primitives' indices valid
    // for them.
    SceneObj::VertexInfo vertices(keys.size());
    for (std::size_t v = 0; v < keys.size(); ++v) {
        const VertexKey& key = keys[v];
        SceneObj::VertexRecord& vertex = vertices[v];
        const Math::Vec3& p = mesh.controlPoints[static_cast<std::size_t>(key.controlPoint)];
        vertex.position[0] = static_cast<float>(p.x * UnitScale);
        vertex.position[1] = static_cast<float>(p.y * UnitScale);
        vertex.position[2] = static_cast<float>(p.z * UnitScale);
        if (normals) {
            const Math::Vec3& n = normals->directArray[static_cast<std::size_t>(key.normal)];
            vertex.normal[0] = static_cast<float>(n.x);
            vertex.normal[1] = static_cast<float>(n.y);
            vertex.normal[2] = static_cast<float>(n.z);
        }
        if (uvs) {
            const FbxKit::UV& uv = uvs->directArray[static_cast<std::size_t>(key.uv)];
            vertex.texcoord[0] = static_cast<float>(uv[0]);
            vertex.texcoord[1] = static_cast<float>(uv[1]);
        }
        // Influences belong to the control point, so vertices split along a UV seam get identical
        // weights and move together.
        const ControlPointInfluences& influence = influences[static_cast<std::size_t>(key.controlPoint)];
        for (std::size_t k = 0; k < 4 && k < influence.weights.size(); ++k) {
            vertex.jointIndices[k] = static_cast<float>(influence.clusters[k]);
            vertex.jointWeights[k] = influence.weights[k];
        }
        for (float& c : vertex.color)
            c = 1.0f;
    }

    auto converted = std::make_shared<SceneObj::Mesh>(name);
    converted->SetGeometry(vertices, primitives);

    std::vector<std::shared_ptr<SceneObj::Material>> materialSlots = ImportMaterials(node, mesh);
    std::vector<std::shared_ptr<SceneObj::Material>> added;
    // Slots are compared with the materials gathered before this mesh; new ones wait in added
    // until the loop ends. A match replaces the slot in place, which keeps the slot order
    // unchanged.
    for (auto& slot : materialSlots) {
        bool shared = false;
        for (const auto& existing : Materials) {
            if (existing->IsEqual(*slot)) {
                slot = existing;
                shared = true;
                break;
            }
        }
        if (!shared)
            added.push_back(slot);
    }
    converted->SetMaterials(materialSlots);
    Materials.insert(Materials.end(), added.begin(), added.end());

    // Both maps get an entry for an unskinned mesh too, then with empty contents. The moves empty
    // the locals, so nothing may read binds or records afterwards.
    MeshToBindMatrices[converted] = std::move(binds);
    MeshToClusterBinds[converted] = std::move(records);
    return converted;
}

} // namespace TAVO::ImportExport
