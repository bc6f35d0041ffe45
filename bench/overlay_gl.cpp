// Image overlays, each figure paired with its reference in the same run:
// - loadImageFor of a 4000 x 3000 JPEG photo (read, stretched to 1920 x 1080, encoded, stored), beside
//   a plain QImage load of the same file and its smooth scale;
// - a painted release (the working picture encoded as JPEG and written into the node), beside one
//   1920 x 1080 JPEG encode of a plain QImage;
// - one pencil point (a line of squares and the whole picture re-uploaded), beside one upload of a
//   1920 x 1080 RGB texture. Both end with glFinish.
// Needs a display: bench/run starts a virtual one for the *_gl benchmarks.
#include "app/central/TAVOCentral.h"
#include "app/startup/Startup.h"
#include "bench/support/BenchMain.h"
#include "bench/support/OffscreenRenderer.h"
#include "core/Globals.h"
#include "core/objectmodel/NodeType.h"
#include "renderer/renderables/BaseRenderable.h"
#include "renderer/renderables/ImageOverlayRenderable.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QOpenGLExtraFunctions>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>

namespace {

using TAVO::Central::TAVOCentral;
using TAVO::Renderer::ImageOverlayRenderable;
using TAVO::GlobalSceneMutex;
using TAVO::SG::SceneGraph;

// Neither pointer owns its object: both objects live in main, which sets the pointers before
// running the benchmarks. The code below dereferences them unchecked, so none of it may run
// earlier.
TAVO::Bench::OffscreenRenderer* GL = nullptr;
QTemporaryDir* Folder = nullptr;

// A photo-like picture (gradients and shapes, so the JPEG is not trivially small).
QString PhotoFile()
{
    // Drawn and encoded once, on the first call, which the callers make before their timing loops;
    // later calls only return the path.
    static const QString path = [] {
        QImage image(4000, 3000, QImage::Format_RGB888);
        for (int y = 0; y < image.height(); ++y) {
            uchar* line = image.scanLine(y);
            for (int x = 0; x < image.width(); ++x) {
                // Integer scaling keeps the gradients within a byte: the last column gives 3999 *
                // 255 / 4000 = 254. The XOR channel differs between neighbouring pixels, which
                // adds fine detail.
                line[3 * x] = static_cast<uchar>(x * 255 / 4000);
                line[3 * x + 1] = static_cast<uchar>(y * 255 / 3000);
                line[3 * x + 2] = static_cast<uchar>((x ^ y) & 0xFF);
            }
        }
        QPainter painter(&image);
        painter.setBrush(Qt::white);
        // The centres run down the diagonal from (0, 0) to (3900, 2925). With radii 150 and 90,
        // neighbouring ellipses overlap and the first is cut off by the corner.
        for (int i = 0; i < 40; ++i)
            painter.drawEllipse(QPoint(100 * i, 75 * i), 150, 90);
        // Painting has to end before the image is saved, while the painter object itself lives on
        // to the end of the lambda.
        painter.end();
        const QString file = Folder->filePath("photo.jpg");
        image.save(file, "JPG", 90);
        return file;
    }();
    return path;
}

TAVOCentral& Controller()
{
    // Built on first use, with the config path set before the constructor runs, so the controller
    // starts with a path inside the temporary folder.
    static std::unique_ptr<TAVOCentral> central = [] {
        TAVOCentral::SetConfigFilePath(Folder->filePath("PosewrightConfig.txt"));
        return std::make_unique<TAVOCentral>();
    }();
    return *central;
}

void BM_LoadImageFor4000x3000(benchmark::State& state)
{
    const QString file = PhotoFile();
    const QString uuid = Controller().CreateImageOverlay();
    // Every iteration loads into the same overlay, so creating the node is not part of the time.
    for (auto _ : state)
        Controller().loadImageFor(uuid, file);
}

void BM_Reference_QImageLoadAndScale4000x3000(benchmark::State& state)
{
    const QString file = PhotoFile();
    for (auto _ : state) {
        QImage image(file);
        // Ignoring the aspect ratio squeezes 4:3 into 16:9: about 2.08 times smaller across and
        // 2.78 times down.
        QImage scaled = image.scaled(1920, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(scaled.constBits());
    }
}

// An overlay node with its renderable in the offscreen renderer, selected for the pencil.
ImageOverlayRenderable* MakeOverlayRenderable()
{
    SceneGraph* graph = SceneGraph::GetInstance();
    std::string id;
    {
        std::scoped_lock lock(GlobalSceneMutex);
        id = graph->CreateNode(ToInt(TAVO::NodeType::ImageOverlay), "BenchOverlay", true);
        graph->ConnectByName(graph->GetRootUUID(), "Self", id, "Parent", true);
        TAVO::SG::SGBaseNode* node = graph->GetSGNode(id);
        node->SetValueOf("SelectedIn", true);
        (void)node->ValueOf<bool>("ForceUpdate");
    }
    // The new node has a renderable only once the renderer has rebuilt its structure, so flag and
    // render come before the search by node ID. The result is null if no renderable matches or the
    // match has another type.
    GL->renderer.FlagStructureChanged();
    GL->renderer.Render();
    for (TAVO::Renderer::BaseRenderable* r : GL->renderer.GetRenderables())
        if (r->GetNodeID() == id)
            return dynamic_cast<ImageOverlayRenderable*>(r);
    return nullptr;
}

void BM_PaintedRelease(benchmark::State& state)
{
    // The library may call this function several times while it settles the iteration count; the
    // static keeps them all on one overlay. A null result is kept too, so later calls skip as
    // well.
    static ImageOverlayRenderable* overlay = MakeOverlayRenderable();
    if (!overlay) {
        state.SkipWithError("no overlay renderable");
        return;
    }
    double y = 0.1;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // Each iteration gets a fresh stroke from 0.2 to 0.8, painted with the clock stopped.
            // The block releases the lock before the timed part takes it again.
            std::scoped_lock lock(GlobalSceneMutex);
            overlay->RefreshRenderObject();
            overlay->PencilAt(0.2, y);
            overlay->PencilAt(0.8, y);
        }
        // The stroke moves down by 0.01 per iteration and returns to 0.1 once y has passed 0.85.
        y = y > 0.85 ? 0.1 : y + 0.01;
        state.ResumeTiming();
        std::scoped_lock lock(GlobalSceneMutex);
        benchmark::DoNotOptimize(overlay->WriteBackPaintedImage());
    }
}

void BM_Reference_JpegEncode1920x1080(benchmark::State& state)
{
    QImage image(1920, 1080, QImage::Format_RGB888);
    image.fill(QColor(40, 90, 200));
    // The temporary painter is destroyed at the end of this statement, so the image is no longer
    // being painted when it is encoded.
    QPainter(&image).drawLine(0, 0, 1919, 1079);
    for (auto _ : state) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        // The Base64 conversion is inside the timed loop, so this figure covers it as well as the
        // JPEG encode.
        benchmark::DoNotOptimize(bytes.toBase64());
    }
}

void BM_PencilPoint(benchmark::State& state)
{
    static ImageOverlayRenderable* overlay = MakeOverlayRenderable();
    if (!overlay) {
        state.SkipWithError("no overlay renderable");
        return;
    }
    // Held for the whole run, so locking adds nothing to the time per point.
    std::scoped_lock lock(GlobalSceneMutex);
    overlay->RefreshRenderObject();
    double x = 0.1;
    // An untimed first point, so the first timed one already has a predecessor to draw from.
    overlay->PencilAt(x, 0.5);
    for (auto _ : state) {
        // A step of 0.002 is 3.84 pixels on a width of 1920. After about 400 steps x jumps back to
        // 0.1, and that one point spans most of the width.
        x = x > 0.9 ? 0.1 : x + 0.002;
        overlay->PencilAt(x, 0.5);
        // GL calls may return before their work is done; waiting here charges each upload to its
        // own iteration.
        TAVO::Bench::OffscreenRenderer::Finish();
    }
}

void BM_Reference_TextureUpload1920x1080(benchmark::State& state)
{
    QOpenGLExtraFunctions* f = QOpenGLContext::currentContext()->extraFunctions();
    std::vector<unsigned char> pixels(1920 * 1080 * 3, 128);
    GLuint texture = 0;
    f->glGenTextures(1, &texture);
    f->glBindTexture(GL_TEXTURE_2D, texture);
    // Storage is allocated once, so the loop times only the transfer of 1920 * 1080 * 3 =
    // 6,220,800 bytes.
    f->glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGB8, 1920, 1080);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (auto _ : state) {
        // Changes one byte so that no two successive uploads are identical; the value wraps from
        // 255 to 0.
        pixels[0] = static_cast<unsigned char>(pixels[0] + 1);
        f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1920, 1080, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        TAVO::Bench::OffscreenRenderer::Finish();
    }
    // Puts back GL's default alignment, since the context is shared with the renderer.
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    f->glBindTexture(GL_TEXTURE_2D, 0);
    f->glDeleteTextures(1, &texture);
}

BENCHMARK(BM_LoadImageFor4000x3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference_QImageLoadAndScale4000x3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintedRelease)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference_JpegEncode1920x1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PencilPoint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference_TextureUpload1920x1080)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TAVO::Application::RegisterLibraries();
    TAVO::Application::InitResources();
    // Declared before the renderer, so the folder is deleted after the renderer is destroyed.
    QTemporaryDir folder;
    Folder = &folder;
    auto gl = std::make_unique<TAVO::Bench::OffscreenRenderer>();
    if (!gl->Start(1280, 720))
        return 1;
    GL = gl.get();
    return TAVO::Bench::RunBenchmarks(argc, argv);
}
