#include "app/startup/Startup.h"

#include "app/central/FileTransferHooks.h"
#include "app/central/KeyCommands.h"
#include "app/central/KeyEditorModel.h"
#include "app/central/PostureCommands.h"
#include "app/central/RetargetCommands.h"
#include "app/central/TAVOCentral.h"
#include "app/central/TrajectoryCommands.h"
#include "app/tree/TreeModels.h"
#include "app/tree/TreeViewModel.h"
#include "app/viewport/MouseEventSpy.h"
#include "app/viewport/OffscreenPictureItems.h"
#include "app/viewport/ViewPort.h"
#include "core/log/TAVOLogger.h"
#include "core/objectmodel/NodeType.h"
#include "ik/IKLibrary.h"
#include "ik/handler/IKHandler.h"
#include "physics/TAVOPhysics.h"
#include "renderer/core/RendererCompanions.h"
#include "retarget/RetargetLibrary.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"
#include "scenegraph/core/ShellHooks.h"
#include "skinning/SkinningLibrary.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickGraphicsConfiguration>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QtQml>

#include <spdlog/spdlog.h>

static void InitAppResource()
{
    Q_INIT_RESOURCE(app);
}

namespace TAVO::Application {

void RegisterLibraries()
{
    IKSolver::RegisterIKLibrary();
    Retarget::RegisterRetargetLibrary();
    Skinning::RegisterSkinningLibrary();
    Renderer::MakePhysicsSimulation.Register(Physics::MakeRagdollSimulation);
    Central::RegisterFileTransfers();
    Central::Keying::RegisterKeyHooks();
    Central::Trajectories::RegisterTrajectoryHooks();
    Central::RegisterRetargetHooks();
    Central::RegisterKeyEditorHooks();
    Central::RegisterPostureHooks();
    SG::ShellHooks::ShowSplashMessage.Register(
        [](const std::string& message) { Central::TAVOCentral::SetSplashScreenMsg(QString::fromStdString(message)); });
}

void InitResources()
{
    InitAppResource();
}

void SetUpSurfaceFormat()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    // Named, because Qt Quick would pick its software renderer on the offscreen platform (the tests').
    QQuickWindow::setSceneGraphBackend(QStringLiteral("rhi"));
    QSurfaceFormat format;
    format.setSamples(4);
    // No depth or stencil buffer in the windows: the viewport draws into its own targets and copies
    // the picture with neither test, and the interface is drawn in item order with rectangular
    // (scissored) clips. A software rasteriser (llvmpipe) would otherwise clear and keep both on
    // every one of the window's 4 samples each frame.
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    format.setSwapInterval(0);
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(4, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
}

void RegisterQmlTypes()
{
    qmlRegisterType<ViewPort>("ViewPort", 1, 0, "ViewPort");
    qmlRegisterType<Central::TAVOCentral>("TAVOCentral", 1, 0, "TAVOCentral");
    qmlRegisterType<Logger::TAVOLogger>("TAVOLogger", 1, 0, "TAVOLogger");
    qmlRegisterSingletonType<MouseEventSpy>("MouseEventSpy", 1, 0, "MouseEventSpy", MouseEventSpy::CreateSingleton);
    qmlRegisterType<QGLKeyEditorScene>("QGLKeyEditor", 1, 0, "QGLKeyEditorScene");
    qmlRegisterType<QGLTickEditorScene>("TickEditor", 1, 0, "QGLTickEditorScene");
    // A window handed to the controller from QML (SetRendererWindow).
    qRegisterMetaType<QQuickWindow*>("QQuickWindow*");
}

namespace {

// Qt Quick then draws the interface in its items' order, without the depth buffer it otherwise uses
// to draw opaque items front to back: the same picture, while a software rasteriser (llvmpipe) no
// longer tests and writes the depth of every one of the window's 4 samples for each item it draws.
// Set before the window's scene graph starts (at its
// first exposure, after the load).
void DrawInterfaceInItemOrder(QQuickWindow* window)
{
    QQuickGraphicsConfiguration configuration = window->graphicsConfiguration();
    configuration.setDepthBufferFor2D(false);
    window->setGraphicsConfiguration(configuration);
}

} // namespace

void LoadMainWindow(QQmlApplicationEngine& engine)
{
    engine.rootContext()->setContextProperty(QStringLiteral("standardItemModel"), &Central::GlobalTreeViewModel());
    spdlog::info("Main: TreeViewModel Set");
    engine.load(QUrl(QStringLiteral("qrc:///qml/main.qml")));
    // The main window and the windows it declares (dialogs, undocked panels).
    for (QObject* root : engine.rootObjects()) {
        if (auto* window = qobject_cast<QQuickWindow*>(root))
            DrawInterfaceInItemOrder(window);
        for (QQuickWindow* window : root->findChildren<QQuickWindow*>())
            DrawInterfaceInItemOrder(window);
    }
}

bool DefaultIKHandlerHasOpenCL()
{
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    const SG::SGBaseNode* node = graph.GetSGNode(graph.GetDefaultIKHandler());
    if (!node || !node->GetObject() || node->GetObject()->GetType() != ToInt(NodeType::IKHandler))
        return false;
    return static_cast<const IKSolver::IKHandler&>(*node->GetObject()).IsOpenCLPresent();
}

QString ConfigFilePath(const QString& appDataLocation)
{
    return appDataLocation + QStringLiteral("/Posewright/PosewrightConfig.txt");
}

} // namespace TAVO::Application
