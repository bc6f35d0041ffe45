// The static copy of the scene into the kit scene: materials and their textures, the node tree (joints
// as limb-node skeletons, transforms with their meshes or a null, lights), mesh geometry with its
// material slots, skins with their clusters and the bind poses. All of it runs with GlobalSceneMutex
// held by Export, except the conversion of the bulk lists (vertices, polygons, weights): they are
// taken as snapshots under the lock, with every value of the graph their conversion needs, and
// converted on the task pool without it. The texture files of stored images are written afterwards
// without the lock.
#include "importexport/fbx/FBXExporter.h"
#include "importexport/fbx/FbxBulkConversions.h"
#include "importexport/fbxkit/FbxPolygonRuns.h"

#include "scenegraph/attributes/SGAttribute.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/log/EscapeHtml.h"
#include "core/log/TAVOLogger.h"
#include "core/math/Quaternion.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/base/BaseNode.h"
#include "core/objectmodel/base/Transform.h"
#include "core/objectmodel/records/BindMatrices.h"
#include "core/objectmodel/records/Color.h"
#include "core/objectmodel/records/PrimitiveInfo.h"
#include "core/objectmodel/records/TextureInfo.h"
#include "core/objectmodel/records/VertexInfo.h"
#include "core/objectmodel/records/WeightInfo.h"
#include "core/objectmodel/scene/LightType.h"
#include "core/tasks/TaskPool.h"
#include "core/utils/AtomicFileWrite.h"
#include "core/utils/HugePages.h"

#include <spdlog/spdlog.h>

#include <QBuffer>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <numeric>
#include <utility>

namespace TAVO::ImportExport {

namespace {

// Deeper than any real hierarchy; guards against a "Parent" loop in a damaged graph.
constexpr int MaxDepth = 4096;

// A bulk list's current snapshot, evaluated as a read evaluates it (an empty list when the node has
// none): the exporter looks at the lists and never copies them.
template <class T>
std::shared_ptr<const T> SnapshotOf(SG::SGBaseNode& node, const char* name)
{
    SG::SGAttribute<T>* attribute = node.GetAttributeAs<T>(name);
    return attribute ? attribute->GetSnapshot() : std::make_shared<const T>();
}
constexpr double JointSize = 13.5212;
constexpr double WeightThreshold = 1e-5;

std::string NameOf(const SG::SGBaseNode& node)
{
    return node.GetObject() ? node.GetObject()->GetName() : std::string();
}

Math::Vec3 Rgb(const Color& c)
{
    return {static_cast<double>(c.r), static_cast<double>(c.g), static_cast<double>(c.b)};
}

// A translation divided by k, left as it is when k is 0 (a stored "ScaleFactor" of 0).
Math::Vec3 Scaled(const Math::Vec3& t, double k)
{
    return k != 0.0 ? Math::Vec3{t.x / k, t.y / k, t.z / k} : t;
}

// Translation, Euler rotation (degrees, X first) and scaling of a local matrix.
void SplitLocal(const Math::Mat4x4& m, Math::Vec3& t, Math::Vec3& r, Math::Vec3& s)
{
    Math::Quaternion q;
    m.DecomposeRows(q, s, t);
    r = q.ToEuler(Math::EulerRotationSequence::zyx);
}

bool NearIdentity(const Math::Mat4x4& m)
{
    const Math::Mat4x4 identity;
    for (int i = 0; i < 16; ++i) {
        if (std::fabs(m.m[i] - identity.m[i]) > 1e-5)
            return false;
    }
    return true;
}

// The matrix with its translation multiplied by factor.
Math::Mat4x4 WithScaledTranslation(const Math::Mat4x4& m, double factor)
{
    Math::Quaternion q;
    Math::Vec3 s;
    Math::Vec3 t;
    m.Decompose(q, s, t);
    return Math::Mat4x4::FromQuaternionScaleTranslation(q, s, {t.x * factor, t.y * factor, t.z * factor});
}

struct TextureKind {
    const char* uvSet;
    const char* property;
    const char* listing;
};

// Texture kinds 0 to 3; any other kind names no property.
const TextureKind* KindOf(int kind)
{
    static const TextureKind kinds[] = {{"DiffuseUV", "Diffuse", "Adding Diffuse Channel : "},
                                        {"NormalMapUV", "NormalMap", "Adding Normal Map Channel : "},
                                        {"SpecularMapUV", "Specular", "Adding Specular Map Channel : "},
                                        {"SpecularFactorMapUV", "SpecularFactor", "Adding Specular Factor Channel : "}};
    return kind >= 0 && kind < 4 ? &kinds[kind] : nullptr;
}

} // namespace

// --- Materials and textures ---

void FBXExporter::ExportMaterialsLocked()
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    const std::vector<std::string> materials = graph.GetUUIDsOfType(ToInt(NodeType::Material));
    std::cout << "+++++++++++++++++++ Total Number of SGMaterials: " << materials.size() << "\n";
    for (const std::string& uuid : materials) {
        if (SG::SGBaseNode* node = graph.GetSGNode(uuid))
            MatUUID2FbxMat[uuid] = ExportMaterialLocked(*node);
    }
}

std::shared_ptr<FbxKit::PhongMaterial> FBXExporter::ExportMaterialLocked(SG::SGBaseNode& material)
{
    auto mat = std::make_shared<FbxKit::PhongMaterial>(NameOf(material));
    mat->shadingModel = "Phong";
    const Math::Vec3 emissive = Rgb(material.ValueOf<Color>("Emissive"));
    const Math::Vec3 ambient = Rgb(material.ValueOf<Color>("Ambient"));
    const Math::Vec3 diffuse = Rgb(material.ValueOf<Color>("Diffuse"));
    const Math::Vec3 specular = Rgb(material.ValueOf<Color>("Specular"));
    const Math::Vec3 transparent = Rgb(material.ValueOf<Color>("Transparency"));
    const double shininess = material.ValueOf<float>("Shininess");
    const double sTiling = material.ValueOf<float>("STiling");
    const double tTiling = material.ValueOf<float>("TTiling");
    for (const auto& [property, c] : {std::pair{"Emissive", emissive}, std::pair{"Ambient", ambient},
                                      std::pair{"Diffuse", diffuse}, std::pair{"Specular", specular},
                                      std::pair{"TransparentColor", transparent}})
        mat->SetProperty(property, {c.x, c.y, c.z});
    mat->SetProperty("Shininess", {shininess});
    std::cout << "Material: " << mat->GetName() << "\n    Ambient: " << ambient.x << " " << ambient.y << " " << ambient.z
              << "\n    Diffuse: " << diffuse.x << " " << diffuse.y << " " << diffuse.z << "\n    Emissive: " << emissive.x
              << " " << emissive.y << " " << emissive.z << "\n    TransparentColor: " << transparent.x << " "
              << transparent.y << " " << transparent.z << "\n    Shininess: " << shininess << "\n\n";

    const auto tex = material.ValueOf<SceneObj::TextureInfo>("TexInfo");
    const auto kindAt = [&tex](std::size_t i) { return i < tex.kinds.size() ? tex.kinds[i] : 0; };
    if (!tex.fileNames.empty()) {
        for (std::size_t i = 0; i < tex.fileNames.size(); ++i)
            AddTexture(*mat, kindAt(i), tex.fileNames[i], sTiling, tTiling);
    } else {
        const QString folder = QFileInfo(QString::fromStdString(ExportFileName)).absolutePath();
        for (std::size_t i = 0; i < tex.images.size(); ++i) {
            if (!KindOf(kindAt(i))) {
                AddTexture(*mat, kindAt(i), std::string(), sTiling, tTiling);
                continue;
            }
            const std::string path = folder.toStdString() + "/" + TextureFileName(NextTextureNumber(folder.toStdString()));
            AddTexture(*mat, kindAt(i), path, sTiling, tTiling);
            PendingTextures.push_back({mat.get(), mat->textures.size() - 1, tex.images[i].data});
        }
    }
    Scene->materials.push_back(mat);
    return mat;
}

void FBXExporter::AddTexture(FbxKit::PhongMaterial& material, int kind, const std::string& path, double sTiling,
                             double tTiling)
{
    const TextureKind* known = KindOf(kind);
    if (!known) {
        std::cout << "Texture not used Deleting it : " << path << "\n";
        return;
    }
    FbxKit::TextureRecord texture;
    texture.uvSet = known->uvSet;
    texture.name = texture.uvSet + "_Texture";
    texture.fileName = path;
    texture.materialProperty = known->property;
    texture.scale = {sTiling, tTiling};
    material.textures.push_back(texture);
    std::cout << known->listing << path << "\n";
}

bool FBXExporter::WriteTextureFiles()
{
    bool allWritten = true;
    std::set<std::pair<FbxKit::PhongMaterial*, std::size_t>> failed;
    for (const PendingTexture& pending : PendingTextures) {
        const std::string path = pending.material->textures[pending.texture].fileName;
        // Stored images may be PNG or JPEG; the file is always a JPEG.
        QImage image;
        QByteArray jpeg;
        std::string error = "the stored image could not be decoded";
        if (image.loadFromData(QByteArray::fromBase64(pending.base64)) && !image.isNull()) {
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            if (!image.save(&buffer, "JPG"))
                error = "the image could not be encoded as JPEG";
            else if (Common::WriteFileAtomically(path, jpeg, error))
                continue;
        }
        spdlog::critical("Texture {} could not be written: {}", path, error);
        ::LogToGUI("<br><span style='color:red'>Texture could not be written: " + Logger::EscapeHtml(path) + "</span>",
                   true);
        failed.insert({pending.material, pending.texture});
        allWritten = false;
    }
    // A texture without its file is not connected to the material.
    for (auto it = failed.rbegin(); it != failed.rend(); ++it) {
        auto& textures = it->first->textures;
        textures.erase(textures.begin() + static_cast<std::ptrdiff_t>(it->second));
    }
    PendingTextures.clear();
    return allWritten;
}

// --- Node tree ---

bool FBXExporter::IsImportedFileRootLocked(SG::SGBaseNode& transform)
{
    if (NameOf(transform) != "RootNode")
        return false;
    for (const char* attribute : {"TransX", "TransY", "TransZ"}) {
        if (transform.ValueOf<double>(attribute) != 0.0)
            return false;
    }
    for (const char* attribute : {"ScaleX", "ScaleY", "ScaleZ"}) {
        if (transform.ValueOf<double>(attribute) != 1.0)
            return false;
    }
    const Math::Quaternion q = transform.ValueOf<Math::Quaternion>("Rotation");
    return std::fabs(std::fabs(q.w) - 1.0) < 1e-12;
}

void FBXExporter::ExportChildNodesLocked(FbxKit::Node* parent, const std::string& nodeUUID, int depth)
{
    if (depth > MaxDepth)
        return;
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    for (const std::string& c : graph.GetChildren(nodeUUID)) {
        SG::SGBaseNode* n = graph.GetSGNode(c);
        if (!n)
            continue;
        const int type = n->GetType();
        FbxKit::Node* f = nullptr;
        bool counted = false;
        if (type == ToInt(NodeType::Joint)) {
            counted = true;
            if (!ExportSelectedOnly || n->ValueOf<bool>("SelectedOut")) {
                f = ExportJointLocked(parent, *n);
                SetProgress("Exporting " + f->GetName(), 0.0, true);
            }
        } else if (type == ToInt(NodeType::Transform)) {
            if (NameOf(*n) == "DefaultOrientCube") {
                if (ExportSelectedOnly)
                    ExportChildNodesLocked(parent, c, depth + 1);
                continue;
            }
            // The file root an FBX import brought in ("RootNode" at rest right below its scene) is
            // the written file's root again, not one more level above it on every round trip.
            if (depth == 0 && IsImportedFileRootLocked(*n)) {
                ExportChildNodesLocked(parent, c, depth + 1);
                continue;
            }
            counted = true;
            f = ExportTransformLocked(parent, *n);
            if (f)
                SetProgress("Exporting " + f->GetName(), 0.0, true);
        } else if (type == ToInt(NodeType::Light) && ExportLights) {
            if (!ExportSelectedOnly || n->ValueOf<bool>("SelectedOut")) {
                FbxKit::Node* l = ExportLightLocked(parent, *n);
                SetProgress("Exporting " + l->GetName(), 0.0, true);
            }
            SetProgress(GetExportProgressText(), 1.0 / ProgressDivisor, true);
            if (ExportSelectedOnly)
                ExportChildNodesLocked(parent, c, depth + 1);
            continue;
        }
        if (counted)
            SetProgress(GetExportProgressText(), 1.0 / ProgressDivisor, true);
        if (!f) {
            // Nothing written here: with the selection only, the descendants hang on parent.
            if (ExportSelectedOnly)
                ExportChildNodesLocked(parent, c, depth + 1);
            continue;
        }
        UUID2FbxNode[c] = f;
        FbxNode2UUID[f] = c;
        ExportChildNodesLocked(f, c, depth + 1);
    }
}

FbxKit::Node* FBXExporter::ExportJointLocked(FbxKit::Node* parent, SG::SGBaseNode& joint)
{
    const std::string name = NameOf(joint);
    auto skeleton = std::make_shared<FbxKit::Skeleton>(name);
    skeleton->skeletonType = parent ? FbxKit::SkeletonType::LimbNode : FbxKit::SkeletonType::Root;
    skeleton->size = JointSize;
    FbxKit::Node& f = Scene->scene.CreateNode(name, parent);
    f.AddNodeAttribute(skeleton);
    const double k = LengthUnit * ExportScaleInverse;
    f.lclTranslation = Scaled({joint.ValueOf<double>("TransX"), joint.ValueOf<double>("TransY"), joint.ValueOf<double>("TransZ")}, k);
    f.lclScaling = {joint.ValueOf<double>("ScaleX"), joint.ValueOf<double>("ScaleY"), joint.ValueOf<double>("ScaleZ")};
    f.lclRotation = joint.ValueOf<Math::Quaternion>("Rotation").ToEuler(Math::EulerRotationSequence::zyx);
    Scene->preferredAngles[&f] = f.lclRotation;
    return &f;
}

bool FBXExporter::MeshIsSelectedLocked(SG::SGBaseNode& mesh)
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    const auto vertices = mesh.ValueOf<SceneObj::VertexInfo>("VertexInfos");
    const auto bind = mesh.ValueOf<SceneObj::bindMatrices>("BindMatrices");
    std::vector<int> asked(bind.entries.size(), -1); // -1 not asked yet, else the answer
    for (const SceneObj::VertexRecord& vertex : vertices) {
        for (float index : vertex.jointIndices) {
            if (!(index >= 0.0f) || !(static_cast<double>(index) < static_cast<double>(bind.entries.size())))
                continue;
            int& answer = asked[static_cast<std::size_t>(index)];
            if (answer < 0) {
                SG::SGBaseNode* joint = graph.GetSGNode(bind.entries[static_cast<std::size_t>(index)].jointUUID);
                answer = joint && joint->ValueOf<bool>("SelectedOut") ? 1 : 0;
            }
            if (answer == 1)
                return true;
        }
    }
    std::string parent = mesh.ValueOf<std::string>("Parent");
    for (std::size_t steps = 0; !parent.empty() && parent != graph.GetRootUUID() && steps <= graph.GetSGNodeMap().size(); ++steps) {
        SG::SGBaseNode* node = graph.GetSGNode(parent);
        if (!node)
            break;
        if (node->GetType() == ToInt(NodeType::Joint) && node->ValueOf<bool>("SelectedOut"))
            return true;
        parent = node->GetAttribute("Parent") ? node->ValueOf<std::string>("Parent") : std::string();
    }
    return false;
}

FbxKit::Node* FBXExporter::ExportTransformLocked(FbxKit::Node* parent, SG::SGBaseNode& transform)
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    bool hasContent = false;
    std::vector<SG::SGBaseNode*> meshes;
    for (const std::string& child : graph.GetChildren(transform.GetUUID())) {
        SG::SGBaseNode* node = graph.GetSGNode(child);
        if (!node)
            continue;
        if (node->GetType() == ToInt(NodeType::Joint))
            hasContent = true;
        if (node->GetType() == ToInt(NodeType::Mesh)) {
            hasContent = true;
            if (ExportMeshes && (!ExportSelectedOnly || MeshIsSelectedLocked(*node)))
                meshes.push_back(node);
        }
    }
    // With the selection only, a transform is written for its selected meshes alone; its joints are
    // found again by the walk.
    if (ExportSelectedOnly && meshes.empty())
        return nullptr;

    const std::string name = NameOf(transform);
    FbxKit::Node& f = Scene->scene.CreateNode(name, parent);
    const double k = LengthUnit * ExportScaleInverse;
    Math::Vec3 t;
    SplitLocal(transform.ValueOf<Math::Mat4x4>("InternalLTMatrix"), t, f.lclRotation, f.lclScaling);
    f.lclTranslation = Scaled(t, k);
    if (!hasContent)
        f.AddNodeAttribute(std::make_shared<FbxKit::NodeAttribute>(FbxKit::AttributeType::Null, name));
    for (SG::SGBaseNode* meshNode : meshes) {
        std::shared_ptr<FbxKit::Mesh> mesh = ExportMeshGeometryLocked(*meshNode);
        FbxKit::Node* carrier = &f;
        if (f.GetNodeAttribute()) {
            carrier = &Scene->scene.CreateNode(NameOf(*meshNode), &f);
            Scene->shadingModes[carrier] = 4;
        }
        carrier->AddNodeAttribute(mesh);
        MeshNode2FbxNode[meshNode] = {carrier, mesh.get()};
        AssignMaterialsLocked(*mesh, *carrier, *meshNode);
    }
    return &f;
}

FbxKit::Node* FBXExporter::ExportLightLocked(FbxKit::Node* parent, SG::SGBaseNode& light)
{
    const std::string name = NameOf(light);
    FbxKit::Node& f = Scene->scene.CreateNode(name, parent);
    const double k = LengthUnit * ExportScaleInverse;
    const auto object = std::dynamic_pointer_cast<Base::Transform>(light.GetObject());
    Math::Vec3 t;
    SplitLocal(object ? object->GetLocalTransform() : Math::Mat4x4(), t, f.lclRotation, f.lclScaling);
    f.lclTranslation = Scaled(t, k);
    auto attribute = std::make_shared<FbxKit::Light>(name);
    attribute->color = Rgb(light.ValueOf<Color>("LightColor"));
    // The light's colour is what it emits; the file's is scaled by "Intensity" / 100 on reading.
    attribute->lightType = light.ValueOf<SceneObj::LightType>("LightType") == SceneObj::LightType::Directional
                               ? FbxKit::LightKind::Directional
                               : FbxKit::LightKind::Point;
    const double intensity = light.ValueOf<float>("LightIntensity");
    if (std::isfinite(intensity) && intensity > 0.0) {
        attribute->intensity = 100.0 * intensity;
        attribute->color = {attribute->color.x / intensity, attribute->color.y / intensity, attribute->color.z / intensity};
    } else {
        attribute->intensity = 0.0;
    }
    attribute->castShadows = light.ValueOf<bool>("IsCastingShadows");
    attribute->castLightOnObject = light.ValueOf<bool>("Enabled");
    f.AddNodeAttribute(attribute);
    return &f;
}

// --- Mesh geometry ---

namespace {

// A mesh's lists in the kit's form, converted from the scene's snapshots, and the file's arrays
// made in the same passes: what MakeGeometryArrays would make of the lists (every material number
// kept as a slot: the carrier's slots are not known yet, and the writer limits them).
struct MeshLists {
    std::vector<Math::Vec3> controlPoints;
    std::vector<Math::Vec3> normals;
    std::vector<FbxKit::UV> uvs;
    std::vector<int> uvIndices;
    std::vector<int> polygonStarts;
    std::vector<int> polygonVertices;
    std::vector<int> polygonMaterials; // the material number of each polygon
    int materialSlots = 0;             // distinct material numbers
    FbxKit::GeometryArrays arrays;
};

// The corners of the scene's polygons, as the kit's lists get them.
class PrimitiveCorners {
public:
    explicit PrimitiveCorners(const SceneObj::PrimitiveInfo& polygons) : polygons(polygons) {}

    std::size_t Count() const { return polygons.size(); }

    template <class Corner>
    void ForEach(std::size_t polygon, Corner&& corner) const
    {
        for (const int v : polygons[polygon].indices)
            corner(v);
    }

private:
    const SceneObj::PrimitiveInfo& polygons;
};

MeshLists ConvertMeshLists(const SceneObj::VertexInfo& vertices, const SceneObj::PrimitiveInfo& polygons, double k)
{
    MeshLists out;
    const std::size_t count = vertices.size();
    FbxKit::GeometryArrays& arrays = out.arrays;
    // In runs at once: one thread held up then holds up only its run. The polygons are counted
    // while the vertex lists are made, each run's place in the polygon lists follows from the
    // counts, the vertices are filled while the polygon lists are made, then each run of polygons
    // fills its part. The file's corners are counted and filled beside the kit's, run by run.
    constexpr std::size_t Run = FbxKit::PolygonRuns<PrimitiveCorners>::Run;
    FbxKit::PolygonRuns fileCorners(PrimitiveCorners(polygons), static_cast<int>(count), &out.polygonMaterials,
                                    std::numeric_limits<int>::max());
    const std::size_t polygonRuns = fileCorners.runs;
    const std::size_t vertexRuns = (count + Run - 1) / Run;
    const auto polygonRun = [&](std::size_t run) {
        return std::pair{run * Run, std::min(polygons.size(), (run + 1) * Run)};
    };
    std::vector<std::size_t> corners(polygonRuns + 1, 0);
    std::vector<std::vector<int>> distinct(polygonRuns);
    constexpr int VertexLists = 7;
    Tasks::ForEachIndex(VertexLists + static_cast<int>(polygonRuns), [&](int item, int) {
        switch (item) {
        case 0: Common::ResizeFresh(out.controlPoints, count); return;
        case 1: Common::ResizeFresh(out.normals, count); return;
        case 2: Common::ResizeFresh(out.uvs, count); return;
        case 3: Common::ResizeFresh(out.uvIndices, count); return;
        case 4: Common::ResizeFresh(arrays.vertices, 3 * count); return;
        case 5: Common::ResizeFresh(arrays.normals, 3 * count); return;
        case 6: Common::ResizeFresh(arrays.uvs, 2 * count); return;
        default: break;
        }
        const auto run = static_cast<std::size_t>(item - VertexLists);
        const auto [first, end] = polygonRun(run);
        std::vector<int>& materials = distinct[run];
        for (std::size_t p = first; p < end; ++p) {
            if (std::find(materials.begin(), materials.end(), polygons[p].materialIndex) == materials.end())
                materials.push_back(polygons[p].materialIndex);
            corners[run + 1] += polygons[p].indices.size();
        }
        fileCorners.Count(run);
    });
    std::vector<int> materials;
    for (std::size_t run = 0; run < polygonRuns; ++run) {
        corners[run + 1] += corners[run];
        for (int material : distinct[run]) {
            if (std::find(materials.begin(), materials.end(), material) == materials.end())
                materials.push_back(material);
        }
    }
    out.materialSlots = static_cast<int>(materials.size());
    fileCorners.Place();
    constexpr int PolygonLists = 5;
    Tasks::ForEachIndex(PolygonLists + static_cast<int>(vertexRuns), [&](int item, int) {
        switch (item) {
        case 0: Common::ResizeFresh(out.polygonStarts, polygons.size()); return;
        case 1: Common::ResizeFresh(out.polygonMaterials, polygons.size()); return;
        case 2: Common::ResizeFresh(out.polygonVertices, corners[polygonRuns]); return;
        case 3: Common::ResizeFresh(arrays.corners, fileCorners.KeptCorners()); return;
        case 4: Common::ResizeFresh(arrays.materials, fileCorners.KeptPolygons()); return;
        default: break;
        }
        const std::size_t first = static_cast<std::size_t>(item - PolygonLists) * Run;
        for (std::size_t i = first; i < std::min(count, first + Run); ++i) {
            const SceneObj::VertexRecord& v = vertices[i];
            const Math::Vec3 point = Scaled({v.position[0], v.position[1], v.position[2]}, k);
            const Math::Vec3 normal{v.normal[0], v.normal[1], v.normal[2]};
            out.controlPoints[i] = point;
            out.normals[i] = normal;
            out.uvs[i] = {v.texcoord[0], v.texcoord[1]};
            out.uvIndices[i] = static_cast<int>(i);
            arrays.vertices[3 * i] = point.x;
            arrays.vertices[3 * i + 1] = point.y;
            arrays.vertices[3 * i + 2] = point.z;
            arrays.normals[3 * i] = normal.x;
            arrays.normals[3 * i + 1] = normal.y;
            arrays.normals[3 * i + 2] = normal.z;
            arrays.uvs[2 * i] = v.texcoord[0];
            arrays.uvs[2 * i + 1] = v.texcoord[1];
        }
    });
    Tasks::ForEachIndex(static_cast<int>(polygonRuns), [&](int item, int) {
        const auto run = static_cast<std::size_t>(item);
        const auto [first, end] = polygonRun(run);
        std::size_t at = corners[run];
        for (std::size_t p = first; p < end; ++p) {
            const SceneObj::PrimitiveRecord& polygon = polygons[p];
            out.polygonMaterials[p] = polygon.materialIndex;
            out.polygonStarts[p] = static_cast<int>(at);
            std::copy(polygon.indices.begin(), polygon.indices.end(), out.polygonVertices.begin() + static_cast<std::ptrdiff_t>(at));
            at += polygon.indices.size();
        }
        // Reads the run's material numbers, just made.
        fileCorners.Fill(run, arrays.corners, arrays.materials);
    });
    arrays.points = count;
    arrays.polygons = polygons.size();
    arrays.cornerBound = corners[polygonRuns];
    // Every control point has its normal and texture coordinates.
    arrays.writeNormals = true;
    arrays.writeUVs = true;
    return out;
}

// The mesh's lists and layers, all of them but the polygons' material numbers.
void FillMesh(MeshLists& lists, FbxKit::Mesh& m)
{
    m.controlPoints = std::move(lists.controlPoints);
    FbxKit::Layer& layer = m.LayerAt(0);
    layer.normals = std::make_shared<FbxKit::LayerElement<Math::Vec3>>();
    layer.normals->mapping = FbxKit::MappingMode::ByControlPoint;
    layer.normals->reference = FbxKit::ReferenceMode::Direct;
    layer.normals->directArray = std::move(lists.normals);
    layer.uvs = std::make_shared<FbxKit::LayerElement<FbxKit::UV>>();
    layer.uvs->mapping = FbxKit::MappingMode::ByControlPoint;
    layer.uvs->reference = FbxKit::ReferenceMode::IndexToDirect;
    layer.uvs->directArray = std::move(lists.uvs);
    layer.uvs->indexArray = std::move(lists.uvIndices);
    layer.materials = std::make_shared<FbxKit::LayerElement<int>>();
    layer.materials->mapping = FbxKit::MappingMode::ByPolygon;
    layer.materials->reference = FbxKit::ReferenceMode::IndexToDirect;
    for (int i = 0; i < lists.materialSlots; ++i)
        layer.materials->indexArray.push_back(i);
    m.polygonStarts = std::move(lists.polygonStarts);
    m.polygonVertices = std::move(lists.polygonVertices);
}

// A mesh converted on the pool: its lists in a mesh of their own (moved into the export's mesh once
// joined) and the file's arrays made from them there too, so that the writer need not make them on
// the exporting thread.
struct ConvertedMesh {
    FbxKit::Mesh lists{std::string()};
    std::vector<int> polygonMaterials;
    std::shared_ptr<FbxKit::GeometryArrays> arrays;
};

// The views of a mesh's large arrays that the file will hold as they are (the material slots are
// limited by the writer first).
std::vector<FbxKit::ArrayToPack> GeometryArraysToPack(const FbxKit::GeometryArrays& arrays)
{
    std::vector<FbxKit::ArrayToPack> views;
    const auto numbers = [&](const char* name, const std::vector<double>& values) {
        views.push_back({name, 'd', nullptr, values.data(), values.size()});
    };
    numbers("Vertices", arrays.vertices);
    if (arrays.writeNormals)
        numbers("Normals", arrays.normals);
    if (arrays.writeUVs)
        numbers("UV", arrays.uvs);
    views.push_back({"PolygonVertexIndex", 'i', arrays.corners.data(), nullptr, arrays.corners.size()});
    return views;
}

void InstallConvertedMesh(ConvertedMesh&& converted, FbxKit::Mesh& m, FbxKit::ExportScene& scene)
{
    m.controlPoints = std::move(converted.lists.controlPoints);
    m.layers = std::move(converted.lists.layers);
    m.polygonStarts = std::move(converted.lists.polygonStarts);
    m.polygonVertices = std::move(converted.lists.polygonVertices);
    scene.polygonMaterials[&m] = std::move(converted.polygonMaterials);
    scene.preparedGeometry[&m] = std::move(converted.arrays);
}

} // namespace

std::shared_ptr<FbxKit::Mesh> FBXExporter::ExportMeshGeometryLocked(SG::SGBaseNode& meshNode)
{
    auto m = std::make_shared<FbxKit::Mesh>(NameOf(meshNode));
    Scene->elementNames[m.get()] = {{"uv", "UVLayer"}, {"material", "mat"}};
    // The lists are taken as the snapshots they are now and converted on the pool while the export
    // goes on; the mesh has them once the conversions are joined.
    Bulk->Start([vertices = SnapshotOf<SceneObj::VertexInfo>(meshNode, "VertexInfos"),
                 polygons = SnapshotOf<SceneObj::PrimitiveInfo>(meshNode, "PrimitiveInfos"), k = LengthUnit * ExportScaleInverse, m,
                 scene = Scene, ahead = Scene->packedAhead]() -> BulkConversions::Install {
        MeshLists lists = ConvertMeshLists(*vertices, *polygons, k);
        auto converted = std::make_shared<ConvertedMesh>();
        converted->polygonMaterials = std::move(lists.polygonMaterials);
        converted->arrays = std::make_shared<FbxKit::GeometryArrays>(std::move(lists.arrays));
        FillMesh(lists, converted->lists);
        // A binary file's large arrays start packing at once; they stay where they are when the
        // writer takes them into its records, and alive while they pack when it does not.
        if (ahead)
            ahead->Start(GeometryArraysToPack(*converted->arrays), converted->arrays);
        return [converted, m, scene] { InstallConvertedMesh(std::move(*converted), *m, *scene); };
    });
    return m;
}

void FBXExporter::AssignMaterialsLocked(FbxKit::Mesh& mesh, FbxKit::Node& carrier, SG::SGBaseNode& meshNode)
{
    for (const std::string& u : meshNode.ValueOf<std::vector<std::string>>("Materials")) {
        const auto found = MatUUID2FbxMat.find(u);
        if (found == MatUUID2FbxMat.end()) {
            spdlog::critical("uuid NOT Found in _MatUUID2FbxMat");
            continue;
        }
        spdlog::info("uuid Found in _MatUUID2FbxMat");
        std::cout << "Setting Material for Mesh : " << mesh.GetName() << " [ " << meshNode.GetUUID() << " ] material "
                  << found->second->GetName() << " [ " << u << " ]\n";
        carrier.materials.push_back(found->second);
        spdlog::info("AssignMaterials for mesh NODE {0} with no of Materials: {1}", carrier.GetName(), carrier.GetMaterialCount());
    }
}

// --- Skin and bind pose ---

namespace {

// What a skin's conversion needs of a joint that its bind entries name, read with the lock held.
struct BindJoint {
    bool exists = false;
    FbxKit::Node* link = nullptr; // null: the joint was not written
    Math::Mat4x4 bindPose;        // its "BindPoseMat"
};

// Everything a skin's clusters are made from: the mesh's list snapshots and the values read of the
// scene graph; the conversion reads nothing else.
struct SkinInputs {
    std::shared_ptr<const SceneObj::VertexInfo> vertices;
    std::shared_ptr<const SceneObj::WeightInfo> weights;
    SceneObj::bindMatrices bind;
    SceneObj::bindMatrices interim;
    std::map<std::string, BindJoint> joints;
    Math::Mat4x4 carrierTransform;
    double exportScale = 1.0;
    double interimFactor = 1.0;
};

struct SkinClusters {
    std::vector<FbxKit::ExportCluster> clusters;
    bool influenced = false; // some joint weighs some vertex
    // The clusters as the file holds them, made beside them: what MakeSkinArrays would make.
    std::shared_ptr<FbxKit::SkinArrays> arrays;
};

SkinClusters ConvertSkin(const SkinInputs& in)
{
    const SceneObj::VertexInfo& vertices = *in.vertices;
    const SceneObj::WeightInfo& weights = *in.weights;
    const auto& entries = in.bind.entries;

    // Gathered by bind entry first (a vertex names its joints by entry), then by joint UUID.
    const auto weighs = [&](const SceneObj::WeightRecord& w) {
        return w.jointIndex >= 0 && static_cast<std::size_t>(w.jointIndex) < entries.size() && std::fabs(w.weight) > WeightThreshold;
    };
    const std::size_t weighed = entries.empty() ? 0 : std::min(weights.size(), 4 * vertices.size());
    // In runs of weights at once on the task pool: each run counts its influences per entry, the
    // counts give each run its place in every entry's list, and each run fills its places, so the
    // lists are in vertex order as one pass would make them.
    constexpr std::size_t Run = 65536;
    const std::size_t runs = (weighed + Run - 1) / Run;
    const auto runBounds = [&](int run) {
        const std::size_t first = static_cast<std::size_t>(run) * Run;
        return std::pair{first, std::min(weighed, first + Run)};
    };
    std::vector<std::vector<std::size_t>> places(runs, std::vector<std::size_t>(entries.size(), 0));
    Tasks::ForEachIndex(static_cast<int>(runs), [&](int run, int) {
        const auto [first, end] = runBounds(run);
        for (std::size_t i = first; i < end; ++i) {
            if (weighs(weights[i]))
                ++places[static_cast<std::size_t>(run)][static_cast<std::size_t>(weights[i].jointIndex)];
        }
    });
    std::vector<std::size_t> totals(entries.size(), 0);
    for (std::size_t e = 0; e < entries.size(); ++e) {
        for (std::size_t run = 0; run < runs; ++run)
            totals[e] += std::exchange(places[run][e], totals[e]);
    }
    // Each entry's lists are made where they are first touched, not one after another on this
    // thread; the file's are filled beside the kit's (every vertex a weight names is on the mesh).
    struct Influences {
        std::vector<int> vertices;
        std::vector<double> weights;
        std::vector<std::int64_t> fileVertices;
        std::vector<double> fileWeights;
    };
    std::vector<Influences> byEntry(entries.size());
    Tasks::ForEachIndex(static_cast<int>(entries.size()), [&](int e, int) {
        const std::size_t total = totals[static_cast<std::size_t>(e)];
        Influences& lists = byEntry[static_cast<std::size_t>(e)];
        lists.vertices.resize(total);
        lists.weights.resize(total);
        lists.fileVertices.resize(total);
        lists.fileWeights.resize(total);
    });
    // The joints the vertices name (for their interim bind matrices) are marked in runs of vertices
    // beside the fill, each run in its own marks.
    const std::size_t interimCount = entries.empty() ? 0 : std::min(entries.size(), in.interim.entries.size());
    constexpr std::size_t VertexRun = 16384;
    const std::size_t vertexRuns = interimCount == 0 ? 0 : (vertices.size() + VertexRun - 1) / VertexRun;
    std::vector<std::vector<char>> interimMarks(vertexRuns);
    Tasks::ForEachIndex(static_cast<int>(runs + vertexRuns), [&](int item, int) {
        if (static_cast<std::size_t>(item) >= runs) {
            const std::size_t run = static_cast<std::size_t>(item) - runs;
            std::vector<char>& marks = interimMarks[run];
            marks.assign(interimCount, 0);
            for (std::size_t v = run * VertexRun; v < std::min(vertices.size(), (run + 1) * VertexRun); ++v) {
                for (float index : vertices[v].jointIndices) {
                    if (index >= 0.0f && static_cast<double>(index) < static_cast<double>(interimCount))
                        marks[static_cast<std::size_t>(index)] = 1;
                }
            }
            return;
        }
        const auto [first, end] = runBounds(item);
        std::vector<std::size_t>& at = places[static_cast<std::size_t>(item)];
        for (std::size_t i = first; i < end; ++i) {
            const SceneObj::WeightRecord& w = weights[i];
            if (weighs(w)) {
                const auto e = static_cast<std::size_t>(w.jointIndex);
                Influences& lists = byEntry[e];
                const std::size_t k = at[e]++;
                lists.vertices[k] = static_cast<int>(i / 4);
                lists.weights[k] = w.weight;
                lists.fileVertices[k] = static_cast<std::int64_t>(i / 4);
                lists.fileWeights[k] = w.weight;
            }
        }
    });
    std::vector<char> interimUsed(interimCount, 0);
    for (const std::vector<char>& marks : interimMarks) {
        for (std::size_t e = 0; e < interimCount; ++e)
            interimUsed[e] |= marks[e];
    }
    std::map<std::string, Influences> influences;
    std::map<std::string, Math::Mat4x4> interimByJoint;
    for (std::size_t e = 0; e < byEntry.size(); ++e) {
        if (!byEntry[e].vertices.empty()) {
            Influences& list = influences[entries[e].jointUUID];
            if (list.vertices.empty()) {
                list = std::move(byEntry[e]);
            } else {
                // Two entries of one joint: its vertices in vertex order again (equal ones as they came).
                const Influences& more = byEntry[e];
                std::vector<std::size_t> order(list.vertices.size() + more.vertices.size());
                std::iota(order.begin(), order.end(), std::size_t(0));
                const auto vertexAt = [&](std::size_t k) { return k < list.vertices.size() ? list.vertices[k] : more.vertices[k - list.vertices.size()]; };
                const auto weightAt = [&](std::size_t k) { return k < list.weights.size() ? list.weights[k] : more.weights[k - list.weights.size()]; };
                std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return vertexAt(x) < vertexAt(y); });
                Influences merged;
                merged.vertices.reserve(order.size());
                merged.weights.reserve(order.size());
                for (std::size_t k : order) {
                    merged.vertices.push_back(vertexAt(k));
                    merged.weights.push_back(weightAt(k));
                }
                merged.fileVertices.assign(merged.vertices.begin(), merged.vertices.end());
                merged.fileWeights = merged.weights;
                list = std::move(merged);
            }
        }
        if (e < interimUsed.size() && interimUsed[e])
            interimByJoint[entries[e].jointUUID] = in.interim.entries[e].matrix;
    }

    SkinClusters out;
    out.influenced = !influences.empty();
    out.arrays = std::make_shared<FbxKit::SkinArrays>();
    out.arrays->points = static_cast<int>(vertices.size());
    int counter = 0;
    for (auto& [u, list] : influences) {
        const auto joint = in.joints.find(u);
        if (joint == in.joints.end() || !joint->second.exists)
            continue;
        FbxKit::ExportCluster cluster;
        cluster.name = "cluster_" + std::to_string(counter++);
        cluster.link = joint->second.link;
        cluster.linkMode = 0;
        spdlog::info("Indices size: {0}", list.vertices.size());
        cluster.indices = std::move(list.vertices);
        cluster.weights = std::move(list.weights);
        out.arrays->influences.push_back(cluster.indices.size());
        out.arrays->clusters.push_back({std::move(list.fileVertices), std::move(list.fileWeights)});
        cluster.transform = in.carrierTransform;
        Math::Mat4x4 a;
        const auto interimMatrix = interimByJoint.find(u);
        if (interimMatrix != interimByJoint.end() && !NearIdentity(interimMatrix->second))
            a = WithScaledTranslation(interimMatrix->second, in.interimFactor).Inverse();
        const Math::Mat4x4 b = WithScaledTranslation(joint->second.bindPose, in.exportScale);
        cluster.transformLink = a.Multiply(b);
        out.clusters.push_back(std::move(cluster));
    }
    return out;
}

// The views of a skin's cluster arrays, which the file holds as they are.
std::vector<FbxKit::ArrayToPack> SkinArraysToPack(const FbxKit::SkinArrays& arrays)
{
    std::vector<FbxKit::ArrayToPack> views;
    for (const FbxKit::SkinArrays::Cluster& cluster : arrays.clusters) {
        views.push_back({"Indexes", 'i', cluster.indices.data(), nullptr, cluster.indices.size()});
        views.push_back({"Weights", 'd', nullptr, cluster.weights.data(), cluster.weights.size()});
    }
    return views;
}

void AddNodeAndAncestors(std::vector<FbxKit::Node*>& nodes, FbxKit::Node* node)
{
    if (!node)
        return;
    std::vector<FbxKit::Node*> chain;
    for (FbxKit::Node* n = node; n && chain.size() <= 4096; n = n->GetParent())
        chain.push_back(n);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (std::find(nodes.begin(), nodes.end(), *it) == nodes.end())
            nodes.push_back(*it);
    }
}

// The bind pose of the carrier's skins: the carrier, the joints they link with the nodes above
// them, each with its bind matrix where it has one.
FbxKit::Pose BindPoseOf(const FbxKit::ExportScene& scene, FbxKit::Node* carrier,
                        const std::map<const FbxKit::Node*, Math::Mat4x4>& bindPoses)
{
    std::vector<FbxKit::Node*> nodes{carrier};
    for (const auto& skin : scene.skins) {
        if (!skin->deformed || skin->deformed->GetNode() != carrier || skin->clusters.empty())
            continue;
        for (const FbxKit::ExportCluster& cluster : skin->clusters) {
            if (!cluster.link)
                continue;
            AddNodeAndAncestors(nodes, cluster.link->GetParent());
            if (std::find(nodes.begin(), nodes.end(), cluster.link) == nodes.end())
                nodes.push_back(cluster.link);
        }
        nodes.push_back(carrier);
    }
    FbxKit::Pose pose;
    pose.name = carrier->GetName();
    pose.bindPose = true;
    for (FbxKit::Node* node : nodes) {
        const auto matrix = bindPoses.find(node);
        if (matrix != bindPoses.end())
            pose.entries.push_back({node, matrix->second, false});
    }
    return pose;
}

} // namespace

std::shared_ptr<const std::map<const FbxKit::Node*, Math::Mat4x4>> FBXExporter::BindPoseMatricesLocked()
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    auto matrices = std::make_shared<std::map<const FbxKit::Node*, Math::Mat4x4>>();
    for (const auto& [node, uuid] : FbxNode2UUID) {
        SG::SGBaseNode* sgNode = graph.GetSGNode(uuid);
        if (sgNode && sgNode->GetAttribute("BindPoseMat"))
            matrices->emplace(node, sgNode->ValueOf<Math::Mat4x4>("BindPoseMat"));
    }
    return matrices;
}

void FBXExporter::ExportSkinLocked(SG::SGBaseNode& meshNode, FbxKit::Mesh& fbxMesh,
                                   std::shared_ptr<const std::map<const FbxKit::Node*, Math::Mat4x4>> bindPoses)
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    auto in = std::make_shared<SkinInputs>();
    in->vertices = SnapshotOf<SceneObj::VertexInfo>(meshNode, "VertexInfos");
    in->weights = SnapshotOf<SceneObj::WeightInfo>(meshNode, "WeightInfos");
    in->bind = meshNode.ValueOf<SceneObj::bindMatrices>("BindMatrices");
    in->interim = meshNode.ValueOf<SceneObj::bindMatrices>("InterimBindMatTrans");
    for (const auto& entry : in->bind.entries) {
        if (in->joints.contains(entry.jointUUID))
            continue;
        BindJoint& joint = in->joints[entry.jointUUID];
        SG::SGBaseNode* node = graph.GetSGNode(entry.jointUUID);
        if (!node)
            continue;
        joint.exists = true;
        const auto link = UUID2FbxNode.find(entry.jointUUID);
        joint.link = link == UUID2FbxNode.end() ? nullptr : link->second;
        joint.bindPose = node->ValueOf<Math::Mat4x4>("BindPoseMat");
    }
    FbxKit::Node* carrier = fbxMesh.GetNode();
    in->carrierTransform = carrier ? FbxKit::ExportScene::GlobalTransform(*carrier) : Math::Mat4x4();
    in->exportScale = 1.0 / ExportScaleInverse;
    // The interim translation is in the file's units: back to the scene's units, then to the export's.
    in->interimFactor = (LengthUnit != 0.0 ? 1.0 / LengthUnit : 1.0) * in->exportScale;

    auto skin = std::make_shared<FbxKit::ExportSkin>();
    skin->name = "Skin1";
    Scene->skins.push_back(skin);
    // The weights are gathered on the pool while the export goes on; the skin gets its clusters and
    // the mesh its bind pose once the conversions are joined, in the order the skins were begun.
    // A binary file's arrays of the clusters start packing at once.
    Bulk->Start([in, skin, mesh = &fbxMesh, carrier, bindPoses, scene = Scene, ahead = Scene->packedAhead]() -> BulkConversions::Install {
        auto made = std::make_shared<SkinClusters>(ConvertSkin(*in));
        if (made->influenced && ahead)
            ahead->Start(SkinArraysToPack(*made->arrays), made->arrays);
        return [made, skin, mesh, carrier, bindPoses, scene] {
            skin->clusters = std::move(made->clusters);
            if (!made->influenced)
                return;
            skin->deformed = mesh;
            scene->preparedSkins[skin.get()] = made->arrays;
            spdlog::info("Setting the Bind Pose For Mesh: {0}", carrier ? carrier->GetName() : std::string());
            if (carrier)
                scene->poses.push_back(BindPoseOf(*scene, carrier, *bindPoses));
        };
    });
}

} // namespace TAVO::ImportExport
