#pragma once
// The write side of the FBX kit: the objects an exporter builds on top of the kit scene (skeleton and
// null attributes, Phong materials with file textures, skins with named clusters, bind poses, the
// preferred angles and shading modes of nodes, per-polygon material numbers) and the writers that
// turn such a scene into an FBX file, binary or ASCII.
//
// Matrices are Math::Mat4x4 in the program's row-vector form, as on the read side. Animation goes
// into the kit scene's stacks, layers and curves; a key's time is its frame number over the kit's
// default 30 frames per second (the frame-count time protocol), its value single precision, and
// every key written here is linear.
#include "importexport/fbxkit/FbxArrayPacker.h"
#include "importexport/fbxkit/FbxKit.h"
#include "importexport/fbxkit/FbxKitScene.h"

#include "core/tasks/TaskHandle.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TAVO::FbxKit {

// The kit's skeleton kinds.
enum class SkeletonType : int { Root = 0, Limb = 1, LimbNode = 2, Effector = 3 };

class Skeleton : public NodeAttribute {
public:
    explicit Skeleton(std::string name) : NodeAttribute(AttributeType::Skeleton, std::move(name)) {}
    SkeletonType skeletonType = SkeletonType::Root;
    double size = 100.0;
};

// A file texture hung on one property of a material.
struct TextureRecord {
    std::string name;
    std::string fileName;
    std::string uvSet;
    std::string materialProperty; // "Diffuse", "NormalMap", "Specular" or "SpecularFactor"
    int textureUse = 0;           // standard
    int mappingType = 6;          // UV
    int materialUse = 0;          // model material
    bool swapUV = false;
    std::array<double, 2> translation{0.0, 0.0};
    Math::Vec3 rotation{0.0, 0.0, 0.0};
    std::array<double, 2> scale{1.0, 1.0};
};

// A surface material with its shading model; its colours are properties "Emissive", "Ambient",
// "Diffuse", "Specular", "TransparentColor" (three numbers) and "Shininess" (one).
class PhongMaterial : public SurfaceMaterial {
public:
    explicit PhongMaterial(std::string name) : SurfaceMaterial(std::move(name)) {}
    std::string shadingModel = "Phong";
    std::vector<TextureRecord> textures;
};

struct ExportCluster {
    std::string name;
    Node* link = nullptr; // null: the joint was not written
    int linkMode = 0;     // normalize
    std::vector<int> indices;
    std::vector<double> weights;
    Math::Mat4x4 transform;     // the mesh carrier's global matrix at bind time
    Math::Mat4x4 transformLink; // the joint's global matrix at bind time
};

struct ExportSkin {
    std::string name;
    std::vector<ExportCluster> clusters;
    Mesh* deformed = nullptr; // null: made but attached to no mesh
};

struct PoseEntry {
    Node* node = nullptr;
    Math::Mat4x4 matrix;
    bool local = false;
};

struct Pose {
    std::string name;
    bool bindPose = true;
    std::vector<PoseEntry> entries;
};

// A mesh's geometry as the file stores it: its vertices, normals and UVs per control point, its
// polygons' corners on the mesh's vertices (each polygon's last one complemented; a polygon with
// fewer than three such corners left out) and the material slot of each polygon kept (0 where it
// names none below the slot count). An element that names a value it does not hold is not written.
struct GeometryArrays {
    // What it was made from, so that a writer can tell whether it still fits the mesh.
    std::size_t points = 0;
    std::size_t polygons = 0;
    std::size_t cornerBound = 0;
    std::vector<double> vertices;
    std::vector<double> normals;
    std::vector<double> uvs;
    std::vector<std::int64_t> corners;
    std::vector<std::int64_t> materials;
    bool writeNormals = false;
    bool writeUVs = false;

    bool Fits(const Mesh& mesh) const
    {
        return points == mesh.controlPoints.size() && polygons == static_cast<std::size_t>(std::max(0, mesh.GetPolygonCount()))
            && cornerBound == mesh.polygonVertices.size() && vertices.size() == 3 * points;
    }
};

// The geometry arrays of mesh, made on the task pool; polygonSlots (may be null) gives each polygon's
// material number.
GeometryArrays MakeGeometryArrays(const Mesh& mesh, const std::vector<int>* polygonSlots, int slotCount);

// A skin's clusters as the file stores them, in cluster order: each cluster's influences on the
// deformed mesh's control points only (an index outside them is left out with its weight).
struct SkinArrays {
    struct Cluster {
        std::vector<std::int64_t> indices;
        std::vector<double> weights;
    };
    // What they were made from, so that a writer can tell whether they still fit the skin.
    int points = 0;
    std::vector<std::size_t> influences; // per cluster: the influences it had (indices and weights both)
    std::vector<Cluster> clusters;

    bool Fits(const ExportSkin& skin) const;
};

// The arrays of clusters for a mesh of `points` control points, made on the task pool.
SkinArrays MakeSkinArrays(const std::vector<ExportCluster>& clusters, int points);

// The scene an exporter builds. Owns everything in it; nodes come from scene.CreateNode.
class ExportScene {
public:
    explicit ExportScene(std::string name) : scene(std::move(name)) {}
    ExportScene(const ExportScene&) = delete;
    ExportScene& operator=(const ExportScene&) = delete;
    ~ExportScene(); // waits for an animation fill still running

    // The exporter may hand the scene to a writer while its animation is still being filled in on
    // the task pool (the curves' keys, the stacks' ranges, the time settings and protocol). A
    // reader of those calls FinishAnimation first; nothing else of the scene is touched by the fill.
    void FillAnimationAhead(std::function<void()> fill);
    // Waits for the fill (running it here when no thread has started it); rethrows what it threw.
    void FinishAnimation() const;

    Scene scene;
    std::vector<std::shared_ptr<PhongMaterial>> materials; // every material made, used or not
    std::vector<std::shared_ptr<ExportSkin>> skins;        // every skin made, attached or not
    std::vector<Pose> poses;
    std::map<const Node*, Math::Vec3> preferredAngles; // degrees, joints only
    std::map<const Node*, int> shadingModes;           // 4: texture shading
    // Per mesh: the material number of each polygon, in polygon order (begun by BeginPolygon).
    std::map<const Mesh*, std::vector<int>> polygonMaterials;
    // Per mesh: its geometry arrays, made by the exporter with its lists (material slots not yet
    // limited to its carrier's), so that the writer need not make them again; a writer takes them
    // (the scene is written once) and makes its own when they are gone or no longer fit the mesh.
    std::map<const Mesh*, std::shared_ptr<GeometryArrays>> preparedGeometry;
    // Per skin: its cluster arrays, made by the exporter with its clusters; taken by a writer the
    // same way.
    std::map<const ExportSkin*, std::shared_ptr<SkinArrays>> preparedSkins;
    // For a binary file: the arrays the exporter started packing (the prepared geometry's, as soon as
    // they are made); the writer packs the rest into it and takes them from it. Null: the writer
    // packs everything itself. Declared after what it reads, so that it is gone (its packing waited
    // for) first.
    std::shared_ptr<ArraysPackedAhead> packedAhead;
    // Layer element names by mesh ("UVLayer" for texture coordinates, "mat" for materials).
    std::map<const Mesh*, std::map<std::string, std::string>> elementNames;
    int timeProtocol = 0; // 1: key times given as frame counts

    // Polygon building: BeginPolygon starts a polygon of the given material number, AddPolygonVertex
    // adds a corner, EndPolygon closes it.
    void BeginPolygon(Mesh& mesh, int material);
    void AddPolygonVertex(Mesh& mesh, int controlPoint);
    void EndPolygon(Mesh& mesh);

    // The material of polygon p of mesh: the number it was begun with (0 when none was given).
    int PolygonMaterial(const Mesh& mesh, int polygon) const;
    const PhongMaterial* FindMaterial(const SurfaceMaterial* material) const;
    // The mesh's global matrix at bind time: the product of the local matrices up to the root.
    static Math::Mat4x4 GlobalTransform(const Node& node);

private:
    std::vector<int> OpenPolygon;
    const Mesh* OpenMesh = nullptr;
    mutable Tasks::TaskHandle<void> AnimationFill;
};

// The writer formats the kit offers, in registry order.
struct WriterFormat {
    std::string description;
    bool isFbx = true;
    bool binary = false;
};
const std::vector<WriterFormat>& WriterRegistry();
// The native writer (binary FBX).
int NativeWriterFormat();
// The registry's entry of format; null, with error filled, when there is no scene or no such format.
const WriterFormat* CheckedWriterFormat(const void* scene, int format, std::string& error);

// Writes a scene into a file. A writer never leaves a half-written file over a good one: the bytes are
// built in memory and go to the path through an atomic write. False with error filled on failure.
class Writer {
public:
    virtual ~Writer() = default;
    virtual bool Write(std::shared_ptr<const ExportScene> scene, const std::string& path, int format,
                       const IOSettings& settings, std::string& error) = 0;
};

using WriterFactory = std::function<std::unique_ptr<Writer>()>;

// The writer through assimp's FBX exporter.
std::unique_ptr<Writer> MakeAssimpWriter();
// The kit's FBX file writer, the one the exporter uses unless told otherwise.
std::unique_ptr<Writer> MakeFileWriter();

} // namespace TAVO::FbxKit
