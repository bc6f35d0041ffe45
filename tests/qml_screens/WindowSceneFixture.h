#pragma once
// The real main window (MainWindowFixture) with the tips closed, the controller at hand, a folder for
// its pictures under <build>/screenshots, and the scene reads and camera moves the window tests share.
// The renderer lets go of its GL objects in a frame of its own at the end, as at shut-down.
#include "app_gl/MainWindowFixture.h"

#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"
#include "app/viewport/ViewPort.h"
#include "core/Globals.h"
#include "core/math/Mat4x4.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QDir>
#include <QImage>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <mutex>
#include <string>

namespace TAVO::Testing {

class WindowSceneFixture : public MainWindowFixture {
protected:
    // Pictures go to <build>/screenshots/<shotFolder> (the folder itself for an empty name).
    explicit WindowSceneFixture(const char* shotFolder = "")
        : ShotFolder(QStringLiteral(POSEWRIGHT_SCREENSHOT_DIR "/") + QString::fromLatin1(shotFolder))
    {
    }
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        Central = Window->findChild<Central::TAVOCentral*>();
        ASSERT_NE(Central, nullptr);
        Run("startupTips.visible = false");
        QDir().mkpath(ShotFolder);
    }
    void TearDown() override { CloseRendererAndHide(); }
    QVariant Run(const QString& script)
    {
        QQmlExpression expression(qmlContext(Window), Window, script);
        const QVariant result = expression.evaluate();
        EXPECT_FALSE(expression.hasError()) << script.toStdString() << ": " << expression.error().toString().toStdString();
        return result;
    }
    Renderer::TAVORenderer& Real() { return Application::GlobalRenderer(); }
    // Waits for frames drawn after this call.
    void Frames(int count) { ASSERT_TRUE(WaitForFrames(Window, count)); }
    static std::string NodeNamed(const std::string& name, int type)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        for (const std::string& uuid : graph.GetUUIDsOfType(type))
            if (graph.GetSGNode(uuid)->StoredValueOf<std::string>("Name") == name)
                return uuid;
        return {};
    }
    // The node of that kind and name, or null. The caller holds the scene mutex.
    static SG::SGBaseNode* NodeNamedLocked(const std::string& name, int type)
    {
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        for (const std::string& uuid : graph.GetUUIDsOfType(type))
            if (SG::SGBaseNode* node = graph.GetSGNode(uuid); node && node->StoredValueOf<std::string>("Name") == name)
                return node;
        return nullptr;
    }
    // The default camera at eye, looking at center. The caller holds the scene mutex.
    static void AimCameraLocked(const Math::Vec3& eye, const Math::Vec3& center)
    {
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        SG::SGBaseNode* camera = graph.GetSGNode(graph.GetDefaultCamera());
        for (const auto& [name, value] : {std::pair{"Eye", eye}, std::pair{"Center", center}}) {
            camera->SetValueOf(name, value);
            camera->GetAttribute(name)->MarkDirty();
        }
        (void)camera->ValueOf<bool>("ForceUpdate");
    }
    // The window as drawn now, also kept as <ShotFolder>/<name>.png.
    QImage Shot(const QString& name)
    {
        const QImage image = Window->grabWindow();
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(ShotFolder + QStringLiteral("/") + name + QStringLiteral(".png")));
        return image;
    }
    static Math::Mat4x4 World(const std::string& uuid)
    {
        std::scoped_lock lock(GlobalSceneMutex);
        return SG::SceneGraph::GetInstance()->GetSGNode(uuid)->ValueOf<Math::Mat4x4>("WorldTransform");
    }
    // Where the default camera shows the world point, in the window's pixels.
    QPoint WindowPoint(const Math::Vec3& p) const
    {
        std::scoped_lock lock(GlobalSceneMutex);
        SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
        SG::SGBaseNode* camera = graph.GetSGNode(graph.GetDefaultCamera());
        const Math::Mat4x4 mvp =
            camera->ValueOf<Math::Mat4x4>("ProjectionMatrixOut").Multiply(camera->ValueOf<Math::Mat4x4>("ModelViewMatrixOut"));
        const Math::Vec3 ndc = mvp.TransformPointProjective(p);
        // The viewport item's rectangle in the window's device pixels.
        const QQuickItem* area = Window->findChild<Application::ViewPort*>()->parentItem();
        const double ratio = Window->effectiveDevicePixelRatio();
        const QRectF r = area->mapRectToScene(QRectF(0, 0, area->width(), area->height()));
        return QPoint(static_cast<int>(r.x() * ratio + (ndc.x + 1) / 2 * r.width() * ratio),
                      static_cast<int>(r.y() * ratio + (1 - ndc.y) / 2 * r.height() * ratio));
    }

    Central::TAVOCentral* Central = nullptr;
    const QString ShotFolder;
};

} // namespace TAVO::Testing
