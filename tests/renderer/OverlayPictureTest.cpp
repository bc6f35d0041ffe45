// The overlay's working picture: where strokes land (edges, clamps, joins), brush sizes from files
// that must stay inside the buffer, and the JPEG record that is written back only after painting.
#include "renderer/objects/OverlayPicture.h"
#include "tests/renderer/OverlayScene.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace TAVO::Renderer {
namespace {

constexpr int W = OverlayPicture::Width;
constexpr int H = OverlayPicture::Height;
const std::uint8_t Red[3] = {255, 0, 0};

// Exact match, so it suits pixels the brush wrote and not ones decoded from a JPEG, where the
// values shift a little.
bool IsRed(const OverlayPicture& p, int c, int r)
{
    const std::uint8_t* px = p.PixelAt(c, r);
    return px[0] == 255 && px[1] == 0 && px[2] == 0;
}

// The viewport point of picture column c and row r (from the top) for the unplaced overlay.
double X(double c) { return (c + 0.5) / W; }
// The half aims at the middle of the pixel, so truncating back to a whole column or row cannot
// slip into the neighbour: X(100) is 100.5 / 1920 and comes back as column 100.
double Y(double r) { return (r + 0.5) / H; }

// Columns come back in ascending order, so front() is the leftmost red one.
std::vector<int> RedColumnsOfRow(const OverlayPicture& p, int r)
{
    std::vector<int> columns;
    for (int c = 0; c < W; ++c)
        if (IsRed(p, c, r))
            columns.push_back(c);
    return columns;
}

TEST(OverlayPicture, AStrokeStartsAtItsSecondPointAndStrokesDoNotJoin)
{
    OverlayPicture p;
    EXPECT_FALSE(p.PaintAt(X(100), Y(500), 6, Red)) << "the first point only sets the previous point";
    EXPECT_FALSE(IsRed(p, 100, 500));
    EXPECT_TRUE(p.PaintAt(X(200), Y(500), 6, Red));
    for (int c : {100, 150, 200})
        EXPECT_TRUE(IsRed(p, c, 500)) << c;
    p.EndStroke();
    EXPECT_FALSE(p.PaintAt(X(100), Y(800), 6, Red));
    EXPECT_TRUE(p.PaintAt(X(120), Y(800), 6, Red));
    // A line from the old end (200, 500) to the new start (100, 800) would pass through exactly
    // this pixel.
    EXPECT_FALSE(IsRed(p, 150, 650)) << "the new band starts fresh, it does not join the old one";
    EXPECT_TRUE(p.PaintedSinceSync());
}

TEST(OverlayPicture, EdgesClampTheSquareBrush)
{
    // Around column 2 the brush spans -1 to 4, and the clamp to at least half the brush leaves 3
    // and 4.
    OverlayPicture p;
    // Brush 6 (half 3) along the left edge: columns 0 to 2 are never painted.
    p.PaintAt(X(2), Y(400), 6, Red);
    p.PaintAt(X(0), Y(402), 6, Red);
    const std::vector<int> left = RedColumnsOfRow(p, 401);
    ASSERT_FALSE(left.empty());
    EXPECT_EQ(left.front(), 3);
    p.EndStroke();
    // At the right edge the last column is painted and nothing wraps into the next row.
    p.PaintAt(X(1919), Y(600), 6, Red);
    p.PaintAt(X(1918), Y(600), 6, Red);
    EXPECT_TRUE(IsRed(p, 1919, 600));
    // Pixels lie row after row, so an unclamped column 1920 would show up as column 0 of the next
    // row. The brush covers rows 599 to 604 here, hence the look at column 0 in several of them.
    EXPECT_FALSE(IsRed(p, 0, 600));
    EXPECT_FALSE(IsRed(p, 0, 601));
    EXPECT_FALSE(IsRed(p, 0, 599));
}

TEST(OverlayPicture, PointsOnColumnZeroOrTheBottomRowStartNoLine)
{
    // Each start truncates to zero: X(0) / 2 is a quarter pixel from the left edge, and 1.0 - 0.2
    // / H is a fifth of a row above the bottom.
    const struct {
        const char* what;
        double x0, y0;
    } cases[] = {{"column 0", X(0) / 2, Y(300)}, {"bottom row", X(700), 1.0 - 0.2 / H}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OverlayPicture p;
        p.PaintAt(c.x0, c.y0, 4, Red);
        EXPECT_FALSE(p.PaintAt(X(900), Y(300), 4, Red)) << "no line from a point that does not count";
        EXPECT_TRUE(p.PaintAt(X(950), Y(300), 4, Red)) << "the point after it does";
    }
}

TEST(OverlayPicture, BrushSizesFromFilesStayInsideThePicture)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double size : {nan, -3.0, -inf}) {
        SCOPED_TRACE(size);
        OverlayPicture p;
        p.PaintAt(X(500), Y(500), size, Red);
        // The first point of a stroke returns false with any brush, so only this second call can
        // show the refusal.
        EXPECT_FALSE(p.PaintAt(X(600), Y(500), size, Red)) << "refused: nothing painted";
        EXPECT_FALSE(p.PaintedSinceSync());
    }
    for (double size : {1.0e9, inf, 5000.0}) {
        SCOPED_TRACE(size);
        OverlayPicture p;
        p.PaintAt(X(500), Y(500), size, Red);
        EXPECT_TRUE(p.PaintAt(X(520), Y(510), size, Red));
        // As a 2160 brush: the squares collapse onto the top row, columns 1080 to 520 + 1079.
        EXPECT_TRUE(IsRed(p, 1080, 0));
        // Half of 2160 is 1080, which is both the lowest and the highest row the clamp allows,
        // counted from the bottom; that is row 0 from the top.
        EXPECT_TRUE(IsRed(p, 1599, 0));
        EXPECT_FALSE(IsRed(p, 1079, 0));
        EXPECT_FALSE(IsRed(p, 1600, 0));
        EXPECT_FALSE(IsRed(p, 1500, 1));
    }
}

// Every square of a line stamped whole, as the picture's rule states it.
void NaiveLine(std::vector<std::uint8_t>& px, int x0, int y0, int x1, int y1, int s)
{
    const int dx = x1 - x0, dy = y1 - y0;
    // The longer axis sets the step count, so x or y moves by exactly one pixel a step and the
    // line has no gaps. Equal end points give n = 0 and a single stamp.
    const int d = std::abs(dx) > std::abs(dy) ? dx : dy;
    const int n = std::abs(d);
    const float sx = n ? float(dx) / n : 0.0f, sy = n ? float(dy) / n : 0.0f;
    const double half = s / 2.0;
    float x = float(x0), y = float(y0);
    // Adding the float step and truncating is part of the expected result: computing each point
    // afresh could round to another pixel and break the byte comparison.
    for (int k = 0; k <= n; ++k, x += sx, y += sy)
        for (int i = -int(half); i < half; ++i)
            for (int j = -int(half); j < half; ++j) {
                const int c = std::clamp(int(x) + j, int(std::floor(half)), W - 1);
                // Rows count from the bottom, 1 to H, and H - r turns them into buffer rows. Row 0
                // would give buffer row H, one past the end, so the lower bound is at least 1 even
                // for a tiny brush.
                const int r = std::clamp(int(y) + i, std::max(int(std::floor(half)), 1), H);
                std::uint8_t* at = px.data() + 3 * ((H - r) * W + c);
                at[0] = 255, at[1] = 0, at[2] = 0;
            }
}

TEST(OverlayPicture, LinesMatchStampingEverySquareWhole)
{
    std::mt19937 random(7);
    // Rows start at 1 because a point on the bottom row starts no line; column 0 is drawn but
    // skipped below when it is the start. As an end point it still paints.
    std::uniform_int_distribution<int> column(0, W - 1), row(1, H - 1), brush(0, 41);
    for (int trial = 0; trial < 40; ++trial) {
        const int x0 = column(random), y0 = row(random), x1 = column(random), y1 = row(random), s = brush(random);
        SCOPED_TRACE(testing::Message() << x0 << "," << y0 << " -> " << x1 << "," << y1 << " size " << s);
        if (x0 == 0)
            continue;
        OverlayPicture p;
        // Copied before painting, so the comparison over the whole buffer also catches paint
        // outside the line.
        std::vector<std::uint8_t> expected(p.Pixels(), p.Pixels() + W * H * 3);
        p.PaintAt((x0 + 0.5) / W, 1.0 - (y0 + 0.5) / H, s, Red);
        p.PaintAt((x1 + 0.5) / W, 1.0 - (y1 + 0.5) / H, s, Red);
        NaiveLine(expected, x0, y0, x1, y1, s);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), p.Pixels()));
    }
}

TEST(OverlayPicture, OnlyAPaintedPictureIsEncodedForWritingBack)
{
    QImage blue(W, H, QImage::Format_RGB888);
    blue.fill(QColor(0, 0, 255));
    const SceneObj::QPixmapByteArray stored = Testing::JpegRecordOf(blue);
    OverlayPicture p;
    ASSERT_TRUE(p.Load(stored));
    // JPEG is lossy, so the blue is checked within a margin.
    EXPECT_LT(p.PixelAt(10, 10)[0], 10);
    EXPECT_GT(p.PixelAt(10, 10)[2], 245);
    SceneObj::QPixmapByteArray out;
    EXPECT_FALSE(p.TakePaintedRecord(out)) << "no re-encoded copy without strokes";
    EXPECT_EQ(p.SyncedRecord(), stored);

    p.PaintAt(X(100), Y(100), 6, Red);
    p.PaintAt(X(300), Y(100), 6, Red);
    ASSERT_TRUE(p.TakePaintedRecord(out));
    EXPECT_FALSE(out == stored);
    EXPECT_EQ(p.SyncedRecord(), out);
    EXPECT_FALSE(p.TakePaintedRecord(out)) << "taken once";

    OverlayPicture reloaded;
    ASSERT_TRUE(reloaded.Load(out));
    // The thin red line bleeds into the blue around it when encoded, hence the wider margins than
    // for the plain picture.
    EXPECT_GT(reloaded.PixelAt(200, 100)[0], 200);
    EXPECT_LT(reloaded.PixelAt(200, 100)[2], 60);
}

TEST(OverlayPicture, AnUndecodableRecordLeavesThePixels)
{
    OverlayPicture p;
    p.PaintAt(X(10), Y(10), 4, Red);
    p.PaintAt(X(40), Y(10), 4, Red);
    SceneObj::QPixmapByteArray junk;
    // Valid Base64 whose content is no image, so it is the picture decoding that fails.
    junk.data = QByteArray("not a picture").toBase64();
    EXPECT_FALSE(p.Load(junk));
    EXPECT_TRUE(IsRed(p, 20, 10));
    // A small picture fills its corner; the rest keeps its pixels.
    QImage green(100, 50, QImage::Format_RGB888);
    green.fill(QColor(0, 255, 0));
    ASSERT_TRUE(p.Load(Testing::JpegRecordOf(green)));
    EXPECT_GT(p.PixelAt(20, 10)[1], 240);
    EXPECT_EQ(p.PixelAt(500, 500)[0], 255);
}

} // namespace
} // namespace TAVO::Renderer
