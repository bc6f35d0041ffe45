// The scene and file commands: new scene, open, save, save as, close and exit. File names stay
// QString (and UTF-8 where the scene graph takes them) from the dialog or QML to the file.
#include "app/central/CommandHooks.h"
#include "app/central/Cursors.h"
#include "app/central/FileTransferHooks.h"
#include "app/central/RememberedDirectory.h"
#include "app/central/TAVOCentral.h"
#include "app/central/UserDialogs.h"
#include "app/render/ViewportRenderer.h"

#include "core/Globals.h"
#include "core/log/TAVOLogger.h"
#include "core/values/ik/RefPostures.h"
#include "scenegraph/core/SGBaseNode.h"
#include "scenegraph/core/SceneGraph.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <spdlog/spdlog.h>

#include <iostream>
#include <memory>
#include <mutex>

namespace TAVO::Central {

namespace {

// The scene file that Save writes without asking.
QString& CurrentSceneFileName()
{
    static QString name;
    return name;
}

RememberedDirectory OpenDirectory{"ImportPath"};
RememberedDirectory SaveDirectory{"ExportPath"};

TAVOCentral::SaveNameDialog& SaveDialog()
{
    static TAVOCentral::SaveNameDialog dialog = [](const QString& directory) {
        return GlobalUserDialogs().SaveFileName(TAVOCentral::tr("Save Pwz"), directory,
                                                TAVOCentral::tr("Pwz Files (*.pwz)"));
    };
    return dialog;
}

} // namespace

void TAVOCentral::SetSaveNameDialog(SaveNameDialog dialog)
{
    SaveDialog() = std::move(dialog);
}

QString TAVOCentral::GetCurFileName()
{
    return CurrentSceneFileName();
}

void TAVOCentral::newScene()
{
    if (IsBusyRefusing())
        return;
    std::cout << "Coming into Create a New Scene - Checking GL Error" << std::endl;
    LoopPlaybackTimer->stop();
    spdlog::info("Stopping Animation Loop");
    SG::SceneGraph::NewScene();
    std::cout << "New Scene Reinit() - Checking GL Error" << std::endl;
    spdlog::info("Created A New scene");
    LogToGUI("<br><span style='color:grey'>Created A New scene</span>", false);
    Application::GlobalRenderer().SetSelectionMode(0);
    {
        std::scoped_lock lock(GlobalSceneMutex);
        Application::GlobalRenderer().UpdateCameraAspect();
        Application::GlobalRenderer().ClearSelection();
        CommandHooks::ClearKeySelectionLocked();
    }
    emit SG::SceneGraph::GetInstance()->UpdateGUISignal(false);
    UpdateTreeViewModel();
    emit newSceneCreated();
    while (GlobalCursorStack().size() > 1)
        popCursor();
    CurrentSceneFileName().clear();
    std::cout << "Done New Scene - Checking GL Error" << std::endl;
}

void TAVOCentral::openFile(QString qfilename)
{
    if (IsBusyRefusing())
        return;
    UpdateTreeViewModel();
    QString toOpen;
    if (qfilename.isEmpty()) {
        const QString chosen = GlobalUserDialogs().OpenFileName(tr("Open Pwz"), OpenDirectory.ForDialog(*this),
                                                                tr("Pwz Files (*.pwz)"));
        if (!chosen.isEmpty()) {
            OpenDirectory.Remember(*this, chosen);
            toOpen = chosen;
        }
    } else {
        toOpen = qfilename;
    }
    if (toOpen.isEmpty())
        return;
    emit startingToLoad();
    SG::SceneGraph& graph = *SG::SceneGraph::GetInstance();
    // A refused file (it said why) leaves the scene, its file name and its rest poses as they were,
    // so that the next Save cannot write the old scene over the file the user tried to open.
    if (!graph.LoadFromFile(toOpen.toStdString())) {
        emit endingLoad();
        return;
    }
    CurrentSceneFileName() = toOpen;
    {
        // A scene saved without rest poses gets the pose it was saved in as its rest pose.
        std::scoped_lock lock(GlobalSceneMutex);
        const SG::SGBaseNode* settings = graph.GetSGNode(graph.GetDefaultAllSettingsNode());
        if (!settings || settings->ValueOf<IKSolver::RefPostures>("RestPostures").namedPostures.empty())
            CommandHooks::SaveMissingRestPosesLocked();
        Application::GlobalRenderer().UpdateCameraAspect();
    }
    UpdateTreeViewModel();
    emit endingLoad();
}

bool TAVOCentral::saveFile()
{
    if (IsBusyRefusing())
        return false;
    const QString directory = SaveDirectory.ForDialog(*this);
    bool nameChosenNow = false;
    if (CurrentSceneFileName().isEmpty()) {
        const QString chosen = SaveDialog()(directory);
        if (chosen.isEmpty())
            return false;
        SaveDirectory.Remember(*this, chosen);
        CurrentSceneFileName() = chosen;
        nameChosenNow = true;
    }
    const std::string fileName = CurrentSceneFileName().toStdString();
    // Written by the job's thread, read by the end callback after that thread has been joined.
    auto saved = std::make_shared<bool>(false);
    auto saveStart = [fileName, saved](CentralWorker*, TAVOCentral*) {
        *saved = SG::SceneGraph::GetInstance()->SaveToFile(fileName);
    };
    // A name that was never written is not the current file: the next Save asks again.
    auto saveEnd = [saved, nameChosenNow](CentralWorker*, TAVOCentral* central) {
        if (!*saved && nameChosenNow)
            CurrentSceneFileName().clear();
        emit central->fileSaveCompleted(*saved);
    };
    if (startThreadFunc(saveStart, saveEnd, QStringLiteral("Saving ...")))
        return true;
    if (nameChosenNow)
        CurrentSceneFileName().clear();
    return false;
}

void TAVOCentral::saveFileAs()
{
    if (IsBusyRefusing())
        return;
    CurrentSceneFileName().clear();
    saveFile();
}

void TAVOCentral::closeAndExit()
{
    // A running save must finish before the scene it writes is cleared.
    WaitForJob();
    FileTransferHooks::FBXDeleteScene();
    Renderer::TAVORenderer& renderer = Application::GlobalRenderer();
    if (renderer.IsInitialized()) {
        spdlog::info("----------------------- Trying to Close the Renderer");
        QTimer timer;
        timer.setSingleShot(true);
        QEventLoop loop;
        if (!connect(&renderer, &Renderer::TAVORenderer::ClosingAndExiting, &loop, &QEventLoop::quit) ||
            !connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit))
            spdlog::critical("closeAndExit  QObject::connect ERROR");
        renderer.RequestClose();
        timer.start(10000);
        loop.exec();
        if (timer.isActive())
            spdlog::info("----------------------- Done Closing the Renderer");
        else
            spdlog::info("++++++++++++++++++++++++ Timer Timed Out");
    }
    std::scoped_lock lock(GlobalSceneMutex);
    SG::SceneGraph::GetInstance()->ClearScene();
}

} // namespace TAVO::Central
