#pragma once
// The main window with its start-up tips closed, a folder for its pictures, QML run in the window's
// context, and the renderer let go of at the end as at shut-down.
#include "app_gl/MainWindowFixture.h"

#include "app/central/TAVOCentral.h"
#include "app/render/ViewportRenderer.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QTest>

namespace TAVO::Testing {

class WindowShotFixture : public MainWindowFixture {
protected:
    explicit WindowShotFixture(QString shotFolder) : ShotFolder(std::move(shotFolder)) {}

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
    void TearDown() override
    {
        // The renderer lets go of its GL objects in a frame of its own, as at shut-down.
        QSignalSpy closed(&Application::GlobalRenderer(), &Renderer::TAVORenderer::ClosingAndExiting);
        Application::GlobalRenderer().RequestClose();
        Window->update();
        EXPECT_TRUE(closed.wait(10000));
        // No frame draws through it any more: it goes before the application does.
        Window->hide();
        QTest::qWait(100);
        Application::ReleaseGlobalRenderer();
    }
    QVariant Run(const QString& script)
    {
        QQmlExpression expression(qmlContext(Window), Window, script);
        const QVariant result = expression.evaluate();
        EXPECT_FALSE(expression.hasError()) << script.toStdString();
        return result;
    }

    Central::TAVOCentral* Central = nullptr;
    const QString ShotFolder;
};

} // namespace TAVO::Testing
