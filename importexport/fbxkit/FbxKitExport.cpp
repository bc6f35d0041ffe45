/*
 * Holds the exporter's scene while it is built and picks the format to write it in. Polygons are
 * collected corner by corner and handed to the mesh when closed, with their material numbers kept
 * beside the mesh. Animation may be filled in by a pool task, which has to be waited for before
 * anything reads it or the scene goes away.
 */
#include "importexport/fbxkit/FbxKitExport.h"

#include "core/tasks/TaskPool.h"

namespace TAVO::FbxKit {

// The wait comes before any member is destroyed, as the fill may still be writing to them. What
// the fill threw is dropped here, since a destructor must not throw; call FinishAnimation
// beforehand to see it.
ExportScene::~ExportScene()
{
    try {
        FinishAnimation();
    } catch (...) {
    }
}

void ExportScene::FillAnimationAhead(std::function<void()> fill)
{
    // An earlier fill is finished before its handle is overwritten; if it threw, the exception
    // leaves here and the new fill is not submitted.
    FinishAnimation();
    AnimationFill = Tasks::TaskPool::Instance().Submit(std::move(fill));
}

void ExportScene::FinishAnimation() const
{
    if (AnimationFill.valid())
        Tasks::TaskPool::Instance().GetHelping(AnimationFill);
}

// The material is stored at the start, the polygon only by EndPolygon. Each begun polygon must
// therefore be ended, or later material numbers no longer line up with the mesh's polygons.
void ExportScene::BeginPolygon(Mesh& mesh, int material)
{
    OpenMesh = &mesh;
    OpenPolygon.clear();
    polygonMaterials[&mesh].push_back(material);
}

void ExportScene::AddPolygonVertex(Mesh& mesh, int controlPoint)
{
    if (OpenMesh == &mesh)
        OpenPolygon.push_back(controlPoint);
}

void ExportScene::EndPolygon(Mesh& mesh)
{
    if (OpenMesh != &mesh)
        return;
    mesh.AddPolygon(OpenPolygon);
    OpenPolygon.clear();
    OpenMesh = nullptr;
}

int ExportScene::PolygonMaterial(const Mesh& mesh, int polygon) const
{
    const auto found = polygonMaterials.find(&mesh);
    if (found == polygonMaterials.end() || polygon < 0 || polygon >= static_cast<int>(found->second.size()))
        return 0;
    return found->second[static_cast<std::size_t>(polygon)];
}

const PhongMaterial* ExportScene::FindMaterial(const SurfaceMaterial* material) const
{
    for (const auto& made : materials) {
        if (made.get() == material)
            return made.get();
    }
    return nullptr;
}

Math::Mat4x4 ExportScene::GlobalTransform(const Node& node)
{
    // With row vectors the local matrix comes first and each parent is multiplied on its right:
    // local, then parent, then grandparent.
    Math::Mat4x4 global = node.EvaluateLocalTransform();
    // Deeper than any real hierarchy: a damaged tree that loops stops here.
    int depth = 0;
    for (const Node* parent = node.GetParent(); parent && depth < 4096; parent = parent->GetParent(), ++depth)
        global = global.Multiply(parent->EvaluateLocalTransform());
    return global;
}

const std::vector<WriterFormat>& WriterRegistry()
{
    static const std::vector<WriterFormat> formats{{"FBX binary (*.fbx)", true, true},
                                                   {"FBX ascii (*.fbx)", true, false}};
    return formats;
}

// An index into WriterRegistry, so it must change if the binary entry moves from first place.
int NativeWriterFormat()
{
    return 0;
}

// The scene is only tested for null. The entry returned lives in a static list and stays valid,
// and error is left alone on success.
const WriterFormat* CheckedWriterFormat(const void* scene, int format, std::string& error)
{
    if (!scene) {
        error = "no scene to write";
        return nullptr;
    }
    const auto& registry = WriterRegistry();
    if (format < 0 || format >= static_cast<int>(registry.size())) {
        error = "unknown writer format " + std::to_string(format);
        return nullptr;
    }
    return &registry[static_cast<std::size_t>(format)];
}

} // namespace TAVO::FbxKit
