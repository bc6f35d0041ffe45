// The node walk: Transforms and Joints become glTF nodes, Scene nodes glTF scenes, a Transform's
// Light children KHR_lights_punctual lights and its Mesh children entries for the mesh writer. Then
// the scene roots and the children arrays.
#include "importexport/gltf/GLTFJsonExporter.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/records/Color.h"
#include "core/objectmodel/scene/LightType.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <span>

namespace TAVO::ImportExport {

namespace {

// Deeper than any real hierarchy; guards against a "Parent" loop in a damaged graph.
constexpr int MaxDepth = 4096;

std::string NameOf(const SG::SGBaseNode& node)
{
    return node.GetObject() ? node.GetObject()->GetName() : std::string();
}

// NaN needs its own case because std::clamp would hand it back unchanged.
double Clamp01(double v)
{
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

// The single-precision split of a column-vector matrix a[row][col] into translation, scale (negated
// for a mirrored matrix) and rotation, as interchange libraries do it.
void DecomposeFloat(const float a[4][4], float t[3], float s[3], float q[4])
{
    // With column vectors the translation is the last column.
    for (int i = 0; i < 3; ++i)
        t[i] = a[i][3];
    float cols[3][3];
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r)
            cols[c][r] = a[r][c];
        // The scale along an axis is the length of that axis's column.
        s[c] = std::sqrt(cols[c][0] * cols[c][0] + cols[c][1] * cols[c][1] + cols[c][2] * cols[c][2]);
    }
    const float det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                      a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    // A negative determinant means the matrix mirrors, which no rotation can express. Negating all
    // three scales moves the mirroring there: diag(-1,1,1) gives scale (-1,-1,-1) and the
    // remaining matrix diag(1,-1,-1), a half turn about X.
    if (det < 0.0f) {
        for (float& v : std::span<float>(s, 3))
            v = -v;
    }
    float m[3][3]; // m[row][col], columns divided by their scale
    for (int c = 0; c < 3; ++c) {
        // A column of length 0 is divided by 1 and stays zero instead of turning into NaN.
        const float d = s[c] != 0.0f ? s[c] : 1.0f;
        for (int r = 0; r < 3; ++r)
            m[r][c] = cols[c][r] / d;
    }
    const float trace = m[0][0] + m[1][1] + m[2][2];
    float x, y, z, w;
    // The four cases pick the quaternion component that gives a divisor well away from 0. The
    // identity has trace 3, so r is 4 and w is 1; a half turn about X has trace -1 and takes the
    // next case, with r 4 and x 1.
    if (trace > 0.0f) {
        const float r = std::sqrt(1.0f + trace) * 2.0f;
        w = 0.25f * r;
        x = (m[2][1] - m[1][2]) / r;
        y = (m[0][2] - m[2][0]) / r;
        z = (m[1][0] - m[0][1]) / r;
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const float r = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2.0f;
        x = 0.25f * r;
        y = (m[0][1] + m[1][0]) / r;
        z = (m[0][2] + m[2][0]) / r;
        w = (m[2][1] - m[1][2]) / r;
    } else if (m[1][1] > m[2][2]) {
        const float r = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2.0f;
        x = (m[0][1] + m[1][0]) / r;
        y = 0.25f * r;
        z = (m[1][2] + m[2][1]) / r;
        w = (m[0][2] - m[2][0]) / r;
    } else {
        const float r = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2.0f;
        x = (m[0][2] + m[2][0]) / r;
        y = (m[1][2] + m[2][1]) / r;
        z = 0.25f * r;
        w = (m[1][0] - m[0][1]) / r;
    }
    // A unit quaternion, as readers require (the float arithmetic leaves it a little off).
    const float length = std::sqrt(x * x + y * y + z * z + w * w);
    // The test also fails for a NaN length, so a matrix with NaN in its rotation part yields the
    // identity rotation 0, 0, 0, 1.
    const float inv = length > 0.0f ? 1.0f / length : 0.0f;
    q[0] = length > 0.0f ? x * inv : 0.0f;
    q[1] = length > 0.0f ? y * inv : 0.0f;
    q[2] = length > 0.0f ? z * inv : 0.0f;
    q[3] = length > 0.0f ? w * inv : 1.0f;
}

} // namespace

// Walks the graph depth first below uuid, which itself gets no node. It fills Nodes, NodeUUIDs and
// UUID2Node, and collects scenes, lights and mesh entries for the later steps.
void GLTFJsonExporter::AddNodesLocked(const std::string& uuid, int depth)
{
    if (depth > MaxDepth)
        return;
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    for (const std::string& child : graph.GetChildren(uuid)) {
        SG::SGBaseNode* node = graph.GetSGNode(child);
        if (!node)
            continue;
        const int type = node->GetType();
        const std::string name = NameOf(*node);
        bool skipped = false;
        if (type == ToInt(NodeType::Transform) || type == ToInt(NodeType::Joint)) {
            // Two things are skipped: a Transform named DefaultOrientCube and, in a selection
            // export, a Joint that is not selected.
            skipped = (type == ToInt(NodeType::Transform) && name == "DefaultOrientCube") ||
                      (type == ToInt(NodeType::Joint) && SelectedOnly && !node->ValueOf<bool>("SelectedOut"));
            // A child that already has a glTF node does not get a second one.
            if (!skipped && !UUID2Node.contains(child)) {
                SetProgress("Exporting " + name, 1.0, true);
                const int index = MakeNodeLocked(*node);
                // MakeNodeLocked leaves this slot empty. Both directions of the mapping must be
                // set, since the final pass goes from index to UUID and back to index.
                NodeUUIDs[static_cast<std::size_t>(index)] = child;
                UUID2Node[child] = index;
                if (type == ToInt(NodeType::Transform))
                    AddTransformChildrenLocked(*node, index);
            }
        } else if (type == ToInt(NodeType::Scene)) {
            Scenes.push_back(QJsonObject{{"name", QString::fromStdString(name)}});
            SceneUUIDs.push_back(child);
            spdlog::warn("Adding a scene to _scenes: {}", name);
            SetProgress("Exporting " + name, 1.0, true);
        }
        // A selected joint may lie below an unselected one, so a selection export goes on beneath
        // skipped nodes. Otherwise a skipped node takes its whole subtree with it.
        if (!skipped || SelectedOnly)
            AddNodesLocked(child, depth + 1);
    }
}

// Appends to Nodes and NodeUUIDs together, so that one index serves both, and returns that index.
// The caller fills in the UUID.
int GLTFJsonExporter::MakeNodeLocked(SG::SGBaseNode& node)
{
    const Math::Mat4x4 local = node.ValueOf<Math::Mat4x4>("InternalLTMatrix");
    float a[4][4];
    for (int i = 0; i < 4; ++i) {
        // The matrix is stored column by column, while a is addressed as [row][col]: element 12
        // lands in a[0][3], the x translation.
        for (int j = 0; j < 4; ++j)
            a[i][j] = static_cast<float>(local.m[j * 4 + i]);
    }
    float t[3], s[3], q[4];
    DecomposeFloat(a, t, s, q);
    // Only the translation is a length and takes ScaleFactor: at 0.01, a shift of 250 becomes 2.5.
    // The rotation is in glTF's order x, y, z, w.
    QJsonObject object{{"name", QString::fromStdString(NameOf(node))},
                       {"translation", QJsonArray{static_cast<double>(t[0]) * ScaleFactor, static_cast<double>(t[1]) * ScaleFactor,
                                                  static_cast<double>(t[2]) * ScaleFactor}},
                       {"scale", QJsonArray{s[0], s[1], s[2]}},
                       {"rotation", QJsonArray{q[0], q[1], q[2], q[3]}}};
    Nodes.push_back(object);
    NodeUUIDs.emplace_back();
    return static_cast<int>(Nodes.size()) - 1;
}

void GLTFJsonExporter::AddTransformChildrenLocked(SG::SGBaseNode& node, int nodeIndex)
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    const std::vector<std::string> children = graph.GetChildren(node.GetUUID());
    // Counted in a pass of its own because every entry must carry the total, on which
    // AddMeshesLocked bases its choice between the Transform's node and a separate one.
    int meshCount = 0;
    for (const std::string& child : children) {
        if (SG::SGBaseNode* d = graph.GetSGNode(child); d && d->GetType() == ToInt(NodeType::Mesh))
            ++meshCount;
    }
    for (const std::string& child : children) {
        SG::SGBaseNode* d = graph.GetSGNode(child);
        if (!d)
            continue;
        // The mesh is only noted here. Its skin depends on which joints have nodes, and the walk
        // may not have reached them yet.
        if (ExportMeshes && d->GetType() == ToInt(NodeType::Mesh))
            MeshEntries.push_back({nodeIndex, child, meshCount});
        if (ExportLights && d->GetType() == ToInt(NodeType::Light)) {
            Lights.push_back(MakeLightLocked(*d));
            ExtensionsUsed.insert("KHR_lights_punctual");
            // The node refers to the light by its position in Lights, so the light has to be
            // appended first.
            Nodes[static_cast<std::size_t>(nodeIndex)]["extensions"] =
                QJsonObject{{"KHR_lights_punctual", QJsonObject{{"light", static_cast<int>(Lights.size()) - 1}}}};
        }
    }
}

QJsonObject GLTFJsonExporter::MakeLightLocked(SG::SGBaseNode& light)
{
    const Color c = light.ValueOf<Color>("LightColor");
    const float intensity = light.ValueOf<float>("LightIntensity");
    const auto type = light.ValueOf<SceneObj::LightType>("LightType");
    // Color channels are limited to 0 to 1, and a negative, infinite or NaN intensity becomes 0.
    // Light type 1 is written as directional, every other value as point.
    return QJsonObject{{"color", QJsonArray{Clamp01(c.r), Clamp01(c.g), Clamp01(c.b)}},
                       {"intensity", std::isfinite(intensity) ? std::max(0.0, static_cast<double>(intensity)) : 0.0},
                       {"name", QString::fromStdString(NameOf(light))},
                       {"type", static_cast<int>(type) == 1 ? "directional" : "point"}};
}

// Links the finished nodes by index. It has to run after AddMeshesLocked, whose extra nodes and
// roots would otherwise be missing from the hierarchy.
void GLTFJsonExporter::AddSceneRootsAndChildrenLocked()
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    QJsonArray roots;
    // The children of all scenes are gathered in one list, which is set on the first scene
    // together with the skinned mesh nodes.
    for (const std::string& scene : SceneUUIDs) {
        for (const std::string& child : graph.GetChildren(scene)) {
            if (auto found = UUID2Node.find(child); found != UUID2Node.end())
                roots.append(found->second);
        }
    }
    for (int index : SceneRootNodes)
        roots.append(index);
    // Without a Scene node in the graph an unnamed scene is added, so that front() below has an
    // element to return.
    if (Scenes.empty())
        Scenes.push_back(QJsonObject{});
    // glTF does not permit empty arrays here, so the key is left out when there are no roots; the
    // same goes for children below.
    if (!roots.isEmpty())
        Scenes.front()["nodes"] = roots;

    for (std::size_t i = 0; i < Nodes.size(); ++i) {
        // Nodes without a UUID are the skinned mesh nodes, which have no children and are already
        // listed as roots.
        if (NodeUUIDs[i].empty())
            continue;
        QJsonArray children;
        for (const std::string& child : graph.GetChildren(NodeUUIDs[i])) {
            // Children without a glTF node of their own, such as lights or a mesh placed on its
            // Transform's node, drop out here.
            if (auto found = UUID2Node.find(child); found != UUID2Node.end())
                children.append(found->second);
        }
        if (!children.isEmpty())
            Nodes[i]["children"] = children;
    }
}

} // namespace TAVO::ImportExport
