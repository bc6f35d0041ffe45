#pragma once
// GLTFJsonExporter: writes the scene graph as glTF 2.0, either a folder holding "<name>.gltf", the
// "<name>.bin" buffer and the texture pictures, or one binary ".glb" container.
//
// The controller stores the file name, the selection mode and the dialog's settings, then runs Export
// on its worker thread (one job at a time). Export reads the static part of the scene (materials,
// nodes, meshes, skins) under GlobalSceneMutex and holds it once more for the whole animation step,
// which switches animation stacks, reconnects curves, moves the timeline and solves IK per frame. The
// caller of Export must not hold GlobalSceneMutex.
//
// What is written is valid glTF: empty arrays, buffers and skins are left out, and what depends on
// them goes too (a mesh without primitives, a node's "mesh" and "skin"); only the extensions in use
// are declared, none as required; every file goes through WriteFileAtomically and a failed write
// reaches the user as a red message.
//
// Progress: the value and text are written by the job and read from the GUI thread through one small
// mutex; SceneGraph::UpdateProgressExport is emitted after each change.
#include "core/objectmodel/records/BindMatrices.h"
#include "core/objectmodel/records/PixmapByteArray.h"
#include "core/objectmodel/records/PrimitiveInfo.h"
#include "core/objectmodel/records/WeightInfo.h"
#include "core/objectmodel/records/VertexInfo.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace TAVO::SG {
class SGBaseNode;
}

namespace TAVO::ImportExport {

class GLTFJsonExporter : public QObject {
    Q_OBJECT

public:
    GLTFJsonExporter();
    ~GLTFJsonExporter() override;

    // Output location: ".gltf" (any complete suffix holding "GLTF", case-blind) writes into a new
    // folder named after the base name (the file name up to its first "."), made here; otherwise a
    // suffix holding "GLB" writes the path itself as one binary file.
    void SetExportFilename(const std::string& path);
    void SetSelectedOnly(bool selectedOnly);
    // The export dialog's settings; embed media and binary file are not used by glTF. A scale that is
    // not a finite number above 0 is refused with a log line (the previous scale stays).
    void SetExportParams(bool lights, bool meshes, bool animations, bool bake, bool embedMedia,
                         bool allAnimations, bool binary, double scale);

    // The export (see the file comment). Emits FileExported at its end, after success or failure.
    void Export();

    double GetExportProgress() const;
    std::string GetExportProgressText() const;
    // How long the last export held GlobalSceneMutex for its animation step, and in all, in ms.
    double GetLastAnimationHoldMs() const { return LastAnimationHoldMs.load(); }
    double GetLastTotalHoldMs() const { return LastTotalHoldMs.load(); }
    // Whether the last Export wrote every file.
    bool GetLastExportSucceeded() const { return LastExportSucceeded.load(); }

    // Settings as stored (for the controller and tests).
    bool IsGlb() const { return Glb; }
    std::string GetExportPath() const { return ExportPath; }
    std::string GetFileBaseName() const { return FileBaseName; }
    double GetScaleFactor() const { return ScaleFactor; }
    bool GetExportLights() const { return ExportLights; }
    bool GetExportMeshes() const { return ExportMeshes; }
    bool GetExportAnimations() const { return ExportAnimations; }

    // The "generator" text is "Posewright version " followed by this (the application's version).
    static void SetApplicationVersion(const std::string& version);

    // The influence list written for one vertex (also used by tests): slots whose joint number lies
    // outside bindCount or whose weight is not above 0 are cleared, a repeated joint adds its weight to
    // the slot that named it first and is cleared, then bind positions become skin positions through
    // remap (-1: not exported, cleared), and the weights are normalised (none left: joint 0 gets 1).
    struct Influences {
        uint16_t joints[4] = {0, 0, 0, 0};
        float weights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    };
    static Influences MakeInfluences(const float joints[4], const float weights[4], std::size_t bindCount,
                                     const std::vector<int>& remap);

signals:
    void FileExported();

private:
    struct MeshEntry {
        int node = -1;         // index in Nodes of the Transform that holds the mesh
        std::string meshUUID;
        int meshCount = 0;     // Mesh children of that Transform
    };

    void SetProgress(const std::string& text, double value, bool add);
    void ResetTables();

    // Appends a block to the buffer and records its bufferView (target 0: none); answers its index.
    int AppendBlock(const void* data, std::size_t size, int target);
    // Appends a block of floats, its bufferView and an accessor with min and max over components.
    int AppendFloatAccessor(const std::vector<float>& values, int components, const char* type, int target);
    int AddAccessor(int bufferView, int componentType, std::size_t count, const char* type, const QJsonArray& min,
                    const QJsonArray& max);

    // The writers, each called with GlobalSceneMutex held.
    void AddMaterialsLocked();
    std::map<int, int> AddTexturesLocked(const SG::SGBaseNode& material);
    int AddImage(const SceneObj::QPixmapByteArray& image);
    void AddNodesLocked(const std::string& uuid, int depth);
    int MakeNodeLocked(SG::SGBaseNode& node);
    void AddTransformChildrenLocked(SG::SGBaseNode& node, int nodeIndex);
    QJsonObject MakeLightLocked(SG::SGBaseNode& light);
    // What the mesh writer needs of one mesh, copied under the lock and turned into data without it.
    struct MeshInput {
        MeshEntry entry;
        std::string name;
        SceneObj::VertexInfo vertices;
        std::vector<SceneObj::PrimitiveRecord> polygons;
        SceneObj::bindMatrices bind;
        std::vector<SceneObj::WeightRecord> weights;
        std::vector<std::string> skinJoints; // the bind joints exported as nodes, in bind order
    };
    std::vector<MeshInput> CollectMeshesLocked();
    void AddMeshes(std::vector<MeshInput>& meshes);
    bool SelectedOnlyKeepsMeshLocked(SG::SGBaseNode& mesh);
    std::vector<std::string> ExportedSkinJoints(const SceneObj::bindMatrices& bind) const;
    QJsonArray MakeMeshPrimitives(MeshInput& mesh);
    QJsonObject MakePrimitive(const SceneObj::VertexInfo& vertices, const std::vector<uint32_t>& indices,
                              const std::vector<Influences>* influences);
    void AddSkinsLocked();
    void AddSceneRootsAndChildrenLocked();

    // Animation step (GlobalSceneMutex held by ExportAnimationStacks for all of it).
    void ExportAnimationStacks();
    void AddAnimationsLocked(const std::string& name);
    void BakedRecruitedLocked(const std::set<std::string>& recruited, double start, double end, double step,
                              double fps, QJsonArray& samplers, QJsonArray& channels);
    // Writes one sampler and its channel: times in frames (seconds = frame / fps), values with k
    // components per time.
    void AddChannel(int node, const char* path, const std::vector<float>& frames, const std::vector<float>& values,
                    int components, double fps, QJsonArray& samplers, QJsonArray& channels);

    QByteArray DocumentJson(bool compact) const;
    bool WriteOutput(std::string& error);

    // Settings (set on the GUI thread between jobs).
    bool Glb = false;
    std::string ExportPath;
    std::string FileBaseName;
    bool FolderCreationFailed = false;
    bool SelectedOnly = false;
    bool ExportLights = true;
    bool ExportMeshes = true;
    bool ExportAnimations = true;
    bool BakeAnimations = false;
    bool ExportAllAnimations = false;
    double ScaleFactor = 1.0;

    mutable std::mutex ProgressMutex;
    double Progress = 0.0;
    std::string ProgressText;
    double ProgressTotal = 1.0;

    // Per export.
    int ImageCount = 0;
    QByteArray BinData;
    std::vector<QJsonObject> Nodes;
    std::vector<QJsonObject> Scenes;
    std::vector<std::string> SceneUUIDs;
    std::vector<QJsonObject> Meshes;
    std::vector<QJsonObject> BufferViews;
    std::vector<QJsonObject> Accessors;
    std::vector<QJsonObject> Materials;
    std::vector<QJsonObject> Lights;
    std::vector<QJsonObject> Images;
    std::vector<QJsonObject> Textures;
    std::vector<QJsonObject> Skins;
    std::vector<QJsonObject> Animations;
    std::vector<std::string> NodeUUIDs;             // scene-graph UUID of each node (empty: none)
    std::map<std::string, int> UUID2Node;           // exported node of a scene-graph UUID
    std::map<QByteArray, int> Image2Texture;        // texture of an image already written, by its bytes
    std::map<int, std::string> SkinnedMeshNodes;    // node carrying a skinned mesh → mesh UUID
    std::vector<int> SceneRootNodes;
    std::vector<MeshEntry> MeshEntries;
    std::set<std::string> ExtensionsUsed;
    std::vector<std::pair<std::string, QByteArray>> ImageFiles; // .gltf pictures: file name, bytes

    std::atomic<double> LastAnimationHoldMs{0.0};
    std::atomic<double> LastTotalHoldMs{0.0};
    std::atomic<bool> LastExportSucceeded{false};
};

// Milliseconds from started to now (the lock hold times).
double MsSince(std::chrono::steady_clock::time_point started);

// The one glTF exporter of the program, created on first use and living until the process ends.
GLTFJsonExporter& GetGLTFJsonExporter();

} // namespace TAVO::ImportExport
