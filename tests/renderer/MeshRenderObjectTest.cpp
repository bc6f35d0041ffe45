// A mesh part on a real context: GPU skinning read back against a CPU skinning reference, the
// skinning textures sized by their own lists, the weight and extra-value checks, and the off-screen
// depth hit tests.
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "renderer/objects/MeshRenderObject.h"
#include "scenegraph/core/SceneGraph.h"
#include "tests/renderer/GLTestContext.h"
#include "tests/support/LogCapture.h"

#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace TAVO::Renderer {
namespace {

using Math::Mat4x4;
using SceneObj::VertexInfo;
using SceneObj::VertexRecord;
using SceneObj::WeightInfo;
using Testing::GLTest;

Mat4x4 Translation(double x, double y, double z)
{
    Mat4x4 m;
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

// Row-vector rotation about z: (1, 0, 0) turns towards (0, 1, 0).
Mat4x4 RotationZ(double degrees)
{
    const double a = degrees * M_PI / 180.0;
    Mat4x4 m;
    m.m[0] = std::cos(a);
    m.m[1] = std::sin(a);
    m.m[4] = -std::sin(a);
    m.m[5] = std::cos(a);
    return m;
}

Vec3 RowTransform(const Vec3& p, const Mat4x4& m)
{
    return {p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12], p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
            p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]};
}

// Two joint nodes for the bind entries to name.
std::vector<std::string> TwoJointNodes()
{
    SG::SceneGraph* graph = SG::SceneGraph::GetInstance();
    std::scoped_lock lock(GlobalSceneMutex);
    return {graph->CreateNode(ToInt(NodeType::Joint), "Upper", true),
            graph->CreateNode(ToInt(NodeType::Joint), "Lower", true)};
}

// A strip along x from -0.6 to 0.6, 0.08 high, in columns of 0.1; joint 0 at the origin holds the
// left part, joint 1 at (0.2, 0, 0) the right part, the column at the joint is shared half and half.
struct Strip {
    VertexInfo vertices;
    std::vector<uint32_t> indices;
};

Strip TwoBoneStrip()
{
    Strip strip;
    for (int c = 0; c <= 12; ++c) {
        const float x = -0.6f + 0.1f * static_cast<float>(c);
        const float w1 = x > 0.25f ? 1.0f : (x > 0.15f ? 0.5f : 0.0f);
        for (float y : {-0.04f, 0.04f}) {
            VertexRecord v;
            v.position[0] = x;
            v.position[1] = y;
            v.normal[2] = 1;
            v.jointIndices[0] = 0;
            v.jointIndices[1] = 1;
            v.jointWeights[0] = 1.0f - w1;
            v.jointWeights[1] = w1;
            v.color[0] = 1;
            v.color[3] = 1;
            strip.vertices.push_back(v);
        }
        if (c < 12) {
            const uint32_t a = static_cast<uint32_t>(2 * c);
            strip.indices.insert(strip.indices.end(), {a, a + 2, a + 3, a, a + 3, a + 1});
        }
    }
    return strip;
}

QPoint Pixel(const Vec3& ndc, int side)
{
    return QPoint(static_cast<int>((ndc.x + 1) / 2 * side), static_cast<int>((1 - ndc.y) / 2 * side));
}

bool Red(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 50 && qBlue(c) < 50;
}

TEST_F(GLTest, SkinnedTwoBoneStripLandsWhereCpuSkinningPutsIt)
{
    const auto joints = TwoJointNodes();
    auto program = Testing::MakeMainProgram();
    ASSERT_TRUE(program);
    const Strip strip = TwoBoneStrip();
    // Bind: the inverse of each joint's rest world matrix; pose: joint 1 turned by 90° about z.
    SceneObj::bindMatrices bind;
    bind.entries = {{joints[0], Mat4x4()}, {joints[1], Translation(-0.2, 0, 0)}};
    const std::vector<Mat4x4> pose{Mat4x4(), RotationZ(90).Multiply(Translation(0.2, 0, 0))};

    MeshRenderObject part;
    part.Initialize(program.get(), strip.vertices, strip.indices, {}, pose, true, {});
    part.SetBindMatrices(bind, {});
    constexpr int side = 200;
    const QImage picture = Testing::DrawIntoImage(gl->Context(), side, [&] { part.Draw(); });

    // The CPU reference: p × Σ w_i (bind_i × world_i) for each vertex, row vectors.
    auto skinned = [&](const VertexRecord& v) {
        Vec3 out;
        const Vec3 p(v.position[0], v.position[1], v.position[2]);
        for (int i = 0; i < 2; ++i)
            out = out.Add(RowTransform(p, bind.entries[i].matrix.Multiply(pose[i])).Scale(v.jointWeights[i]));
        return out;
    };
    for (std::size_t t = 0; t < strip.indices.size(); t += 3) {
        Vec3 centre;
        for (int k = 0; k < 3; ++k)
            centre = centre.Add(skinned(strip.vertices[strip.indices[t + k]]).Scale(1.0 / 3.0));
        EXPECT_TRUE(Red(picture.pixelColor(Pixel(centre, side)).rgb())) << "triangle " << t / 3 << " at " << centre.x
                                                                        << ", " << centre.y;
    }
    // Where the turned half lay before the pose, and where a reversed product (world × bind) would put
    // its tip, nothing is drawn.
    for (const Vec3& empty : {Vec3(0.5, 0, 0), Vec3(0.0, 0.55, 0), Vec3(0.02, 0.5, 0)})
        EXPECT_FALSE(Red(picture.pixelColor(Pixel(empty, side)).rgb())) << empty.x << ", " << empty.y;
    // Skinning off: the strip as modelled.
    part.SetSkinning(false);
    const QImage rest = Testing::DrawIntoImage(gl->Context(), side, [&] { part.Draw(); });
    EXPECT_TRUE(Red(rest.pixelColor(Pixel(Vec3(0.5, 0, 0), side)).rgb()));
    EXPECT_EQ(gl->Error(), 0u);
}

TEST_F(GLTest, SkinnedVerticesWithoutAUsableInfluenceStayWhereModelled)
{
    const auto joints = TwoJointNodes();
    auto program = Testing::MakeMainProgram();
    // A square around the origin; joint 0 would move it far off screen if it took part.
    struct Case {
        const char* what;
        float index0, weight0;
        bool moved; // by joint 0
    };
    SceneObj::bindMatrices bind;
    bind.entries = {{joints[0], Mat4x4()}};
    constexpr int side = 64;
    for (const Case& c : {Case{"all weights 0", 0, 0.0f, false}, Case{"negative index", -1, 1.0f, false},
                          Case{"index past the lists", 3, 1.0f, false}, Case{"usable influence", 0, 1.0f, true}}) {
        VertexInfo square;
        for (auto [x, y] : {std::pair{-0.2f, -0.2f}, {0.2f, -0.2f}, {0.2f, 0.2f}, {-0.2f, 0.2f}}) {
            VertexRecord v;
            v.position[0] = x;
            v.position[1] = y;
            v.jointIndices[0] = c.index0;
            v.jointWeights[0] = c.weight0;
            v.color[0] = v.color[3] = 1;
            square.push_back(v);
        }
        MeshRenderObject part;
        part.Initialize(program.get(), square, {0, 1, 2, 0, 2, 3}, {}, {Translation(5, 5, 0)}, true, {});
        part.SetBindMatrices(bind, {});
        // A skinned part draws with the identity model matrix: the joints carry it into the world.
        part.SetLocalTransform(Translation(0, -0.5, 0));
        const QImage picture = Testing::DrawIntoImage(gl->Context(), side, [&] { part.Draw(); });
        EXPECT_EQ(Red(picture.pixelColor(Pixel(Vec3(0, 0, 0), side)).rgb()), !c.moved) << c.what;
        EXPECT_FALSE(Red(picture.pixelColor(Pixel(Vec3(0, -0.5, 0), side)).rgb())) << c.what;
    }
    EXPECT_EQ(gl->Error(), 0u);
}

TEST_F(GLTest, SkinningTexturesAreSizedByTheirOwnLists)
{
    const auto joints = TwoJointNodes();
    auto program = Testing::MakeMainProgram();
    const Strip strip = TwoBoneStrip();
    MeshRenderObject part;
    part.Initialize(program.get(), strip.vertices, strip.indices, {}, {Mat4x4(), Mat4x4()}, true, {});

    // A bind list longer than the joint list, one entry naming no node (its bind matrix as for any
    // other: the mesh's joint refresh gives a deleted joint the world matrix that undoes it), one
    // adjusted by its interim transform.
    SceneObj::bindMatrices bind, interim;
    bind.entries = {{joints[0], Translation(1, 0, 0)}, {joints[1], Translation(0, 2, 0)}, {"NO-SUCH-JOINT", Translation(5, 5, 5)},
                    {joints[0], Translation(0, 0, 3)}, {joints[1], Mat4x4()}};
    interim.entries = {{joints[1], Translation(0, 0.5, 0)}};
    part.SetBindMatrices(bind, interim);
    EXPECT_EQ(part.GetMatrixCount(), 2);
    EXPECT_EQ(part.GetBindMatrixCount(), 5);
    const std::vector<float>& b = part.GetBindMatrixFloats();
    ASSERT_EQ(b.size(), 5u * 16u);
    EXPECT_FLOAT_EQ(b[12], 1.0f);       // entry 0's translation row
    EXPECT_FLOAT_EQ(b[16 + 13], 2.5f);  // bind × interim
    EXPECT_FLOAT_EQ(b[32 + 12], 5.0f);  // no node: its own bind matrix
    EXPECT_FLOAT_EQ(b[64 + 13], 0.5f);

    // The joint count changes: the joint texture is recreated, the bind data stays.
    const std::vector<float> before = part.GetBindMatrixFloats();
    part.SetJointWorldTransforms({Mat4x4(), Mat4x4(), Translation(0, 0, 7)});
    EXPECT_EQ(part.GetMatrixCount(), 3);
    EXPECT_FLOAT_EQ(part.GetJointWorldFloats()[32 + 14], 7.0f);
    EXPECT_EQ(part.GetBindMatrixFloats(), before);
    // A mapping longer than any fixed array, then drawing, raises no GL error.
    part.SetJointMapping(std::vector<int>(500, 3));
    (void)Testing::DrawIntoImage(gl->Context(), 32, [&] { part.Draw(); });
    EXPECT_EQ(gl->Error(), 0u);
}

TEST_F(GLTest, WeightAndExtraListsMustHoldFourRecordsPerVertex)
{
    auto program = Testing::MakeMainProgram();
    const Strip strip = TwoBoneStrip();
    MeshRenderObject part;
    // Built without a weight list: the blend weights are the records' own.
    part.Initialize(program.get(), strip.vertices, strip.indices, {}, {Mat4x4(), Mat4x4()}, false, {});
    const int n = part.GetVertexCount();
    EXPECT_FLOAT_EQ(part.GetBlendWeights()[4 * (n - 1) + 1], 1.0f);
    struct Case {
        int count;
        bool taken;
    };
    for (const Case& c : {Case{4 * n - 1, false}, Case{4 * n + 4, false}, Case{4 * n, true}}) {
        Testing::LogCapture log;
        const std::vector<float> weightsBefore = part.GetBlendWeights();
        const std::vector<float> extrasBefore = part.GetExtras();
        part.SetWeights(WeightInfo(static_cast<std::size_t>(c.count), {1, 0.25f}));
        part.SetExtraInfos(WeightInfo(static_cast<std::size_t>(c.count), {0, 0.5f}));
        EXPECT_EQ(log.Contains("Weights Size: " + std::to_string(c.count) + " NOT EQUAL TO _noofvertices * 4: " +
                               std::to_string(4 * n)),
                  !c.taken);
        EXPECT_EQ(log.Contains("extrainfos Size: " + std::to_string(c.count) + " NOT EQUAL TO _noofvertices * 4: " +
                               std::to_string(4 * n)),
                  !c.taken);
        if (c.taken) {
            EXPECT_FLOAT_EQ(part.GetBlendWeights()[5], 0.25f);
            EXPECT_FLOAT_EQ(part.GetVertexFloats()[14 + 1], 1.0f); // id1 of vertex 0
            EXPECT_FLOAT_EQ(part.GetExtras()[3], 0.5f);
        } else {
            EXPECT_EQ(part.GetBlendWeights(), weightsBefore) << c.count;
            EXPECT_EQ(part.GetExtras(), extrasBefore) << c.count;
        }
    }
    EXPECT_EQ(gl->Error(), 0u);
}

TEST_F(GLTest, DepthHitTestsHitTheMeshAndMissElsewhere)
{
    auto program = Testing::MakeMainProgram();
    const Strip strip = TwoBoneStrip(); // x in [-0.6, 0.6], y in [-0.04, 0.04] (clip space)
    MeshRenderObject part;
    part.Initialize(program.get(), strip.vertices, strip.indices, {}, {Mat4x4(), Mat4x4()}, false, {});
    constexpr int w = 320, h = 200;
    QOpenGLFramebufferObject target(w, h, QOpenGLFramebufferObject::Depth);
    // The test enables depth writing itself, whatever the caller left.
    gl->Context().extraFunctions()->glDisable(GL_DEPTH_TEST);
    struct Pick {
        double x, y; // fractions, y from the top
        bool hit;
    };
    for (const Pick& p : {Pick{0.5, 0.5, true}, Pick{0.3, 0.49, true}, Pick{0.5, 0.1, false}, Pick{0.95, 0.5, false},
                          Pick{0.0, 0.5, false}}) {
        const bool hit = part.PickPixel(p.x, p.y, target.handle(), w, h);
        EXPECT_EQ(hit, p.hit) << p.x << ", " << p.y;
        if (hit) {
            EXPECT_GT(part.GetNearHit(), 0.0);
            EXPECT_LT(part.GetNearHit(), 1.0);
        } else {
            EXPECT_EQ(part.GetNearHit(), 1000000.0);
        }
    }
    // The strip reaches the left edge at column 0 when moved: the pixel test there still misses
    // (it reads the pixel before the mouse, which does not exist).
    part.SetLocalTransform(Translation(-0.5, 0, 0));
    EXPECT_TRUE(part.PickPixel(0.01, 0.5, target.handle(), w, h));
    EXPECT_FALSE(part.PickPixel(0.0, 0.5, target.handle(), w, h));
    part.SetLocalTransform(Mat4x4());

    struct Box {
        float rect[4]; // left, bottom, width, height
        bool hit;
    };
    for (const Box& b : {Box{{0.1f, 0.1f, 0.3f, 0.8f}, true}, Box{{0.45f, 0.49f, 0.0f, 0.0f}, false},
                         Box{{0.45f, 0.49f, 0.05f, 0.0f}, true}, Box{{0.1f, 0.6f, 0.8f, 0.3f}, false},
                         Box{{0.9f, 0.0f, 0.5f, 1.0f}, false}}) {
        EXPECT_EQ(part.IntersectRect(b.rect, target.handle(), w, h), b.hit)
            << b.rect[0] << ", " << b.rect[1] << ", " << b.rect[2] << ", " << b.rect[3];
    }
    part.SetVisible(false);
    const float all[4] = {0, 0, 1, 1};
    EXPECT_FALSE(part.IntersectRect(all, target.handle(), w, h));
    EXPECT_FALSE(part.PickPixel(0.5, 0.5, target.handle(), w, h));
    EXPECT_EQ(gl->Error(), 0u);
}

} // namespace
} // namespace TAVO::Renderer
