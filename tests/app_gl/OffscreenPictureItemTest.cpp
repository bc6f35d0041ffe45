// The key-editor and timeline-tick items hand Qt a fresh renderer whenever Qt asks again, and register
// it, so nothing keeps the renderer Qt deleted with the old scene graph.
#include "app/viewport/OffscreenPictureItems.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <atomic>
#include <QTest>
#include <gtest/gtest.h>

namespace TAVO::Testing {
namespace {

using Application::QGLKeyEditorScene;
using Application::QGLTickEditorScene;

// Shows the window, waits for its first frame and grabs it.
QImage ShowAndGrab(QQuickWindow& window)
{
    // frameSwapped comes from the render thread: count it atomically, not in a QSignalSpy that the
    // waiting thread would read while the render thread appends to it.
    std::atomic<int> swapped = 0;
    const auto counting = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&swapped] { ++swapped; },
                                           Qt::DirectConnection);
    window.show();
    const bool drawn = QTest::qWaitFor([&] { return swapped.load() > 0; }, 10000);
    QObject::disconnect(counting); // the counter dies with this call; the window draws on
    return drawn ? window.grabWindow() : QImage();
}

// A 96 x 64 window, the key-editor item on its left half, the tick item on its right.
void AddBothItems(QQuickWindow& window)
{
    window.resize(96, 64);
    auto* keys = new Application::QGLKeyEditorScene(window.contentItem());
    keys->setSize(QSizeF(48, 64));
    auto* ticks = new Application::QGLTickEditorScene(window.contentItem());
    ticks->setX(48);
    ticks->setSize(QSizeF(48, 64));
}

TEST(OffscreenPictureItemTest, ARendererRequestedAfterTheSceneGraphWasInvalidatedIsNewAndRegistered)
{
    QQuickWindow window;
    window.setPersistentSceneGraph(false);
    window.setPersistentGraphics(false);
    AddBothItems(window);
    QQuickFramebufferObject::Renderer* firstKeys = QGLKeyEditorScene::CurrentRenderer();
    QQuickFramebufferObject::Renderer* firstTicks = QGLTickEditorScene::CurrentRenderer();
    ASSERT_NE(firstKeys, nullptr);
    ASSERT_NE(firstTicks, nullptr);

    const QImage before = ShowAndGrab(window);
    ASSERT_FALSE(before.isNull());
    EXPECT_EQ(QGLKeyEditorScene::CurrentRenderer(), firstKeys);

    // Emitted on the render thread. The counter is static so that the slot captures nothing: Qt orders
    // a connection's creation and its calls with locks ThreadSanitizer cannot see.
    static std::atomic<int> invalidated;
    invalidated = 0;
    const auto counting = QObject::connect(&window, &QQuickWindow::sceneGraphInvalidated, &window,
                                           [] { ++invalidated; }, Qt::DirectConnection);
    window.hide();
    window.releaseResources();
    const bool released = QTest::qWaitFor([&] { return invalidated.load() > 0; }, 5000);
    QObject::disconnect(counting); // the window outlives the counter
    ASSERT_TRUE(released);
    const QImage after = ShowAndGrab(window);
    ASSERT_FALSE(after.isNull());

    EXPECT_NE(QGLKeyEditorScene::CurrentRenderer(), firstKeys);
    EXPECT_NE(QGLTickEditorScene::CurrentRenderer(), firstTicks);
    EXPECT_EQ(after.pixel(10, 10), before.pixel(10, 10));
    EXPECT_EQ(after.pixel(80, 10), before.pixel(80, 10));
}

// The key-editor item stretches its source's texture over itself, its top at the texture's top; the
// tick item without a source shows the background.
TEST(OffscreenPictureItemTest, TheKeyEditorItemShowsItsSourcesTextureTopUp)
{
    // A 2 x 2 texture: the lower row red, the upper row blue (GL rows go upwards).
    static std::atomic<unsigned> texture = 0;
    Application::KeyEditorPictureSource.Register([](int, int) {
        if (texture == 0) {
            QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
            GLuint name = 0;
            gl->glGenTextures(1, &name);
            gl->glBindTexture(GL_TEXTURE_2D, name);
            const unsigned char rgba[16] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
            gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            gl->glBindTexture(GL_TEXTURE_2D, 0);
            texture = name;
        }
        return Application::PictureSource{texture, 1.0f, 1.0f};
    });
    QQuickWindow window;
    AddBothItems(window);
    const QImage image = ShowAndGrab(window);
    Application::KeyEditorPictureSource.Clear();
    texture = 0;
    ASSERT_FALSE(image.isNull());
    const QRgb top = image.pixel(24, 8);
    const QRgb bottom = image.pixel(24, 56);
    EXPECT_EQ(qBlue(top), 255);
    EXPECT_EQ(qRed(top), 0);
    EXPECT_EQ(qRed(bottom), 255);
    EXPECT_EQ(qBlue(bottom), 0);
    const QRgb background = image.pixel(72, 32);
    EXPECT_NEAR(qRed(background), 56, 2);
    EXPECT_NEAR(qBlue(background), 61, 2);
}

// Frames the window swaps from now on (counted on Qt's render thread).
class SwapCount {
public:
    explicit SwapCount(QQuickWindow& window)
        : Connection(QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [] { ++Swapped; },
                                      Qt::DirectConnection))
    {
        Swapped = 0;
    }
    ~SwapCount() { QObject::disconnect(Connection); }
    // The count once 200 ms went by without a frame.
    int Settled() const
    {
        int before = -1;
        for (int i = 0; i < 25 && Swapped.load() != before; ++i) {
            before = Swapped.load();
            QTest::qWait(200);
        }
        return Swapped.load();
    }

private:
    // Static, so that the slot captures nothing (see the first test).
    static inline std::atomic<int> Swapped;
    QMetaObject::Connection Connection;
};

// Draw repaints an item (a frame of the whole window) only when the pictures' stamp moved since that
// item's last repaint; without a stamp every Draw repaints.
TEST(OffscreenPictureItemTest, DrawRepaintsOnlyWhenThePicturesMayHaveChanged)
{
    static std::atomic<long long> stamp = 0;
    Application::OffscreenPicturesStamp.Register([] { return stamp.load(); });
    QQuickWindow window;
    AddBothItems(window);
    ASSERT_FALSE(ShowAndGrab(window).isNull());
    const auto items = window.contentItem()->childItems();
    ASSERT_EQ(items.size(), 2);
    auto* keys = qobject_cast<Application::QGLKeyEditorScene*>(items[0]);
    auto* ticks = qobject_cast<Application::QGLTickEditorScene*>(items[1]);
    ASSERT_TRUE(keys && ticks);
    const SwapCount swaps(window);

    struct Step {
        const char* what;
        long long stamp;
        Application::OffscreenPictureItem* item;
        bool repaints;
    };
    const Step steps[] = {
        {"the key item's first Draw", 0, keys, true},
        {"the tick item's first Draw", 0, ticks, true},
        {"the key item again, same stamp", 0, keys, false},
        {"the tick item again, same stamp", 0, ticks, false},
        {"the key item, new stamp", 1, keys, true},
        {"the tick item, that stamp new to it", 1, ticks, true},
        {"the key item, that stamp again", 1, keys, false},
    };
    for (const Step& step : steps) {
        const int before = swaps.Settled();
        stamp = step.stamp;
        step.item->Draw();
        EXPECT_EQ(swaps.Settled() > before, step.repaints) << step.what;
    }
    Application::OffscreenPicturesStamp.Clear();
    const int before = swaps.Settled();
    keys->Draw();
    EXPECT_GT(swaps.Settled(), before) << "no stamp: Draw repaints";
}

} // namespace
} // namespace TAVO::Testing
