#pragma once
// AssimpLoader: brings glTF, GLB, VRM, OBJ, STL, USD and BVH files (and FBX or DAE when the user
// forces it) into the scene graph through assimp. The controller stores the file name and the import
// options, then runs Load on its worker thread (one job at a time).
//
// Load reads the whole file into an assimp scene first: glTF in this process once the lengths it
// declares are checked against its bytes, every other format in the memory-limited reader process
// (ForeignRead.h), so no file takes more than 256 MB plus 20 times its size. Every name is then made
// valid UTF-8 by the format's rule. A file that cannot be read, or holds nothing to import, leaves the
// scene graph, the current scene and "SceneScale" untouched and shows "File could not be loaded" with
// the file and the reason; parts the reader dropped are named in an orange line. Otherwise
// the conversion builds materials (task batches), the object-model tree with meshes and skins, and
// the animation keys and curve nodes without any lock, then holds GlobalSceneMutex once over the
// scene-graph nodes and the bind lists, and adds the animation curves in slices of about 2 ms of it,
// each ending after a whole channel, so that the viewport keeps drawing. The caller of Load must not
// hold GlobalSceneMutex.
//
// Progress: the value and text are written by the job and read by the interface from the GUI thread;
// every write and read goes through one small mutex. SceneGraph::UpdateProgressImport is emitted after
// each change.
#include "importexport/assimp/AssimpMeshes.h"
#include "importexport/common/ImportHelpers.h"

#include "core/math/Mat4x4.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct aiNode;
struct aiScene;

namespace TAVO::Base {
class BaseNode;
class Transform;
} // namespace TAVO::Base
namespace TAVO::Skeleton {
class Joint;
}
namespace TAVO::SceneObj {
class Material;
class Mesh;
} // namespace TAVO::SceneObj

namespace TAVO::ImportExport {

class AssimpLoader : public QObject {
    Q_OBJECT

public:
    AssimpLoader();
    ~AssimpLoader() override;

    // The assimp post-processing steps of a load: exactly aiProcess_FixInfacingNormals (8192), or
    // with leftHanded aiProcess_MakeLeftHanded | aiProcess_FixInfacingNormals |
    // aiProcess_FlipWindingOrder (16785412). No triangulation, joining or bone limit.
    static unsigned PostProcessFlags(bool leftHanded);
    // Whether the file is read into memory and given to assimp as binary glTF: its complete suffix
    // (everything after the first "." of the file name), upper-cased, contains "VRM".
    static bool IsVrmFileName(const std::string& fileName);
    // glTF, GLB and VRM files are read in this process after their declared lengths are checked;
    // every other file is read in the memory-limited reader process (ForeignRead.h).
    static bool IsGltfFileName(const std::string& fileName);

    void SetFileName(const std::string& fileName);
    std::string GetFileName() const;
    // Lights, meshes and invertZAxis are stored only: meshes are always imported, the file's lights
    // and cameras are never made and no Z inversion is applied.
    void SetImportParams(bool lights, bool meshes, bool animations, bool textures, bool leftHanded,
                         bool invertZAxis, double importScale);

    double GetImportProgress() const;
    std::string GetImportProgressText() const;
    // The longest hold of GlobalSceneMutex by the last conversion, in milliseconds (0 before any).
    double GetLastSceneHoldMs() const;
    // The peak resident memory of the reader process of the last load, in bytes; -1 when the last
    // file was read in this process or the reader was ended before it could answer.
    std::int64_t GetLastReaderPeakBytes() const { return LastReaderPeakBytes.load(); }

    // The import (see the file comment). Reports through progress, log lines and LogToGUI; true when
    // the file was read and converted, false when it could not be read (nothing changed).
    bool Load();

signals:
    // Emitted by the import job after Load returns, whether or not the file was read.
    void FileImported();

private:
    // The file read into an assimp scene the loader owns, or null with the reason.
    std::unique_ptr<aiScene> ReadScene(const std::string& fileName, unsigned flags, std::string& reason);
    // "File could not be loaded" with the file and the reason, in orange; nothing changes.
    static void RefuseFile(const std::string& fileName, const std::string& reason);
    // Why the read scene holds nothing to import (no mesh with geometry, no joint, no animated
    // channel), or empty.
    std::string NothingToImport(const aiScene& scene) const;
    // No mesh with geometry, no joint and no animated channel (nodes there may be).
    bool NothingButNodes(const aiScene& scene) const;
    // An orange line naming what the file declares but the reader did not give.
    void ReportDroppedParts(const std::string& fileName, const aiScene& scene) const;

    // Text := text; value := value, or added to the current value. Then UpdateProgressImport.
    void SetProgress(const std::string& text, double value, bool add);

    // The whole conversion of the read scene (the caller holds no lock). The scene is freed on the
    // way, each part once nothing more is read from it: the meshes after the object-model tree, the
    // rest after the animation keys.
    void ConvertToSceneGraph(std::unique_ptr<aiScene> scene);
    void ImportMaterials(const aiScene& scene);
    std::shared_ptr<Base::BaseNode> AssimpSceneTraverse(const aiScene& scene, const aiNode* node, int depth);
    std::shared_ptr<Base::BaseNode> MakeNode(const aiScene& scene, const aiNode& node);
    std::shared_ptr<Skeleton::Joint> CreateJoint(const aiNode& node) const;
    std::shared_ptr<Base::Transform> CreateTransform(const aiNode& node) const;
    std::shared_ptr<Base::Transform> ImportMesh(const aiScene& scene, const aiNode& node);
    // The scene-graph nodes and bind lists of the conversion; answers the new Scene node's UUID.
    // The caller holds GlobalSceneMutex.
    std::string AddToSceneGraphLocked();
    void WriteBindListsLocked();
    // Lets go of the conversion's maps and sets: after a conversion the scene graph alone owns what
    // it made, so deleting the import frees it.
    void ReleaseConversionState();

    // Settings, read by the job; set on the GUI thread between jobs.
    mutable std::mutex SettingsMutex;
    std::string ImportFileName;
    bool ImportLights = true;
    bool ImportMeshes = true;
    bool ImportAnimations = true;
    bool ImportTextures = true;
    bool LeftHanded = false;
    bool InvertZAxis = false;
    double ImportScale = 1.0;

    ImportProgressPair Progress;

    // State of the conversion under way (worker thread only), emptied when it ends.
    std::string ImportDirectory;
    double UnitScale = 1.0;
    double TimelineFps = 24.0;
    std::map<std::string, std::shared_ptr<Base::BaseNode>> Name2Node;
    std::set<std::string> BoneNames;
    std::set<std::shared_ptr<Base::BaseNode>> SceneNodes;
    std::map<int, std::shared_ptr<SceneObj::Material>> MatIndex2Material;
    std::vector<std::shared_ptr<Base::BaseNode>> Materials;
    std::map<std::shared_ptr<SceneObj::Mesh>, std::map<std::string, Math::Mat4x4>> MeshToBindMatrices;
    std::string RootName;
    // Nodes a glTF skin lists as joints, also of skins no mesh uses (assimp carries only used ones).
    std::vector<std::string> SkinJoints;
    // What the glTF file declares, to tell what the reader dropped.
    struct DeclaredParts {
        std::size_t meshes = 0, animations = 0, skins = 0;
        bool known = false;
    } DeclaredGltf;
    std::atomic<double> LastSceneHoldMs{0.0};
    std::atomic<std::int64_t> LastReaderPeakBytes{-1};
};

// The one loader of the program, created on first use and living until the process ends.
AssimpLoader& GetAssimpLoader();

} // namespace TAVO::ImportExport
