// Each face of an imported mesh names its material, as the renderer matches faces to materials by
// that name: after the import, after the mesh is deleted and the deletion undone, after an edit of the
// faces is undone, and after the scene is saved and opened again. Names of every length and bytes.
#include "tests/importexport/ImportFixture.h"

#include "core/objectmodel/records/PrimitiveInfo.h"

#include <cctype>
#include <mutex>
#include <string>
#include <vector>

namespace TAVO::Testing {

namespace {

// One name to test; what becomes the readable part of the test's name.
struct NameCase {
    const char* what;
    std::string name;
};

// 15 and 16 bytes fall on either side of the length that common std::string implementations store
// inline. The UTF-8 name has characters of two, three and four bytes.
const NameCase NameCases[] = {
    {"short", "Skin"},
    {"15 bytes", "DefaultMaterial"},
    {"16 bytes", "Default_Skin_Mat"},
    {"31 bytes", std::string(31, 'n')},
    {"long", "Character_Body_Material_" + std::string(200, 'x')},
    {"UTF-8", "K\xC3\xB6rper \xE2\x80\x93 Haut \xF0\x9F\x99\x82"},
};

class FaceMaterialName : public ImportTest, public ::testing::WithParamInterface<NameCase> {
protected:
    std::string Name() const { return GetParam().name; }

    // The mesh's faces; each must name the mesh's one material, whose node carries the name.
    void ExpectFacesNameTheMaterial(const char* after)
    {
        // The trace tells which step failed, as the same checks run after each one. A failed
        // ASSERT in here leaves only this helper, not the test that called it.
        SCOPED_TRACE(after);
        // The mesh is looked up by name on every call, so the check does not depend on a UUID kept
        // from before a load.
        const std::string mesh = NodeNamed("BodyMesh");
        const auto faces = Value<SceneObj::PrimitiveInfo>(mesh, "PrimitiveInfos");
        ASSERT_EQ(faces.size(), 2u);
        for (const SceneObj::PrimitiveRecord& face : faces) {
            EXPECT_EQ(face.materialName.str(), Name());
            // The size is in bytes: 21 for the UTF-8 name, which has 15 characters.
            EXPECT_EQ(face.materialName.size(), Name().size());
            EXPECT_TRUE(face.secondText.empty());
            EXPECT_EQ(face.materialIndex, 0);
        }
        // The two triangles share the edge between vertices 1 and 2; their order and winding must
        // survive as well.
        EXPECT_EQ(faces[0].indices, (std::vector<int32_t>{0, 1, 2}));
        EXPECT_EQ(faces[1].indices, (std::vector<int32_t>{2, 1, 3}));
        const auto materials = Value<std::vector<std::string>>(mesh, "Materials");
        ASSERT_EQ(materials.size(), 1u);
        EXPECT_EQ(NameOf(materials[0]), Name());
    }
};

TEST_P(FaceMaterialName, StaysThroughUndoAndASavedFile)
{
    CharacterOptions options;
    options.material = Name();
    options.animations = false;
    Import(Write("character.glb", SkinnedCharacter(options).Glb()));
    ExpectFacesNameTheMaterial("the import");

    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    const std::string mesh = NodeNamed("BodyMesh");
    {
        // The lock covers only the direct edit. Undo, redo, saving, loading and the checks all run
        // after it is released.
        std::lock_guard lock(GlobalSceneMutex);
        graph.InitStorePoints();
        ASSERT_TRUE(graph.DeleteNode(mesh, true));
        // Closes the step that holds the deletion, so that the single Undo below brings the mesh
        // back.
        graph.CreateStorePoint();
    }
    EXPECT_TRUE(NodesNamed("BodyMesh").empty());
    ASSERT_TRUE(graph.Undo());
    ExpectFacesNameTheMaterial("a deletion undone");
    ASSERT_TRUE(graph.Redo());
    EXPECT_TRUE(NodesNamed("BodyMesh").empty());
    ASSERT_TRUE(graph.Undo());
    ExpectFacesNameTheMaterial("a deletion redone and undone again");

    {
        std::lock_guard lock(GlobalSceneMutex);
        // The UUID was taken before the deletion, so this also requires the undo to restore the
        // node under its old UUID.
        SG::SGBaseNode* node = graph.GetSGNode(mesh);
        ASSERT_NE(node, nullptr);
        // A copy of the faces is edited and then set as a whole. The suffix adds 7 bytes, so
        // "DefaultMaterial" grows from 15 to 22 and the undo has to bring back a name of another
        // length.
        auto renamed = node->ValueOf<SceneObj::PrimitiveInfo>("PrimitiveInfos");
        for (SceneObj::PrimitiveRecord& face : renamed)
            face.materialName = Name() + " edited";
        ASSERT_TRUE(node->SetValueOf("PrimitiveInfos", renamed));
        graph.CreateStorePoint();
    }
    ASSERT_TRUE(graph.Undo());
    ExpectFacesNameTheMaterial("an edit undone");

    const std::string path = PathOf("scene.pwz");
    ASSERT_TRUE(graph.SaveToFile(path));
    ASSERT_TRUE(graph.LoadFromFile(path));
    ExpectFacesNameTheMaterial("the saved scene opened");
}

INSTANTIATE_TEST_SUITE_P(Names, FaceMaterialName, ::testing::ValuesIn(NameCases),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "UTF-8" becomes "UTF_8". The cast matters because isalnum
                             // is undefined for negative char values. The what texts must stay
                             // distinct after the replacement, since duplicate test names are
                             // rejected.
                             for (const char* c = info.param.what; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

} // namespace

} // namespace TAVO::Testing
