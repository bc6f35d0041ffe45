/*
 * Every operation on a manager, importer or converter first logs its name through the manager. The
 * importer asks the manager for a fresh reader, opens the file with it and keeps it, so Import
 * works only after an Initialize that succeeded. The converter then edits the meshes of the filled
 * scene in place: it builds new polygon lists, meshes or normals aside and swaps them in once they
 * are whole. Which reader serves a file is settled when it is opened, by the file's extension.
 */
#include "importexport/fbxkit/FbxKit.h"

#include <QFileInfo>

#include <map>

namespace TAVO::FbxKit {

std::unique_ptr<Manager> Manager::Create(ReaderFactory makeReader)
{
    auto manager = std::make_unique<Manager>();
    manager->ReaderMaker = std::move(makeReader);
    manager->Record("Create");
    return manager;
}

namespace {

// FBX through the record reader, DAE through assimp.
class FileReader : public Reader {
public:
    // The extension is compared in upper case, so "a.Fbx" goes to the record reader; any other
    // extension, or none, goes to assimp. Opening again replaces the reader chosen before, and
    // Read returns false until a reader has been chosen.
    bool Open(const std::string& path) override
    {
        const bool fbx = QFileInfo(QString::fromStdString(path)).suffix().toUpper() == "FBX";
        Chosen = fbx ? MakeRecordReader() : MakeAssimpReader();
        return Chosen->Open(path);
    }
    bool Read(Scene& scene) override { return Chosen && Chosen->Read(scene); }
    std::string Error() const override { return Chosen ? Chosen->Error() : std::string(); }

private:
    std::unique_ptr<Reader> Chosen;
};

} // namespace

std::unique_ptr<Reader> MakeFileReader()
{
    return std::make_unique<FileReader>();
}

// An empty factory falls back to the reader that chooses by extension. An installed factory may
// return null, which Initialize treats as a failed open.
std::unique_ptr<Reader> Manager::MakeReader() const
{
    return ReaderMaker ? ReaderMaker() : MakeFileReader();
}

bool Importer::Initialize(const std::string& fileName, int fileFormat, IOSettings* settings)
{
    (void)fileFormat; // the reader detects the format
    (void)settings;
    Owner.Record("Initialize");
    FileReader = Owner.MakeReader();
    LastError.clear();
    if (!FileReader || !FileReader->Open(fileName)) {
        // The message is copied before the reader is dropped, since it can't be asked afterwards.
        // With no reader left, a later Import fails instead of reading from a file that did not
        // open.
        LastError = FileReader ? FileReader->Error() : std::string();
        FileReader.reset();
        return false;
    }
    return true;
}

bool Importer::Import(Scene& scene)
{
    Owner.Record("Import");
    if (FileReader && FileReader->Read(scene))
        return true;
    LastError = FileReader ? FileReader->Error() : std::string();
    return false;
}

bool GeometryConverter::RemoveBadPolygonsFromMeshes(Scene& scene)
{
    Owner.Record("RemoveBadPolygonsFromMeshes");
    bool removed = false;
    for (Mesh* mesh : scene.GetGeometries()) {
        const int points = mesh->GetControlPointsCount();
        // The kept polygons are rebuilt as flat lists: starts holds each one's offset into
        // vertices. Polygons of 3, 2 and 4 corners give starts {0, 3} and seven vertices, the
        // middle one being left out.
        std::vector<int> starts;
        std::vector<int> vertices;
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
            const int size = mesh->GetPolygonSize(p);
            bool good = size >= 3;
            for (int c = 0; good && c < size; ++c) {
                const int v = mesh->GetPolygonVertex(p, c);
                good = v >= 0 && v < points;
            }
            if (!good) {
                removed = true;
                continue;
            }
            // Elements mapped by polygon vertex or polygon would shift: such meshes keep their
            // polygons and the loader's own range checks refuse them.
            starts.push_back(static_cast<int>(vertices.size()));
            for (int c = 0; c < size; ++c)
                vertices.push_back(mesh->GetPolygonVertex(p, c));
        }
        bool indexedByPolygon = false;
        for (const Layer& layer : mesh->layers) {
            const auto perPolygon = [](auto& element) {
                return element && (element->mapping == MappingMode::ByPolygon || element->mapping == MappingMode::ByPolygonVertex);
            };
            indexedByPolygon = indexedByPolygon || perPolygon(layer.normals) || perPolygon(layer.uvs) || perPolygon(layer.materials);
        }
        // The counts differ only when a polygon was left out, so an intact mesh keeps its own
        // lists. Control points are never removed, so elements mapped by control point still fit.
        if (!indexedByPolygon && starts.size() != static_cast<std::size_t>(mesh->GetPolygonCount())) {
            mesh->polygonStarts = std::move(starts);
            mesh->polygonVertices = std::move(vertices);
        }
    }
    return removed;
}

bool GeometryConverter::SplitMeshesPerMaterial(Scene& scene, bool replace)
{
    Owner.Record("SplitMeshesPerMaterial");
    bool split = false;
    for (int n = 0; n < scene.GetNodeCount(); ++n) {
        Node* node = scene.GetNode(n);
        // Changes to the node are gathered here and made after the attribute loop, as adding or
        // removing attributes inside it would upset the indices it runs over.
        std::vector<std::shared_ptr<NodeAttribute>> added;
        std::vector<NodeAttribute*> replaced;
        for (int a = 0; a < node->GetNodeAttributeCount(); ++a) {
            auto* mesh = dynamic_cast<Mesh*>(node->GetNodeAttributeByIndex(a));
            const Layer* layer = mesh ? mesh->GetLayer(0) : nullptr;
            if (!layer || !layer->materials || layer->materials->mapping != MappingMode::ByPolygon)
                continue;
            const auto& element = *layer->materials;
            // Polygons are grouped by material number, in ascending order. With an index array of
            // {2, 0, 2}, part 0 gets polygon 1 and part 2 gets polygons 0 and 2.
            std::map<int, std::shared_ptr<Mesh>> parts;
            for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
                int material = p;
                // A direct element has no indices, so the polygon's own number serves as its
                // material; a polygon past the end of the index array falls to material 0.
                if (element.reference != ReferenceMode::Direct)
                    material = p < static_cast<int>(element.indexArray.size()) ? element.indexArray[static_cast<std::size_t>(p)] : 0;
                auto& part = parts[material];
                if (!part) {
                    part = std::make_shared<Mesh>(mesh->GetName());
                    // Each part takes all the control points, used or not, so that corner numbers
                    // carry over unchanged.
                    part->controlPoints = mesh->controlPoints;
                    part->skins = mesh->skins;
                    Layer& partLayer = part->LayerAt(0);
                    // Only elements mapped by control point survive the regrouping of polygons;
                    // others are left null, because their entries follow the old polygon order.
                    partLayer.normals = layer->normals && layer->normals->mapping == MappingMode::ByControlPoint ? layer->normals : nullptr;
                    partLayer.uvs = layer->uvs && layer->uvs->mapping == MappingMode::ByControlPoint ? layer->uvs : nullptr;
                    partLayer.materials = std::make_shared<LayerElement<int>>();
                    partLayer.materials->mapping = MappingMode::AllSame;
                    partLayer.materials->reference = ReferenceMode::IndexToDirect;
                    partLayer.materials->indexArray = {material};
                }
                std::vector<int> corners;
                for (int c = 0; c < mesh->GetPolygonSize(p); ++c)
                    corners.push_back(mesh->GetPolygonVertex(p, c));
                part->AddPolygon(corners);
            }
            // A mesh whose polygons all share one material, or that has no polygons, stays as it
            // is.
            if (parts.size() < 2)
                continue;
            split = true;
            for (auto& [material, part] : parts)
                added.push_back(part);
            if (replace)
                replaced.push_back(mesh);
        }
        for (NodeAttribute* old : replaced)
            node->RemoveNodeAttribute(old);
        for (auto& attribute : added)
            node->AddNodeAttribute(attribute);
    }
    return split;
}

bool GeometryConverter::EmulateNormalsByPolygonVertex(Mesh& mesh)
{
    Owner.Record("EmulateNormalsByPolygonVertex");
    if (mesh.layers.empty() || !mesh.layers.front().normals)
        return false;
    const auto& source = *mesh.layers.front().normals;
    auto rebuilt = std::make_shared<LayerElement<Math::Vec3>>();
    rebuilt->mapping = MappingMode::ByPolygonVertex;
    rebuilt->reference = ReferenceMode::Direct;
    // Counts corners across the whole mesh: after a triangle, the second polygon's first corner is
    // number 3.
    int running = 0;
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        for (int c = 0; c < mesh.GetPolygonSize(p); ++c, ++running) {
            int index = source.mapping == MappingMode::ByControlPoint ? mesh.GetPolygonVertex(p, c)
                        : source.mapping == MappingMode::ByPolygon    ? p
                        : source.mapping == MappingMode::AllSame      ? 0
                                                                      : running;
            // For an indexed element the number found so far is a place in the index array:
            // control point 5 with indexArray[5] = 2 takes directArray[2]. A place outside the
            // array becomes -1, which the next check refuses.
            if (source.mapping != MappingMode::AllSame && source.reference != ReferenceMode::Direct)
                index = index >= 0 && index < static_cast<int>(source.indexArray.size()) ? source.indexArray[static_cast<std::size_t>(index)] : -1;
            if (index < 0 || index >= static_cast<int>(source.directArray.size()))
                return false;
            rebuilt->directArray.push_back(source.directArray[static_cast<std::size_t>(index)]);
        }
    }
    // Swapped in only after every corner has found its normal, so a failure leaves the mesh
    // untouched. The old element is replaced, not edited, so another mesh that shares it keeps its
    // normals.
    mesh.layers.front().normals = std::move(rebuilt);
    return true;
}

} // namespace TAVO::FbxKit
