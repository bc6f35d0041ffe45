// The ground grid drawn under a camera lands where the camera's matrices put its axis lines.
#include "core/objectmodel/camera/Camera.h"
#include "renderer/objects/FlatPrimitives.h"
#include "tests/renderer/GLTestContext.h"

#include <QImage>
#include <QMatrix4x4>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace TAVO::Renderer {
namespace {

constexpr int Side = 64;

QMatrix4x4 ToQt(const Mat4x4& m)
{
    float values[16];
    for (int i = 0; i < 16; ++i)
        values[i] = static_cast<float>(m.m[i]);
    return QMatrix4x4(values); // both row-major; the camera's matrices are in column-vector form
}

struct AxisPixels {
    std::set<int> orangeRows, orangeColumns, blueRows, blueColumns;
};

class GroundGridReadbackTest : public Testing::GLTest {
protected:
    // Draws the grid seen from eye towards target into a Side × Side frame buffer and reads it back.
    AxisPixels DrawFrom(const Vec3& eye, const Vec3& target, Mat4x4& mvp)
    {
        SceneObj::Camera camera("GridCamera");
        camera.LookAt(eye, target, {0, 0, -1});
        camera.SetPerspective(45.0, 1.0, 0.1, 100.0);
        mvp = camera.GetProjectionMatrix().Multiply(camera.GetViewMatrix());

        auto program = Testing::MakeBasicProgram();
        EXPECT_TRUE(program);
        QOpenGLFramebufferObject fbo(Side, Side, QOpenGLFramebufferObject::Depth);
        fbo.bind();
        QOpenGLFunctions* f = gl->Context().functions();
        f->glViewport(0, 0, Side, Side);
        f->glClearColor(0, 0, 0, 1);
        f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        f->glDisable(GL_DEPTH_TEST);
        program->bind();
        program->setUniformValue("mvp", ToQt(mvp));
        program->release();
        GroundGrid grid;
        grid.Build(program.get(), 20, 20, 1, 1);
        grid.Draw();
        EXPECT_EQ(gl->Error(), 0u);
        const QImage image = fbo.toImage();
        fbo.release();

        AxisPixels found;
        for (int y = 0; y < Side; ++y) {
            for (int x = 0; x < Side; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 200 && c.blue() < 50) {
                    found.orangeRows.insert(y);
                    found.orangeColumns.insert(x);
                } else if (c.blue() > 200 && c.red() < 50) {
                    found.blueRows.insert(y);
                    found.blueColumns.insert(x);
                }
            }
        }
        return found;
    }

    // Image pixel (column, row from the top) where mvp puts the world point.
    static std::pair<double, double> PixelOf(const Mat4x4& mvp, const Vec3& p)
    {
        const Vec3 ndc = mvp.TransformPointProjective(p);
        return {(ndc.x + 1.0) / 2.0 * Side, (1.0 - ndc.y) / 2.0 * Side};
    }
};

TEST_F(GroundGridReadbackTest, AxisLinesAppearWhereTheCameraPutsThem)
{
    struct Case {
        const char* what;
        Vec3 eye, target;
    };
    const Case cases[] = {
        {"from straight above the origin", {0, 20, 0}, {0, 0, 0}},
        {"moved along x and z", {2, 20, 1.5}, {2, 0, 1.5}},
    };
    for (const Case& c : cases) {
        Mat4x4 mvp;
        const AxisPixels found = DrawFrom(c.eye, c.target, mvp);
        // The x = 0 line (blue) runs up the picture, the z = 0 line (orange) across it.
        const double blueColumn = PixelOf(mvp, {0, 0, 3}).first;
        const double orangeRow = PixelOf(mvp, {3, 0, 0}).second;
        ASSERT_FALSE(found.blueColumns.empty()) << c.what;
        ASSERT_FALSE(found.orangeRows.empty()) << c.what;
        for (int column : found.blueColumns)
            EXPECT_LE(std::abs(column + 0.5 - blueColumn), 1.5) << c.what;
        for (int row : found.orangeRows)
            EXPECT_LE(std::abs(row + 0.5 - orangeRow), 1.5) << c.what;
        EXPECT_GT(found.blueRows.size(), Side / 2u) << c.what << ": the blue line crosses the picture";
        EXPECT_GT(found.orangeColumns.size(), Side / 2u) << c.what;
    }
}

} // namespace
} // namespace TAVO::Renderer
