// The glTF exporter: every kind of test scene passes the reference validator in both forms, and the
// document, buffer and container say what the scene holds.
#include "tests/importexport/ExportFixture.h"

#include "scenegraph/core/CurveCreation.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "core/objectmodel/records/TextureInfo.h"
#include "core/objectmodel/scene/Light.h"
#include "core/utils/AtomicFileWrite.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>

#include <cmath>
#include <cstring>

namespace TAVO::Testing {

namespace {

// Encodes a 4 × 4 image of one colour in memory, in the Qt image format given. Callers pair the
// bytes with a format word of their own choice, so nothing here ties the two together.
QByteArray ImageBytes(const char* format, unsigned argb)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(argb);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes straight into bytes, and it has to be open for writing before QImage can
    // save to it.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The word is kept as given and not compared with the bytes, which lets a test claim "jpg" for PNG
// data. The bytes are held as Base64 text, not raw.
SceneObj::QPixmapByteArray Stored(const char* word, const QByteArray& bytes)
{
    return {word, bytes.toBase64()};
}

// A character whose polygons use two materials, with a pentagon among them.
CharacterScene TwoMaterialCharacter()
{
    // The polygons below use vertex indices up to 11, so the vertex count asked for here must not
    // go under 12.
    CharacterScene c = BuildCharacter(0, 12, 2);
    SceneObj::PrimitiveInfo polygons;
    // i runs over 0, 3 and 6, and i % 2 gives 0, 1 and 0: triangles (0, 1, 2) and (6, 7, 8) go to
    // Material0, and (3, 4, 5) goes to Material1.
    for (int i = 0; i + 2 < 9; i += 3)
        polygons.push_back({i % 2 ? "Material1" : "Material0", "", i % 2, {i, i + 1, i + 2}});
    // Vertices 7 and 8 also belong to the Material0 triangle (6, 7, 8), so each group needs its
    // own numbering for vertices they share.
    polygons.push_back({"Material1", "", 1, {7, 8, 9, 10, 11}});
    polygons.push_back({"Material1", "", 1, {1, 2}}); // too short for a triangle
    c.mesh->SetGeometry(c.mesh->GetVertexInfos(), polygons);
    return c;
}

} // namespace

// Adds lookups by node name and channel path to the export fixture, so that tests don't depend on
// the order in which the exporter writes nodes, channels or samplers.
class GltfExport : public ExportTest {
protected:
    // The node named name in the document.
    int NodeIndex(const ExportedFile& file, const QString& name)
    {
        const QJsonArray nodes = file.doc["nodes"].toArray();
        for (int i = 0; i < nodes.size(); ++i) {
            if (nodes[i].toObject()["name"].toString() == name)
                return i;
        }
        // -1 also serves as an answer in its own right: the selected-only test uses it to show
        // that Hips was not exported.
        return -1;
    }
    // The sampler input (seconds) and output of the channel of node and path in animation a.
    std::pair<std::vector<double>, std::vector<double>> Channel(const ExportedFile& file, int a, int node, const QString& path)
    {
        const QJsonObject animation = file.At("animations", a);
        for (const auto& c : animation["channels"].toArray()) {
            const QJsonObject target = c.toObject()["target"].toObject();
            if (target["node"].toInt() == node && target["path"].toString() == path) {
                // A channel names its sampler by position within the same animation, and the
                // sampler's input and output are accessor indices that Read turns into numbers.
                const QJsonObject sampler = animation["samplers"].toArray()[c.toObject()["sampler"].toInt()].toObject();
                return {file.Read(sampler["input"].toInt()), file.Read(sampler["output"].toInt())};
            }
        }
        // Two empty vectors mean that the animation has no such channel. Tests check for an empty
        // first vector to show that a stack leaves a joint alone.
        return {};
    }
};

// --- Every test scene passes the reference validator, as .gltf and as .glb ---

class ValidatedExport : public GltfExport, public ::testing::WithParamInterface<std::tuple<int, const char*>> {
public:
    // The position of a name here is the scene number that BuildScene switches on, so both must
    // change together; a name added at the end without its own case would build the SelectedOnly
    // scene. The list is public because the suite instantiation below reads it from outside the
    // class.
    static const std::vector<const char*>& Scenes()
    {
        static const std::vector<const char*> names = {"StaticMesh", "TexturedMesh", "MultiMaterialMesh",
                                                       "SkinnedAnimatedCharacter", "TwoStacks", "IKBakedRange",
                                                       "SelectedOnly"};
        return names;
    }

protected:
    // Sets up both the scene and the exporter settings that go with it, so it must run before
    // Export. Cases that don't call SetExportParams run with the settings the exporter already
    // has.
    void BuildScene(int scene)
    {
        switch (scene) {
        case 0:
            AddCharacter(BuildCharacter(0, 12, 1));
            break;
        case 1: {
            CharacterScene c = BuildCharacter(0, 12, 1);
            SceneObj::TextureInfo info;
            // A PNG stored as "jpg", a BMP, an empty word (cached FBX images) and a duplicate.
            info.images = {Stored("jpg", ImageBytes("PNG", 0xFF00FF00)), Stored("BMP", ImageBytes("BMP", 0xFFFF0000)),
                           Stored("", ImageBytes("JPG", 0xFF0000FF)), Stored("PNG", ImageBytes("PNG", 0xFF00FF00))};
            info.kinds = {0, 2, 1, 0};
            info.fileNames = {"a", "b", "c", "d"};
            c.materials[0]->SetTexInfo(info);
            c.materials[0]->SetTiling({2.0f, 1.0f});
            c.materials[0]->SetSpecular(Color(1.5f, 0.2f, 0.1f, 1.0f));
            c.materials[0]->SetShininess(20.0f);
            AddCharacter(c);
            break;
        }
        case 2:
            AddCharacter(TwoMaterialCharacter());
            break;
        case 3:
            ImportCharacter();
            break;
        case 4:
            ImportCharacter();
            // The sixth flag is the one that makes every stack an animation;
            // AllStacksBecomeAnimationsAndTheCurrentStackIsRestored uses the same arguments to get
            // both Walk and Wave.
            Exporter->SetExportParams(true, true, true, false, false, true, false, 1.0);
            break;
        case 5:
            ImportCharacter();
            AddEffector(NodeNamed("Spine"));
            Exporter->SetExportParams(true, true, true, true, false, false, false, 0.01);
            break;
        // Scene 6, SelectedOnly, lands here. Only Hips is selected, so this covers a skin that
        // loses some of its joints.
        default:
            ImportCharacter();
            SetSelected(NodeNamed("Hips"), true);
            Exporter->SetSelectedOnly(true);
            break;
        }
    }
};

TEST_P(ValidatedExport, PassesTheReferenceValidatorWithoutErrors)
{
    const auto [scene, suffix] = GetParam();
    BuildScene(scene);
    const std::string name = std::string(Scenes()[static_cast<std::size_t>(scene)]) + "." + suffix;
    const ExportedFile file = Export(name);
    ASSERT_TRUE(file.ok) << Log->Text();
    EXPECT_TRUE(Exporter->GetLastExportSucceeded());
    const Verdict verdict = Validate(OutputOf(name));
    // A validator that could not run skips the test instead of failing it. The export itself has
    // been checked by then, so a machine without the validator still notices an export that fails.
    if (!verdict.ran)
        GTEST_SKIP() << verdict.reason;
    EXPECT_EQ(verdict.errors, 0) << verdict.report;
}

// Seven scenes in two forms make 14 tests. The range follows the size of the name list, so a new
// scene is picked up without a change here.
INSTANTIATE_TEST_SUITE_P(Scenes, ValidatedExport,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(ValidatedExport::Scenes().size())),
                                            ::testing::Values("gltf", "glb")),
                         [](const auto& info) {
                             // Gives names such as TexturedMesh_glb. GoogleTest accepts only
                             // letters, digits and underscores in them and wants them unique,
                             // which limits what Scenes() may contain.
                             return std::string(ValidatedExport::Scenes()[static_cast<std::size_t>(std::get<0>(info.param))]) +
                                    "_" + std::get<1>(info.param);
                         });

// --- The container and the buffer ---

TEST_F(GltfExport, GlbHeaderJsonPaddingAndBinChunk)
{
    AddCharacter(BuildCharacter(0, 12, 1));
    const ExportedFile file = Export("robot.glb");
    ASSERT_TRUE(file.ok);
    // The five 32-bit words are, in order, the magic, the version, the total length, the JSON
    // chunk's length and the JSON chunk's type.
    ASSERT_EQ(file.glbHeader.size(), 5u);
    EXPECT_EQ(file.glbHeader[0], 0x46546C67u);
    EXPECT_EQ(file.glbHeader[1], 2u);
    EXPECT_EQ(file.glbHeader[3] % 4, 0u);
    EXPECT_EQ(file.glbHeader[4], 0x4E4F534Au);
    // 28 is the 12-byte file header plus two 8-byte chunk headers, one for JSON and one for BIN.
    // The JSON length in word 3 already includes its padding.
    EXPECT_EQ(file.glbHeader[2], 28 + file.glbHeader[3] + static_cast<uint32_t>(file.bin.size()));
    EXPECT_EQ(QFileInfo(QString::fromStdString(PathOf("robot.glb"))).size(), file.glbHeader[2]);
    // Padding is spaces after the compact text.
    EXPECT_FALSE(file.glbJson.contains('\n'));
    // trimmed() takes off trailing spaces but not zero bytes, so JSON padded with zeros would fail
    // here.
    EXPECT_TRUE(file.glbJson.trimmed().endsWith('}'));
    // In a .glb the first buffer has no uri, which is how a reader knows that its data is the BIN
    // chunk.
    EXPECT_FALSE(file.doc["buffers"][0].toObject().contains("uri"));
    EXPECT_EQ(file.doc["buffers"][0]["byteLength"].toInteger(), file.bin.size());

    // bufferViews follow each other without gaps, each on a 4-byte boundary.
    qint64 end = 0;
    for (const auto& v : file.doc["bufferViews"].toArray()) {
        const qint64 offset = v.toObject()["byteOffset"].toInteger();
        EXPECT_EQ(offset % 4, 0);
        // Rounds the previous end up to the next multiple of 4: an end of 30 gives 33 / 4 * 4 =
        // 32, and an end of 32 stays 32.
        EXPECT_EQ(offset, (end + 3) / 4 * 4);
        end = offset + v.toObject()["byteLength"].toInteger();
    }
    // The last view may be followed by padding only, so no bytes in the buffer are left without a
    // view.
    EXPECT_EQ((end + 3) / 4 * 4, file.bin.size());
}

TEST_F(GltfExport, AnEmptySceneWritesNoBufferNoBinFileAndNoEmptyArrays)
{
    // The default scene's own objects only, without meshes, lights and animations.
    Exporter->SetExportParams(false, false, false, false, false, false, false, 1.0);
    for (const char* name : {"empty.gltf", "empty.glb"}) {
        const ExportedFile file = Export(name);
        ASSERT_TRUE(file.ok) << name;
        // glTF asks for at least one entry in each of these arrays, so a kind of object that
        // doesn't occur must have its key left out; an empty array would be invalid.
        for (const char* key : {"buffers", "bufferViews", "accessors", "meshes", "skins", "animations", "extensionsUsed",
                                "extensionsRequired", "images", "textures", "samplers"})
            EXPECT_FALSE(file.doc.contains(key)) << name << " " << key;
        EXPECT_EQ(file.doc["asset"]["version"].toString(), "2.0");
        EXPECT_EQ(file.doc["scenes"].toArray().size(), 1);
    }
    // A .gltf export goes into a folder named after the file, so this is where its buffer would
    // have been written.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(PathOf("empty/empty.bin"))));
    QFile glb(QString::fromStdString(PathOf("empty.glb")));
    ASSERT_TRUE(glb.open(QIODevice::ReadOnly));
    const QByteArray bytes = glb.readAll();
    // Header and JSON chunk only.
    uint32_t jsonLength = 0;
    // The JSON chunk's length stands at byte 12, right after the file header. With that chunk's
    // own 8-byte header the text starts at byte 20, so a file of 20 + jsonLength bytes has no room
    // for a BIN chunk.
    std::memcpy(&jsonLength, bytes.constData() + 12, 4);
    EXPECT_EQ(bytes.size(), 20 + jsonLength);
}

TEST_F(GltfExport, OutputLocationRules)
{
    struct Case {
        const char* file;
        bool glb;
        const char* folder; // relative to the temporary folder, "" for none
        const char* base;
    };
    // The base name ends at the first dot, so "my.robot.gltf" gives "my". "x.gltf.glb" counts as
    // the .gltf form although it ends in .glb, and the suffix is matched without regard to case.
    const Case cases[] = {{"robot.gltf", false, "robot", "robot"},
                          {"my.robot.gltf", false, "my", "my"},
                          {"x.gltf.glb", false, "x", "x"},
                          {"robot.GLB", true, "", "robot"}};
    for (const Case& c : cases) {
        Exporter->SetExportFilename(PathOf(c.file));
        EXPECT_EQ(Exporter->IsGlb(), c.glb) << c.file;
        EXPECT_EQ(Exporter->GetFileBaseName(), c.base) << c.file;
        // For a .glb the export path is the file itself; for a .gltf it is the folder, with a
        // closing slash, that takes the document and the files beside it.
        if (c.glb)
            EXPECT_EQ(Exporter->GetExportPath(), PathOf(c.file));
        else
            EXPECT_EQ(Exporter->GetExportPath(), PathOf(c.folder) + "/") << c.file;
    }
}

TEST_F(GltfExport, AFolderThatCannotBeMadeIsReportedAndNothingIsWritten)
{
    Write("blocker", QByteArray("a file where the folder's parent should be"));
    // The export needs the folder blocker/robot, and no folder can be made beneath a regular file.
    Exporter->SetExportFilename(PathOf("blocker/robot.gltf"));
    int exported = 0;
    QObject::connect(Exporter.get(), &ImportExport::GLTFJsonExporter::FileExported, [&] { ++exported; });
    Exporter->Export();
    // The signal has to come exactly once after a failure too, so that a listener waiting for the
    // end of an export is not left waiting.
    EXPECT_EQ(exported, 1);
    EXPECT_FALSE(Exporter->GetLastExportSucceeded());
    // The whole list is compared, so this must be the only message, and its text and markup must
    // match to the letter.
    EXPECT_EQ(MessageLines(), std::vector<std::string>{"<br><span style='color:orange'>Cound not create folder for GLTF.</span>"});
}

TEST_F(GltfExport, AFailedWriteIsReportedAndKeepsTheOldFile)
{
    AddCharacter(BuildCharacter(0, 12, 1));
    ASSERT_TRUE(Export("keep.glb").ok);
    QFile before(QString::fromStdString(PathOf("keep.glb")));
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray old = before.readAll();
    // Closed before the next export, because an open handle can keep a file from being replaced on
    // some platforms.
    before.close();

    // Lets the write start and then fail part of the way through, which is the case where an
    // exporter writing straight into the target would have destroyed the old file.
    Common::SetWriteBudgetForTesting(16);
    Exporter->SetExportFilename(PathOf("keep.glb"));
    Exporter->Export();
    // The budget is set through a free function and not on the exporter, so it would carry over
    // into later tests. It is put back before any check runs.
    Common::SetWriteBudgetForTesting(-1);
    EXPECT_FALSE(Exporter->GetLastExportSucceeded());
    ASSERT_EQ(MessageLines().size(), 1u);
    // Red marks a failed export here, while the folder and merged-scene messages use orange. Only
    // the colour is checked, so the wording may change.
    EXPECT_NE(MessageLines()[0].find("color:red"), std::string::npos);
    EXPECT_NE(Exporter->GetExportProgressText(), "Export success");
    QFile after(QString::fromStdString(PathOf("keep.glb")));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), old);
}

// --- Settings ---

TEST_F(GltfExport, StartsFromTheDialogDefaultsAndRefusesAZeroScale)
{
    EXPECT_TRUE(Exporter->GetExportLights());
    EXPECT_TRUE(Exporter->GetExportMeshes());
    EXPECT_TRUE(Exporter->GetExportAnimations());
    EXPECT_EQ(Exporter->GetScaleFactor(), 1.0);
    // Sets a scale other than the default 1.0 first. Otherwise a refusal that keeps the previous
    // value would look the same as one that resets to the default.
    Exporter->SetExportParams(true, true, true, false, false, false, false, 0.5);
    // NaN needs its own case: each comparison with it is false, so a check written as scale <= 0
    // would let it through.
    for (double refused : {0.0, -1.0, std::nan("")}) {
        Exporter->SetExportParams(true, true, true, false, false, false, false, refused);
        EXPECT_EQ(Exporter->GetScaleFactor(), 0.5) << refused;
    }
}

// --- Nodes, lights and materials ---

TEST_F(GltfExport, NodesCarryScaledTranslationsAndLightsClampedColours)
{
    CharacterScene c = BuildCharacter(2, 12, 1);
    c.skeleton.joints[1]->SetScale(Math::Vec3(-1.0, 1.0, 1.0)); // mirrored
    auto light = std::make_shared<SceneObj::Light>("Lamp");
    light->SetLightColor(Color(1.5f, -0.2f, 0.5f, 1.0f));
    light->SetLightType(2);
    Attach(light, c.transform);
    CharacterScene withLight = c;
    std::set<std::shared_ptr<Base::BaseNode>> objects = c.Objects();
    {
        // The scene is put together by hand so that the light can join the character's objects.
        // The lock covers these direct graph calls and is released at the end of the block, before
        // the export starts.
        std::lock_guard lock(GlobalSceneMutex);
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        const std::string scene = graph.CreateNode(ToInt(NodeType::Scene), "Export Scene", false);
        graph.ConnectByName(graph.GetRootUUID(), "Self", scene, "Parent", false);
        graph.SetCurrentScene(scene);
        objects.insert(light);
        double progress = 0;
        std::string text;
        graph.AddSGNodesFromBaseNodes(scene, objects, &progress, &text);
    }
    Exporter->SetExportParams(true, true, true, false, false, false, false, 2.0);
    const ExportedFile file = Export("nodes.gltf");
    ASSERT_TRUE(file.ok);
    const int hips = NodeIndex(file, "Hips");
    ASSERT_GE(hips, 0);
    // Hips stands at (0, 1, 0), and the scale factor of 2 makes that (0, 2, 0). The next check
    // shows that the factor is not applied to the node's own scale as well.
    EXPECT_EQ(file.At("nodes", hips)["translation"].toArray(), (QJsonArray{0, 2, 0}));
    EXPECT_EQ(file.At("nodes", hips)["scale"].toArray(), (QJsonArray{1, 1, 1}));
    // A mirrored local matrix: all three scales negative, and a rotation that rebuilds it.
    const QJsonObject mirrored = file.At("nodes", NodeIndex(file, QString::fromStdString(c.skeleton.joints[1]->GetName())));
    EXPECT_EQ(mirrored["scale"].toArray(), (QJsonArray{-1, -1, -1}));
    // A half turn about X is diag(1, -1, -1). Times the scale diag(-1, -1, -1) it gives diag(-1,
    // 1, 1), the mirrored scale set above. glTF writes quaternions as x, y, z, w, so the leading 1
    // is x.
    EXPECT_EQ(mirrored["rotation"].toArray(), (QJsonArray{1, 0, 0, 0}));
    const QJsonArray lights = file.doc["extensions"]["KHR_lights_punctual"]["lights"].toArray();
    ASSERT_EQ(lights.size(), 1);
    // 1.5 is cut to 1 and -0.2 is raised to 0, while 0.5 is in range and stays.
    EXPECT_EQ(lights[0].toObject()["color"].toArray(), (QJsonArray{1, 0, 0.5}));
    EXPECT_EQ(lights[0].toObject()["type"].toString(), "point");
    EXPECT_EQ(file.doc["extensionsUsed"].toArray(), QJsonArray{"KHR_lights_punctual"});
    // Lights are listed as used but not as required, so a reader that doesn't know the extension
    // may still load the file.
    EXPECT_FALSE(file.doc.contains("extensionsRequired"));
}

TEST_F(GltfExport, MaterialFactorsAreClampedAndSharedImagesWrittenOnce)
{
    CharacterScene c = BuildCharacter(0, 12, 2);
    SceneObj::TextureInfo info;
    info.images = {Stored("", ImageBytes("JPG", 0xFF0000FF)), Stored("BMP", ImageBytes("BMP", 0xFFFF0000))};
    info.kinds = {0, 2};
    info.fileNames = {"a", "b"};
    // Both materials get the same two images, so an exporter that wrote images per material would
    // end up with four.
    for (const auto& material : c.materials)
        material->SetTexInfo(info);
    c.materials[0]->SetDiffuse(Color(2.0f, -1.0f, 0.5f, 1.0f));
    c.materials[0]->SetSpecular(Color(1.5f, 0.0f, 0.0f, 1.0f));
    c.materials[0]->SetShininess(-3.0f);
    AddCharacter(c);
    const ExportedFile file = Export("materials.gltf");
    ASSERT_TRUE(file.ok);
    // Two materials share two images: two images, two textures.
    const QJsonArray images = file.doc["images"].toArray();
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images[0].toObject()["uri"].toString(), "Texture0.jpg"); // detected from the bytes
    EXPECT_EQ(images[1].toObject()["uri"].toString(), "Texture1.png"); // BMP re-encoded
    QFile png(QString::fromStdString(PathOf("materials/Texture1.png")));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    // The hex escape ends at P, which is not a hex digit, so the literal is the byte 0x89 followed
    // by the letters PNG.
    EXPECT_TRUE(png.readAll().startsWith("\x89PNG"));
    EXPECT_EQ(file.doc["textures"].toArray().size(), 2);

    for (const auto& m : file.doc["materials"].toArray()) {
        if (m.toObject()["name"].toString() != "Material0")
            continue;
        const QJsonObject pbr = m.toObject()["pbrMetallicRoughness"].toObject();
        EXPECT_EQ(pbr["baseColorFactor"].toArray(), (QJsonArray{1, 0, 0.5, 1}));
        EXPECT_EQ(pbr["metallicFactor"].toDouble(), 1.0);
        EXPECT_GE(pbr["roughnessFactor"].toDouble(), 0.0);
        EXPECT_LE(pbr["roughnessFactor"].toDouble(), 1.0);
        EXPECT_EQ(QJsonValue(m.toObject()["extensions"])["KHR_materials_pbrSpecularGlossiness"]["glossinessFactor"].toDouble(), 1.0);
    }
}

// --- Meshes and primitives ---

TEST_F(GltfExport, PolygonsFanIntoTrianglesAndMaterialGroupsRenumberFromZero)
{
    AddCharacter(TwoMaterialCharacter());
    const ExportedFile file = Export("groups.glb");
    ASSERT_TRUE(file.ok);
    const QJsonArray primitives = file.At("meshes", 0)["primitives"].toArray();
    ASSERT_EQ(primitives.size(), 2);
    // Group 1: triangle (3, 4, 5) then the pentagon (7..11), renumbered in order of first use.
    const std::vector<double> second = file.Read(primitives[1].toObject()["indices"].toInt());
    // The triangle (3, 4, 5) becomes 0, 1, 2 and the pentagon 7..11 becomes 3..7. Fanned about its
    // first corner, the pentagon gives (3, 4, 5), (3, 5, 6) and (3, 6, 7). The two-vertex polygon
    // adds nothing.
    EXPECT_EQ(second, (std::vector<double>{0, 1, 2, 3, 4, 5, 3, 5, 6, 3, 6, 7}));
    const std::vector<double> first = file.Read(primitives[0].toObject()["indices"].toInt());
    // The triangles (0, 1, 2) and (6, 7, 8) are not neighbours in the mesh, but their numbers
    // close up to 0..5.
    EXPECT_EQ(first, (std::vector<double>{0, 1, 2, 3, 4, 5}));
    const auto materialName = [&](int p) { return file.At("materials", primitives[p].toObject()["material"].toInt())["name"].toString(); };
    EXPECT_EQ(materialName(0), "Material0");
    EXPECT_EQ(materialName(1), "Material1");
}

TEST_F(GltfExport, AGroupWhoseMaterialIsMissingIsWrittenWithoutOne)
{
    CharacterScene c = TwoMaterialCharacter();
    SceneObj::PrimitiveInfo polygons = c.mesh->GetPrimitiveInfos();
    for (auto& polygon : polygons) {
        // Only the name changes and the material index stays 1, so the polygons still form a
        // second group. This shows that the material is looked up by name.
        if (polygon.materialIndex == 1)
            polygon.materialName = "Nowhere";
    }
    c.mesh->SetGeometry(c.mesh->GetVertexInfos(), polygons);
    AddCharacter(c);
    const ExportedFile file = Export("missing.gltf");
    ASSERT_TRUE(file.ok);
    const QJsonArray primitives = file.At("meshes", 0)["primitives"].toArray();
    ASSERT_EQ(primitives.size(), 2);
    EXPECT_TRUE(primitives[0].toObject().contains("material"));
    EXPECT_FALSE(primitives[1].toObject().contains("material"));
    EXPECT_TRUE(Log->Contains("Could not find Primitive material : Nowhere "));
}

TEST_F(GltfExport, OnePrimitiveKeepsTheMeshNumberingAndFlipsV)
{
    CharacterScene c = BuildCharacter(0, 15, 1);
    SceneObj::VertexInfo vertices = c.mesh->GetVertexInfos();
    vertices[10].texcoord[0] = 0.25f;
    vertices[10].texcoord[1] = 0.25f;
    // With a single group the indices stay as they are in the mesh, 10 to 14, although vertices 0
    // to 9 go unused. Renumbering happens only when a mesh is split into groups.
    c.mesh->SetGeometry(vertices, {{"Material0", "", 0, {10, 11, 12, 13, 14}}});
    AddCharacter(c);
    const ExportedFile file = Export("fan.gltf");
    ASSERT_TRUE(file.ok);
    const QJsonObject primitive = file.At("meshes", 0)["primitives"][0].toObject();
    EXPECT_EQ(file.Read(primitive["indices"].toInt()), (std::vector<double>{10, 11, 12, 10, 12, 13, 10, 13, 14}));
    const std::vector<double> uv = file.Read(primitive["attributes"]["TEXCOORD_0"].toInt());
    // Each vertex has two floats, so vertex 10 starts at 20. U stays 0.25 and V becomes 1 - 0.25 =
    // 0.75; both are exact in binary, which allows an exact comparison.
    EXPECT_EQ(uv[20], 0.25);
    EXPECT_EQ(uv[21], 0.75);
}

TEST_F(GltfExport, AMeshWithoutPolygonsOrWithBadIndicesWritesNoMesh)
{
    CharacterScene c = BuildCharacter(0, 6, 1);
    // 99 is past the six vertices and -1 is before them. One bad index drops the whole polygon,
    // and with both polygons gone the mesh has nothing left to write.
    c.mesh->SetGeometry(c.mesh->GetVertexInfos(), {{"Material0", "", 0, {0, 1, 99}}, {"Material0", "", 0, {0, -1, 2}}});
    AddCharacter(c);
    const ExportedFile file = Export("bad.glb");
    ASSERT_TRUE(file.ok);
    EXPECT_FALSE(file.doc.contains("meshes"));
    // A node that still named the dropped mesh would point at an index that doesn't exist.
    for (const auto& node : file.doc["nodes"].toArray())
        EXPECT_FALSE(node.toObject().contains("mesh"));
}

// Influence rules: a table of slots in, the written joints and weights out (remap: the identity over
// six bind joints, with bind joint 3 not exported).
TEST(GltfInfluences, MergesDuplicatesDropsInvalidSlotsRemapsAndNormalises)
{
    struct Case {
        const char* what;
        float joints[4];
        float weights[4];
        uint16_t outJoints[4];
        float outWeights[4];
    };
    // The index is a position in the bind list and the value a position in the exported skin.
    // Dropping joint 3 moves joint 4 to 3 and joint 5 to 4, and -1 marks a joint that is not
    // exported.
    const std::vector<int> remap = {0, 1, 2, -1, 3, 4};
    // In the first case joint 5 gathers 0.5 + 0.2 = 0.7 in slot 0 and is written as joint 4. The
    // slot it leaves empty becomes joint 0 with weight 0. Where invalid slots are dropped, the
    // rest is scaled back to a sum of 1, so a lone 0.25 becomes 1.
    const Case cases[] = {
        {"duplicate joint merged into its first slot", {5, 5, 0, 2}, {0.5f, 0.2f, 0.2f, 0.1f}, {4, 0, 0, 2}, {0.7f, 0, 0.2f, 0.1f}},
        {"all one joint", {5, 5, 5, 5}, {0.4f, 0.3f, 0.2f, 0.1f}, {4, 0, 0, 0}, {1, 0, 0, 0}},
        {"joint outside the bind list weighs 0", {1, 9, 0, 0}, {0.5f, 0.5f, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}},
        {"unexported joint weighs 0", {1, 3, 0, 0}, {0.25f, 0.75f, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}},
        {"zero-weight slot does not hide a later real joint", {0, 2, 0, 0}, {0, 0.5f, 0.5f, 0}, {0, 2, 0, 0}, {0, 0.5f, 0.5f, 0}},
        {"nothing left: joint 0 gets everything", {3, 9, -1, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}},
        {"unnormalised weights", {0, 1, 0, 0}, {2, 2, 0, 0}, {0, 1, 0, 0}, {0.5f, 0.5f, 0, 0}},
    };
    for (const Case& c : cases) {
        const auto out = ImportExport::GLTFJsonExporter::MakeInfluences(c.joints, c.weights, 6, remap);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(out.joints[k], c.outJoints[k]) << c.what << " slot " << k;
            EXPECT_NEAR(out.weights[k], c.outWeights[k], 1e-6) << c.what << " slot " << k;
        }
    }
}

// --- Skins ---

TEST_F(GltfExport, SkinsScaleInverseBindTranslationsAndSelectedOnlyRemapsJoints)
{
    ImportCharacter();
    Exporter->SetExportParams(true, true, false, false, false, false, false, 0.5);
    const ExportedFile all = Export("all.gltf");
    ASSERT_TRUE(all.ok);
    ASSERT_EQ(all.doc["skins"].toArray().size(), 1);
    const QJsonObject skin = all.At("skins", 0);
    ASSERT_EQ(skin["joints"].toArray().size(), 2);
    // A skin lists its joints as node indices, in the order of the bind list, while vertices refer
    // to positions in this list.
    EXPECT_EQ(skin["joints"][0].toInt(), NodeIndex(all, "Hips"));
    EXPECT_EQ(skin["joints"][1].toInt(), NodeIndex(all, "Spine"));
    // Spine's inverse bind translation (0, 0, 10) times 0.5, in the matrix's last 4 floats.
    const std::vector<double> binds = all.Read(skin["inverseBindMatrices"].toInt());
    // Two joints with 16 floats each. Spine comes second and takes floats 16 to 31; the matrices
    // are stored by columns, so its translation starts at 28.
    ASSERT_EQ(binds.size(), 32u);
    EXPECT_EQ((std::vector<double>(binds.begin() + 28, binds.end())), (std::vector<double>{0, 0, 5, 1}));

    // Only Spine selected: the skin lists Spine alone at position 0, and every vertex names it.
    SetSelected(NodeNamed("Spine"), true);
    Exporter->SetSelectedOnly(true);
    const ExportedFile selected = Export("selected.gltf");
    ASSERT_TRUE(selected.ok);
    ASSERT_EQ(selected.doc["skins"].toArray().size(), 1);
    EXPECT_EQ(selected.At("skins", 0)["joints"].toArray(), QJsonArray{NodeIndex(selected, "Spine")});
    EXPECT_EQ(NodeIndex(selected, "Hips"), -1);
    const QJsonObject attributes = selected.At("meshes", 0)["primitives"][0]["attributes"].toObject();
    // These are positions in the skin's joint list and not node indices, so Spine, now alone in
    // the list, is 0 whatever its node index.
    for (double joint : selected.Read(attributes["JOINTS_0"].toInt()))
        EXPECT_EQ(joint, 0);
    const std::vector<double> weights = selected.Read(attributes["WEIGHTS_0"].toInt());
    // Vertices that hung on Hips lose that influence, so their weights must be rescaled, or given
    // whole to joint 0 when nothing is left.
    for (std::size_t v = 0; v < weights.size(); v += 4)
        EXPECT_NEAR(weights[v] + weights[v + 1] + weights[v + 2] + weights[v + 3], 1.0, 1e-6);
}

TEST_F(GltfExport, ASkinWithNoExportedJointIsLeftOutWithItsAttributes)
{
    ImportCharacter();
    Exporter->SetSelectedOnly(true); // nothing selected: the character's mesh goes, no skin stays
    const ExportedFile file = Export("none.glb");
    ASSERT_TRUE(file.ok);
    EXPECT_FALSE(file.doc.contains("skins"));
    for (const auto& mesh : file.doc["meshes"].toArray()) {
        for (const auto& p : mesh.toObject()["primitives"].toArray())
            EXPECT_FALSE(p.toObject()["attributes"].toObject().contains("JOINTS_0"));
    }
}

// --- Animations ---

TEST_F(GltfExport, KeyTimesFollowTheTimelineFpsAndUnkeyedChannelsKeepTheirValues)
{
    CharacterScene c = BuildCharacter(1, 6, 1);
    const std::string scene = AddCharacter(c);
    NewStack(scene);
    const std::string hips = NodeNamed("Hips");
    Math::CPs<double> keys;
    for (double knot : {0.0, 12.0, 24.0}) {
        Math::ControlPoint<double> key;
        key.knot = knot;
        key.value = knot;
        // The tangent points lie one frame to either side at the key's own value, so the curve is
        // flat at each key.
        key.knotTanIn = knot - 1;
        key.knotTanOut = knot + 1;
        key.tanIn = key.tanOut = knot;
        keys.cps.push_back(key);
    }
    Key(hips, "TransX", keys);
    // The keys stay at frames 0, 12 and 24, and only the conversion to seconds changes: 12 / 24 =
    // 0.5 s, but 12 / 12 = 1 s.
    for (const auto& [fps, expected] : {std::pair{24.0, std::vector<double>{0, 0.5, 1}}, std::pair{12.0, std::vector<double>{0, 1, 2}}}) {
        SetTimeline("FPS", fps);
        const ExportedFile file = Export("keys.gltf");
        ASSERT_TRUE(file.ok);
        ASSERT_EQ(file.doc["animations"].toArray().size(), 1);
        const auto [times, values] = Channel(file, 0, NodeIndex(file, "Hips"), "translation");
        EXPECT_EQ(times, expected) << fps;
        // TransY has no curve: Hips' own 1, not 0.
        ASSERT_EQ(values.size(), 9u);
        // The output holds x, y, z for each key: index 1 is the first key's y, and index 6 is the
        // third key's x, which was keyed to 24.
        EXPECT_EQ(values[1], 1.0);
        EXPECT_EQ(values[6], 24.0);
    }
}

TEST_F(GltfExport, BakedIKRangeGivesOneSamplePerFrame)
{
    CharacterScene c = BuildCharacter(2, 6, 1);
    const std::string scene = AddCharacter(c);
    NewStack(scene);
    Key(NodeNamed("Hips"), "TransX", SineKeys(0, 48, 12, 1.0, 0.1, 0.0));
    // The joint has no rotation curve of its own here. Its motion comes from the effector, so it
    // can only be exported by sampling frame by frame.
    AddEffector(NodeNamed(c.skeleton.joints[1]->GetName()));
    const ExportedFile file = Export("baked.glb");
    ASSERT_TRUE(file.ok);
    const int joint = NodeIndex(file, QString::fromStdString(c.skeleton.joints[1]->GetName()));
    const auto [times, values] = Channel(file, 0, joint, "rotation");
    // Frames 0 to 48 with both ends included make 49 samples, and at 24 frames per second the last
    // one falls on 2 s. Each rotation sample has four numbers.
    ASSERT_EQ(times.size(), 49u);
    EXPECT_EQ(times.front(), 0.0);
    EXPECT_EQ(times.back(), 2.0);
    EXPECT_EQ(values.size(), 49u * 4);
}

TEST_F(GltfExport, AllStacksBecomeAnimationsAndTheCurrentStackIsRestored)
{
    ImportCharacter();
    const std::string scene = CurrentScene();
    // Read before the export, because writing each stack means making it current in turn, and the
    // last check compares against this value.
    const std::string before = Value<std::string>(scene, "CurrentAnimStackOut");
    Exporter->SetExportParams(true, true, true, false, false, true, false, 1.0);
    const ExportedFile file = Export("stacks.gltf");
    ASSERT_TRUE(file.ok);
    const QJsonArray animations = file.doc["animations"].toArray();
    ASSERT_EQ(animations.size(), 2);
    // Named after the stacks, in the order of the stack list.
    const int walk = animations[0].toObject()["name"].toString() == "Walk" ? 0 : 1;
    EXPECT_EQ(animations[walk].toObject()["name"].toString(), "Walk");
    EXPECT_EQ(animations[1 - walk].toObject()["name"].toString(), "Wave");
    // Wave turns Spine, Walk moves Hips.
    EXPECT_FALSE(Channel(file, walk, NodeIndex(file, "Hips"), "translation").first.empty());
    EXPECT_FALSE(Channel(file, 1 - walk, NodeIndex(file, "Spine"), "rotation").first.empty());
    // Were Walk still active while Wave is written, Hips' translation would turn up in this
    // animation as well.
    EXPECT_TRUE(Channel(file, 1 - walk, NodeIndex(file, "Hips"), "translation").first.empty());
    EXPECT_EQ(Value<std::string>(scene, "CurrentAnimStackOut"), before);
}

TEST_F(GltfExport, TwoAnimatedScenesExportTheSelectedAnimationsOnly)
{
    ImportCharacter();
    ImportCharacter();
    Exporter->SetExportParams(true, true, true, false, false, true, false, 1.0);
    const ExportedFile file = Export("merged.glb");
    ASSERT_TRUE(file.ok);
    // The arguments ask for all stacks, just as in the test above, but with two scenes merged the
    // exporter falls back to one animation with a generated name and says so in a warning.
    ASSERT_EQ(file.doc["animations"].toArray().size(), 1);
    EXPECT_EQ(file.At("animations", 0)["name"].toString(), "GLTF_Anim0");
    EXPECT_EQ(MessageLines(), std::vector<std::string>{
                                  "<br><span style='color:orange'>Multiple merged scenes, exporting selected animations only</span>"});
}

} // namespace TAVO::Testing
