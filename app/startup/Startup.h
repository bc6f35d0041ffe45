#pragma once
// The pieces of start-up that the entry point, the tests and the benchmarks share.
#include <QString>

class QQmlApplicationEngine;

namespace TAVO::Application {

// The node kinds and hooks of every library after the scene graph; before the first scene graph.
void RegisterLibraries();
// The compiled-in QML interface, pictures and cursors (they sit in a static library).
void InitResources();
// OpenGL through Qt Quick, and the default surface: OpenGL 4.3 core, 4 samples, swap interval 0.
void SetUpSurfaceFormat();
// ViewPort, TAVOCentral, TAVOLogger, MouseEventSpy, QGLKeyEditorScene and QGLTickEditorScene.
void RegisterQmlTypes();
// Sets "standardItemModel" and loads qrc:///qml/main.qml into the engine.
void LoadMainWindow(QQmlApplicationEngine& engine);
// Whether the default IK handler could set its OpenCL solver up (the solver the program uses).
bool DefaultIKHandlerHasOpenCL();

// <location>/Posewright/PosewrightConfig.txt, as the log path is built.
QString ConfigFilePath(const QString& appDataLocation);

} // namespace TAVO::Application
