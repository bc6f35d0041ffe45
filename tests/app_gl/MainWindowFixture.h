#pragma once
// The real main window in this process, loaded as the program loads it, with its configuration file in
// a fresh folder. That configuration keeps the window off the network: the start-up update check is
// switched off and the update-check host is a closed local port, so no test reaches a real server.
#include <QImage>
#include <QMutex>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace TAVO::Testing {

// Writes the configuration entries that keep a window started with the file at path off the network.
void WriteOfflineConfiguration(const QString& path);

// Waits until the renderer drew count more frames, asking for each one: a view with nothing changed
// draws no frame of its own. False when they did not come within the time.
bool WaitForFrames(QQuickWindow* window, int count, int timeoutMs = 20000);

// Distinct colours of the picture, sampled every third pixel: a blank grab has one.
int ColourCount(const QImage& image);

// Warnings of the QML engine (bindings, type errors, missing files) while alive.
class QmlWarnings {
public:
    QmlWarnings();
    ~QmlWarnings();
    QmlWarnings(const QmlWarnings&) = delete;
    QmlWarnings& operator=(const QmlWarnings&) = delete;
    QStringList Lines() const;

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message);
    static inline QmlWarnings* Current = nullptr;
    static inline QtMessageHandler Previous = nullptr;
    mutable QMutex Mutex;
    QStringList Collected;
};

// Set-up: the window is shown, its start-up sequence has run and the viewport has drawn frames after
// it resized the window.
class MainWindowFixture : public testing::Test {
protected:
    void SetUp() override;
    // The program's own close (the controller's closeAndExit), then the window and the renderer go.
    void CloseWindowAndRenderer();
    // The window's QML context evaluates the script (a failure fails the test).
    QVariant Run(const QString& script);
    // The renderer lets go of its GL objects in a frame of its own, as at shut-down, and goes before
    // the application does (for tear-downs of tests that keep drawing to the end).
    void CloseRendererAndHide();

    QTemporaryDir Folder;
    QmlWarnings Warnings;
    QQmlApplicationEngine Engine;
    QQuickWindow* Window = nullptr;
};

} // namespace TAVO::Testing
