#pragma once
// FBXLoader: brings FBX (binary and ASCII) and DAE files into the scene graph through our FBX kit.
// The controller stores the file name and the options, then runs Load on its worker thread.
//
// Load reads the file into a kit scene, multiplies every length by the unit scale (metres per file
// unit times the import scale), turns the scene to the OpenGL axis system (Y up, right-handed) when
// it differs, and builds the object-model tree (transforms, joints, lights, meshes with skins,
// materials) without any lock. It then holds GlobalSceneMutex once over the new Scene node, the
// scene-graph nodes, the meshes' skin data and the animation; after that it writes the joints' bind
// poses and loads the texture images (task batches), each write in its own short hold.
// A file that cannot be opened or read leaves the scene graph, the current scene and "SceneScale"
// untouched and shows a red message. The caller of Load must not hold GlobalSceneMutex.
//
// Progress: value and text are written by the job and read from the GUI thread through one small
// mutex; SceneGraph::UpdateProgressImport is emitted after each change.
#include "importexport/common/ImportHelpers.h"
#include "importexport/fbxkit/FbxKit.h"

#include "core/math/Mat4x4.h"
#include "core/objectmodel/records/BindMatrices.h"

#include <QObject>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace TAVO::Base {
class BaseNode;
class Transform;
} // namespace TAVO::Base
namespace TAVO::Skeleton {
class Joint;
}
namespace TAVO::SceneObj {
class Light;
class Material;
class Mesh;
} // namespace TAVO::SceneObj

namespace TAVO::ImportExport {

// Four (weight, cluster index) pairs of one control point; fewer while the skin is read.
struct ControlPointInfluences {
    int controlPoint = -1;
    std::vector<float> weights;
    std::vector<int> clusters;
};

// A skin's bind matrix for one cluster (link identity, matrix) and the cluster it came from.
struct ClusterBind {
    const FbxKit::Node* link = nullptr;
    Math::Mat4x4 matrix;
    int cluster = 0;
};

// Reads the skins of mesh (the last skin wins): up to four influences per control point (the
// smallest replaced by a larger newcomer, weights as stored), one bind matrix per linked cluster
// (translation times unitScale) and one record per link. meshNode gives the mesh's geometric offset.
// A cluster whose control point index lies outside the mesh makes the result false.
bool ReadSkins(const FbxKit::Mesh& mesh, const FbxKit::Node& meshNode, double unitScale,
               std::vector<ControlPointInfluences>& influences, std::vector<ClusterBind>& binds,
               std::map<const FbxKit::Node*, SceneObj::BindPoseEntry>& records);

class FBXLoader : public QObject {
    Q_OBJECT

public:
    FBXLoader();
    ~FBXLoader() override;

    void SetFileName(const std::string& fileName);
    std::string GetFileName() const;
    // A scale of 0 or less (or not a number) is refused with a log line: the previous one stays.
    void SetImportParams(bool lights, bool meshes, bool animations, bool textures, double scale);
    double GetImportScale() const;

    double GetImportProgress() const;
    std::string GetImportProgressText() const;

    // The import (see the file comment); false when the file could not be read (nothing changed).
    bool Load();
    // Reads the first mesh of a small FBX file (icon meshes); touches no scene graph. Empty when
    // the file holds none or cannot be read.
    std::shared_ptr<SceneObj::Mesh> ReadMeshFromFile(const std::string& path);
    // Releases the kit objects and clears the per-import maps.
    void DeleteFbxScene();

    // Tests: the kit reads files through readers made by this factory (assimp's when empty), and
    // the kit calls of the last import are kept here.
    void SetKitReader(FbxKit::ReaderFactory factory) { MakeReader = std::move(factory); }
    const std::vector<std::string>& LastKitCalls() const { return KitCalls; }
    double GetUnitScale() const { return UnitScale; }

signals:
    // Emitted by the import job after Load returns, whether or not the file was read.
    void FileImported();

private:
    void SetProgress(const std::string& text, double value, bool add);
    // Steps 2–13 of Load: a kit scene of fileName, converted to unit scale and axes; null on failure
    // (the red message is the caller's). withLog: the log lines and progress of Load.
    bool ReadKitScene(const std::string& fileName, bool withLog);

    void ConvertToSceneGraph();
    void AddToSceneGraphLocked();
    void WriteSkinDataLocked();
    void ImportBindPoses();

    // Node tree.
    std::shared_ptr<Base::BaseNode> CollectNodes(FbxKit::Node* node, int depth);
    std::shared_ptr<Base::Transform> CreateTransform(FbxKit::Node& node);
    std::shared_ptr<Skeleton::Joint> CreateJoint(FbxKit::Node& node, bool fromSkeleton);
    std::shared_ptr<SceneObj::Light> CreateLight(FbxKit::Node& node);
    std::shared_ptr<Base::Transform> ImportMesh(FbxKit::Node& node);
    // One mesh attribute; null (with a message) when its indices do not fit the mesh.
    std::shared_ptr<SceneObj::Mesh> ConvertMesh(FbxKit::Node& node, FbxKit::Mesh& mesh, int position);
    std::vector<std::shared_ptr<SceneObj::Material>> ImportMaterials(const FbxKit::Node& node, const FbxKit::Mesh& mesh);
    std::shared_ptr<SceneObj::Material> ConvertMaterial(const FbxKit::SurfaceMaterial& material);
    void LoadTextures();

    // Animation (caller holds GlobalSceneMutex).
    void ImportAnimationStacksLocked(const std::string& sceneUUID);

    FbxKit::ReaderFactory MakeReader;
    std::vector<std::string> KitCalls;

    // Settings, set on the GUI thread between jobs.
    mutable std::mutex SettingsMutex;
    std::string ImportFileName;
    bool ImportLights = true;
    bool ImportMeshes = true;
    bool ImportAnimations = true;
    bool ImportTextures = true;
    double ImportScale = 1.0;

    ImportProgressPair Progress;

    // State of the job under way (worker thread only).
    std::string MeshFileName;
    std::unique_ptr<FbxKit::Manager> KitManager;
    std::unique_ptr<FbxKit::Scene> KitScene;
    double UnitScale = 0.01;
    std::string ReadError; // why the kit could not read the last file, when it said
    std::string KitFileName; // the file the kit scene was read from, for the lines that name it
    bool LoadMeshes = true;
    bool LoadLights = true;
    bool ReportProgress = true;
    std::map<const FbxKit::Node*, std::shared_ptr<Base::BaseNode>> FbxNode2Node;
    std::set<std::shared_ptr<Base::BaseNode>> SceneNodes;
    std::vector<std::shared_ptr<SceneObj::Material>> Materials;
    std::map<const FbxKit::Node*, std::shared_ptr<Base::BaseNode>> FbxNode2Joint;
    std::map<std::shared_ptr<SceneObj::Mesh>, std::vector<ClusterBind>> MeshToBindMatrices;
    std::map<std::shared_ptr<SceneObj::Mesh>, std::map<const FbxKit::Node*, SceneObj::BindPoseEntry>> MeshToClusterBinds;
    // Images the file carries, by the texture file name they stand for (no such file beside it).
    std::map<std::string, std::string> EmbeddedImages;
};

// The one loader of the program, created on first use and living until the process ends.
FBXLoader& GetFBXLoader();

} // namespace TAVO::ImportExport
