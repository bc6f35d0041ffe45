// The gizmo drawing: the part sets against the hit volumes, the instance records as uploaded, the clamp
// to the driver's buffer-texture limit, and instanced frames drawn for real and read back (hover and
// selection colours, hidden quarters and gizmos, constant screen size, orthographic depth, guides,
// angle sectors, the view ring, the screen-plane gizmo, draw-call counts).
#include "core/utils/GLUtils.h"
#include "renderer/ShaderSources.h"
#include "renderer/gizmos/GizmoHandler.h"
#include "renderer/gizmos/GizmoParts.h"
#include "renderer/gizmos/Orient3DGizmo.h"
#include "renderer/gizmos/Translate2DGizmo.h"
#include "renderer/gizmos/Translate3DGizmo.h"
#include "renderer/objects/DisplayScale.h"
#include "renderer/objects/PrimitiveGeometry.h"
#include "tests/renderer/GLTestContext.h"
#include "tests/renderer/RendererFixture.h"
#include "tests/renderer/StandInRenderable.h"
#include "tests/support/LogCapture.h"

#include <QMatrix4x4>
#include <QOpenGLExtraFunctions>
#include <QVector4D>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <numbers>
#include <vector>

namespace TAVO::Renderer {
namespace {

using Testing::StandIn;

std::unique_ptr<StandIn> Owner(const Vec3& at = {})
{
    return Testing::GizmoOwner(at);
}

// Writes just the first three diagonal entries, so the translation and m[15] keep what a default
// Mat4x4 holds. Tests use it for expected sizes: a gizmo 10 units from the eye at 0.05 per unit is
// Scaled(0.5).
Mat4x4 Scaled(double s)
{
    Mat4x4 m;
    m.m[0] = m.m[5] = m.m[10] = s;
    return m;
}

// Compares element by element with an absolute tolerance, so large entries such as a scale of 10
// are held to the same 1e-9 as zeros unless the caller passes a wider one.
bool Near(const Mat4x4& a, const Mat4x4& b, double tolerance = 1e-9)
{
    for (int i = 0; i < 16; ++i)
        if (std::abs(a.m[i] - b.m[i]) > tolerance)
            return false;
    return true;
}

// The part's vertices where its draw puts them in gizmo units (parent × local).
std::vector<Vec3> Placed(const PrimitiveArrays& arrays, const BaseRenderObject& part)
{
    const Mat4x4 m = part.GetParentTransform().Multiply(part.GetLocalTransform());
    std::vector<Vec3> out;
    for (const VertexRecord& v : arrays.vertices)
        out.push_back(Vec3(v.position[0], v.position[1], v.position[2]).MultiplyMat4x4(m));
    return out;
}

// Axis-aligned bounds of a point list. The corners start inverted at ±1e9 so that the first point
// sets both of them; an empty list leaves them inverted.
struct Box {
    Vec3 min{1e9, 1e9, 1e9}, max{-1e9, -1e9, -1e9};
    explicit Box(const std::vector<Vec3>& points)
    {
        for (const Vec3& p : points)
            for (int i = 0; i < 3; ++i) {
                min.At(i) = std::min(min.At(i), p.At(i));
                max.At(i) = std::max(max.At(i), p.At(i));
            }
    }
    Vec3 Centre() const { return min.Add(max).Scale(0.5); }
};

// Counts log lines equal to the whole message, so a different number inside the text gives 0
// instead of a partial match. Expecting exactly 1 therefore checks the wording and that the line
// was not repeated.
std::size_t LinesOf(const Testing::LogCapture& log, const std::string& message)
{
    const auto lines = log.Lines();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), message));
}

bool HasPoint(const std::vector<Vec3>& points, const Vec3& p, double tolerance)
{
    for (const Vec3& q : points)
        if (q.Subtract(p).Length() < tolerance)
            return true;
    return false;
}

// ---- Part geometry against the hit volumes (built without GL: only the shapes and placements) ----

TEST(GizmoPartsTest, PartsSitWhereTheHitVolumesAre)
{
    // The parts are built with null programs, which is enough here because just their vertex
    // arrays and transforms are read and nothing is drawn.
    GizmoHandler handler;
    handler.BuildTranslateParts(nullptr, nullptr);
    handler.BuildRotateParts(nullptr, nullptr);
    handler.BuildScaleParts(nullptr, nullptr);
    GizmoPartSets& parts = handler.GetPartSets();

    // Translate quarter XY 1: around (0.9, -0.9, 0), the pulled-in corner at (1.125, -1.125).
    const auto quarter = Placed(parts.translate.quarters[1].GetArrays(), parts.translate.quarters[1]);
    // Pulling in one corner leaves the bounding box alone: the quarter still spans 0.45 to 1.35 in
    // x, and (0.45 + 1.35) / 2 = 0.9. The centre check thus holds for notched shapes, while the
    // two point checks below tell where the notch is.
    EXPECT_TRUE(Box(quarter).Centre().Subtract({0.9, -0.9, 0}).Length() < 1e-9);
    EXPECT_TRUE(HasPoint(quarter, {1.125, -1.125, 0.000375}, 1e-6));
    EXPECT_FALSE(HasPoint(quarter, {1.35, -1.35, 0.000375}, 1e-3)) << "the outer corner is notched";
    // The scale quarter's notch is at its own centre.
    const auto scaleQuarter = Placed(parts.scale.quarters[1].GetArrays(), parts.scale.quarters[1]);
    EXPECT_TRUE(HasPoint(scaleQuarter, {0.9, -0.9, 0.000375}, 1e-6));
    // Every quarter lies at its hit volume's centre, quadrant by quadrant, in all three planes.
    const Vec3 centres[12] = {{0.9, 0.9, 0},  {0.9, -0.9, 0},  {-0.9, -0.9, 0}, {-0.9, 0.9, 0},
                              {0, 0.9, 0.9},  {0, 0.9, -0.9},  {0, -0.9, -0.9}, {0, -0.9, 0.9},
                              {0.9, 0, 0.9},  {-0.9, 0, 0.9},  {-0.9, 0, -0.9}, {0.9, 0, -0.9}};
    // Indices 0-3 are XY, 4-7 YZ and 8-11 ZX. Within a plane the signs run (+,+), (+,-), (-,-),
    // (-,+), with the plane's first-named axis first. For ZX that is z before x: quarter 9 is z +,
    // x -, hence (-0.9, 0, 0.9).
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(Box(Placed(parts.translate.quarters[i].GetArrays(), parts.translate.quarters[i]))
                        .Centre()
                        .Subtract(centres[i])
                        .Length() < 1e-9)
            << "quarter " << i;

    // The X arrow head reaches (2.325, 0, 0) from its base at 1.875; the shaft spans 0.375 to 1.875.
    const Box head(Placed(parts.translate.axes[1].GetArrays(), parts.translate.axes[1]));
    // The axis parts alternate shaft and head: 0 and 1 belong to X, and 5 is the Z head. The
    // head's base must equal the shaft's end at 1.875, or a gap or overlap would show.
    EXPECT_NEAR(head.max.x, 2.325, 1e-9);
    EXPECT_NEAR(head.min.x, 1.875, 1e-9);
    EXPECT_NEAR(head.max.y, 0.09, 1e-3);
    const Box shaft(Placed(parts.translate.axes[0].GetArrays(), parts.translate.axes[0]));
    EXPECT_NEAR(shaft.min.x, 0.375, 1e-9);
    EXPECT_NEAR(shaft.max.x, 1.875, 1e-9);
    const Box zHead(Placed(parts.translate.axes[5].GetArrays(), parts.translate.axes[5]));
    EXPECT_NEAR(zHead.max.z, 2.325, 1e-9);

    // The scale X end box is centred at (1.95, 0, 0) with half-size 0.09375.
    const Box end(Placed(parts.scale.endBoxes[0].GetArrays(), parts.scale.endBoxes[0]));
    EXPECT_TRUE(end.Centre().Subtract({1.95, 0, 0}).Length() < 1e-9);
    // Half the box is measured from its own centre, so a wrong size and a wrong position fail in
    // separate checks.
    EXPECT_NEAR(end.max.x - end.Centre().x, 0.09375, 1e-9);

    // The X ring lies in the YZ plane through (0, 1.05, 0) and (0, 0, 1.05).
    const auto ring = Placed(parts.rotate.rings[0].GetArrays(), parts.rotate.rings[0]);
    // The ring has thickness along x, so its vertices lie off the plane x = 0. A vertex on either
    // face, at x = 0.042 or -0.042, is accepted.
    EXPECT_TRUE(HasPoint(ring, {0.042, 1.05, 0}, 1e-6) || HasPoint(ring, {-0.042, 1.05, 0}, 1e-6));
    EXPECT_TRUE(HasPoint(ring, {0.042, 0, 1.05}, 1e-6) || HasPoint(ring, {-0.042, 0, 1.05}, 1e-6));
    EXPECT_LE(Box(ring).max.x, 0.042 + 1e-9);

    // Guide planes are diamonds reaching about 3.18 along their two axes.
    const Box xy(Placed(parts.translate.guides.planes[0].GetArrays(), parts.translate.guides.planes[0]));
    // A square of half-side 2.25 turned by 45° reaches its half-diagonal along the axes: 2.25 × √2
    // ≈ 3.182.
    EXPECT_NEAR(xy.max.x, 2.25 * std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(xy.max.y, 2.25 * std::sqrt(2.0), 1e-9);
    const Box yz(Placed(parts.translate.guides.planes[1].GetArrays(), parts.translate.guides.planes[1]));
    EXPECT_NEAR(yz.max.y, 2.25 * std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(yz.max.z, 2.25 * std::sqrt(2.0), 1e-9);
    EXPECT_LT(yz.max.x, 1e-3);
}

// ---- Instance records ----

TEST(GizmoInstancesTest, RecordsInRegistryOrderWithSelectionOnlyForTheActiveGizmo)
{
    GizmoHandler handler;
    auto a = Owner({1, 2, 3});
    auto b = Owner({0, 0, 0});
    auto c = Owner({-4, 0, 0});
    Translate3DGizmo* first = handler.CreateTranslate3DGizmo(a.get(), nullptr);
    Translate3DGizmo* second = handler.CreateTranslate3DGizmo(b.get(), nullptr);
    Translate3DGizmo* third = handler.CreateTranslate3DGizmo(c.get(), nullptr);
    const Vec3 eye{0, 0, 10};
    // All three get the same X mask although one of them becomes active. That way a zero in the
    // first record's selected floats comes from its not being active, not from an empty mask.
    for (Translate3DGizmo* g : {first, second, third})
        g->SetAxisMask({1, 0, 0});
    third->SetVisible(false);
    handler.SetActive(second);
    // With 0.05 × 10 = 0.5 world units per gizmo unit, the hover ray at x = 0.6 passes 1.2 gizmo
    // units along the axis, inside the shaft's 0.375 to 1.875. At y = 0 it misses the XY quarters,
    // which begin at 0.45.
    for (Translate3DGizmo* g : {first, second, third})
        g->UpdateForCamera(eye, {});
    // Hovering the X shaft of the second (0.05 × 10 world units per gizmo unit).
    second->TestHover({0.6, 0, 10}, {0, 0, -1}, {1, 1, 0, 1, 0});

    const GizmoInstances packed = handler.PackInstances(InstancedKind::Translate);
    // The hidden gizmo keeps its slot, so the count is 3 and not 2. A translate instance takes 16
    // matrix floats and 24 record floats: 3 × 16 = 48 and 3 × 24 = 72.
    ASSERT_EQ(packed.count, 3);
    ASSERT_EQ(packed.matrices.size(), 48u);
    ASSERT_EQ(packed.records.size(), 72u);
    // The owner's position lands in floats 12 to 14 of the matrix. The diagonal stays 1, so the
    // constant screen size is not part of the uploaded matrix.
    const std::vector<float> firstMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    EXPECT_EQ(std::vector<float>(packed.matrices.begin(), packed.matrices.begin() + 16), firstMatrix);
    EXPECT_EQ(packed.matrices[32 + 12], -4.0f);
    // The gizmo at the origin seen from +z shows XY quarter 2, YZ quarter 3 and ZX quarter 1.
    const std::vector<float> secondRecord = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0};
    // Reading the record by offset: float 0 is hovered X and float 4 selected X. The facing
    // quarters start at 8 for XY, 12 for YZ and 16 for ZX, so quarters 2, 3 and 1 set floats 10,
    // 15 and 17. Float 20 is 1 for a visible gizmo.
    EXPECT_EQ(std::vector<float>(packed.records.begin() + 24, packed.records.begin() + 48), secondRecord);
    EXPECT_EQ(packed.records[4], 0.0f) << "the first is not active: no selected floats";
    EXPECT_EQ(packed.records[20], 1.0f);
    EXPECT_EQ(packed.records[48 + 20], 0.0f) << "the hidden third";

    auto r = Owner({5, 0, 0});
    Orient3DGizmo* rotate = handler.CreateOrient3DGizmo(r.get(), nullptr);
    rotate->SetAxisMask({0, 0, 1});
    rotate->UpdateForCamera(eye, {}, {0, 1, 0});
    GizmoInstances rings = handler.PackInstances(InstancedKind::Rotate);
    ASSERT_EQ(rings.count, 1);
    // A rotate record has 12 floats. Here float 8 alone is set, for visible; the Z mask leaves no
    // trace while the gizmo is not active.
    EXPECT_EQ(rings.records, (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
    // Packing reads the current state on each call, so activating the gizmo between two packs is
    // enough to set float 6, the selected float of Z (4 + 2).
    handler.SetActive(rotate);
    rings = handler.PackInstances(InstancedKind::Rotate);
    EXPECT_EQ(rings.records, (std::vector<float>{0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0}));
    EXPECT_EQ(rings.matrices[12], 5.0f);
    EXPECT_EQ(handler.PackInstances(InstancedKind::Scale).count, 0);
}

TEST(GizmoInstancesTest, KindsAreClampedToTheTexelLimitWithOneLine)
{
    // The capture is created before the handler does any work, so a clamp message from either of
    // the two packs below is counted.
    Testing::LogCapture log;
    GizmoHandler handler;
    handler.SetTexelLimit(65536);
    // The larger of an instance's two entries decides. A translate record of 24 floats is six
    // texels of four, more than the four of its matrix, giving 65536 / 6 = 10922. A rotate record
    // is three texels, so there the matrix decides: 65536 / 4 = 16384.
    EXPECT_EQ(handler.Capacity(InstancedKind::Translate), 65536 / 6);
    EXPECT_EQ(handler.Capacity(InstancedKind::Rotate), 65536 / 4);
    // This limit alone would allow 200000 instances. The buffers hold fewer: 0x200000 matrix
    // floats / 16 and 0x300000 record floats / 24 both give 131072.
    handler.SetTexelLimit(6 * 200000);
    EXPECT_EQ(handler.Capacity(InstancedKind::Scale), 131072) << "never beyond the buffers";
    handler.SetTexelLimit(65536);

    std::vector<std::unique_ptr<StandIn>> owners;
    // Makes 10924 gizmos, two above the capacity of 10922. The x position equals the creation
    // index, so a matrix shows which gizmo it came from. Growing the vector moves the pointers but
    // not the owners they point to.
    for (int i = 0; i < 65536 / 6 + 2; ++i) {
        owners.push_back(Owner({double(i), 0, 0}));
        handler.CreateTranslate3DGizmo(owners.back().get(), nullptr);
    }
    const GizmoInstances packed = handler.PackInstances(InstancedKind::Translate);
    EXPECT_EQ(packed.count, 65536 / 6);
    EXPECT_EQ(packed.records.size(), 24u * (65536 / 6));
    // The last packed matrix must hold x = 10921, which shows that the clamp drops the newest
    // gizmos and not the oldest.
    EXPECT_EQ(packed.matrices[16 * (65536 / 6 - 1) + 12], float(65536 / 6 - 1)) << "the first ones in order";
    // Packs again without changing anything: a second overflow at the same count must not add a
    // second log line.
    handler.PackInstances(InstancedKind::Translate);
    EXPECT_EQ(LinesOf(log, "Too many translate gizmos to draw: 10924, drawing the first 10922"), 1u);
}

// ---- Frames drawn for real ----

constexpr int Side = 256;
// These two must equal the hoverColor and selectColor uniforms set in Aim, because the tests
// compare the pixels read back for exact equality.
const QColor Hover(255, 255, 0);
const QColor Select(0, 255, 255);
const QColor Red(255, 0, 0), Green(0, 255, 0), XYQuarter(178, 51, 0), Black(0, 0, 0), ViewRing(255, 127, 127);

// Fixture for frames drawn with the real shaders. SetUp links the programs, creates the instance
// buffers and builds the parts; Aim sets the camera in the programs and keeps a copy for Frame,
// which draws, and for Pixel, which finds where a world point lands. A test that moves the camera
// must do it through Aim, or the picture and the sampled positions disagree.
class GizmoDrawGLTest : public Testing::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so this one has to stop by
        // itself before it touches GL.
        if (IsSkipped())
            return;
        mainProgram = Testing::MakeMainProgram();
        ASSERT_TRUE(mainProgram);
        ASSERT_TRUE(BuildProgramFromResources(translateProgram, {{QOpenGLShader::Vertex, ":/Shaders/TransGizmoVertex.glsl"},
                                                                 {QOpenGLShader::Fragment, ":/Shaders/TransGizmoPixel.glsl"}}));
        ASSERT_TRUE(BuildProgramFromResources(orientProgram, {{QOpenGLShader::Vertex, ":/Shaders/OrientGizmoVertex.glsl"},
                                                              {QOpenGLShader::Fragment, ":/Shaders/OrientGizmoPixel.glsl"}}));
        // Sizes in floats, one matrix and one record buffer per kind. The first six have room for
        // 131072 instances, for example 0x180000 / 12 for the rotate records, and the last two for
        // 32768.
        const int floats[8] = {0x200000, 0x300000, 0x200000, 0x300000, 0x200000, 0x180000, 0x80000, 0xC0000};
        // Even entries of names are textures and odd ones their buffers, while the creating call
        // takes the buffer first. Swapping the two arguments would hand the handler its names in
        // the wrong order.
        for (int i = 0; i < 8; ++i)
            Common::CreateTextureBuffer(names[2 * i + 1], names[2 * i], floats[i]);
        handler.SetInstanceBuffers(names);
        handler.Build(mainProgram.get(), &translateProgram, &orientProgram);
        // A global, set here so that the tests start from the same value. The expected sizes, such
        // as 0.05 × eye distance, include no further factor.
        GizmoDisplayScale = 1.0;
        // Comes after the programs are linked, because Aim writes uniforms into all three.
        Aim({0, 0, 10}, false);
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, when there may be no context to
        // release anything in. If SetUp stopped before creating the buffers, their names are still
        // 0, which the GL delete calls ignore.
        if (!gl || !gl->IsReady())
            return;
        handler.ReleaseGL();
        QOpenGLExtraFunctions* f = gl->Context().extraFunctions();
        for (int i = 0; i < 8; ++i) {
            f->glDeleteBuffers(1, &names[2 * i + 1]);
            f->glDeleteTextures(1, &names[2 * i]);
        }
    }

    // A 15° camera (orthographic: ±1.4 units) from eye towards the origin, up +y.
    void Aim(const Vec3& eye_, bool ortho_)
    {
        eye = eye_;
        ortho = ortho_;
        QMatrix4x4 projection, view;
        // The two projections frame nearly the same area at the origin: from 10 units away the
        // perspective one reaches 10 × tan(7.5°) ≈ 1.32 units to each side, against 1.4 here.
        if (ortho)
            projection.ortho(-1.4f, 1.4f, -1.4f, 1.4f, 0.1f, 100.0f);
        else
            projection.perspective(15.0f, 1.0f, 0.1f, 100.0f);
        view.lookAt(QVector3D(float(eye.x), float(eye.y), float(eye.z)), QVector3D(0, 0, 0), QVector3D(0, 1, 0));
        mvp = projection * view;
        // Uniforms belong to a program and are written while it is bound, so each program needs
        // its own copy. One left out would go on drawing with the previous camera.
        for (QOpenGLShaderProgram* p : {mainProgram.get(), &translateProgram, &orientProgram}) {
            p->bind();
            p->setUniformValue("mvp", mvp);
            p->setUniformValue("mv", view);
            p->setUniformValue("useOrtho", ortho);
            p->setUniformValue("closeDepth", -1.0f);
            p->setUniformValue("hoverColor", QVector4D(1, 1, 0, 1));
            p->setUniformValue("selectColor", QVector4D(0, 1, 1, 1));
            p->release();
        }
    }

    // One frame of the handler's drawing; alpha stays 1 so the read-back shows the colours as drawn.
    // depthAt, when given, is read back at that world point (depth test on, cleared to 1).
    QImage Frame(const Vec3* depthAt = nullptr, float* depth = nullptr)
    {
        return Testing::DrawIntoImage(gl->Context(), Side, [&] {
            QOpenGLExtraFunctions* f = gl->Context().extraFunctions();
            f->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
            // With the depth test off GL does not write depth either, so it must be on before the
            // draw for the read-back to find more than the cleared value.
            if (depthAt)
                f->glEnable(GL_DEPTH_TEST);
            handler.Draw(mainProgram.get(), eye, {0, 0, 0}, {0, 1, 0}, ortho);
            if (depthAt) {
                // Pixel counts rows from the top and glReadPixels from the bottom, hence Side - 1
                // - y: row 0 is read as 255. The read happens inside the callback, while the
                // frame's own target is in use.
                const QPoint p = Pixel(*depthAt);
                f->glReadPixels(p.x(), Side - 1 - p.y(), 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
                f->glDisable(GL_DEPTH_TEST);
            }
            // The colour mask is context state that outlives this frame. Left as it was, it would
            // also block alpha in later clears and draws.
            f->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        });
    }

    QPoint Pixel(const Vec3& p) const
    {
        // Divides by w and maps -1..1 to 0..Side, with y flipped because image rows run downwards.
        // From (0, 0, 10) the origin gives (128, 128), and (0.55, 0, 0) gives x = (0.418 + 1) / 2
        // × 256, cut to 181. Points outside the view give pixels outside the image.
        const QVector4D clip = mvp * QVector4D(float(p.x), float(p.y), float(p.z), 1.0f);
        return QPoint(int((clip.x() / clip.w() + 1) / 2 * Side), int((1 - clip.y() / clip.w()) / 2 * Side));
    }

    QColor At(const QImage& image, const Vec3& p) const
    {
        const QColor c = image.pixelColor(Pixel(p));
        // Rebuilt without the alpha that was read, since QColor's comparison includes alpha and
        // the expected colours are opaque.
        return QColor(c.red(), c.green(), c.blue());
    }

    // Rows are half-open and counted from the top, so 0 to Side / 2 is the upper half of the
    // picture.
    static int CountColour(const QImage& image, const QColor& colour, int rowBegin, int rowEnd)
    {
        int count = 0;
        for (int y = rowBegin; y < rowEnd; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (QColor(image.pixel(x, y)) == colour)
                    ++count;
        return count;
    }

    // Draws a whole frame and returns how far the shared counter moved. The counter is not reset,
    // so its absolute value depends on what was drawn before. The frame also places the parts it
    // draws, which some tests rely on.
    std::uint64_t CallsOf()
    {
        const std::uint64_t before = RenderObjectDrawCalls.load();
        Frame();
        return RenderObjectDrawCalls.load() - before;
    }

    std::unique_ptr<QOpenGLShaderProgram> mainProgram;
    QOpenGLShaderProgram translateProgram, orientProgram;
    // Pairs of texture and buffer: entry 2i is the texture and 2i + 1 the buffer under it.
    std::array<GLuint, 16> names{};
    GizmoHandler handler;
    Vec3 eye;
    bool ortho = false;
    QMatrix4x4 mvp;
    std::vector<std::unique_ptr<StandIn>> owners;
};

TEST_F(GizmoDrawGLTest, InstanceBuffersArriveAsTexturesAndBuffersOfTheirSizes)
{
    QOpenGLExtraFunctions* f = gl->Context().extraFunctions();
    // Sizes in bytes, at four bytes per float, for the first four buffers: the translate and scale
    // pairs.
    const GLint bytes[4] = {0x200000 * 4, 0x300000 * 4, 0x200000 * 4, 0x300000 * 4};
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(f->glIsTexture(handler.GetInstanceBuffers()[2 * k]));
        f->glBindBuffer(GL_TEXTURE_BUFFER, handler.GetInstanceBuffers()[2 * k + 1]);
        GLint size = 0;
        f->glGetBufferParameteriv(GL_TEXTURE_BUFFER, GL_BUFFER_SIZE, &size);
        EXPECT_EQ(size, bytes[k]) << "buffer " << k;
    }
    f->glBindBuffer(GL_TEXTURE_BUFFER, 0);
    // OpenGL guarantees at least 65536 texels for a buffer texture, so this holds on a conforming
    // driver and fails if the limit was not set.
    EXPECT_GE(handler.GetTexelLimit(), 65536) << "read from the driver";
}

// The renderer hands the handler, per kind (translate, scale, rotate, screen-plane), the matrix texture
// and its buffer, then the record texture and its buffer, each texture over the buffer beside it.
class GizmoBuffersGLTest : public Testing::RendererGLTest {};

TEST_F(GizmoBuffersGLTest, RendererPassesTexturesAndBuffersInTheirOrder)
{
    // One frame is drawn first, and the assertion below makes sure that it left the renderer
    // initialized before the names are read.
    renderer->Render();
    ASSERT_TRUE(renderer->IsInitialized());
    QOpenGLExtraFunctions* f = gl->Context().extraFunctions();
    const auto& names = renderer->GetGizmoHandler().GetInstanceBuffers();
    const GLint floats[8] = {0x200000, 0x300000, 0x200000, 0x300000, 0x200000, 0x180000, 0x80000, 0xC0000};
    for (int k = 0; k < 8; ++k) {
        const GLuint texture = names[2 * k], buffer = names[2 * k + 1];
        ASSERT_TRUE(f->glIsTexture(texture)) << k;
        f->glBindTexture(GL_TEXTURE_BUFFER, texture);
        GLint over = 0;
        // Asks the texture which buffer it reads from. Sizes alone would not show a texture
        // attached to some other buffer of equal size.
        f->glGetTexLevelParameteriv(GL_TEXTURE_BUFFER, 0, GL_TEXTURE_BUFFER_DATA_STORE_BINDING, &over);
        EXPECT_EQ(GLuint(over), buffer) << k;
        f->glBindBuffer(GL_TEXTURE_BUFFER, buffer);
        GLint bytes = 0;
        f->glGetBufferParameteriv(GL_TEXTURE_BUFFER, GL_BUFFER_SIZE, &bytes);
        EXPECT_EQ(bytes, floats[k] * 4) << k;
    }
    f->glBindTexture(GL_TEXTURE_BUFFER, 0);
    f->glBindBuffer(GL_TEXTURE_BUFFER, 0);
}

// Hover and selection colours on one translate gizmo at the origin, seen slightly from +x +y so that
// quarter XY 0 faces the eye and XY 1 does not.
TEST_F(GizmoDrawGLTest, HoverAndSelectionColourTheirParts)
{
    struct Case {
        const char* what;
        Vec3 mask;        // chosen axes of the active gizmo ((0, 0, 0): none)
        Vec3 hoverAt;     // world point the hover ray goes through (gizmo units × 0.5)
        bool hover;
        QColor xShaft, xHead, yShaft, quarter;
    };
    // Together the rows fix the precedence: hover wins over selection on the same axis, each
    // colours shaft and head alike, and hovering the centre highlights the axes and the facing
    // quarter as well. The hover point 0.6 is about 1.2 gizmo units, on the shaft.
    const Case cases[] = {
        {"hovered on X", {}, {0.6, 0, 0}, true, Hover, Hover, Green, XYQuarter},
        {"selected X, hovered Y", {1, 0, 0}, {0, 0.6, 0}, true, Select, Select, Hover, XYQuarter},
        {"X both selected and hovered", {1, 0, 0}, {0.6, 0, 0}, true, Hover, Hover, Green, XYQuarter},
        {"centre hovered", {}, {0, 0, 0}, true, Hover, Hover, Hover, Hover},
        {"nothing", {}, {}, false, Red, Red, Green, XYQuarter},
    };
    Aim({0.4, 0.4, 10}, false);
    for (const Case& c : cases) {
        // Starts each case from an empty registry, so no hover or selection is left from the case
        // before and no second gizmo covers the sampled pixels.
        handler.ClearGizmos();
        auto owner = Owner();
        Translate3DGizmo* gizmo = handler.CreateTranslate3DGizmo(owner.get(), &translateProgram);
        handler.SetActive(gizmo);
        gizmo->SetAxisMask(c.mask);
        gizmo->UpdateForCamera(eye, {});
        if (c.hover) {
            Vec3 direction = c.hoverAt.Subtract(eye);
            direction.Normalize();
            gizmo->TestHover(eye, direction, {1, 1, 0, 1, 0});
        }
        // World units per gizmo unit. The eye is slightly off the z axis, at a distance of about
        // 10.016, so s is about 0.501. In gizmo units 1.6 lies on the shaft (up to 1.875), 2.1 on
        // the head (up to 2.325), and 0.75 inside a quarter (from 0.45).
        const double s = 0.05 * eye.Length();
        const QImage image = Frame();
        // Shafts are sampled beyond the quarters' reach (1.35), so no quarter seen edge-on covers them.
        EXPECT_EQ(At(image, {1.6 * s, 0, 0}), c.xShaft) << c.what;
        EXPECT_EQ(At(image, {2.1 * s, 0, 0}), c.xHead) << c.what;
        EXPECT_EQ(At(image, {0, 1.6 * s, 0}), c.yShaft) << c.what;
        EXPECT_EQ(At(image, {0.75 * s, 0.75 * s, 0}), c.quarter) << c.what;
        // Black is the background, so the quarter must be left out entirely, even in the row where
        // the centre hover highlights the quarter facing the eye.
        EXPECT_EQ(At(image, {0.75 * s, -0.75 * s, 0}), Black) << c.what << ": XY 1 faces away";
    }
}

TEST_F(GizmoDrawGLTest, HiddenGizmoCollapsesAloneAndFarGizmosKeepTheirScreenSize)
{
    // From the eye at z = 10 the first gizmo is 10 units away and 0.45 up, the second 20 away and
    // 0.9 down. Both ratios are 0.045, so they sit equally far above and below the middle, and
    // each red X arrow stays in its own half.
    auto near = Owner({0, 0.45, 0});
    auto far = Owner({0, -0.9, -10}); // twice as far, half as high on screen
    Translate3DGizmo* a = handler.CreateTranslate3DGizmo(near.get(), &translateProgram);
    Translate3DGizmo* b = handler.CreateTranslate3DGizmo(far.get(), &translateProgram);
    QImage image = Frame();
    const int upper = CountColour(image, Red, 0, Side / 2), lower = CountColour(image, Red, Side / 2, Side);
    EXPECT_GT(upper, 100);
    EXPECT_NEAR(double(lower) / upper, 1.0, 0.1) << upper << " against " << lower;

    b->SetVisible(false);
    image = Frame();
    EXPECT_EQ(CountColour(image, Red, Side / 2, Side), 0) << "the hidden gizmo draws nothing";
    // Exact equality: hiding one instance must not shift or resize the other, which is drawn by
    // the same calls.
    EXPECT_EQ(CountColour(image, Red, 0, Side / 2), upper) << "the other one draws as before";
    (void)a;
}

TEST_F(GizmoDrawGLTest, OrthographicGizmosDrawAtTheNearPlane)
{
    auto owner = Owner();
    handler.CreateTranslate3DGizmo(owner.get(), &translateProgram);
    Translate2DGizmo* screen = handler.CreateTranslate2DGizmo(owner.get(), mainProgram.get(), 1.0);
    // 1.1 gizmo units along X at 0.5 world units each, which is x = 0.55, between the shaft's
    // ends.
    const Vec3 onShaft{1.1 * 0.05 * 10, 0, 0};
    float depth = -1;
    Frame(&onShaft, &depth);
    // With planes at 0.1 and 100, a point 10 units away would normally have a depth of about
    // 0.991, and an empty pixel reads 1. A value below 0.9 therefore needs both the shaft and its
    // forward shift, while one above 0.3 rules out the flat depth of the orthographic case.
    EXPECT_GT(depth, 0.3f) << "perspective: pulled forward, not flattened";
    EXPECT_LT(depth, 0.9f) << "the shaft is there";
    EXPECT_TRUE(Near(screen->GetParentTransform(), Mat4x4()));

    Aim({0, 0, 10}, true);
    // Reset so that the value from the perspective frame cannot be mistaken for a new reading.
    depth = -1;
    Frame(&onShaft, &depth);
    // A clip depth of -1 maps to (-1 + 1) / 2 = 0 in the depth buffer, with no rounding, hence the
    // exact comparison.
    EXPECT_EQ(depth, 0.0f) << "clip depth -1";
    EXPECT_TRUE(Near(screen->GetParentTransform(), Scaled(10.0))) << "scaled by the eye-target distance";
}

TEST_F(GizmoDrawGLTest, GuidesFollowTheChosenAxes)
{
    auto owner = Owner();
    Translate3DGizmo* gizmo = handler.CreateTranslate3DGizmo(owner.get(), &translateProgram);
    handler.SetActive(gizmo);
    GizmoGuides& guides = handler.GetPartSets().translate.guides;
    struct Case {
        Vec3 mask;
        bool held;
        int calls; // beyond the 19 parts
        bool line, plane;
    };
    // One chosen axis shows the line and two show their plane. Three show a guide only while held,
    // and that one is neither the axis line nor the XY plane.
    const Case cases[] = {
        {{1, 0, 0}, false, 1, true, false}, {{0, 1, 0}, false, 1, true, false},
        {{1, 1, 0}, false, 1, false, true}, {{1, 1, 1}, false, 0, false, false},
        {{1, 1, 1}, true, 1, false, false},
    };
    for (const Case& c : cases) {
        gizmo->SetAxisMask(c.mask);
        gizmo->SetHeld(c.held);
        // Drawing a guide writes its local transform, and the guides are shared parts that keep it
        // between frames. Resetting both before each frame makes a match with the placed transform
        // below prove that the guide was drawn in this one.
        guides.axisLine.SetLocalTransform(Mat4x4());
        guides.planes[0].SetLocalTransform(Mat4x4());
        EXPECT_EQ(CallsOf(), 19u + c.calls);
        const Mat4x4 placed = Scaled(0.05 * 10).Multiply(gizmo->GetLocalTransform());
        EXPECT_EQ(Near(guides.axisLine.GetLocalTransform(), placed), c.line);
        EXPECT_EQ(Near(guides.planes[0].GetLocalTransform(), placed), c.plane);
    }
    // The axis line lies along the chosen axis: Y here.
    gizmo->SetAxisMask({0, 1, 0});
    gizmo->SetHeld(false);
    Frame();
    const Box line(Placed(guides.axisLine.GetArrays(), guides.axisLine));
    // The line reaches 500 gizmo units, so 500 × 0.5 = 250 world units along Y, and stays thin
    // across X.
    EXPECT_NEAR(line.max.y, 500 * 0.05 * 10, 1e-6);
    EXPECT_LT(line.max.x, 0.1);
}

TEST_F(GizmoDrawGLTest, DrawCallsDoNotGrowWithTheGizmos)
{
    EXPECT_EQ(CallsOf(), 0u) << "empty registries draw nothing";
    for (int i = 0; i < 1000; ++i) {
        owners.push_back(Owner({0.001 * i, 0, 0}));
        if (i == 0) {
            handler.CreateTranslate3DGizmo(owners.back().get(), &translateProgram);
            handler.CreateOrient3DGizmo(owners.back().get(), &orientProgram);
            handler.CreateScale3DGizmo(owners.back().get(), &translateProgram);
            // 19 translate parts, 4 rotate parts and 19 scale parts, one instanced call per part.
            // No gizmo is active, so no guide or sector adds to the sum.
            EXPECT_EQ(CallsOf(), 19u + 4u + 19u);
        } else {
            handler.CreateTranslate3DGizmo(owners.back().get(), &translateProgram);
            handler.CreateOrient3DGizmo(owners.back().get(), &orientProgram);
            handler.CreateScale3DGizmo(owners.back().get(), &translateProgram);
        }
    }
    EXPECT_EQ(CallsOf(), 19u + 4u + 19u);

    // A driver limit of 65536 texels: a ninth of the translate gizmos beyond it are not drawn.
    Testing::LogCapture log;
    handler.SetTexelLimit(65536);
    // Brings the translate gizmos to 10922 + 10 = 10932, ten above the lowered capacity; the other
    // two kinds stay at 1000.
    for (int i = 1000; i < 65536 / 6 + 10; ++i) {
        owners.push_back(Owner({0.001 * i, 0, 0}));
        handler.CreateTranslate3DGizmo(owners.back().get(), &translateProgram);
    }
    EXPECT_EQ(CallsOf(), 19u + 4u + 19u);
    // A second frame over the limit, after the one drawn inside CallsOf, so the single log line is
    // checked across frames.
    Frame();
    EXPECT_EQ(LinesOf(log, "Too many translate gizmos to draw: 10932, drawing the first 10922"), 1u);
    EXPECT_EQ(handler.PackInstances(InstancedKind::Translate).count, 65536 / 6);
}

TEST_F(GizmoDrawGLTest, AngleSectorOfAZDrag)
{
    auto owner = Owner();
    Orient3DGizmo* gizmo = handler.CreateOrient3DGizmo(owner.get(), &orientProgram);
    handler.SetActive(gizmo);
    gizmo->SetAxisMask({0, 0, 1});
    gizmo->StoreStartTransform();
    // Rays from the eye to the ring plane 10° and 40° about +z from the Z ring's zero direction (-x):
    // 190° and 220° from +x.
    const auto ray = [&](double degrees) {
        // Both signs are negative because the angle is counted from -x: 10° gives the point
        // (-0.985, -0.174), which lies at 190° from +x. The ray aims from the eye at that point on
        // the unit circle in the plane z = 0.
        const double r = degrees * std::numbers::pi / 180.0;
        Vec3 d = Vec3(-std::cos(r), -std::sin(r), 0).Subtract(eye);
        d.Normalize();
        return d;
    };
    // The first ray pair is where the drag began and the second where it is now. The swept angle
    // is 40° - 10° = 30°.
    gizmo->ApplyDragRotation(gizmo->ComputeDrag(eye, ray(10), eye, ray(40), {0, 0, -1}, {0, 1, 0}));
    ASSERT_NEAR(gizmo->GetStartAngle(), 10.0, 1e-3);
    ASSERT_NEAR(gizmo->GetCurrentAngle(), 40.0, 1e-3);

    EXPECT_EQ(CallsOf(), 4u + 1u) << "the rings and the sector";
    const Cone& sector = handler.GetPartSets().rotate.sectors[2];
    // The sector counts from +x, so the drag angles appear with 180° added: 190° and 220°.
    EXPECT_NEAR(sector.GetStartAngle(), 190.0, 1e-3);
    EXPECT_NEAR(sector.GetEndAngle(), 220.0, 1e-3);
    // The rotate gizmo's scale is 0.07 per unit of eye distance, here 0.7, where the translate
    // gizmo uses 0.05.
    const Mat4x4 expected =
        GizmoTurn(0, 90).Multiply(GizmoTurn(2, 160)).Multiply(Scaled(0.07 * 10)).Multiply(gizmo->GetLocalTransform());
    EXPECT_TRUE(Near(sector.GetLocalTransform(), expected, 1e-4));
    // The gizmo has turned with the drag; the sector lies on the swept angles, in the ring's plane.
    for (const Vec3& p : Placed(sector.GetArrays(), sector)) {
        // A vertex at or near the centre has no meaningful direction, so the angle check is left
        // to the vertices farther out.
        if (std::hypot(p.x, p.y) < 0.5)
            continue; // the fan's centre
        // atan2 returns -170° to -140° for this sector, and adding 360 gives 190° to 220°. A
        // vertex on the +y side would come out above 360 and fail.
        const double degrees = std::atan2(p.y, p.x) * 180.0 / std::numbers::pi + 360.0;
        EXPECT_GT(degrees, 190.0 - 1e-3);
        EXPECT_LT(degrees, 220.0 + 1e-3);
        EXPECT_NEAR(p.z, 0.0, 0.02);
    }
    // Saves a picture for viewing when the variable names a folder. Nothing is asserted about it,
    // so the test's result does not depend on it.
    if (const QString folder = qEnvironmentVariable("POSEWRIGHT_GIZMO_SHOTS"); !folder.isEmpty())
        Frame().save(folder + "/rotate_sector_z_10_to_40.png");
}

TEST_F(GizmoDrawGLTest, ViewRingFacesTheCamera)
{
    // The ring's radius in world units: 1.2075 × 0.7 ≈ 0.845, so the sampled point has x = y ≈
    // 0.598.
    const double r = 1.2075 * 0.07 * 10;
    const Vec3 onRing{r / std::sqrt(2.0), r / std::sqrt(2.0), 0};
    // The second turn tips the gizmo by 90° about X. A ring that turned with it would be seen
    // edge-on and miss both diagonal samples, so finding it there shows that it follows the
    // camera.
    for (const Mat4x4& turn : {Mat4x4(), GizmoTurn(0, 90)}) {
        handler.ClearGizmos();
        auto owner = Owner();
        owner->world = turn;
        Orient3DGizmo* gizmo = handler.CreateOrient3DGizmo(owner.get(), &orientProgram);
        gizmo->SetLocalTransform(turn);
        const QImage image = Frame();
        EXPECT_EQ(At(image, onRing), ViewRing);
        EXPECT_EQ(At(image, {-onRing.x, onRing.y, 0}), ViewRing);
        // This point is about 0.42 from the centre, inside the rings, so it must show the
        // background: the ring is not a filled disc.
        EXPECT_EQ(At(image, {0.3, 0.3, 0}), Black);
    }
}

TEST_F(GizmoDrawGLTest, ScreenPlaneGizmoDrawsWhatItsStateAsksFor)
{
    auto owner = Owner();
    Translate2DGizmo* gizmo = handler.CreateTranslate2DGizmo(owner.get(), mainProgram.get(), 1.0);
    // Judges by the local transform that drawing writes: a part counts as placed once it has
    // neither the identity nor the bare 45° turn about z. The test does not reset these
    // transforms, so a part placed by an earlier frame may still count.
    const auto placed = [&](Translate2DGizmo::Part part) {
        return !Near(gizmo->GetPart(part).GetLocalTransform(), Mat4x4()) &&
               !Near(gizmo->GetPart(part).GetLocalTransform(), GizmoTurn(2, 45));
    };
    EXPECT_EQ(CallsOf(), 5u) << "two arrows and the centre";

    gizmo->SetVisible(false);
    EXPECT_EQ(CallsOf(), 0u);
    // Held while hidden: the arrows stay away and the sphere for free dragging is the single thing
    // drawn.
    gizmo->SetHeld(true);
    EXPECT_EQ(CallsOf(), 1u);
    EXPECT_TRUE(placed(Translate2DGizmo::FreeDragSphere));
    gizmo->SetHeld(false);
    gizmo->SetVisible(true);

    gizmo->SetPressed(true);
    gizmo->SetAxisMask({1, 1, 0});
    // The five usual parts plus one drag guide: the square for two chosen axes, the line for one.
    EXPECT_EQ(CallsOf(), 6u);
    EXPECT_TRUE(placed(Translate2DGizmo::DragSquare));
    // Has to be checked before the frame with the {1, 0, 0} mask below, which places the line.
    EXPECT_FALSE(placed(Translate2DGizmo::DragLine));
    EXPECT_EQ(gizmo->GetPart(Translate2DGizmo::XShaft).GetColor().a, 1.0f) << "pressed: full highlight";
    gizmo->SetAxisMask({1, 0, 0});
    EXPECT_EQ(CallsOf(), 6u);
    EXPECT_TRUE(placed(Translate2DGizmo::DragLine));
    gizmo->SetPressed(false);
    // The mask is set again after the release, so the colour checked below is that of an axis
    // chosen but not pressed: alpha 0.2 instead of 1.
    gizmo->SetAxisMask({1, 0, 0});
    EXPECT_EQ(CallsOf(), 5u);
    EXPECT_FLOAT_EQ(gizmo->GetPart(Translate2DGizmo::XShaft).GetColor().a, 0.2f);

    // Construction size 2 doubles every part.
    const Mat4x4 single = gizmo->GetPart(Translate2DGizmo::XHead).GetLocalTransform();
    auto other = Owner();
    Translate2DGizmo* twice = handler.CreateTranslate2DGizmo(other.get(), mainProgram.get(), 2.0);
    // Places the new gizmo's parts; without a frame its transforms would not yet hold the final
    // scale. Both owners are at the origin, so the eye distance is equal and the ratio of 2 comes
    // from the construction size alone.
    Frame();
    EXPECT_NEAR(twice->GetPart(Translate2DGizmo::XHead).GetLocalTransform().m[0], 2 * single.m[0], 1e-12);
}

} // namespace
} // namespace TAVO::Renderer
