/*
 * Exercises how a material stores, compares and replaces its properties, and how a mesh turns
 * vertices into flat joint and weight records. Vertex v and slot k land in record 4 * v + k of two
 * parallel lists: one keeps the weight, the other takes the same joint with a zero weight. Each
 * test builds its own objects, so no state passes between tests. The mesh tests start with one
 * small geometry, go on to edge values of the joint word and exact weight bits, and end with the
 * lookup of bind entries in a list of joint names.
 */
#include "core/objectmodel/mesh/Material.h"
#include "core/objectmodel/mesh/Mesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <limits>

using namespace TAVO;
using SceneObj::Material;
using SceneObj::Mesh;

TEST(Material, NewMaterialDefaults)
{
    Material m("m");
    EXPECT_EQ(m.GetType(), 20);
    EXPECT_EQ(m.GetDiffuse(), Color(1, 1, 1, 1));
    EXPECT_EQ(m.GetShininess(), 0.8f);
    EXPECT_EQ(m.GetTiling(), std::make_pair(1.0f, 1.0f));
    EXPECT_FALSE(m.GetHasTransparency());
    EXPECT_EQ(m.GetShadingType(), 2);
}

TEST(Material, ShininessWithoutHighlightIsStoredAs2048)
{
    Material m("m");
    // Zero and a negative value both read back as 2048, so the getter does not return what was
    // passed in these cases.
    for (const float value : {0.0f, -5.0f}) {
        m.SetShininess(value);
        EXPECT_EQ(m.GetShininess(), 2048.0f) << value;
    }
    // The substitution is made per call and leaves no mark: a positive value given afterwards is
    // stored as it is.
    m.SetShininess(0.5f);
    EXPECT_EQ(m.GetShininess(), 0.5f);
}

TEST(Material, TransparencyFlagIsSticky)
{
    Material m("m");
    // A specular alpha of 0 does not raise the flag; the diffuse alpha of 0.5 below does.
    m.SetSpecular(Color(1, 1, 1, 0));
    EXPECT_FALSE(m.GetHasTransparency());
    m.SetDiffuse(Color(1, 1, 1, 0.5f));
    EXPECT_TRUE(m.GetHasTransparency());
    // An opaque diffuse colour does not lower the flag again. It therefore tells that a
    // translucent diffuse colour was set at some time, not that the present one is translucent.
    m.SetDiffuse(Color(1, 1, 1, 1));
    EXPECT_TRUE(m.GetHasTransparency());
}

TEST(Material, EqualityComparesContents)
{
    // Each call makes a fresh material, so a true result below can only come from comparing
    // contents, not addresses. The image bytes go in through a changed copy of the texture info,
    // handed back with SetTexInfo.
    auto textured = [](const char* image, int kind) {
        auto m = std::make_unique<Material>("m");
        m->AddTexture("a.png", kind);
        SceneObj::TextureInfo info = m->GetTexInfo();
        info.images.push_back({"a.png", QByteArray(image)});
        m->SetTexInfo(info);
        return m;
    };
    EXPECT_TRUE(textured("AAAA", 0)->IsEqual(*textured("AAAA", 0)));
    EXPECT_FALSE(textured("AAAA", 0)->IsEqual(*textured("BBBB", 0))); // other image bytes
    EXPECT_FALSE(textured("AAAA", 0)->IsEqual(*textured("AAAA", 1))); // other kind

    // b, c and d each differ from a in a single property, so each false result shows that this
    // property, the name included, takes part in the comparison.
    Material a("m"), b("m");
    b.SetShadingType(8);
    EXPECT_FALSE(a.IsEqual(b));
    Material c("m");
    c.SetReflectivity(Color(0, 0, 0, 1));
    EXPECT_FALSE(a.IsEqual(c));
    Material d("other");
    EXPECT_FALSE(a.IsEqual(d));
}

TEST(Material, SetTexInfoReplacesOnlyOnChangeAndTexturesAccumulate)
{
    Material m("m");
    m.AddTexture("a.png", 0);
    // The same file and kind added again makes a second entry; duplicates are not merged.
    m.AddTexture("a.png", 0);
    EXPECT_EQ(m.GetTexInfo().fileNames.size(), 2u);

    // Two entries replace two entries, so the size alone could not tell a replacement from a call
    // that did nothing. The whole info is compared instead.
    SceneObj::TextureInfo swapped;
    swapped.fileNames = {"b.png", "c.png"};
    swapped.kinds = {1, 2};
    m.SetTexInfo(swapped);
    EXPECT_EQ(m.GetTexInfo(), swapped);
}

TEST(Mesh, SetGeometryFillsWeightAndExtraRecords)
{
    Mesh mesh("mesh");
    // Both parts of the bind matrices are filled first, so that the end of the test can show the
    // new geometry clearing the entries while the poses stay.
    mesh.GetBindMatrices().entries.push_back({"J", Math::Mat4x4()});
    mesh.GetBindMatrices().poses["J"] = {};
    SceneObj::VertexInfo vertices(3);
    vertices[0].jointIndices[0] = 2.9f;
    vertices[0].jointWeights[0] = 0.75f;
    // Vertex 1, slot 1 becomes record 4 * 1 + 1 = 5, which is checked for -1 below.
    vertices[1].jointIndices[1] = 1e30f; // no joint can have this index
    SceneObj::PrimitiveInfo primitives{{"mat", "", 0, {0, 1, 2}}};

    mesh.SetGeometry(vertices, primitives);
    EXPECT_EQ(mesh.GetVertexInfos().size(), 3u);
    ASSERT_EQ(mesh.GetWeightInfos().size(), 12u);
    ASSERT_EQ(mesh.GetExtraInfos().size(), 12u);
    EXPECT_EQ(mesh.GetWeightInfos()[0].jointIndex, 2);
    EXPECT_EQ(mesh.GetWeightInfos()[0].weight, 0.75f);
    EXPECT_EQ(mesh.GetExtraInfos()[0].jointIndex, 2);
    EXPECT_EQ(mesh.GetExtraInfos()[0].weight, 0.0f);
    EXPECT_EQ(mesh.GetWeightInfos()[5].jointIndex, -1);
    EXPECT_EQ(mesh.GetPrimitiveInfos(), primitives);
    EXPECT_TRUE(mesh.GetBindMatrices().entries.empty());
    EXPECT_EQ(mesh.GetBindMatrices().poses.size(), 1u);

    // Its own lists given back keep the geometry.
    mesh.SetGeometry(mesh.GetVertexInfos(), mesh.GetPrimitiveInfos());
    EXPECT_EQ(mesh.GetVertexInfos().size(), 3u);
    EXPECT_EQ(mesh.GetPrimitiveInfos(), primitives);
}

// A joint word is truncated towards zero; a word no int can hold names no joint.
TEST(Mesh, SetGeometryReadsEachJointWordAsAJointIndexOrNone)
{
    const float infinity = std::numeric_limits<float>::infinity();
    // Both limits are exclusive: 2147483520 passes unchanged, and -2^31 gives -1 although an
    // int32_t can hold it. Other negative words keep their truncated value, as -2.5 gives -2, so a
    // joint below zero is not always -1.
    const struct {
        float word;
        int32_t joint;
    } cases[] = {
        {0.0f, 0},           {2.9f, 2},          {-0.5f, 0},          {-2.5f, -2},
        {2147483520.0f, 2147483520}, // the largest float below 2^31
        {2147483648.0f, -1}, {-2147483648.0f, -1}, {1e30f, -1},       {-1e30f, -1},
        {infinity, -1},      {-infinity, -1},    {std::numeric_limits<float>::quiet_NaN(), -1},
    };
    SceneObj::VertexInfo vertices(std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The cases rotate through the four slots, so each slot meets several of them. Case 5, for
        // example, sits in vertex 5, slot 1, and is read back from record 4 * 5 + 1 = 21.
        vertices[i].jointIndices[i % 4] = cases[i].word;
        vertices[i].jointWeights[i % 4] = 0.5f;
    }
    Mesh mesh("mesh");
    mesh.SetGeometry(vertices, {});
    ASSERT_EQ(mesh.GetWeightInfos().size(), 4 * std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::size_t slot = 4 * i + i % 4;
        EXPECT_EQ(mesh.GetWeightInfos()[slot].jointIndex, cases[i].joint) << cases[i].word;
        EXPECT_EQ(mesh.GetWeightInfos()[slot].weight, 0.5f) << cases[i].word;
        EXPECT_EQ(mesh.GetExtraInfos()[slot].jointIndex, cases[i].joint) << cases[i].word;
        EXPECT_EQ(mesh.GetExtraInfos()[slot].weight, 0.0f) << cases[i].word;
    }
}

// Every slot of every vertex keeps its own joint and its weight's exact bits (a negative zero, a
// NaN's payload); the extra records take the joints with a positive zero weight.
TEST(Mesh, SetGeometryCarriesEachSlotsJointAndWeightBitForBit)
{
    // Weights are compared as words because == on floats would take -0.0 for 0.0 and would fail
    // for a NaN even when its bits were kept.
    const auto bits = [](float value) {
        uint32_t word = 0;
        std::memcpy(&word, &value, sizeof word);
        return word;
    };
    const auto fromBits = [](uint32_t word) {
        float value = 0.0f;
        std::memcpy(&value, &word, sizeof value);
        return value;
    };
    const float weights[] = {0.125f, -0.0f, fromBits(0x7fc01234u), 1e-45f, 0.75f, 2.0f, -1.0f, 0.5f};
    SceneObj::VertexInfo vertices(2);
    for (std::size_t v = 0; v < vertices.size(); ++v) {
        for (std::size_t k = 0; k < 4; ++k) {
            // Tens name the vertex and units the slot, so a mixed-up record shows at once: vertex
            // 1, slot 2 holds 12.5 and must come back as joint 12.
            vertices[v].jointIndices[k] = static_cast<float>(10 * v + k) + 0.5f;
            vertices[v].jointWeights[k] = weights[4 * v + k];
        }
    }
    Mesh mesh("mesh");
    mesh.SetGeometry(vertices, {});
    ASSERT_EQ(mesh.GetWeightInfos().size(), 8u);
    ASSERT_EQ(mesh.GetExtraInfos().size(), 8u);
    for (std::size_t slot = 0; slot < 8; ++slot) {
        const int32_t joint = static_cast<int32_t>(10 * (slot / 4) + slot % 4);
        EXPECT_EQ(mesh.GetWeightInfos()[slot].jointIndex, joint) << slot;
        EXPECT_EQ(bits(mesh.GetWeightInfos()[slot].weight), bits(weights[slot])) << slot;
        EXPECT_EQ(mesh.GetExtraInfos()[slot].jointIndex, joint) << slot;
        EXPECT_EQ(bits(mesh.GetExtraInfos()[slot].weight), 0u) << slot;
    }
}

TEST(Mesh, ResolveBindJointIndices)
{
    Mesh mesh("mesh");
    // Without bind entries there is nothing to resolve, so the joint name given here adds no
    // index.
    mesh.ResolveBindJointIndices({"A"});
    EXPECT_TRUE(mesh.GetBindJointIndices().empty());

    mesh.GetBindMatrices().entries = {{"A", {}}, {"B", {}}, {"C", {}}};
    // The result follows the order of the entries, not of the names: A is first found at 1 (its
    // duplicate at 2 is ignored), B is absent and gives -1, C is at 0.
    mesh.ResolveBindJointIndices({"C", "A", "A"});
    EXPECT_EQ(mesh.GetBindJointIndices(), (std::vector<int>{1, -1, 0}));

    mesh.GetBindMatrices().entries.clear();
    mesh.ResolveBindJointIndices({});
    EXPECT_EQ(mesh.GetBindJointIndices(), (std::vector<int>{1, -1, 0})); // kept
}
