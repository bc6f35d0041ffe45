/*
 * Stands in for the kit's FBX reader and builds small kit scenes, so that loader tests can run
 * without a file on disk. ImportFake stores a test's build function in the shared KitFake and
 * installs its factory on the loader; the reader made by that factory logs each call, runs the
 * build function on the kit scene and returns the preset result. The Add functions are the pieces
 * such build functions are made of. MeshNamed and OnlyMesh then fetch the imported mesh from the
 * scene graph under its mutex.
 */
#include "tests/importexport/FbxKitFake.h"

#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/mesh/Mesh.h"

namespace TAVO::Testing {

namespace {

class FakeReader : public FbxKit::Reader {
public:
    explicit FakeReader(KitFake& fake) : Fake(fake) {}
    bool Open(const std::string& path) override
    {
        // Logged before the result is known to the caller, so a refused open still appears in
        // calls.
        Fake.calls.push_back("Open " + path);
        return Fake.opens;
    }
    bool Read(FbxKit::Scene& scene) override
    {
        Fake.calls.push_back("Read");
        // The scene is filled even when reads is false, so a failed read can leave a partly built
        // scene for the loader to discard.
        if (Fake.build)
            Fake.build(scene);
        return Fake.reads;
    }

private:
    KitFake& Fake;
};

} // namespace

FbxKit::ReaderFactory KitFake::Factory()
{
    // The factory captures this, so the KitFake must outlive the loader's use of it; readers made
    // by it share one call log.
    return [this] { return std::make_unique<FakeReader>(*this); };
}

FbxKit::Node& AddNode(FbxKit::Scene& scene, const std::string& name, FbxKit::AttributeType type, FbxKit::Node* parent,
                      Math::Vec3 translation)
{
    FbxKit::Node& node = scene.CreateNode(name, parent);
    node.lclTranslation = translation;
    // A light needs its own class because tests cast the attribute to FbxKit::Light. Mesh and
    // Unknown nodes get no attribute here; AddQuadMesh adds the mesh later.
    if (type == FbxKit::AttributeType::Light)
        node.AddNodeAttribute(std::make_shared<FbxKit::Light>(name));
    else if (type != FbxKit::AttributeType::Mesh && type != FbxKit::AttributeType::Unknown)
        node.AddNodeAttribute(std::make_shared<FbxKit::NodeAttribute>(type, name));
    return node;
}

FbxKit::Mesh& AddQuadMesh(FbxKit::Node& node, const std::string& meshName)
{
    auto mesh = std::make_shared<FbxKit::Mesh>(meshName);
    mesh->controlPoints = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
    mesh->AddPolygon({0, 1, 2, 3});
    FbxKit::Layer& layer = mesh->LayerAt(0);
    layer.normals = std::make_shared<FbxKit::LayerElement<Math::Vec3>>();
    layer.normals->directArray.assign(4, {0, 0, 1});
    layer.uvs = std::make_shared<FbxKit::LayerElement<FbxKit::UV>>();
    layer.uvs->directArray = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    node.AddNodeAttribute(mesh);
    return *mesh;
}

FbxKit::Cluster& AddCluster(FbxKit::Mesh& mesh, FbxKit::Node* link, std::vector<std::pair<int, double>> weights,
                            Math::Vec3 linkTranslation)
{
    if (mesh.skins.empty())
        mesh.skins.push_back(std::make_shared<FbxKit::Skin>());
    auto cluster = std::make_shared<FbxKit::Cluster>();
    cluster->link = link;
    for (const auto& [point, weight] : weights) {
        cluster->indices.push_back(point);
        cluster->weights.push_back(weight);
    }
    // Elements 12 to 14 hold the translation; a link at (0, 150, 0) sets element 13 to 150, with
    // no unit scaling.
    cluster->transformLinkMatrix.m[12] = linkTranslation.x;
    cluster->transformLinkMatrix.m[13] = linkTranslation.y;
    cluster->transformLinkMatrix.m[14] = linkTranslation.z;
    mesh.skins.front()->clusters.push_back(cluster);
    return *cluster;
}

void FbxImportTest::SetUp()
{
    ImportTest::SetUp();
    Fbx = std::make_unique<ImportExport::FBXLoader>();
}

void FbxImportTest::TearDown()
{
    Fbx.reset();
    ImportTest::TearDown();
}

void FbxImportTest::ImportFake(const std::function<void(FbxKit::Scene&)>& build, const std::string& name, double scale,
                               bool animations, bool textures)
{
    // Only build is replaced: opens, reads and the call log carry over from an earlier import in
    // the same test.
    Fake.build = build;
    Fbx->SetKitReader(Fake.Factory());
    Fbx->SetFileName(name);
    Fbx->SetImportParams(true, true, animations, textures, scale);
    Fbx->Load();
}

void FbxImportTest::ImportFile(const std::string& path, double scale)
{
    Fbx->SetKitReader({});
    Fbx->SetFileName(path);
    Fbx->SetImportParams(true, true, true, true, scale);
    Fbx->Load();
}

std::shared_ptr<SceneObj::Mesh> FbxImportTest::MeshNamed(const std::string& name) const
{
    const std::string uuid = NodeNamed(name);
    std::lock_guard lock(GlobalSceneMutex);
    SG::SGBaseNode* node = SG::SceneGraph::GetInstance()->GetSGNode(uuid);
    return node ? std::dynamic_pointer_cast<SceneObj::Mesh>(node->GetObject()) : nullptr;
}

std::shared_ptr<SceneObj::Mesh> FbxImportTest::OnlyMesh() const
{
    std::lock_guard lock(GlobalSceneMutex);
    const auto meshes = SG::SceneGraph::GetInstance()->GetUUIDsOfType(ToInt(NodeType::Mesh));
    // EXPECT rather than ASSERT, since ASSERT returns without a value and this function has to
    // return one.
    EXPECT_EQ(meshes.size(), 1u);
    SG::SGBaseNode* node = meshes.empty() ? nullptr : SG::SceneGraph::GetInstance()->GetSGNode(meshes.front());
    return node ? std::dynamic_pointer_cast<SceneObj::Mesh>(node->GetObject()) : nullptr;
}

} // namespace TAVO::Testing
