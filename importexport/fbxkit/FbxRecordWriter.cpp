// The kit's FBX writer: the export scene becomes the file's records directly (header, settings,
// document, definitions, objects, connections, takes), written as binary or ASCII FBX 7400 and
// placed through an atomic write. What the records hold:
// - models: one per kit node below the root, named after it, typed by its attribute (LimbNode with a
//   LimbNode attribute for joints, Mesh with its geometry, Light with its light attribute, Null),
//   with "Lcl Translation", "Lcl Rotation" (degrees, X first) and "Lcl Scaling"; joints also carry
//   their preferred angles. Top nodes hang on the scene root (id 0);
// - geometry: control points, polygons (a polygon with fewer than three usable corners is left out),
//   layer 0's normals and texture coordinates by control point, and the material slot of each
//   polygon (one slot for all when they agree);
// - materials: every Phong material with its colours and shininess, and its file textures as
//   texture and video objects on the material's properties; with "Embed Media" the video carries the
//   texture file's bytes;
// - skins: one skin deformer per skinned mesh and a cluster per joint it weighs, with "Transform"
//   the mesh's matrix in the joint's bind space (the joint's bind matrix inverted, times the mesh's)
//   and "TransformLink" the joint's bind matrix, and a bind pose of the nodes the skins bind;
// - animation: one stack per kit stack with its local and reference ranges, its layers, a curve node
//   per keyed (node, property) and a curve per keyed channel, every key linear.
#include "importexport/fbxkit/FbxArrayPacker.h"
#include "importexport/fbxkit/FbxBinaryFile.h"
#include "importexport/fbxkit/FbxDocument.h"
#include "importexport/fbxkit/FbxKitExport.h"
#include "importexport/fbxkit/FbxPolygonRuns.h"

#include "core/tasks/TaskPool.h"
#include "core/utils/AtomicFileWrite.h"
#include "core/utils/HugePages.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <type_traits>
#include <unordered_map>

namespace TAVO::FbxKit {

namespace {

using Id = std::int64_t;
using P = FbxProperty;

// Texture files larger than this are referred to by name only, even when media are embedded.
constexpr qint64 MaxEmbeddedBytes = 256ll * 1024 * 1024;

// Linear interpolation with automatic tangents; the key data: no slopes, both weights a third.
constexpr std::int32_t LinearKeyFlags = 0x00000104;
const float ThirdWeights = std::bit_cast<float>(std::int32_t{0x0D050D05});

FbxRecord Block(std::string name, std::vector<FbxProperty> properties = {})
{
    FbxRecord record(std::move(name), std::move(properties));
    record.hasBlock = true;
    return record;
}

// A "Properties70" block and the "P" records in it.
class Properties70 {
public:
    Properties70() : Block_(Block("Properties70")) {}

    Properties70& Add(const std::string& name, const char* type, const char* label, const char* flags,
                      std::vector<FbxProperty> values)
    {
        std::vector<FbxProperty> all{P::String(name), P::String(type), P::String(label), P::String(flags)};
        all.insert(all.end(), std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
        Block_.children.emplace_back("P", std::move(all));
        return *this;
    }
    Properties70& Int(const std::string& name, const char* type, std::int32_t value)
    {
        return Add(name, type, type == std::string("int") ? "Integer" : "", "", {P::Int32(value)});
    }
    Properties70& Bool(const std::string& name, bool value) { return Add(name, "bool", "", "", {P::Int32(value ? 1 : 0)}); }
    Properties70& Double(const std::string& name, double value, const char* flags = "")
    {
        return Add(name, "double", "Number", flags, {P::Double(value)});
    }
    Properties70& Time(const std::string& name, double seconds)
    {
        return Add(name, "KTime", "Time", "", {P::Int64(ToKTime(seconds))});
    }
    Properties70& Text(const std::string& name, const std::string& value, const char* label = "")
    {
        return Add(name, "KString", label, "", {P::String(value)});
    }
    Properties70& Triple(const std::string& name, const char* type, const char* label, const char* flags, const Math::Vec3& v)
    {
        return Add(name, type, label, flags, {P::Double(v.x), P::Double(v.y), P::Double(v.z)});
    }
    FbxRecord Take() { return std::move(Block_); }

private:
    FbxRecord Block_;
};

// A record's one value, moved in: a braced list would copy it, and these are a file's largest values.
std::vector<FbxProperty> Only(FbxProperty value)
{
    std::vector<FbxProperty> values;
    values.push_back(std::move(value));
    return values;
}

std::vector<double> MatrixValues(const Math::Mat4x4& m)
{
    return std::vector<double>(m.m, m.m + 16);
}

// The property of a material that a texture of the export scene hangs on, by the file's names.
const char* TextureSlot(const std::string& property)
{
    if (property == "Diffuse")
        return "DiffuseColor";
    if (property == "NormalMap")
        return "NormalMap";
    if (property == "Specular")
        return "SpecularColor";
    if (property == "SpecularFactor")
        return "SpecularFactor";
    return nullptr;
}

// Arrays packed ahead are read where their values lie while the document grows: records and
// properties must move without copying their values.
static_assert(std::is_nothrow_move_constructible_v<FbxRecord> && std::is_nothrow_move_constructible_v<FbxProperty>);

// Whether the element gives a value for every control point: mapped by control point, with an
// index list that covers them or else a direct list that does.
template <class T>
bool CoversControlPoints(const LayerElement<T>& element, int points)
{
    const auto count = static_cast<std::size_t>(points);
    return element.mapping == MappingMode::ByControlPoint
        && ((element.reference != ReferenceMode::Direct && element.indexArray.size() >= count) || element.directArray.size() >= count);
}

// Calls put(i, value) with the element's value of control points [first, end) of `points`; false
// when an index names no value. The element must cover the control points.
template <class T, class Put>
bool FillPerControlPoint(const LayerElement<T>& element, std::size_t points, std::size_t first, std::size_t end, Put&& put)
{
    const bool indexed = element.reference != ReferenceMode::Direct && element.indexArray.size() >= points;
    for (std::size_t i = first; i < end; ++i) {
        const std::size_t at = indexed ? static_cast<std::size_t>(element.indexArray[i]) : i;
        if (at >= element.directArray.size())
            return false;
        put(i, element.directArray[at]);
    }
    return true;
}

} // namespace

GeometryArrays MakeGeometryArrays(const Mesh& mesh, const std::vector<int>* polygonSlots, int slotCount)
{
    const int points = mesh.GetControlPointsCount();
    const Layer* layer = mesh.GetLayer(0);
    // The large lists are made at once on the task pool, while the polygons are counted in runs;
    // then every list is filled there in runs.
    GeometryArrays out;
    out.points = mesh.controlPoints.size();
    out.polygons = static_cast<std::size_t>(std::max(0, mesh.GetPolygonCount()));
    out.cornerBound = mesh.polygonVertices.size();
    std::vector<std::int64_t>& corners = out.corners;
    std::vector<std::int64_t>& materials = out.materials;
    std::vector<double>& vertices = out.vertices;
    std::vector<double>& normals = out.normals;
    std::vector<double>& uvs = out.uvs;
    const auto count = static_cast<std::size_t>(points);
    const bool hasNormals = layer && layer->normals && CoversControlPoints(*layer->normals, points);
    const bool hasUVs = layer && layer->uvs && CoversControlPoints(*layer->uvs, points);
    PolygonRuns polygons(MeshCorners(mesh), points, polygonSlots, slotCount);
    Tasks::TaskPool& pool = Tasks::TaskPool::Instance();
    constexpr int Lists = 5;
    pool.ForEachIndex(Lists + static_cast<int>(polygons.runs), [&](int item, int) {
        switch (item) {
        case 0: Common::ResizeFresh(corners, mesh.polygonVertices.size()); break;
        case 1: Common::ResizeFresh(materials, polygons.polygonCount); break;
        case 2: Common::ResizeFresh(vertices, mesh.controlPoints.size() * 3); break;
        case 3: Common::ResizeFresh(normals, hasNormals ? count * 3 : 0); break;
        case 4: Common::ResizeFresh(uvs, hasUVs ? count * 2 : 0); break;
        default: polygons.Count(static_cast<std::size_t>(item - Lists)); break;
        }
    });
    polygons.Place();
    constexpr std::size_t Run = 16384;
    const std::size_t pointRuns = (std::max(mesh.controlPoints.size(), count) + Run - 1) / Run;
    std::atomic<bool> normalsValid = true;
    std::atomic<bool> uvsValid = true;
    pool.ForEachIndex(static_cast<int>(pointRuns + polygons.runs), [&](int item, int) {
        if (static_cast<std::size_t>(item) >= pointRuns) {
            polygons.Fill(static_cast<std::size_t>(item) - pointRuns, corners, materials);
            return;
        }
        const std::size_t first = static_cast<std::size_t>(item) * Run;
        for (std::size_t i = first; i < std::min(mesh.controlPoints.size(), first + Run); ++i) {
            const Math::Vec3& point = mesh.controlPoints[i];
            vertices[3 * i] = point.x;
            vertices[3 * i + 1] = point.y;
            vertices[3 * i + 2] = point.z;
        }
        const std::size_t end = std::min(count, first + Run);
        if (hasNormals && !FillPerControlPoint(*layer->normals, count, first, end, [&](std::size_t i, const Math::Vec3& n) {
                normals[3 * i] = n.x;
                normals[3 * i + 1] = n.y;
                normals[3 * i + 2] = n.z;
            }))
            normalsValid = false;
        if (hasUVs && !FillPerControlPoint(*layer->uvs, count, first, end, [&](std::size_t i, const UV& uv) {
                uvs[2 * i] = uv[0];
                uvs[2 * i + 1] = uv[1];
            }))
            uvsValid = false;
    });
    corners.resize(polygons.KeptCorners());
    materials.resize(polygons.KeptPolygons());
    // An element that names a value it does not hold is left out whole.
    out.writeNormals = hasNormals && normalsValid;
    out.writeUVs = hasUVs && uvsValid;
    return out;
}

bool SkinArrays::Fits(const ExportSkin& skin) const
{
    if (!skin.deformed || points != skin.deformed->GetControlPointsCount() || clusters.size() != skin.clusters.size()
        || influences.size() != skin.clusters.size())
        return false;
    for (std::size_t c = 0; c < clusters.size(); ++c) {
        if (influences[c] != std::min(skin.clusters[c].indices.size(), skin.clusters[c].weights.size()))
            return false;
    }
    return true;
}

SkinArrays MakeSkinArrays(const std::vector<ExportCluster>& clusters, int points)
{
    SkinArrays out;
    out.points = points;
    out.influences.resize(clusters.size());
    out.clusters.resize(clusters.size());
    Tasks::TaskPool::Instance().ForEachIndex(static_cast<int>(clusters.size()), [&](int c, int) {
        const ExportCluster& cluster = clusters[static_cast<std::size_t>(c)];
        SkinArrays::Cluster& lists = out.clusters[static_cast<std::size_t>(c)];
        const std::size_t count = std::min(cluster.indices.size(), cluster.weights.size());
        out.influences[static_cast<std::size_t>(c)] = count;
        lists.indices.resize(count);
        lists.weights.resize(count);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (cluster.indices[i] >= 0 && cluster.indices[i] < points) {
                lists.indices[kept] = cluster.indices[i];
                lists.weights[kept++] = cluster.weights[i];
            }
        }
        lists.indices.resize(kept);
        lists.weights.resize(kept);
    });
    return out;
}

namespace {

class RecordBuilder {
public:
    // With ahead, the large arrays of meshes and skins are packed on the task pool as soon as they
    // are made, while the rest of the document is built.
    RecordBuilder(const ExportScene& source, std::string folder, bool embedMedia, ArraysPackedAhead* ahead)
        : Source(source), Folder(std::move(folder)), EmbedMedia(embedMedia), Ahead(ahead)
    {
    }
    RecordBuilder(const RecordBuilder&) = delete;
    RecordBuilder& operator=(const RecordBuilder&) = delete;
    // Nothing started for the curves outlives the builder.
    ~RecordBuilder()
    {
        for (Tasks::TaskHandle<void>* task : {&SkinsMade, &CurvesMade}) {
            try {
                if (task->valid())
                    task->get();
            } catch (...) {
            }
        }
    }

    FbxDocument Run()
    {
        PrepareSkinsAhead();
        PrepareCurvesAhead();
        for (const auto& material : Source.materials)
            AddMaterial(*material);
        const Node& root = *Source.scene.GetRootNode();
        for (int c = 0; c < root.GetChildCount(); ++c)
            AddModel(*root.GetChild(c), 0, 0);
        for (const auto& skin : Source.skins)
            AddSkin(*skin);
        for (const Pose& pose : Source.poses)
            AddPose(pose);
        // The animation and the time settings may still have been filling in until now.
        FinishCurves();
        for (const auto& stack : Source.scene.animStacks)
            AddStack(*stack);

        FbxDocument document;
        document.records.push_back(HeaderExtension());
        document.records.push_back(GlobalSettingsRecord());
        document.records.push_back(DocumentsRecord());
        document.records.push_back(Block("References"));
        document.records.push_back(DefinitionsRecord());
        document.records.push_back(std::move(Objects));
        document.records.push_back(std::move(Connections));
        document.records.push_back(TakesRecord());
        StampFileHeader(document, "Posewright FBX kit");
        return document;
    }

private:
    Id NewId() { return NextId++; }

    // A curve's key times (file ticks) and values; never empty.
    struct CurveLists {
        std::vector<std::int64_t> times;
        std::vector<double> values;
    };

    static CurveLists ListsOf(const AnimCurve& curve)
    {
        CurveLists out;
        out.times.resize(curve.keys.size());
        out.values.resize(curve.keys.size());
        for (std::size_t k = 0; k < curve.keys.size(); ++k) {
            out.times[k] = ToKTime(curve.keys[k].seconds);
            out.values[k] = curve.keys[k].value;
        }
        return out;
    }

    // The arrays the exporter prepared with the skin, when they still fit it.
    std::shared_ptr<SkinArrays> PreparedByExporter(const ExportSkin& skin) const
    {
        const auto prepared = Source.preparedSkins.find(&skin);
        return prepared != Source.preparedSkins.end() && prepared->second && prepared->second->Fits(skin) ? prepared->second : nullptr;
    }

    // The arrays of the skins the exporter did not prepare are made on the task pool while the
    // materials, models and geometry are built here. That task reads only the skins and their
    // meshes' vertex counts; AddSkin takes the arrays.
    void PrepareSkinsAhead()
    {
        std::vector<const ExportSkin*> skins;
        for (const auto& skin : Source.skins) {
            if (skin && skin->deformed && !PreparedByExporter(*skin))
                skins.push_back(skin.get());
        }
        if (skins.empty())
            return;
        SkinsMade = Tasks::TaskPool::Instance().Submit([this, skins] {
            for (const ExportSkin* skin : skins)
                PreparedSkins.emplace(skin, MakeSkinArrays(skin->clusters, skin->deformed->GetControlPointsCount()));
        });
    }

    // The skin's arrays as prepared by the exporter or ahead here, or made now. The exporter's may
    // be packing: what the records do not take stays where it is, with them (the scene is written
    // once, and taken arrays fit no skin any more).
    std::shared_ptr<SkinArrays> TakeSkinArrays(const ExportSkin& skin)
    {
        if (std::shared_ptr<SkinArrays> prepared = PreparedByExporter(skin)) {
            prepared->influences.clear();
            return prepared;
        }
        if (SkinsMade.valid())
            SkinsMade.get();
        const auto prepared = PreparedSkins.find(&skin);
        if (prepared == PreparedSkins.end())
            return std::make_shared<SkinArrays>(MakeSkinArrays(skin.clusters, skin.deformed ? skin.deformed->GetControlPointsCount() : 0));
        auto arrays = std::make_shared<SkinArrays>(std::move(prepared->second));
        PreparedSkins.erase(prepared);
        return arrays;
    }

    // The key lists of every keyed curve are made on the task pool once the animation is filled in,
    // while the models, geometry and skins are built here, and start packing there. That task reads
    // only the animation; AddLayer takes the lists. Lists no record takes stay where they are
    // packing, with their packing.
    void PrepareCurvesAhead()
    {
        CurvesMade = Tasks::TaskPool::Instance().Submit([this] {
            Source.FinishAnimation();
            std::vector<const AnimCurve*> curves;
            std::set<const AnimCurve*> seen;
            for (const auto& stack : Source.scene.animStacks) {
                for (const auto& layer : stack->layers) {
                    if (!layer)
                        continue;
                    layer->ForEachKeyedChannel([&](const Node*, TransformProperty, int, const AnimCurve& curve) {
                        if (!curve.keys.empty() && seen.insert(&curve).second)
                            curves.push_back(&curve);
                    });
                }
            }
            auto made = std::make_shared<std::vector<CurveLists>>(curves.size());
            Tasks::TaskPool::Instance().ForEachIndex(static_cast<int>(curves.size()), [&](int c, int) {
                (*made)[static_cast<std::size_t>(c)] = ListsOf(*curves[static_cast<std::size_t>(c)]);
            });
            if (Ahead) {
                std::vector<ArrayToPack> arrays;
                arrays.reserve(2 * made->size());
                for (const CurveLists& lists : *made) {
                    arrays.push_back({"KeyTime", 'l', lists.times.data(), nullptr, lists.times.size()});
                    arrays.push_back({"KeyValueFloat", 'f', nullptr, lists.values.data(), lists.values.size()});
                }
                Ahead->Start(std::move(arrays), made);
            }
            for (std::size_t c = 0; c < made->size(); ++c)
                Prepared.emplace(curves[c], &(*made)[c]);
            PreparedLists = std::move(made);
        });
    }

    // Waits for the curves' task, and so for the animation; rethrows what either threw.
    void FinishCurves()
    {
        if (CurvesMade.valid())
            Tasks::TaskPool::Instance().GetHelping(CurvesMade);
    }

    // The curve's lists as prepared, or made now.
    CurveLists TakeCurveLists(const AnimCurve& curve)
    {
        const auto found = Prepared.find(&curve);
        if (found == Prepared.end())
            return ListsOf(curve);
        CurveLists lists = std::move(*found->second);
        Prepared.erase(found);
        return lists;
    }

    FbxRecord& AddObject(const char* kind, Id id, const std::string& className, const std::string& name, const char* subclass)
    {
        ++Counts[kind];
        return Objects.AddChild(kind, {P::Int64(id), P::String(ObjectName(className, name)), P::String(subclass)});
    }

    void Connect(Id child, Id parent) { Connections.AddChild("C", {P::String("OO"), P::Int64(child), P::Int64(parent)}); }
    void ConnectProperty(Id child, Id parent, const std::string& property)
    {
        Connections.AddChild("C", {P::String("OP"), P::Int64(child), P::Int64(parent), P::String(property)});
    }

    static FbxRecord HeaderExtension()
    {
        FbxRecord header = Block("FBXHeaderExtension");
        header.AddChild("FBXHeaderVersion", {P::Int32(1003)});
        header.AddChild("FBXVersion", {P::Int32(7400)});
        header.AddChild("EncryptionType", {P::Int32(0)});
        FbxRecord& stamp = header.AddChild("CreationTimeStamp");
        for (const auto& [name, value] : {std::pair{"Version", 1000}, std::pair{"Year", 1970}, std::pair{"Month", 1},
                                          std::pair{"Day", 1}, std::pair{"Hour", 10}, std::pair{"Minute", 0},
                                          std::pair{"Second", 0}, std::pair{"Millisecond", 0}})
            stamp.AddChild(name, {P::Int32(value)});
        header.AddChild("Creator", {P::String("Posewright FBX kit")});
        return header;
    }

    FbxRecord GlobalSettingsRecord() const
    {
        const GlobalSettings& settings = Source.scene.GetGlobalSettings();
        const AxisSystem& axes = settings.axisSystem;
        Properties70 p;
        p.Int("UpAxis", "int", axes.upAxis).Int("UpAxisSign", "int", axes.upSign);
        p.Int("FrontAxis", "int", axes.frontAxis).Int("FrontAxisSign", "int", axes.frontSign);
        p.Int("CoordAxis", "int", axes.coordAxis).Int("CoordAxisSign", "int", axes.coordSign);
        p.Int("OriginalUpAxis", "int", axes.upAxis).Int("OriginalUpAxisSign", "int", axes.upSign);
        p.Double("UnitScaleFactor", settings.systemUnit.centimetres);
        p.Double("OriginalUnitScaleFactor", settings.systemUnit.centimetres);
        p.Triple("AmbientColor", "ColorRGB", "Color", "",
                 {settings.ambientColor[0], settings.ambientColor[1], settings.ambientColor[2]});
        p.Text("DefaultCamera", "Producer Perspective");
        p.Int("TimeMode", "enum", TimeModeOf(settings.framesPerSecond));
        p.Int("TimeProtocol", "enum", Source.timeProtocol == 1 ? 1 : 2);
        p.Int("SnapOnFrameMode", "enum", 0);
        p.Time("TimeSpanStart", settings.timeSpanStart);
        p.Time("TimeSpanStop", settings.timeSpanStop);
        p.Double("CustomFrameRate", settings.framesPerSecond);
        FbxRecord record = Block("GlobalSettings");
        record.AddChild("Version", {P::Int32(1000)});
        record.children.push_back(p.Take());
        return record;
    }

    FbxRecord DocumentsRecord()
    {
        FbxRecord documents = Block("Documents");
        documents.AddChild("Count", {P::Int32(1)});
        FbxRecord& document = documents.AddChild("Document", {P::Int64(NewId()), P::String("Scene"), P::String("Scene")});
        Properties70 p;
        p.Add("SourceObject", "object", "", "", {});
        const AnimStack* current = Source.scene.GetCurrentAnimationStack();
        if (!current && !Source.scene.animStacks.empty())
            current = Source.scene.animStacks.front().get();
        p.Text("ActiveAnimStackName", current ? current->name : std::string());
        document.children.push_back(p.Take());
        document.AddChild("RootNode", {P::Int64(0)});
        return documents;
    }

    FbxRecord DefinitionsRecord() const
    {
        FbxRecord definitions = Block("Definitions");
        definitions.AddChild("Version", {P::Int32(100)});
        int total = 1;
        for (const auto& [kind, count] : Counts)
            total += count;
        definitions.AddChild("Count", {P::Int32(total)});
        FbxRecord& settings = definitions.AddChild("ObjectType", {P::String("GlobalSettings")});
        settings.AddChild("Count", {P::Int32(1)});
        for (const auto& [kind, count] : Counts) {
            FbxRecord& type = definitions.AddChild("ObjectType", {P::String(kind)});
            type.AddChild("Count", {P::Int32(count)});
        }
        return definitions;
    }

    FbxRecord TakesRecord() const
    {
        FbxRecord takes = Block("Takes");
        const AnimStack* current = Source.scene.GetCurrentAnimationStack();
        takes.AddChild("Current", {P::String(current ? current->name : std::string())});
        for (const auto& stack : Source.scene.animStacks) {
            FbxRecord& take = takes.AddChild("Take", {P::String(stack->name)});
            take.AddChild("FileName", {P::String(stack->name + ".tak")});
            take.AddChild("LocalTime", {P::Int64(ToKTime(stack->localStart)), P::Int64(ToKTime(stack->localStop))});
            take.AddChild("ReferenceTime", {P::Int64(ToKTime(stack->localStart)), P::Int64(ToKTime(stack->localStop))});
        }
        return takes;
    }

    // --- Materials and textures ---

    void AddMaterial(const PhongMaterial& material)
    {
        const Id id = NewId();
        MaterialIds[&material] = id;
        FbxRecord& record = AddObject("Material", id, "Material", material.GetName(), "");
        record.AddChild("Version", {P::Int32(102)});
        std::string model = material.shadingModel;
        std::transform(model.begin(), model.end(), model.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        record.AddChild("ShadingModel", {P::String(model)});
        record.AddChild("MultiLayer", {P::Int32(0)});
        Properties70 p;
        p.Text("ShadingModel", model);
        static const std::pair<const char*, const char*> Colours[] = {{"Emissive", "EmissiveColor"},
                                                                      {"Ambient", "AmbientColor"},
                                                                      {"Diffuse", "DiffuseColor"},
                                                                      {"Specular", "SpecularColor"},
                                                                      {"TransparentColor", "TransparentColor"}};
        for (const auto& [kit, file] : Colours) {
            const MaterialProperty* found = material.FindProperty(kit);
            if (found && found->value.size() >= 3)
                p.Triple(file, "Color", "", "A", {found->value[0], found->value[1], found->value[2]});
        }
        if (const MaterialProperty* shininess = material.FindProperty("Shininess"); shininess && !shininess->value.empty())
            p.Double("ShininessExponent", shininess->value[0], "A");
        record.children.push_back(p.Take());
        for (const TextureRecord& texture : material.textures) {
            const char* slot = TextureSlot(texture.materialProperty);
            if (!slot || texture.fileName.empty())
                continue;
            ConnectProperty(AddTexture(texture), id, slot);
        }
    }

    Id AddTexture(const TextureRecord& texture)
    {
        const QString path = QString::fromStdString(texture.fileName);
        const std::string relative = QDir(QString::fromStdString(Folder)).relativeFilePath(path).toStdString();
        const Id video = NewId();
        FbxRecord& clip = AddObject("Video", video, "Video", texture.name, "Clip");
        clip.AddChild("Type", {P::String("Clip")});
        Properties70 clipProperties;
        clipProperties.Text("Path", texture.fileName, "XRefUrl");
        clip.children.push_back(clipProperties.Take());
        clip.AddChild("UseMipMap", {P::Int32(0)});
        clip.AddChild("Filename", {P::String(texture.fileName)});
        clip.AddChild("RelativeFilename", {P::String(relative)});
        if (EmbedMedia) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly) && file.size() <= MaxEmbeddedBytes) {
                const QByteArray bytes = file.readAll();
                clip.AddChild("Content", Only(P::Raw(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())))));
            }
        }

        const Id id = NewId();
        FbxRecord& record = AddObject("Texture", id, "Texture", texture.name, "");
        record.AddChild("Type", {P::String("TextureVideoClip")});
        record.AddChild("Version", {P::Int32(202)});
        record.AddChild("TextureName", {P::String(ObjectName("Texture", texture.name))});
        Properties70 p;
        p.Text("UVSet", texture.uvSet);
        p.Bool("UseMaterial", texture.materialUse == 0);
        p.Triple("Translation", "Vector", "", "A", {texture.translation[0], texture.translation[1], 0.0});
        p.Triple("Rotation", "Vector", "", "A", texture.rotation);
        p.Triple("Scaling", "Vector", "", "A", {texture.scale[0], texture.scale[1], 1.0});
        p.Bool("UVSwap", texture.swapUV);
        record.children.push_back(p.Take());
        record.AddChild("Media", {P::String(ObjectName("Video", texture.name))});
        record.AddChild("FileName", {P::String(texture.fileName)});
        record.AddChild("RelativeFilename", {P::String(relative)});
        record.AddChild("ModelUVTranslation", {P::Double(0.0), P::Double(0.0)});
        record.AddChild("ModelUVScaling", {P::Double(1.0), P::Double(1.0)});
        record.AddChild("Texture_Alpha_Source", {P::String("None")});
        record.AddChild("Cropping", {P::Int32(0), P::Int32(0), P::Int32(0), P::Int32(0)});
        Connect(video, id);
        return id;
    }

    // --- Models and their attributes ---

    void AddModel(const Node& node, Id parent, int depth)
    {
        if (depth > 4096)
            return;
        const Id id = NewId();
        ModelIds[&node] = id;
        const NodeAttribute* attribute = node.GetNodeAttribute();
        const AttributeType type = attribute ? attribute->GetAttributeType() : AttributeType::Null;
        const char* modelClass = "Null";
        if (type == AttributeType::Skeleton)
            modelClass = "LimbNode";
        else if (type == AttributeType::Mesh)
            modelClass = "Mesh";
        else if (type == AttributeType::Light)
            modelClass = "Light";
        FbxRecord& model = AddObject("Model", id, "Model", node.GetName(), modelClass);
        model.AddChild("Version", {P::Int32(232)});
        Properties70 p;
        p.Triple("Lcl Translation", "Lcl Translation", "", "A", node.lclTranslation);
        p.Triple("Lcl Rotation", "Lcl Rotation", "", "A", node.lclRotation);
        p.Triple("Lcl Scaling", "Lcl Scaling", "", "A", node.lclScaling);
        p.Int("DefaultAttributeIndex", "int", 0);
        p.Int("InheritType", "enum", 1);
        if (const auto angles = Source.preferredAngles.find(&node); angles != Source.preferredAngles.end()) {
            p.Double("PreferedAngleX", angles->second.x, "A");
            p.Double("PreferedAngleY", angles->second.y, "A");
            p.Double("PreferedAngleZ", angles->second.z, "A");
        }
        model.children.push_back(p.Take());
        model.AddChild("MultiLayer", {P::Int32(0)});
        model.AddChild("MultiTake", {P::Int32(0)});
        model.AddChild("Shading", {P::Bool(true)});
        model.AddChild("Culling", {P::String("CullingOff")});
        Connect(id, parent);

        for (int a = 0; a < node.GetNodeAttributeCount(); ++a) {
            const NodeAttribute* held = node.GetNodeAttributeByIndex(a);
            switch (held->GetAttributeType()) {
            case AttributeType::Mesh: AddGeometry(static_cast<const Mesh&>(*held), node, id); break;
            case AttributeType::Light: AddLight(static_cast<const Light&>(*held), id); break;
            case AttributeType::Skeleton: AddSkeleton(*held, id); break;
            default: AddNull(*held, id); break;
            }
        }
        for (const auto& material : node.materials) {
            const PhongMaterial* phong = Source.FindMaterial(material.get());
            const auto found = phong ? MaterialIds.find(phong) : MaterialIds.end();
            if (found != MaterialIds.end())
                Connect(found->second, id);
        }
        for (int c = 0; c < node.GetChildCount(); ++c)
            AddModel(*node.GetChild(c), id, depth + 1);
    }

    void AddSkeleton(const NodeAttribute& attribute, Id model)
    {
        const Id id = NewId();
        const auto* skeleton = dynamic_cast<const Skeleton*>(&attribute);
        FbxRecord& record = AddObject("NodeAttribute", id, "NodeAttribute", attribute.GetName(), "LimbNode");
        Properties70 p;
        p.Double("Size", skeleton ? skeleton->size : 100.0);
        record.children.push_back(p.Take());
        record.AddChild("TypeFlags", {P::String("Skeleton")});
        Connect(id, model);
    }

    void AddNull(const NodeAttribute& attribute, Id model)
    {
        const Id id = NewId();
        FbxRecord& record = AddObject("NodeAttribute", id, "NodeAttribute", attribute.GetName(), "Null");
        record.AddChild("TypeFlags", {P::String("Null")});
        Connect(id, model);
    }

    void AddLight(const Light& light, Id model)
    {
        const Id id = NewId();
        FbxRecord& record = AddObject("NodeAttribute", id, "NodeAttribute", light.GetName(), "Light");
        Properties70 p;
        p.Int("LightType", "enum", static_cast<int>(light.lightType));
        p.Triple("Color", "Color", "", "A", light.color);
        p.Add("Intensity", "Number", "", "A", {P::Double(light.intensity)});
        p.Bool("CastLightOnObject", light.castLightOnObject);
        p.Bool("CastShadows", light.castShadows);
        record.children.push_back(p.Take());
        record.AddChild("TypeFlags", {P::String("Light")});
        record.AddChild("GeometryVersion", {P::Int32(124)});
        Connect(id, model);
    }

    // The mesh's arrays as its exporter prepared them with its lists, when they still fit it (their
    // material slots then limited to the carrier's), else made now.
    GeometryArrays TakePreparedGeometry(const Mesh& mesh, int slotCount)
    {
        const auto prepared = Source.preparedGeometry.find(&mesh);
        if (prepared != Source.preparedGeometry.end() && prepared->second && prepared->second->Fits(mesh)) {
            GeometryArrays arrays = std::move(*prepared->second);
            for (std::int64_t& slot : arrays.materials)
                slot = slot >= 0 && slot < slotCount ? slot : 0;
            return arrays;
        }
        const auto slotList = Source.polygonMaterials.find(&mesh);
        return MakeGeometryArrays(mesh, slotList == Source.polygonMaterials.end() ? nullptr : &slotList->second, slotCount);
    }

    void AddGeometry(const Mesh& mesh, const Node& carrier, Id model)
    {
        const int slotCount = carrier.GetMaterialCount();
        GeometryArrays arrays = TakePreparedGeometry(mesh, slotCount);
        std::vector<std::int64_t>& corners = arrays.corners;
        std::vector<std::int64_t>& materials = arrays.materials;
        const bool writeNormals = arrays.writeNormals;
        const bool writeUVs = arrays.writeUVs;

        const Id id = NewId();
        FbxRecord& geometry = AddObject("Geometry", id, "Geometry", mesh.GetName(), "Mesh");
        geometry.children.push_back(Properties70().Take());
        geometry.AddChild("GeometryVersion", {P::Int32(124)});
        geometry.AddChild("Vertices", Only(P::DoubleArray(std::move(arrays.vertices))));
        FbxProperty polygonIndices;
        polygonIndices.type = 'i';
        polygonIndices.integers = std::move(corners);
        geometry.AddChild("PolygonVertexIndex", Only(std::move(polygonIndices)));

        std::vector<std::string> elements;
        const auto names = Source.elementNames.find(&mesh);
        const auto elementName = [&](const char* kind) {
            if (names == Source.elementNames.end())
                return std::string();
            const auto found = names->second.find(kind);
            return found == names->second.end() ? std::string() : found->second;
        };
        if (writeNormals) {
            FbxRecord& element = geometry.AddChild("LayerElementNormal", {P::Int32(0)});
            element.AddChild("Version", {P::Int32(101)});
            element.AddChild("Name", {P::String("")});
            element.AddChild("MappingInformationType", {P::String("ByVertice")});
            element.AddChild("ReferenceInformationType", {P::String("Direct")});
            element.AddChild("Normals", Only(P::DoubleArray(std::move(arrays.normals))));
            elements.push_back("LayerElementNormal");
        }
        if (writeUVs) {
            FbxRecord& element = geometry.AddChild("LayerElementUV", {P::Int32(0)});
            element.AddChild("Version", {P::Int32(101)});
            element.AddChild("Name", {P::String(elementName("uv"))});
            element.AddChild("MappingInformationType", {P::String("ByVertice")});
            element.AddChild("ReferenceInformationType", {P::String("Direct")});
            element.AddChild("UV", Only(P::DoubleArray(std::move(arrays.uvs))));
            elements.push_back("LayerElementUV");
        }
        if (slotCount > 0) {
            const bool same = std::all_of(materials.begin(), materials.end(), [&](std::int64_t m) { return m == materials.front(); });
            if (same)
                materials.resize(std::min<std::size_t>(materials.size(), 1));
            FbxRecord& element = geometry.AddChild("LayerElementMaterial", {P::Int32(0)});
            element.AddChild("Version", {P::Int32(101)});
            element.AddChild("Name", {P::String(elementName("material"))});
            element.AddChild("MappingInformationType", {P::String(same ? "AllSame" : "ByPolygon")});
            element.AddChild("ReferenceInformationType", {P::String("IndexToDirect")});
            FbxProperty indices;
            indices.type = 'i';
            indices.integers = materials.empty() ? std::vector<std::int64_t>{0} : std::move(materials);
            element.AddChild("Materials", Only(std::move(indices)));
            elements.push_back("LayerElementMaterial");
        }
        FbxRecord& layerRecord = geometry.AddChild("Layer", {P::Int32(0)});
        layerRecord.AddChild("Version", {P::Int32(100)});
        for (const std::string& element : elements) {
            FbxRecord& entry = layerRecord.AddChild("LayerElement");
            entry.AddChild("Type", {P::String(element)});
            entry.AddChild("TypedIndex", {P::Int32(0)});
        }
        if (Ahead) {
            std::vector<ArrayToPack> arrays;
            CollectArrays(geometry, arrays);
            PackAhead(std::move(arrays));
        }
        GeometryIds[&mesh] = id;
        Connect(id, model);
    }

    // --- Skins and poses ---

    void AddSkin(const ExportSkin& skin)
    {
        const auto geometry = skin.deformed ? GeometryIds.find(skin.deformed) : GeometryIds.end();
        if (geometry == GeometryIds.end())
            return;
        const Id id = NewId();
        FbxRecord& record = AddObject("Deformer", id, "Deformer", skin.name, "Skin");
        record.AddChild("Version", {P::Int32(101)});
        record.AddChild("Link_DeformAcuracy", {P::Double(50.0)});
        Connect(id, geometry->second);
        const std::shared_ptr<SkinArrays> taken = TakeSkinArrays(skin);
        std::vector<SkinArrays::Cluster>& lists = taken->clusters;
        std::vector<ArrayToPack> arrays;
        for (std::size_t c = 0; c < skin.clusters.size() && c < lists.size(); ++c) {
            const ExportCluster& cluster = skin.clusters[c];
            const auto link = cluster.link ? ModelIds.find(cluster.link) : ModelIds.end();
            if (link == ModelIds.end() || lists[c].indices.empty())
                continue;
            std::vector<std::int64_t> indices = std::move(lists[c].indices);
            std::vector<double> weights = std::move(lists[c].weights);
            const Id clusterId = NewId();
            FbxRecord& sub = AddObject("Deformer", clusterId, "SubDeformer", cluster.name, "Cluster");
            sub.AddChild("Version", {P::Int32(100)});
            sub.AddChild("UserData", {P::String(""), P::String("")});
            FbxProperty indexes;
            indexes.type = 'i';
            indexes.integers = std::move(indices);
            sub.AddChild("Indexes", Only(std::move(indexes)));
            sub.AddChild("Weights", Only(P::DoubleArray(std::move(weights))));
            // The file holds the mesh in the joint's bind space; a reader gets the mesh's own bind
            // matrix back as TransformLink × Transform.
            sub.AddChild("Transform", {P::DoubleArray(MatrixValues(cluster.transform.Multiply(cluster.transformLink.Inverse())))});
            sub.AddChild("TransformLink", {P::DoubleArray(MatrixValues(cluster.transformLink))});
            if (Ahead)
                CollectArrays(sub, arrays);
            Connect(clusterId, id);
            Connect(link->second, clusterId);
            BindMatrices.emplace(cluster.link, cluster.transformLink);
            if (const Node* carrier = skin.deformed->GetNode())
                BindMatrices.emplace(carrier, cluster.transform);
        }
        if (Ahead)
            PackAhead(std::move(arrays));
    }

    void AddPose(const Pose& pose)
    {
        std::vector<const PoseEntry*> entries;
        for (const PoseEntry& entry : pose.entries) {
            if (entry.node && ModelIds.count(entry.node))
                entries.push_back(&entry);
        }
        if (entries.empty())
            return;
        const Id id = NewId();
        FbxRecord& record = AddObject("Pose", id, "Pose", pose.name, pose.bindPose ? "BindPose" : "RestPose");
        record.AddChild("Type", {P::String(pose.bindPose ? "BindPose" : "RestPose")});
        record.AddChild("Version", {P::Int32(100)});
        record.AddChild("NbPoseNodes", {P::Int32(static_cast<std::int32_t>(entries.size()))});
        for (const PoseEntry* entry : entries) {
            // The node's bind matrix in the file's units: the one its skin binds it with, else its
            // place at rest.
            const auto bound = BindMatrices.find(entry->node);
            const Math::Mat4x4 matrix = bound != BindMatrices.end() ? bound->second : ExportScene::GlobalTransform(*entry->node);
            FbxRecord& node = record.AddChild("PoseNode");
            node.AddChild("Node", {P::Int64(ModelIds.at(entry->node))});
            node.AddChild("Matrix", {P::DoubleArray(MatrixValues(matrix))});
        }
    }

    // --- Animation ---

    void AddStack(const AnimStack& stack)
    {
        const Id id = NewId();
        FbxRecord& record = AddObject("AnimationStack", id, "AnimStack", stack.name, "");
        Properties70 p;
        p.Time("LocalStart", stack.localStart).Time("LocalStop", stack.localStop);
        p.Time("ReferenceStart", stack.localStart).Time("ReferenceStop", stack.localStop);
        record.children.push_back(p.Take());
        for (const auto& layer : stack.layers) {
            if (layer)
                AddLayer(*layer, id);
        }
    }

    void AddLayer(const AnimLayer& layer, Id stack)
    {
        const Id id = NewId();
        Objects.children.push_back(Block("AnimationLayer", {P::Int64(id), P::String(ObjectName("AnimLayer", layer.GetName())), P::String("")}));
        ++Counts["AnimationLayer"];
        Connect(id, stack);
        // The keyed channels by (node, property).
        std::map<std::pair<const Node*, int>, std::array<const AnimCurve*, 3>> keyed;
        layer.ForEachKeyedChannel([&](const Node* node, TransformProperty property, int channel, const AnimCurve& curve) {
            if (node && ModelIds.count(node) && channel >= 0 && channel < 3 && !curve.keys.empty())
                keyed[{node, static_cast<int>(property)}][static_cast<std::size_t>(channel)] = &curve;
        });
        std::vector<ArrayToPack> arrays;
        for (const auto& [target, curves] : keyed) {
            const auto [node, property] = target;
            const auto kind = static_cast<TransformProperty>(property);
            const Math::Vec3& rest = kind == TransformProperty::Translation ? node->lclTranslation
                                     : kind == TransformProperty::Rotation  ? node->lclRotation
                                                                            : node->lclScaling;
            const char* shortName = kind == TransformProperty::Translation ? "T" : kind == TransformProperty::Rotation ? "R" : "S";
            const char* propertyName = kind == TransformProperty::Translation ? "Lcl Translation"
                                       : kind == TransformProperty::Rotation  ? "Lcl Rotation"
                                                                              : "Lcl Scaling";
            const Id curveNode = NewId();
            FbxRecord& record = AddObject("AnimationCurveNode", curveNode, "AnimCurveNode", shortName, "");
            Properties70 p;
            static const char* const Channels[] = {"d|X", "d|Y", "d|Z"};
            for (int c = 0; c < 3; ++c)
                p.Add(Channels[c], "Number", "", "A", {P::Double(rest.At(c))});
            record.children.push_back(p.Take());
            Connect(curveNode, id);
            ConnectProperty(curveNode, ModelIds.at(node), propertyName);
            for (int c = 0; c < 3; ++c) {
                if (const AnimCurve* curve = curves[static_cast<std::size_t>(c)])
                    ConnectProperty(AddCurve(TakeCurveLists(*curve), arrays), curveNode, Channels[c]);
            }
        }
        // The curves' arrays are packed on the pool while the rest of the document is built (the
        // prepared lists' already are).
        if (Ahead)
            PackAhead(std::move(arrays));
    }

    // With ahead, the curve's arrays join `arrays`, to be packed ahead.
    Id AddCurve(CurveLists&& lists, std::vector<ArrayToPack>& arrays)
    {
        const Id id = NewId();
        FbxRecord& record = AddObject("AnimationCurve", id, "AnimCurve", "", "");
        const auto keys = static_cast<std::int32_t>(lists.times.size());
        record.AddChild("Default", {P::Double(lists.values.front())});
        record.AddChild("KeyVer", {P::Int32(4008)});
        record.AddChild("KeyTime", Only(P::Int64Array(std::move(lists.times))));
        FbxProperty floats;
        floats.type = 'f';
        floats.numbers = std::move(lists.values);
        record.AddChild("KeyValueFloat", Only(std::move(floats)));
        record.AddChild("KeyAttrFlags", {P::Int32Array({LinearKeyFlags})});
        record.AddChild("KeyAttrDataFloat", {P::FloatArray({0.0f, 0.0f, ThirdWeights, 0.0f})});
        record.AddChild("KeyAttrRefCount", {P::Int32Array({keys})});
        if (Ahead)
            CollectArrays(record, arrays);
        return id;
    }

    // Starts packing the arrays that are not packing yet (the exporter's prepared ones may be).
    void PackAhead(std::vector<ArrayToPack> arrays)
    {
        std::erase_if(arrays, [&](const ArrayToPack& array) { return Ahead->Has(array); });
        Ahead->Start(std::move(arrays));
    }

    // The arrays of record and of the records below it, to be packed ahead.
    static void CollectArrays(const FbxRecord& record, std::vector<ArrayToPack>& arrays)
    {
        for (const FbxProperty& p : record.properties) {
            if (p.IsArray())
                arrays.push_back(ArrayToPack::Of(record.name, p));
        }
        for (const FbxRecord& child : record.children)
            CollectArrays(child, arrays);
    }

    const ExportScene& Source;
    std::string Folder;
    bool EmbedMedia;
    ArraysPackedAhead* Ahead;
    Id NextId = 1000000;
    FbxRecord Objects = Block("Objects");
    FbxRecord Connections = Block("Connections");
    std::map<std::string, int> Counts;
    std::map<const PhongMaterial*, Id> MaterialIds;
    std::map<const Node*, Id> ModelIds;
    std::map<const Mesh*, Id> GeometryIds;
    std::map<const Node*, Math::Mat4x4> BindMatrices;
    std::shared_ptr<std::vector<CurveLists>> PreparedLists;
    std::unordered_map<const AnimCurve*, CurveLists*> Prepared; // into PreparedLists
    std::unordered_map<const ExportSkin*, SkinArrays> PreparedSkins;
    // Joined by the destructor, before the members they fill go.
    Tasks::TaskHandle<void> SkinsMade;
    Tasks::TaskHandle<void> CurvesMade;
};

class RecordWriter : public Writer {
public:
    bool Write(std::shared_ptr<const ExportScene> scene, const std::string& path, int format, const IOSettings& settings,
               std::string& error) override
    {
        const WriterFormat* written = CheckedWriterFormat(scene.get(), format, error);
        if (!written)
            return false;
        const std::string folder = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
        // Declared after the document, so that it is gone (its packing waited for) before the
        // values it reads are.
        FbxDocument document;
        std::optional<ArraysPackedAhead> own;
        ArraysPackedAhead* ahead = nullptr;
        if (written->binary)
            ahead = scene->packedAhead ? scene->packedAhead.get() : &own.emplace();
        // What the scene's packing reads may go with the document: it is waited for first, however
        // this ends.
        struct WaitForPacking {
            ArraysPackedAhead* ahead;
            ~WaitForPacking()
            {
                if (ahead)
                    ahead->Wait();
            }
        } waitForPacking{ahead};
        document = RecordBuilder(*scene, folder, settings.GetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED"), ahead).Run();
        // A binary file goes out as its record bytes and packed arrays, without a joined copy.
        FbxBinaryFile binary;
        std::string text;
        std::vector<std::string_view> pieces;
        if (written->binary) {
            binary = WriteFbxBinaryFile(document, &error, ahead);
            if (binary.runs.empty())
                return false;
            pieces = binary.Pieces();
        } else {
            text = WriteFbxAscii(document);
            pieces.emplace_back(text);
        }
        // The bytes are all that is needed now. Freeing a large document's records and arrays takes
        // a while, and is left to the task pool.
        // Every packing was joined by now.
        waitForPacking.ahead = nullptr;
        own.reset();
        // A pool thread held off its core may still be packing a copy of one of the document's
        // arrays (the writer did not wait for it): the document goes only once it is done.
        Tasks::TaskPool::Instance().Submit([unused = std::move(document), packing = scene->packedAhead] {
            if (packing)
                packing->Wait();
        });
        // The write hands the pool nothing; threads an export keeps awake would spin through the
        // flush to disk on cores the rest of the machine could use.
        const Tasks::TaskPool::LetSleep quiet(Tasks::TaskPool::Instance());
        const bool stored = Common::WriteFileAtomically(path, pieces, error);
        Tasks::TaskPool::Instance().Submit([unusedBinary = std::move(binary), unusedText = std::move(text)] {});
        return stored;
    }
};

} // namespace

std::unique_ptr<Writer> MakeFileWriter()
{
    return std::make_unique<RecordWriter>();
}

} // namespace TAVO::FbxKit
