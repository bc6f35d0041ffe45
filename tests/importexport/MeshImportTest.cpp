// One assimp mesh into a Mesh: renumbering, faces of any size, skins, and damaged meshes, on meshes
// built in memory so that each case holds exactly what the library might hand over.
#include "importexport/assimp/AssimpMeshes.h"

#include "core/objectmodel/mesh/Material.h"
#include "core/objectmodel/mesh/Mesh.h"
#include "tests/support/LogCapture.h"

#include <assimp/scene.h>

#include <functional>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace TAVO::Testing {

using ImportExport::ConvertMesh;

namespace {

// Describes one aiBone for MakeMesh. Vertex numbers are those of the source mesh, before
// ConvertMesh renumbers them, and the order of the specs becomes the mesh's bone order. The offset
// is a pure translation, enough to follow one through the conversion.
struct BoneSpec {
    std::string name;
    std::vector<std::pair<unsigned, float>> weights; // (vertex, weight)
    aiVector3D offsetTranslation{0, 0, 0};
};

// A mesh of vertexCount vertices at (i, 0, 0), the given faces and bones, and no normals or UVs.
std::unique_ptr<aiMesh> MakeMesh(unsigned vertexCount, const std::vector<std::vector<unsigned>>& faces,
                                 const std::vector<BoneSpec>& bones = {}, unsigned materialIndex = 0)
{
    // Nothing checks the face indices or weights against vertexCount, so that tests can hand in
    // numbers out of range. The arrays come from new because the aiMesh destructor frees them.
    auto mesh = std::make_unique<aiMesh>();
    mesh->mName = "Part";
    mesh->mNumVertices = vertexCount;
    mesh->mVertices = new aiVector3D[vertexCount];
    // Each vertex carries its own source number as its x position, which lets a test tell, after
    // renumbering, where a converted vertex came from.
    for (unsigned i = 0; i < vertexCount; ++i)
        mesh->mVertices[i] = aiVector3D(static_cast<float>(i), 0, 0);
    mesh->mNumFaces = static_cast<unsigned>(faces.size());
    mesh->mFaces = new aiFace[faces.size()];
    for (std::size_t f = 0; f < faces.size(); ++f) {
        mesh->mFaces[f].mNumIndices = static_cast<unsigned>(faces[f].size());
        // For a face without corners this still gives a non-null pointer with a count of 0, unlike
        // the damaged faces below, which have a count but a null array.
        mesh->mFaces[f].mIndices = new unsigned[faces[f].size()];
        std::copy(faces[f].begin(), faces[f].end(), mesh->mFaces[f].mIndices);
    }
    if (!bones.empty()) {
        mesh->mNumBones = static_cast<unsigned>(bones.size());
        mesh->mBones = new aiBone*[bones.size()];
        for (std::size_t b = 0; b < bones.size(); ++b) {
            auto* bone = new aiBone();
            bone->mName = bones[b].name;
            // Assimp keeps a translation in the last column of its matrix; the converted bind
            // matrices are expected to have it in the last row.
            aiMatrix4x4::Translation(bones[b].offsetTranslation, bone->mOffsetMatrix);
            bone->mNumWeights = static_cast<unsigned>(bones[b].weights.size());
            bone->mWeights = new aiVertexWeight[bones[b].weights.size()];
            for (std::size_t w = 0; w < bones[b].weights.size(); ++w)
                bone->mWeights[w] = aiVertexWeight(bones[b].weights[w].first, bones[b].weights[w].second);
            mesh->mBones[b] = bone;
        }
    }
    mesh->mMaterialIndex = materialIndex;
    return mesh;
}

// A scene with one material named "Mat" that does not own the meshes given to ConvertMesh.
struct OneMaterialScene {
    // Sets up both things ConvertMesh takes besides the mesh: the aiScene with its material, and
    // the map from material index to the converted material. Both use index 0 and the name "Mat",
    // and must stay in step.
    OneMaterialScene()
    {
        scene.mNumMaterials = 1;
        scene.mMaterials = new aiMaterial*[1];
        scene.mMaterials[0] = new aiMaterial();
        const aiString name("Mat");
        scene.mMaterials[0]->AddProperty(&name, AI_MATKEY_NAME);
        materials[0] = std::make_shared<SceneObj::Material>("Mat");
    }
    aiScene scene;
    std::map<int, std::shared_ptr<SceneObj::Material>> materials;
};

// These copy the four slots into a vector so that one EXPECT_EQ compares them all, in order, and
// prints them when they differ.
std::vector<float> Joints(const SceneObj::VertexRecord& v) { return {v.jointIndices, v.jointIndices + 4}; }
std::vector<float> Weights(const SceneObj::VertexRecord& v) { return {v.jointWeights, v.jointWeights + 4}; }

} // namespace

TEST(MeshImport, FacesKeepTheirSizeAndVerticesAreNumberedByFirstUse)
{
    struct Case {
        const char* what;
        unsigned vertexCount;
        std::vector<std::vector<unsigned>> faces;
        std::vector<std::vector<int32_t>> numbered;
        std::vector<float> firstX; // source position x of each new vertex
    };
    // Numbers are given out as the corners are read, and a vertex no face uses gets none. In the
    // hexagon case the triangle turns 6, 5, 4 into 0, 1, 2; the hexagon then gives 0, 1, 2, 3 the
    // numbers 3 to 6 and reuses 2 and 1 for its corners 4 and 5. The face without corners must
    // stay as an empty entry, so that the later faces keep their places.
    const Case cases[] = {
        {"quad", 4, {{0, 1, 2, 3}}, {{0, 1, 2, 3}}, {0, 1, 2, 3}},
        {"two triangles sharing an edge", 4, {{0, 1, 2}, {2, 1, 3}}, {{0, 1, 2}, {2, 1, 3}}, {0, 1, 2, 3}},
        {"starts at vertex 5", 7, {{5, 6, 2}}, {{0, 1, 2}}, {5, 6, 2}},
        {"point and line", 3, {{2}, {2, 0}}, {{0}, {0, 1}}, {2, 0}},
        {"hexagon after a triangle", 7, {{6, 5, 4}, {0, 1, 2, 3, 4, 5}}, {{0, 1, 2}, {3, 4, 5, 6, 2, 1}}, {6, 5, 4, 0, 1, 2, 3}},
        {"a face without corners between two", 3, {{0, 1}, {}, {1, 2}}, {{0, 1}, {}, {1, 2}}, {0, 1, 2}},
    };
    OneMaterialScene fixture;
    for (const Case& c : cases) {
        const auto mesh = MakeMesh(c.vertexCount, c.faces);
        const auto converted = ConvertMesh(fixture.scene, *mesh, 1.0, fixture.materials);
        ASSERT_TRUE(converted.mesh) << c.what;
        const auto& faces = converted.mesh->GetPrimitiveInfos();
        ASSERT_EQ(faces.size(), c.numbered.size()) << c.what;
        for (std::size_t f = 0; f < faces.size(); ++f) {
            EXPECT_EQ(faces[f].indices, c.numbered[f]) << c.what;
            EXPECT_EQ(faces[f].materialName, "Mat") << c.what;
        }
        const auto& vertices = converted.mesh->GetVertexInfos();
        // The count shows that unused vertices are dropped: the case that starts at vertex 5 has
        // seven source vertices and ends with three.
        ASSERT_EQ(vertices.size(), c.firstX.size()) << c.what;
        for (std::size_t v = 0; v < vertices.size(); ++v) {
            EXPECT_EQ(vertices[v].position[0], c.firstX[v]) << c.what;
            // No normals or coordinates in the mesh: zero, and no bones: zero joints and weights.
            EXPECT_EQ((std::vector<float>(vertices[v].normal, vertices[v].normal + 3)), (std::vector<float>{0, 0, 0}));
            EXPECT_EQ((std::vector<float>(vertices[v].texcoord, vertices[v].texcoord + 2)), (std::vector<float>{0, 0}));
            EXPECT_EQ(Weights(vertices[v]), (std::vector<float>{0, 0, 0, 0}));
        }
        EXPECT_TRUE(converted.bindMatrices.empty()) << c.what;
        ASSERT_EQ(converted.mesh->GetMaterials().size(), 1u) << c.what;
        // This compares pointers: the mesh must share the material from the map, not hold an equal
        // copy of it.
        EXPECT_EQ(converted.mesh->GetMaterials()[0], fixture.materials[0]);
    }
}

TEST(MeshImport, InfluencesFollowBoneOrderAndJointIndicesFollowNameOrder)
{
    OneMaterialScene fixture;
    // Vertex 0: five influences, the first four kept as given (not renormalised); vertex 1: b 0.7, a 0.3.
    const auto mesh = MakeMesh(2, {{0, 1}},
                               {{"e", {{0, 0.1f}}},
                                {"b", {{0, 0.2f}, {1, 0.7f}}},
                                {"a", {{0, 0.3f}, {1, 0.3f}}},
                                {"d", {{0, 0.4f}}},
                                {"c", {{0, 0.5f}}},
                                {"unused", {{1, 0.0f}}}});
    LogCapture log;
    const auto converted = ConvertMesh(fixture.scene, *mesh, 1.0, fixture.materials);
    ASSERT_TRUE(converted.mesh);
    std::vector<std::string> names;
    for (const auto& [name, matrix] : converted.bindMatrices)
        names.push_back(name);
    // The bone "unused" has only a zero weight and gets no bind matrix, so it takes no joint
    // number. Bone c keeps its matrix even though its one influence was dropped.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    const auto& vertices = converted.mesh->GetVertexInfos();
    EXPECT_EQ(Joints(vertices[0]), (std::vector<float>{4, 1, 0, 3}));
    EXPECT_EQ(Weights(vertices[0]), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(Joints(vertices[1]), (std::vector<float>{1, 0, 0, 0}));
    EXPECT_EQ(Weights(vertices[1]), (std::vector<float>{0.7f, 0.3f, 0, 0}));
    // The text has to match the converter's message letter for letter, spelling included; with any
    // other wording this check would pass whatever was logged.
    EXPECT_FALSE(log.Contains("Cound not find vertex 0 in weightInfos"));
}

TEST(MeshImport, InfluencesFollowTheirSourceVertexToItsPlaceInOrderOfFirstUse)
{
    OneMaterialScene fixture;
    // The face uses source vertex 2 first, then 0; vertex 1 is weighed but no face uses it.
    const auto mesh = MakeMesh(3, {{2, 0}}, {{"a", {{0, 1.0f}, {1, 0.25f}}}, {"b", {{2, 0.5f}, {1, 0.75f}}}});
    LogCapture log;
    const auto converted = ConvertMesh(fixture.scene, *mesh, 1.0, fixture.materials);
    ASSERT_TRUE(converted.mesh);
    const auto& vertices = converted.mesh->GetVertexInfos();
    ASSERT_EQ(vertices.size(), 2u);
    EXPECT_EQ(vertices[0].position[0], 2.0f);
    EXPECT_EQ(Joints(vertices[0]), (std::vector<float>{1, 0, 0, 0}));
    EXPECT_EQ(Weights(vertices[0]), (std::vector<float>{0.5f, 0, 0, 0}));
    EXPECT_EQ(vertices[1].position[0], 0.0f);
    EXPECT_EQ(Joints(vertices[1]), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(Weights(vertices[1]), (std::vector<float>{1, 0, 0, 0}));
    // Source vertex 1 has no place in the result, and its weights must vanish without a message
    // about a vertex that cannot be found.
    EXPECT_FALSE(log.Contains("Cound not find vertex")) << log.Text();
}

TEST(MeshImport, InverseBindTranslationIsScaledIntoTheLastRow)
{
    OneMaterialScene fixture;
    const auto mesh = MakeMesh(1, {{0}}, {{"Root", {{0, 1.0f}}, aiVector3D(0, 0, 10)}});
    const auto converted = ConvertMesh(fixture.scene, *mesh, 0.5, fixture.materials);
    ASSERT_EQ(converted.bindMatrices.count("Root"), 1u);
    // The sixteen values are stored row by row, so the last row starts at 12. The scale of 0.5
    // turns the translation of 10 into 5 and must leave the closing 1 alone.
    const double* row3 = converted.bindMatrices.at("Root").m + 12;
    EXPECT_EQ((std::vector<double>{row3[0], row3[1], row3[2], row3[3]}), (std::vector<double>{0, 0, 5, 1}));
    EXPECT_EQ(converted.bindMatrices.at("Root").m[3], 0.0);
}

TEST(MeshImport, DamagedMeshesAreRefusedOrMendedWithoutReadingOutsideTheirArrays)
{
    OneMaterialScene fixture;
    // One capture spans the whole test, as the message about the unweighted vertex is looked for
    // only after several conversions.
    LogCapture log;

    // A face index outside the vertex arrays refuses the mesh.
    const auto badFace = MakeMesh(3, {{0, 1, 2}, {2, 1, 3}});
    EXPECT_FALSE(ConvertMesh(fixture.scene, *badFace, 1.0, fixture.materials).mesh);

    // Faces without their index array, or a vertex count without positions: refused.
    const auto noIndices = MakeMesh(3, {{0, 1, 2}});
    // The array is freed before its pointer is cleared, since the mesh's destructor could no
    // longer reach it. The count stays at 3, so the face announces indices that are not there.
    delete[] noIndices->mFaces[0].mIndices;
    noIndices->mFaces[0].mIndices = nullptr;
    EXPECT_FALSE(ConvertMesh(fixture.scene, *noIndices, 1.0, fixture.materials).mesh);
    const auto noPositions = MakeMesh(3, {{0, 1, 2}});
    delete[] noPositions->mVertices;
    noPositions->mVertices = nullptr;
    EXPECT_FALSE(ConvertMesh(fixture.scene, *noPositions, 1.0, fixture.materials).mesh);

    // A weight naming a vertex outside the mesh is ignored; the vertex no bone weighs gets zeros.
    const auto strayWeight = MakeMesh(2, {{0, 1}}, {{"a", {{0, 1.0f}, {99, 0.5f}}}});
    const auto stray = ConvertMesh(fixture.scene, *strayWeight, 1.0, fixture.materials);
    ASSERT_TRUE(stray.mesh);
    EXPECT_EQ(Weights(stray.mesh->GetVertexInfos()[0]), (std::vector<float>{1, 0, 0, 0}));
    EXPECT_EQ(Weights(stray.mesh->GetVertexInfos()[1]), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_TRUE(log.Contains("Cound not find vertex 1 in weightInfos"));

    // A material index outside the list gives no material and an empty name.
    const auto farMaterial = MakeMesh(3, {{0, 1, 2}}, {}, 7);
    const auto far = ConvertMesh(fixture.scene, *farMaterial, 1.0, fixture.materials);
    ASSERT_TRUE(far.mesh);
    EXPECT_TRUE(far.mesh->GetMaterials().empty());
    EXPECT_EQ(far.mesh->GetPrimitiveInfos()[0].materialName, "");
    EXPECT_EQ(far.mesh->GetPrimitiveInfos()[0].materialIndex, 7);
}

// The refusal names the first fault in the order the mesh is read: its arrays, then its faces in
// file order, then its bone list.
TEST(MeshImport, ARefusedMeshNamesItsFirstFault)
{
    OneMaterialScene fixture;
    // Only the count is set, so the mesh claims two bones without a list to read them from.
    const auto withoutBoneList = [](aiMesh& mesh) {
        mesh.mNumBones = 2; // and mBones stays null
    };
    const auto withoutIndices = [](unsigned face) {
        // The face number is captured by value, because the returned function runs after this call
        // has ended.
        return [face](aiMesh& mesh) {
            delete[] mesh.mFaces[face].mIndices;
            mesh.mFaces[face].mIndices = nullptr;
        };
    };
    struct Case {
        const char* name;
        std::vector<std::vector<unsigned>> faces;
        std::vector<std::function<void(aiMesh&)>> damage;
        const char* reason;
    };
    // Each mesh has three vertices, so the valid indices are 0 to 2 and "vertex 3 of 3" is the
    // first one out of range. Where a case holds two faults, only the one met first may be named:
    // face 1 before face 2, a bad face before the missing bone list, and missing positions before
    // a bad face.
    const Case cases[] = {
        {"an index past the vertices", {{0, 1, 2}, {2, 1, 3}, {0, 1, 2}}, {}, "face 1 names vertex 3 of 3"},
        {"the first of two bad faces", {{0, 1, 2}, {0, 4, 1}, {5, 1, 0}}, {}, "face 1 names vertex 4 of 3"},
        {"a face without indices", {{0, 1, 2}, {0, 1, 2}}, {withoutIndices(1)}, "face 1 has no indices"},
        {"a bad face before a missing bone list", {{0, 1, 7}}, {withoutBoneList}, "face 0 names vertex 7 of 3"},
        {"a missing bone list", {{0, 1, 2}}, {withoutBoneList}, "no bone list"},
        {"positions missing before a bad face",
         {{0, 1, 9}},
         {[](aiMesh& mesh) {
             delete[] mesh.mVertices;
             mesh.mVertices = nullptr;
         }},
         "no vertex positions"},
    };
    for (const Case& c : cases) {
        const auto mesh = MakeMesh(3, c.faces);
        for (const auto& damage : c.damage)
            damage(*mesh);
        // A new capture for each case keeps an earlier case's message from satisfying this one's
        // check.
        LogCapture log;
        EXPECT_FALSE(ConvertMesh(fixture.scene, *mesh, 1.0, fixture.materials).mesh) << c.name;
        // "Part" is the name MakeMesh gives to its meshes, so the expected text changes if that
        // name does.
        EXPECT_TRUE(log.Contains(std::string("Mesh Part skipped: ") + c.reason)) << c.name << "\n" << log.Text();
    }
}

} // namespace TAVO::Testing
