#pragma once
// The FBX kit's entry objects: a manager that owns the IO settings and the reader, an importer that
// opens a file and fills a Scene, and a geometry converter. The file formats themselves are read by
// a Reader: FBX (binary and ASCII) by the kit's own record readers, DAE through assimp, unless a test
// installs a fake.
//
// Every kit operation the loader calls is appended to the manager's call list (its public name), so
// a test can check the order of calls as well as their effect.
#include "importexport/fbxkit/FbxKitScene.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TAVO::FbxKit {

// Reads one file into a kit scene. Open checks that the file exists and that its format is one the
// reader knows; Read fills the scene (false: the file could not be read as a whole).
class Reader {
public:
    virtual ~Reader() = default;
    virtual bool Open(const std::string& path) = 0;
    virtual bool Read(Scene& scene) = 0;
    // Why the last Open or Read failed, for the user (empty when the reader cannot say).
    virtual std::string Error() const { return {}; }
};

using ReaderFactory = std::function<std::unique_ptr<Reader>()>;

// The assimp-backed reader (FBX and DAE).
std::unique_ptr<Reader> MakeAssimpReader();
// The kit's own FBX reader: the file's records (binary or ASCII) into a scene (FbxRecordScene.cpp).
std::unique_ptr<Reader> MakeRecordReader();
// The reader a manager uses by default: the record reader for FBX files, assimp for DAE files.
std::unique_ptr<Reader> MakeFileReader();

struct FbxDocument;
// The kit scene from a document's records; false (error filled) when the document is no FBX scene.
bool BuildScene(const FbxDocument& document, Scene& scene, std::string* error);

struct IOSettings {
    std::string name;
    // Boolean options by path ("Export|AdvOptGrp|Fbx|Material", ...); an unset one reads false.
    std::map<std::string, bool> boolProperties;
    void SetBoolProp(const std::string& path, bool value) { boolProperties[path] = value; }
    bool GetBoolProp(const std::string& path) const
    {
        const auto found = boolProperties.find(path);
        return found != boolProperties.end() && found->second;
    }
};

class Manager {
public:
    // The manager reads files through readers made by makeReader (the assimp reader when empty).
    static std::unique_ptr<Manager> Create(ReaderFactory makeReader = {});

    void SetIOSettings(std::shared_ptr<IOSettings> settings) { Settings = std::move(settings); }
    IOSettings* GetIOSettings() const { return Settings.get(); }
    std::unique_ptr<Reader> MakeReader() const;

    // The kit operations called so far, in order.
    std::vector<std::string> calls;
    void Record(const std::string& call) { calls.push_back(call); }

private:
    ReaderFactory ReaderMaker;
    std::shared_ptr<IOSettings> Settings;
};

class Importer {
public:
    explicit Importer(Manager& manager) : Owner(manager) {}
    // False when the file cannot be opened or its format is not known; format -1 detects it.
    bool Initialize(const std::string& fileName, int fileFormat, IOSettings* settings);
    // Fills scene from the initialised file; false when the file could not be read as a whole.
    bool Import(Scene& scene);
    // Why Initialize or Import failed, when the reader said.
    std::string GetLastError() const { return LastError; }

private:
    Manager& Owner;
    std::unique_ptr<Reader> FileReader;
    std::string LastError;
};

class GeometryConverter {
public:
    explicit GeometryConverter(Manager& manager) : Owner(manager) {}
    // Drops polygons with fewer than three corners or a corner outside the control points; true
    // when any was dropped.
    bool RemoveBadPolygonsFromMeshes(Scene& scene);
    // Splits each mesh whose material element maps by polygon onto several materials into one mesh
    // per material (replace: the new meshes take the old one's place on its node).
    bool SplitMeshesPerMaterial(Scene& scene, bool replace);
    // Rebuilds layer 0's normals by polygon vertex from the mesh's existing normal element; false
    // when the mesh has none to start from.
    bool EmulateNormalsByPolygonVertex(Mesh& mesh);

private:
    Manager& Owner;
};

} // namespace TAVO::FbxKit
