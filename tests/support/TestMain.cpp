// Test entry point shared by every test module: a Qt application object exists for
// the whole run, so signals, QSignalSpy, QImage plugins and queued connections work.
#include "tests/support/RegisterLibraries.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's media backend (see its entry point): video overlays play through FFmpeg.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    TAVO::Testing::RegisterLibraries();
    return RUN_ALL_TESTS();
}
