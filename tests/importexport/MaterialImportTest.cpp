// Materials: colours, shading, and the textures of the five channels, from materials built in memory
// and image files written beside them.
#include "importexport/assimp/AssimpMaterials.h"
#include "tests/importexport/GltfWriter.h"

#include "core/objectmodel/mesh/Material.h"

#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cstring>
#include <functional>

namespace TAVO::Testing {

using ImportExport::ConvertMaterial;

namespace {

// A scene holding one material filled by fill, and the embedded textures given.
struct MaterialScene {
    // The arrays are allocated with new because the aiScene destructor frees them, along with the
    // material and the textures handed in; callers must not delete those. A texture's place in the
    // list is the number that a path such as "*0" refers to.
    explicit MaterialScene(const std::function<void(aiMaterial&)>& fill, std::vector<aiTexture*> textures = {})
    {
        scene.mNumMaterials = 1;
        scene.mMaterials = new aiMaterial*[1];
        scene.mMaterials[0] = new aiMaterial();
        fill(*scene.mMaterials[0]);
        if (!textures.empty()) {
            scene.mNumTextures = static_cast<unsigned>(textures.size());
            scene.mTextures = new aiTexture*[textures.size()];
            std::copy(textures.begin(), textures.end(), scene.mTextures);
        }
    }
    // Converts the scene's only material, index 0. The default folder is for materials that need
    // no file from disk.
    std::shared_ptr<SceneObj::Material> Convert(bool textures = true, const std::string& folder = "/nowhere") const
    {
        return ConvertMaterial(scene, textures, folder, 0);
    }
    aiScene scene;
};

void AddTexture(aiMaterial& material, aiTextureType type, unsigned index, const std::string& path)
{
    // AddProperty copies the string into the material, so this local may go out of scope. Type and
    // index together form the key: a second texture of the same type needs index 1, or it would
    // replace the first.
    const aiString text(path);
    material.AddProperty(&text, AI_MATKEY_TEXTURE(type, index));
}

// Compressed texture bytes with the format hint.
aiTexture* Embedded(const QByteArray& bytes, const char* hint)
{
    auto* texture = new aiTexture();
    texture->mWidth = static_cast<unsigned>(bytes.size());
    // A height of 0 tells assimp's users that pcData holds a compressed file, and mWidth is then
    // its size in bytes, not a width in pixels.
    texture->mHeight = 0;
    std::strncpy(texture->achFormatHint, hint, HINTMAXTEXTURELEN - 1);
    texture->pcData = reinterpret_cast<aiTexel*>(new char[bytes.size() + sizeof(aiTexel)]);
    std::memcpy(texture->pcData, bytes.data(), static_cast<std::size_t>(bytes.size()));
    return texture;
}

// An uncompressed 24-bit TGA of 2 × 1 pixels (blue, red), which our reader reads.
QByteArray TgaBytes()
{
    QByteArray tga(18, '\0');
    tga[2] = 2;  // uncompressed true colour
    tga[12] = 2; // width
    tga[14] = 1; // height
    tga[16] = 24;
    // The length is passed because the pixel data contains zero bytes; without it the QByteArray
    // would end at the first of them, after one byte of six.
    tga.append(QByteArray("\xff\x00\x00\x00\x00\xff", 6)); // BGR pixels
    return tga;
}

// The same pixels run-length encoded (type 10), which Qt's TGA reader leaves to ours.
QByteArray RleTgaBytes()
{
    QByteArray tga(18, '\0');
    tga[2] = 10;
    tga[12] = 2;
    tga[14] = 1;
    tga[16] = 24;
    // The packet's leading byte has its top bit clear, which marks raw pixels, and holds the count
    // less one: 1 stands for two pixels. That makes 1 + 2 × 3 = 7 bytes.
    tga.append(QByteArray("\x01\xff\x00\x00\x00\x00\xff", 7)); // one raw packet of two pixels: blue, red
    return tga;
}

} // namespace

TEST(MaterialImport, ColoursShadingAndShininessFollowTheKeysThatArePresent)
{
    // Without any key, each colour comes out as opaque black and the shading type as 2, the same
    // value that most models in the table below map to.
    const MaterialScene empty([](aiMaterial&) {});
    const auto blank = empty.Convert();
    for (const Color& colour : {blank->GetAmbient(), blank->GetDiffuse(), blank->GetSpecular(), blank->GetEmissive(),
                                blank->GetTransparency()})
        EXPECT_EQ(colour, Color(0, 0, 0, 1));
    EXPECT_EQ(blank->GetShadingType(), 2);
    EXPECT_FALSE(blank->GetHasTransparency());

    const MaterialScene full([](aiMaterial& m) {
        const aiColor3D specular(0.5f, 0.5f, 0.5f);
        const aiColor4D diffuse(0.2f, 0.4f, 0.6f, 0.25f); // the file's alpha is not used
        // The strength multiplies the specular colour only: 0.5 × 0.5 gives the 0.25 expected
        // below, while the diffuse colour keeps its 0.2, 0.4 and 0.6.
        const float strength = 0.5f;
        const float shininess = 0.0f;                     // stored as 2048
        const aiString name("Cloth");
        m.AddProperty(&specular, 1, AI_MATKEY_COLOR_SPECULAR);
        m.AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
        m.AddProperty(&strength, 1, AI_MATKEY_SHININESS_STRENGTH);
        m.AddProperty(&shininess, 1, AI_MATKEY_SHININESS);
        m.AddProperty(&name, AI_MATKEY_NAME);
    });
    const auto cloth = full.Convert();
    EXPECT_EQ(cloth->GetName(), "Cloth");
    EXPECT_EQ(cloth->GetSpecular(), Color(0.25f, 0.25f, 0.25f, 1));
    EXPECT_EQ(cloth->GetDiffuse(), Color(0.2f, 0.4f, 0.6f, 1));
    EXPECT_FALSE(cloth->GetHasTransparency());
    EXPECT_EQ(cloth->GetShininess(), 2048.0f);

    // Only aiShadingMode_NoShading gives 8. The other models listed give 2, and so does -3, which
    // is no value of the enumeration.
    const std::pair<int, int> models[] = {{aiShadingMode_Flat, 2},        {aiShadingMode_Phong, 2},
                                          {aiShadingMode_CookTorrance, 2}, {aiShadingMode_NoShading, 8},
                                          {aiShadingMode_Fresnel, 2},      {aiShadingMode_PBR_BRDF, 2},
                                          {-3, 2}};
    for (const auto& [model, shading] : models) {
        // The init-capture is needed because model is a structured binding, which a lambda cannot
        // capture by its plain name before C++20.
        const MaterialScene scene([model = model](aiMaterial& m) { m.AddProperty(&model, 1, AI_MATKEY_SHADING_MODEL); });
        EXPECT_EQ(scene.Convert()->GetShadingType(), shading) << model;
    }
}

class TextureFilesTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test writes to a folder
    // that could not be made.
    void SetUp() override { ASSERT_TRUE(Folder.isValid()); }
    std::string Folder_() const { return Folder.path().toStdString(); }
    // Makes the folders in name first, as writing "tex/skin.tga" needs "tex" to exist. A failed
    // assertion leaves only this helper: the test is marked as failed but goes on.
    void Put(const std::string& name, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(Folder.filePath(QString::fromStdString(name))).absolutePath());
        ASSERT_TRUE(WriteFile(Folder.filePath(QString::fromStdString(name)).toStdString(), bytes));
    }
    QTemporaryDir Folder;
};

TEST_F(TextureFilesTest, FilesBesideTheModelAreReadAndKeptAsJpgOrPng)
{
    Put("tex/skin.tga", TgaBytes());
    Put("tex/rle.tga", RleTgaBytes());
    Put("tex/fake.jpg", PngBytes(3, 3, 0xFF00FF00)); // a PNG under a .jpg name
    Put("glow.png", PngBytes(1, 1, 0xFFFFFFFF));
    const MaterialScene scene([](aiMaterial& m) {
        AddTexture(m, aiTextureType_DIFFUSE, 0, "tex/skin.tga");
        AddTexture(m, aiTextureType_DIFFUSE, 1, "tex/rle.tga");
        AddTexture(m, aiTextureType_SPECULAR, 0, "tex/fake.jpg");
        AddTexture(m, aiTextureType_EMISSIVE, 0, "glow.png");
        AddTexture(m, aiTextureType_NORMALS, 0, "missing.png");
        // This names a file that exists and is read for the emissive channel, so its single
        // appearance in the results shows that the height channel is passed over, not that the
        // file was missing.
        AddTexture(m, aiTextureType_HEIGHT, 0, "glow.png"); // a channel that is not read
    });
    // The information is copied because the pointer returned by Convert is a temporary, and the
    // material may go with it at the end of the statement.
    const SceneObj::TextureInfo textures = scene.Convert(true, Folder_())->GetTexInfo();
    const std::string folder = Folder_();
    EXPECT_EQ(textures.fileNames, (std::vector<std::string>{folder + "/tex/skin.tga", folder + "/tex/rle.tga",
                                                            folder + "/tex/fake.jpg", folder + "/glow.png"}));
    // File names, kinds and images run in parallel, one entry for each texture read, and
    // missing.png leaves no gap. The specular texture has kind 2, the diffuse and emissive ones 0.
    EXPECT_EQ(textures.kinds, (std::vector<int32_t>{0, 0, 2, 0}));
    ASSERT_EQ(textures.images.size(), 4u);
    for (int tga = 0; tga < 2; ++tga) {
        // A TGA is neither of the two kept formats, so its pixels are stored as a PNG, in base64
        // like the other images.
        EXPECT_EQ(textures.images[tga].name, "PNG");
        QImage skin;
        ASSERT_TRUE(skin.loadFromData(QByteArray::fromBase64(textures.images[tga].data), "PNG"));
        EXPECT_EQ(skin.size(), QSize(2, 1));
        // The mask drops the alpha byte. Blue on the left and red on the right prove both the
        // pixel order and the channel order; swapped channels would exchange the two colours.
        EXPECT_EQ(skin.pixel(0, 0) & 0xFFFFFF, 0x0000FFu) << tga;
        EXPECT_EQ(skin.pixel(1, 0) & 0xFFFFFF, 0xFF0000u) << tga;
    }
    EXPECT_EQ(textures.images[2].name, "JPG");
    QImage fake;
    EXPECT_TRUE(fake.loadFromData(QByteArray::fromBase64(textures.images[2].data), "JPG"));
    EXPECT_EQ(textures.images[3].name, "PNG");
}

TEST_F(TextureFilesTest, OnlyRegularFilesAreRead)
{
    // A folder and a pipe under image names: skipped, and the pipe never blocks the import.
    ASSERT_TRUE(QDir().mkpath(Folder.filePath("folder.png")));
    // Opening a pipe for reading waits until someone writes to it, and nobody does here, so a
    // loader that opened it would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(Folder.filePath("pipe.png").toLocal8Bit().constData(), 0600), 0);
    Put("real.png", PngBytes(1, 1, 0xFF000000));
    const MaterialScene scene([](aiMaterial& m) {
        // The two unreadable entries come first, so finding real.png shows that the channel is
        // read on past them.
        AddTexture(m, aiTextureType_DIFFUSE, 0, "folder.png");
        AddTexture(m, aiTextureType_DIFFUSE, 1, "pipe.png");
        AddTexture(m, aiTextureType_DIFFUSE, 2, "real.png");
    });
    const SceneObj::TextureInfo textures = scene.Convert(true, Folder_())->GetTexInfo();
    EXPECT_EQ(textures.fileNames, std::vector<std::string>{Folder_() + "/real.png"});
}

TEST_F(TextureFilesTest, WithTexturesOffNothingIsReadAndNothingIsTransparent)
{
    // The pixel is nearly clear, with alpha 16 of 255, so the material could only stay opaque
    // below if the image was not taken into account.
    Put("real.png", PngBytes(1, 1, 0x10000000));
    const MaterialScene scene([](aiMaterial& m) { AddTexture(m, aiTextureType_DIFFUSE, 0, "real.png"); });
    const auto material = scene.Convert(false, Folder_());
    EXPECT_EQ(material->GetTexInfo(), SceneObj::TextureInfo());
    EXPECT_FALSE(material->GetHasTransparency());
}

TEST(MaterialImport, EmbeddedTexturesAreKeptByFormatAndBadOnesSkipped)
{
    const MaterialScene scene(
        [](aiMaterial& m) {
            AddTexture(m, aiTextureType_DIFFUSE, 0, "*0");  // translucent PNG
            AddTexture(m, aiTextureType_DIFFUSE, 1, "*9");  // no such texture
            AddTexture(m, aiTextureType_DIFFUSE, 2, "*1");  // a format neither JPG nor PNG
            AddTexture(m, aiTextureType_DIFFUSE, 3, "*x");  // not a number
            AddTexture(m, aiTextureType_EMISSIVE, 0, "*2"); // bytes that do not decode
        },
        {Embedded(PngBytes(2, 2, 0x80FFFFFF), "png"), Embedded(QByteArray("DDS "), "dds"),
         Embedded(QByteArray("not a jpeg"), "jpg")});
    const auto material = scene.Convert();
    const auto& textures = material->GetTexInfo();
    // Embedded textures have no file, so the names stay empty while kinds and images still get an
    // entry each.
    EXPECT_TRUE(textures.fileNames.empty());
    EXPECT_EQ(textures.kinds, (std::vector<int32_t>{0, 0}));
    ASSERT_EQ(textures.images.size(), 2u);
    EXPECT_EQ(textures.images[0].name, "PNG");
    EXPECT_FALSE(textures.images[0].data.isEmpty());
    // The emissive texture keeps its entry even though its bytes do not decode: its format comes
    // from the hint and its data is empty. The bad references "*9", "*1" and "*x" leave no entry
    // at all.
    EXPECT_EQ(textures.images[1].name, "JPG");
    EXPECT_TRUE(textures.images[1].data.isEmpty());
    // The first texture's alpha of 0x80 is what makes the whole material transparent.
    EXPECT_TRUE(material->GetHasTransparency());
}

} // namespace TAVO::Testing
