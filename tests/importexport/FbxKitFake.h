#pragma once
// The recording fake of the FBX kit's reader: it "opens" any path unless told not to, fills the kit
// scene with what the test builds, and records each call with its path. Tests install it on a loader
// with FBXLoader::SetKitReader; the loader's LastKitCalls then lists the kit operations in order.
#include "importexport/fbx/FBXLoader.h"
#include "importexport/fbxkit/FbxKit.h"
#include "tests/importexport/ImportFixture.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace TAVO::Testing {

struct KitFake {
    bool opens = true;
    bool reads = true;
    std::function<void(FbxKit::Scene&)> build;
    std::vector<std::string> calls; // "Open <path>", "Read"

    FbxKit::ReaderFactory Factory();
};

// Builders of kit scenes, in file units (centimetres unless the test changes the unit).
FbxKit::Node& AddNode(FbxKit::Scene& scene, const std::string& name, FbxKit::AttributeType type,
                      FbxKit::Node* parent = nullptr, Math::Vec3 translation = {0, 0, 0});
// A quad mesh on node (control points (0,0,0), (100,0,0), (100,100,0), (0,100,0), normals +Z by
// control point, UVs by control point); returns the mesh.
FbxKit::Mesh& AddQuadMesh(FbxKit::Node& node, const std::string& meshName = "Quad");
// A cluster on mesh's first skin (made when missing) binding link with the given control point
// weights; its link matrix is the link's translation as stored.
FbxKit::Cluster& AddCluster(FbxKit::Mesh& mesh, FbxKit::Node* link, std::vector<std::pair<int, double>> weights,
                            Math::Vec3 linkTranslation = {0, 0, 0});

// Import tests through the FBX loader; the assimp loader of ImportTest stays unused.
class FbxImportTest : public ImportTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Imports a fake file (name as the path) built by build.
    void ImportFake(const std::function<void(FbxKit::Scene&)>& build, const std::string& name = "walk.fbx",
                    double scale = 1.0, bool animations = true, bool textures = true);
    // Imports a real file through the assimp-backed kit.
    void ImportFile(const std::string& path, double scale = 1.0);
    std::shared_ptr<SceneObj::Mesh> MeshNamed(const std::string& name) const;
    // The mesh object of the scene's only mesh node (null when there is none).
    std::shared_ptr<SceneObj::Mesh> OnlyMesh() const;
    // "TransX/Y/Z" or "ScaleX/Y/Z" of a node.
    Math::Vec3 Triple(const std::string& uuid, const std::string& prefix) const
    {
        return {Value<double>(uuid, prefix + "X"), Value<double>(uuid, prefix + "Y"), Value<double>(uuid, prefix + "Z")};
    }
    std::string LogText() const { return Log->Text(); }

    std::unique_ptr<ImportExport::FBXLoader> Fbx;
    KitFake Fake;
};

} // namespace TAVO::Testing
