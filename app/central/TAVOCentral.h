#pragma once
// TAVOCentral: the one object through which the QML interface reaches the program's logic: the scene
// graph, the renderer, background jobs, the user's files, the configuration and the scene tree model.
// main.qml creates exactly one (id mainCentral). Commands live in files by topic:
//   TAVOCentral.cpp      the object, its properties, relay slots, start-up values, renderer setters
//   BackgroundJobs.cpp   startThreadFunc / exitThreadFunc (one job at a time)
//   SceneCommands.cpp    new, open, save, save as, close and exit
//   UndoCommands.cpp     undo, redo, store points, the ghost update they trigger
//   ConfigCommands.cpp   GetConfig / SetConfig and the font size
//   TreeModelFill.cpp    the scene tree model's refill
//   TestScene.cpp        the test scene and its joint builder
//   Cursors.cpp          the cursor tables and stack
//   ImportExportCommands.cpp  import and export routing, their jobs, the tidying after an import
//   DeleteObject.cpp     deleting the selected nodes and keys
//   InputAndView.cpp     mouse and keyboard forwarding, view and renderer settings
//   EffectorCommands.cpp    effectors on the selected joints and the edits of the selected effectors
//   IKSettingsCommands.cpp  the IK handler's solver settings
//   PinningCommands.cpp     participation and pinning levels and the pinning mode
//   CreationModes.cpp       creation by clicking, Control held, gizmo modes, the joint type
//   CommandMessages.cpp     the message line and the store point most commands end with
//   UnbakeCommands.cpp      key reduction of the key editor's active curves, its jobs
//   RiggingCommands.cpp     automatic weights, skin detach, the interim bind-pose adjustment
//   OverlayCommands.cpp     image and video overlays
//
// Threads: everything runs on the GUI thread except the three direct progress relays (the emitting
// thread) and rendererPickedNothing (the render thread). Commands that change the scene or the file
// names are refused while a job runs (IsBusyRefusing), before they set anything.
#include "app/central/CentralWorker.h"
#include "app/central/FileTransferHooks.h"
#include "core/objectmodel/NodeType.h"

#include <QColor>
#include <QJsonArray>
#include <QObject>

#include <atomic>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QColorDialog;
class QQuickWindow;
class QStandardItem;
// Only the meta-object needs the whole window type (SetRendererWindow's argument).
Q_MOC_INCLUDE(<QQuickWindow>)

namespace TAVO::Math {
struct Vec3;
}
namespace TAVO::SG {
class SGBaseNode;
}
namespace TAVO::Application {
class customSplashScreen;
}

namespace TAVO::Central {

// Set while a background job runs (GUI thread only); the mouse entry points ignore input meanwhile.
extern bool WorkerBusy;
// Set while playback runs: commands take no undo store point meanwhile.
extern bool PlayRunning;
// Set while auto-key is on: a drag's release and a sketch key what they moved (GUI thread only).
extern bool AutoKey;
// The copy records of the process (not the system clipboard): kept across scenes until the next Copy.
QJsonArray& GlobalClipboard();

class TAVOCentral : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString selectedObjects READ getSelectedObjects WRITE setSelectedObjects NOTIFY updateGUI)
    Q_PROPERTY(QString exportProgressText READ getExportProgressText WRITE ignoreText NOTIFY updateExportProgress)
    Q_PROPERTY(QString exportProgress READ getExportProgress WRITE ignoreText NOTIFY updateExportProgress)
    Q_PROPERTY(QString importProgressText READ getImportProgressText WRITE ignoreText NOTIFY updateImportProgress)
    Q_PROPERTY(QString importProgress READ getImportProgress WRITE ignoreText NOTIFY updateImportProgress)

public:
    // The shared node types, for QML as TAVOCentral.Joint and so on (the numbers are the shared ones).
    enum class NodeType : int32_t {
        None = ToInt(TAVO::NodeType::None),
        Node = ToInt(TAVO::NodeType::Node),
        Transform = ToInt(TAVO::NodeType::Transform),
        Joint = ToInt(TAVO::NodeType::Joint),
        Skeleton = ToInt(TAVO::NodeType::Skeleton),
        IKHandler = ToInt(TAVO::NodeType::IKHandler),
        IKEffector = ToInt(TAVO::NodeType::IKEffector),
        IKPositionEffector = ToInt(TAVO::NodeType::IKPositionEffector),
        IKOrientationEffector = ToInt(TAVO::NodeType::IKOrientationEffector),
        Camera = ToInt(TAVO::NodeType::Camera),
        Light = ToInt(TAVO::NodeType::Light),
        Diff = ToInt(TAVO::NodeType::Diff),
        SketchSpline = ToInt(TAVO::NodeType::SketchSpline),
        InterpSpline = ToInt(TAVO::NodeType::InterpSpline),
        InterpBezierAC = ToInt(TAVO::NodeType::InterpBezierAC),
        Bone = ToInt(TAVO::NodeType::Bone),
        Tangent = ToInt(TAVO::NodeType::Tangent),
        CamStore = ToInt(TAVO::NodeType::CamStore),
        SketchSolver = ToInt(TAVO::NodeType::SketchSolver),
        Mesh = ToInt(TAVO::NodeType::Mesh),
        Material = ToInt(TAVO::NodeType::Material),
        Pin = ToInt(TAVO::NodeType::Pin),
        AnimationLayer = ToInt(TAVO::NodeType::AnimationLayer),
        TimeLine = ToInt(TAVO::NodeType::TimeLine),
        Key = ToInt(TAVO::NodeType::Key),
        AllSettingsNode = ToInt(TAVO::NodeType::AllSettingsNode),
        Euler2QuatNode = ToInt(TAVO::NodeType::Euler2QuatNode),
        ImageOverlay = ToInt(TAVO::NodeType::ImageOverlay),
        RefPos = ToInt(TAVO::NodeType::RefPos),
        CP = ToInt(TAVO::NodeType::CP),
        Trajectory = ToInt(TAVO::NodeType::Trajectory),
        AnimationStack = ToInt(TAVO::NodeType::AnimationStack),
        Scene = ToInt(TAVO::NodeType::Scene),
        Retargeter = ToInt(TAVO::NodeType::Retargeter),
        RetargetLine = ToInt(TAVO::NodeType::RetargetLine),
        RetargetLineStart = ToInt(TAVO::NodeType::RetargetLineStart),
        RetargetLineEnd = ToInt(TAVO::NodeType::RetargetLineEnd),
        Mirroring = ToInt(TAVO::NodeType::Mirroring),
        Skinning = ToInt(TAVO::NodeType::Skinning),
        LAST = ToInt(TAVO::NodeType::LAST),
    };
    Q_ENUM(NodeType)

    static constexpr int VersionMajor = 1;
    static constexpr int VersionMinor = 1;
    static constexpr int VersionPatch = 9;
    static constexpr const char* BusyMessage =
        "<br><span style='color:orange'>Busy: wait until the current job has finished</span>";

    explicit TAVOCentral(QObject* parent = nullptr);
    ~TAVOCentral() override;

    // --- Start-up values (set by main before the window exists) ---
    static void SetLogFilePath(const QString& path);
    static void SetConfigFilePath(const QString& path);
    static void SetOpenCLdllPresent(bool present);
    static void SetOpenCL2Present(bool present);
    static bool GetOpenCL2Present();
    Q_INVOKABLE static QString GetAppVersion();
    Q_INVOKABLE static bool GetOpenCLdllPresent();
    // Physical desktop width over the primary screen's logical width, computed once.
    Q_INVOKABLE static float GetWindowsScaleFactor();
    Q_INVOKABLE static void SetSplashScreen(Application::customSplashScreen* splash);
    Q_INVOKABLE static void SetSplashScreenMsg(QString msg);
    Q_INVOKABLE static void hideSplashScreen();
    Q_INVOKABLE static void SetArgumentFileName(QString qstr);
    Q_INVOKABLE static QString GetArgumentFileName();
    Q_INVOKABLE static QString GetLogFilePath();
    Q_INVOKABLE void logMsg(QString qstr, bool val);
    Q_INVOKABLE void toggleSendGUIData();
    // Whether the renderer draws skeletons from the physics simulation's matrices.
    Q_INVOKABLE static void usePhysicsMats(bool val);
    // The compressed size of every node's full record on standard output (a developer's diagnostic).
    Q_INVOKABLE void PrintSGSizes();
    // The colour dialog run modally (through the user dialogs): the chosen colour, or all four
    // components 0 when cancelled.
    Q_INVOKABLE QColor ShowColDialog();

    // --- Properties ---
    QString getSelectedObjects();
    void setSelectedObjects(const QString& text);
    // The active loader's (exporter's) progress; empty before the first import (export).
    QString getExportProgressText() const;
    QString getExportProgress() const;
    QString getImportProgressText() const;
    QString getImportProgress() const;
    void ignoreText(const QString&) {}

    // --- Background jobs (BackgroundJobs.cpp) ---
    // Starts the job, or refuses (false, "Worker already Under Progress" in the log, nothing else
    // changes) while one runs. The callbacks are copied before it returns.
    bool startThreadFunc(const CentralWorkerCallback& callbackStart, const CentralWorkerCallback& callbackEnd,
                         QString showtext);
    bool IsJobRunning() const;
    // True (with the orange busy line) when a job runs and a command must be refused.
    bool IsBusyRefusing() const;
    // Runs a local event loop until the running job has ended and its end callback ran.
    void WaitForJob();

    // --- Scene and file commands (SceneCommands.cpp) ---
    Q_INVOKABLE void newScene();
    Q_INVOKABLE void openFile(QString qfilename);
    Q_INVOKABLE void openFile() { openFile(QString()); }
    // Saves as a background job, asking for a name when there is none. False when the user cancelled
    // or the save was refused (a job runs); true when the save job started. The job ends with
    // fileSaveCompleted (before processingEnd); a name chosen for a save that failed is dropped again.
    Q_INVOKABLE bool saveFile();
    Q_INVOKABLE void saveFileAs();
    Q_INVOKABLE QString GetCurFileName();
    // Waits for a running job, closes the renderer (at most 10000 ms) and clears the scene.
    Q_INVOKABLE void closeAndExit();
    // The dialog that asks Save for a name; tests replace it. Returns empty when cancelled.
    using SaveNameDialog = std::function<QString(const QString& directory)>;
    static void SetSaveNameDialog(SaveNameDialog dialog);

    // --- Import and export (ImportExportCommands.cpp) ---
    enum class LoaderKind { None, FBX, Assimp };
    enum class ExporterKind { None, FBX, GLTF };
    // The routes go by the file name's last suffix, compared whole (case-insensitive): FBX and DAE go
    // to the FBX loader unless assimp was chosen; everything else to assimp, which accepts the
    // suffixes it reads (AssimpAccepts). Exports: FBX/DAE to the FBX, GLTF/GLB to the glTF exporter.
    static LoaderKind RouteImport(const std::string& fileName, bool useAssimp);
    static bool AssimpAccepts(const std::string& fileName);
    static ExporterKind RouteExport(const std::string& fileName);
    LoaderKind GetActiveLoader() const { return ActiveLoader; }
    ExporterKind GetActiveExporter() const { return ActiveExporter; }
    // The Import (Export) dialog; empty when cancelled.
    Q_INVOKABLE QString getImportFileName();
    Q_INVOKABLE QString getExportFileName();
    // The local path of a file URL (native separators); empty for any other URL.
    Q_INVOKABLE static QString GetFileNameGivenURL(QString fileURL);
    Q_INVOKABLE void importFileGivenName(QString filename);
    Q_INVOKABLE void importFileGivenFileURL(QString fileURL);
    Q_INVOKABLE void ReadFile(QString qfilename);
    // Imports the file (UTF-8) as a background job; refused while a job runs.
    void SetLoaderFileName(const std::string& name);
    Q_INVOKABLE void startLoader();
    Q_INVOKABLE void setImportUsingAssimp(bool val);
    Q_INVOKABLE void setImportParams(bool lights, bool meshes, bool animations, bool textures, bool leftHanded,
                                     bool invertZAxis, double importscalefac);
    // Exports as a background job that ends with fileExportCompleted, whatever the outcome.
    Q_INVOKABLE void exportToFile(QString fileName, bool selectedOnly);
    Q_INVOKABLE void setExportParams(bool lights, bool meshes, bool materials, bool bakeanimations, bool embedmedia,
                                     bool allanims, bool binary, double expscalefactor);
    // The settings node's "SceneScale" by ±0.01 (never below 0.01 when decreasing); hold the mutex.
    Q_INVOKABLE void IncExportScale();
    Q_INVOKABLE void DecExportScale();
    // The import job's work (worker thread): the load, then, when it succeeded, the tidying under
    // GlobalSceneMutex, which restarts the undo history. A refused file changes nothing (false).
    bool LoadWithActiveLoader();
    // After the import job (GUI thread): the gizmo size, the tree, the camera framing, the history.
    void ImportEndCallback();
    // The longest bone (joint to parent joint, world distance) below the root and the bone count; the
    // caller holds GlobalSceneMutex.
    struct BoneLengths {
        double maximum = -1000000.0;
        int count = 0;
    };
    BoneLengths DFSMaxBoneLengthLocked();
    // 1.5 × the longest bone, at least 0.05; 1 without bones.
    static double GizmoSizeForBones(const BoneLengths& bones);
    // Each joint (but a six-DOF one) recruits the unbranched run of joints above it; the caller holds
    // GlobalSceneMutex.
    void SetRecruitmentLevelsLocked();
    // Joints with an all-zero bind matrix get their world matrix (translation in the scene's units);
    // the caller holds GlobalSceneMutex.
    void RepairBindPosesLocked();

    // --- Configuration (ConfigCommands.cpp) ---
    Q_INVOKABLE void SetConfig(QString configname, QString configval);
    Q_INVOKABLE QString GetConfig(QString configname);
    Q_INVOKABLE void IncFontSize();
    Q_INVOKABLE void DecFontSize();
    Q_INVOKABLE void SetFontSize(int val);
    Q_INVOKABLE int GetFontSize();

    // --- Undo and redo (UndoCommands.cpp) ---
    Q_INVOKABLE void Undo();
    Q_INVOKABLE void Redo();
    Q_INVOKABLE void CreateStorePoint();
    Q_INVOKABLE void ReInitUndoRedo();
    // Recomputes the ghosts of every skeleton; the caller holds GlobalSceneMutex. Returns the number
    // of ghost frames made (0 when nothing was recomputed).
    static int UpdateGhostsLocked(bool useinputs = false, double instart = 0.0, double inend = 0.0, double insnap = 1.0,
                           int inmode = 0, bool useIK = true, bool forceUpdate = false);
    // The QML entry: UpdateGhostsLocked under GlobalSceneMutex.
    Q_INVOKABLE int UpdateGhosts(bool useinputs = false, double instart = 0.0, double inend = 0.0,
                                 double insnap = 1.0, int inmode = 0, bool useIK = true, bool forceUpdate = false);

    // --- Scene tree model (TreeModelFill.cpp) ---
    void UpdateTreeViewModel();
    Q_INVOKABLE void ExpandAllTree();
    Q_INVOKABLE void CollapseAllTree();

    // --- Test scene (TestScene.cpp) ---
    Q_INVOKABLE void CreateTestScene();
    // A ball-and-socket joint node at translation in the skeleton; its UUID.
    static std::string CreateNewJoint(const std::string& name, const Math::Vec3& translation,
                                      const std::string& skeletonUUID);

    // --- Cursors (Cursors.cpp) ---
    Q_INVOKABLE void pushCursor(QString cursorName);
    Q_INVOKABLE void popCursor();
    Q_INVOKABLE void enableCursor();
    Q_INVOKABLE void disableCursor();
    // The cursor size (× 1.1 up to 2, × 0.9 down to 0.5, or as given): the cursors are rescaled and
    // the size is saved in the configuration.
    Q_INVOKABLE void IncCursorSize();
    Q_INVOKABLE void DecCursorSize();
    Q_INVOKABLE void SetCursorSize(double val);
    double GetCursorSize() const;

    // --- Mouse and keyboard (InputAndView.cpp) ---
    // The mouse entry points do nothing while a job runs. Positions are item coordinates, stored in
    // device pixels (× the renderer's scale factor, truncated).
    Q_INVOKABLE void setMouse(int x, int y);
    // The left button holds GlobalSceneMutex; with the camera manipulated it shows "CamTilt".
    Q_INVOKABLE void setMouseLeftPressed();
    Q_INVOKABLE void setMouseLeftReleased();
    // The middle button pans with the "CamPan" cursor.
    Q_INVOKABLE void setMouseCenterPressed();
    Q_INVOKABLE void setMouseCenterReleased();
    Q_INVOKABLE void setMouseRightPressed();
    Q_INVOKABLE void setMouseRightReleased();
    // One wheel notch is ±1.
    Q_INVOKABLE void setMouseWheel(float val);
    // A key down (up): the renderer's key-held flag and scale steps, under GlobalSceneMutex.
    Q_INVOKABLE void keyPressed(int key);
    Q_INVOKABLE void keyReleased();
    Q_INVOKABLE void setPressedAndHeld(bool val);
    Q_INVOKABLE void setManipulateCamera(bool val);
    // A double click does nothing of its own (its two clicks have done their work).
    Q_INVOKABLE void doubleClicked() {}

    // --- View and renderer settings (InputAndView.cpp) ---
    // One display-scale step of joints and bones (1.1 or 1/1.1) for the next frame, under the mutex.
    Q_INVOKABLE void IncreaseRenderableScale();
    Q_INVOKABLE void DecreaseRenderableScale();
    Q_INVOKABLE void setIncreaseRenderableScale(bool val);
    Q_INVOKABLE void setDecreaseRenderableScale(bool val);
    // Applies the next wireframe style and advances it: 1, 2, 0, 1, ...
    Q_INVOKABLE void changeWireframeStyle();
    Q_INVOKABLE int GetWireframeStyle();
    // 1 orthographic, anything else perspective, on the default camera.
    Q_INVOKABLE void SetCameraProjType(int val);
    Q_INVOKABLE void setBackgroundColor(QColor col);
    Q_INVOKABLE void setExtraColor(QColor col);
    Q_INVOKABLE void SetShowExtra(bool val);
    Q_INVOKABLE void setGizmosScale(double val);
    Q_INVOKABLE void setLocalGlobalGizmo(bool val);
    // The screen size in device pixels: the cursors are rescaled for it and the renderer told.
    Q_INVOKABLE void SetScreenWH(double screenW, double screenH);
    Q_INVOKABLE void ForceUpdateRenderer();
    Q_INVOKABLE double GetAvgFrameRenderTimeMs();
    Q_INVOKABLE bool GetComputeShaderLinked();
    Q_INVOKABLE void computeShaderDialog();
    // Switches the default IK handler's OpenCL solver to the device; takes no lock itself (the
    // handler's device change takes GlobalSceneMutex).
    Q_INVOKABLE void SetOpenCLDevice(QString name);

    // --- Copy and paste (CopyPaste.cpp) ---
    // Fills the clipboard from the selection queue: joints with their recruited parent chain, curves
    // with their selected keys. True when keys were copied. Holds GlobalSceneMutex while it reads.
    Q_INVOKABLE bool Copy(bool cut);
    Q_INVOKABLE bool Copy() { return Copy(false); }
    // The last record onto the last selected node of its kind, or (keys, no curve selected) back into
    // their own curves at the current frame. "Nothing to paste" when nothing changed. Holds
    // GlobalSceneMutex; refused while a job runs.
    Q_INVOKABLE void Paste();
    // Deletes the selected keys of sketch splines and trajectories, then the selected deletable nodes
    // (a root joint with its skeleton, a mesh or image overlay with its transform, a scene after the
    // user agreed). Checks first: a trajectory whose key lists differ refuses the whole command. One
    // undo step; deleting a scene restarts the history instead. Holds GlobalSceneMutex for each pass.
    Q_INVOKABLE void DeleteObject();

    // --- Visibility and selection (VisibilityAndSelection.cpp) ---
    // val < 0 toggles, 0 hides, > 0 shows. With a joint, transform or mesh UUID its whole subtree
    // follows the clicked node's state; with "" the selected joints, transforms and meshes and their
    // subtrees do (each its own state), or, with nothing selected and showHideAll, every joint,
    // transform and mesh. Holds GlobalSceneMutex for the changes.
    Q_INVOKABLE void ToggleShowHide(QString uuid, int val, bool showHideAll);
    Q_INVOKABLE void ToggleShowHide(QString uuid, int val) { ToggleShowHide(uuid, val, true); }
    Q_INVOKABLE void ToggleShowHide(QString uuid) { ToggleShowHide(uuid, -1, true); }
    Q_INVOKABLE void ToggleShowHide() { ToggleShowHide(QString(), -1, true); }
    // Selects (deselects) the nodes and keeps the selection queue in selection order.
    Q_INVOKABLE void SetBoxSelected(QStringList uuids, bool val, bool emitTreeViewSignal);
    Q_INVOKABLE void SetBoxSelected(QStringList uuids, bool val) { SetBoxSelected(uuids, val, true); }
    Q_INVOKABLE void clearSelections();
    Q_INVOKABLE void setSelectionMode(uint val);
    Q_INVOKABLE void setMultipleSelection(bool val);
    Q_INVOKABLE void SetPickBox(double x1, double y1, double x2, double y2);
    Q_INVOKABLE void frameSelection();
    Q_INVOKABLE void clearCPsSelection();
    Q_INVOKABLE void SetObjectName(QString uuid, QString name);
    Q_INVOKABLE static QString GetNameForUUID(QString quuid);
    Q_INVOKABLE void SetAllRenderableVisible(bool Joints, bool bones, bool ikeffectors, bool meshes, bool lights,
                                             bool spline, bool CP, bool groundGrid, bool transforms);

    // --- Parenting by picking (Parenting.cpp) ---
    // Moves the child under the picked transform or joint, keeping its world matrix; refuses nothing
    // picked, another kind, and a parent at or below the child. Runs inside the renderer's frame: the
    // caller holds GlobalSceneMutex, and the GUI hears of it through queued signals.
    void SetParent(const std::string& childUUID, const std::string& parentUUID);

    // --- Diagnostics (Diagnostics.cpp) ---
    // The binary archive round trip on the selected node with the smallest UUID (nothing when none).
    Q_INVOKABLE void TestCereal();
    Q_INVOKABLE static void DumpSkelQSForDeep(QString filename);
    // The next frame starts the ragdoll simulation.
    Q_INVOKABLE static void CallExtraFunc();

    // --- Lights and camera (LightsAndCamera.cpp); each holds GlobalSceneMutex for its changes ---
    // A light named Light<n> (n counts the process's lights) in the current scene, at the origin.
    Q_INVOKABLE void AddLight();
    // The light editors: an orange refusal for a UUID that names no light (a node that is not a light
    // is still re-evaluated and gets a store point).
    Q_INVOKABLE void SetLightType(int val, QString UUID);
    Q_INVOKABLE void SetLightColor(QColor val, QString UUID);
    Q_INVOKABLE void SetCastShadows(bool val, QString UUID);
    // Moves the default camera's eye around its centre to a predefined direction: 0 the previous and
    // 1 the next azimuth, 2 and 3 the neighbouring rings, 4 the nearest direction itself.
    Q_INVOKABLE void JumpToCamLocation(int val);

    // --- Conversions for the panels (Conversions.cpp) ---
    // Matrices are 16 numbers, row-major, each read in single precision; Euler angles are degrees in
    // the zyx sequence. Decompose gives [3 angles, 3 scale factors, 3 translation components].
    Q_INVOKABLE static QVariantList GetMat4x4Decompose(QVariantList mat);
    Q_INVOKABLE static QVariantList GetMatToQuat(QVariantList mat);
    Q_INVOKABLE static QVariantList GetQuatToEuler(double x, double y, double z, double w);

    // --- Playback (the timeline's current frame) ---
    // Sets the default timeline's current frame when it differs by more than 1e-6; with renderlock
    // under GlobalSceneMutex (the caller must not hold it), without it the caller holds it.
    Q_INVOKABLE void setCurrentFrame(double frame, bool renderlock = true);
    // While set, commands take no undo store point.
    Q_INVOKABLE void setPlayRunning(bool val);
    // Flips AutoKey and says so.
    Q_INVOKABLE void toggleAutoKey();

    // --- Keying (KeyCommands.cpp) ---
    // Keys the selection at the current frame under GlobalSceneMutex (the caller must not hold it).
    Q_INVOKABLE void createKeyForSelected();
    // Keys the nodes (every visible one for an empty list) at the current frame; with renderlock under
    // GlobalSceneMutex, without it the caller holds it. No store point.
    void CreateKeyFor(std::vector<std::string> uuids, bool renderlock, bool updateghosts);
    // The loop playback timer: one step every 5 ms (timerFunc).
    Q_INVOKABLE void StartLoopAnimation();
    Q_INVOKABLE void StopLoopAnimation();

    // --- Timeline and key navigation (TimelineCommands.cpp); each holds GlobalSceneMutex ---
    // Set the timeline's start (end) frame when it differs, then flag the renderer.
    Q_INVOKABLE void setStartFrame(double frame);
    Q_INVOKABLE void setEndFrame(double frame);
    // The timeline resolution (its "Snapping"), then the ghosts; a value not above 0 is refused.
    Q_INVOKABLE void SetTimeLineSnap(double val);
    // Key times over every curve of the scene: the first after (last before) the current frame by
    // more than 1e-6, 1e6 (-1e6) when there is none. GetClosestKnot: the first key within a
    // thousandth of the resolution of curval (1e6 when none), or with ignorethes the nearest key.
    Q_INVOKABLE double GetNextKeyKnot();
    Q_INVOKABLE double GetPreviousKeyKnot();
    Q_INVOKABLE double GetClosestKnot(double curval, bool ignorethes = false);

    // --- Ghosts (GhostCommands.cpp): the settings node's ghost settings, then the recomputation ---
    Q_INVOKABLE void SetGhostMode(bool val);
    // Four colours in order; each stored with alpha 1.
    Q_INVOKABLE void SetGhostPalatte(QColor col0, QColor col1, QColor col2, QColor col3);
    Q_INVOKABLE void SetGhostSnap(double GhostSnap);
    Q_INVOKABLE void SetGhostStartAndEnd(double start, double end);
    Q_INVOKABLE void SetGhostTransVal(double GhostTrans);
    Q_INVOKABLE void SetGhostsVisible(bool val);

    // --- Trajectories (TrajectoryCommands.cpp, TrajectoryKeyRewrite.cpp) ---
    // Show, hide and hide-all hold GlobalSceneMutex, take a store point (none while playing) and
    // flag the renderer; the type and the settings write single attributes.
    Q_INVOKABLE void ShowSelectedTrajectories();
    Q_INVOKABLE void HideSelectedTrajectories();
    Q_INVOKABLE void HideAllTrajectories();
    // 0 translation only, 1 orientation only, 2 both, on every selected trajectory.
    Q_INVOKABLE void SetTrajectoryEffType(int val);
    Q_INVOKABLE void SetFittingThres(double val);
    Q_INVOKABLE void SetThresPercent(double val);
    Q_INVOKABLE void SetGap(double val);
    Q_INVOKABLE void SetAddTrajCP(bool val);
    // After a trajectory edit (the frame's release, inside it): ghosts solved with IK, their postures
    // written back as keys, the current frame evaluated again. The caller holds GlobalSceneMutex.
    void UpdateGhostsAfterIK();

    // --- Animation stacks (AnimationStackCommands.cpp); each holds GlobalSceneMutex ---
    // Makes the stack current in its scene (sceneUUID, when given, must be that scene): the chain tops
    // are cut, a store point, the stack's curves connected, a second store point (none while playing).
    // Anything but an animation stack below its scene changes nothing.
    Q_INVOKABLE void ChangeAnimStack(QString uuid, QString sceneUUID);
    Q_INVOKABLE void ChangeAnimStack(QString uuid) { ChangeAnimStack(uuid, QString()); }
    // A new empty stack (named "AnimStack0" when name is empty) made current in the scene (the current
    // scene when empty). False only for an unknown scene.
    Q_INVOKABLE bool CreateNewAnimationStack(QString sceneUUID, QString name);
    // Deletes one of the scene's stacks and makes the first remaining one current; refuses (false, an
    // orange line) the last stack of the scene and anything that is not a stack of the scene.
    Q_INVOKABLE bool DeleteSelectedAnimationStack(QString sceneUUID, QString uuid);

    // --- Key editor (KeyEditorCommands.cpp): forwards to the one KeyEditorModel ---
    // The list of curves, rebuilt from the selection; nothing while a job runs (it reads the list).
    Q_INVOKABLE void UpdateACs();
    Q_INVOKABLE bool GetACsButtonActive(QString label);
    Q_INVOKABLE void SetACsButtonActive(QString label, bool val);
    Q_INVOKABLE void SetSendIKChainACs(bool val);
    Q_INVOKABLE int GetInterpType(int acindex);
    Q_INVOKABLE int GetInterpTypeForGUI();
    Q_INVOKABLE int InterpAt(int acindex);
    Q_INVOKABLE int selectedSingleCPindex();
    Q_INVOKABLE int selectedSingleACindex();
    Q_INVOKABLE double selectedSingleKnot();
    Q_INVOKABLE double selectedSingleValue();
    Q_INVOKABLE void RenderKeyEditor();
    // time spacing, time division, timeline offset, vertical scale, vertical offset, start time, end
    // frame, editor width, display height, zoom start, zoom end.
    Q_INVOKABLE void SetKeyEditorFactors(QList<float> values);
    // The editing commands hold GlobalSceneMutex (the caller must not hold it).
    Q_INVOKABLE int boxSelectACs(double knot1, double point1, double knot2, double point2, bool onlyCPs);
    Q_INVOKABLE QVariantList cpUnderBoxACs(double knot1, double point1, double knot2, double point2,
                                           bool notangents = false, bool unSelected = false);
    Q_INVOKABLE int updatePrevSelected();
    // valabs and softall are accepted and not used.
    Q_INVOKABLE void moveSelectedCPs(double distKnot, double distVal, bool knotabs = false, bool valabs = false,
                                     double softKnotInfluence = 0.0, bool softall = false);
    Q_INVOKABLE void moveSelectedSigleCP(int acindex, int index, double distKnot, double distVal);
    Q_INVOKABLE void moveSelectedTangents(double distKnot, double distVal);
    Q_INVOKABLE bool deleteSelectedCPs();
    Q_INVOKABLE void SetTangentType(int tangentType);
    Q_INVOKABLE void SetInterpType(int val);
    // Read-only queries: int 0 (false for a flag, an empty list) when there is nothing to read.
    Q_INVOKABLE int ACsLength();
    Q_INVOKABLE QVariantList ACLabels();
    Q_INVOKABLE QVariantList ACsButtonLabels();
    Q_INVOKABLE QString ACUUID(int i);
    Q_INVOKABLE int CPslength(int i);
    Q_INVOKABLE QVariant CPPointLen(int i);
    Q_INVOKABLE QVariant CPValueAt(int i, int j);
    Q_INVOKABLE QVariant CPKnotAt(int i, int j);
    Q_INVOKABLE QVariant CPTanInAt(int i, int j);
    Q_INVOKABLE QVariant CPTanOutAt(int i, int j);
    Q_INVOKABLE QVariant CPKnotTanInAt(int i, int j);
    Q_INVOKABLE QVariant CPKnotTanOutAt(int i, int j);
    Q_INVOKABLE QVariant CPSelectedAt(int i, int j);
    Q_INVOKABLE QVariant CPTanInSelectedAt(int i, int j);
    Q_INVOKABLE QVariant CPTanOutSelectedAt(int i, int j);
    Q_INVOKABLE QVariantList CPPoints(int i);
    Q_INVOKABLE QVariantList CPKnots(int i);
    Q_INVOKABLE QVariantList CPTanIns(int i);
    Q_INVOKABLE QVariantList CPTanOuts(int i);
    Q_INVOKABLE QVariantList CPKnotTanIns(int i);
    Q_INVOKABLE QVariantList CPKnotTanOuts(int i);
    Q_INVOKABLE QVariantList CPSelected(int i);
    Q_INVOKABLE QVariantList CPTanInSelected(int i);
    Q_INVOKABLE QVariantList CPTanOutSelected(int i);
    Q_INVOKABLE QVariantList CPIndices(int i);
    Q_INVOKABLE QVariant SplineLen(int i);
    Q_INVOKABLE QVariantList SplinePoints(int i);
    Q_INVOKABLE QVariantList SplineKnots(int i);
    Q_INVOKABLE QVariant SplinePointAt(int i, int j);
    Q_INVOKABLE QVariant SplineKnotAt(int i, int j);

    // --- Renderer size ---
    Q_INVOKABLE static void SetRendererSize(double w, double h);
    Q_INVOKABLE static void SetRendererXY(double xpos, double ypos);
    // The viewport finds its window itself (ViewPort); the call is accepted and changes nothing.
    Q_INVOKABLE void SetRendererWindow(QQuickWindow* win) { (void)win; }

    // --- Accepted and empty: the start position and the skeleton reader live elsewhere ---
    Q_INVOKABLE void setCurrentAsStartPos(bool val) { (void)val; }
    Q_INVOKABLE void ReadSkeletonFromFile() {}

    // --- Update check and feedback mail (app/network/NetworkCommands.cpp) ---
    // Runs the blocking update check; true (with a warning line) when the site names a newer version.
    // When no version could be read, a line in the log file only (the start-up check shows nothing;
    // main.qml's checkUpdate tells a user who asked from the Help menu).
    Q_INVOKABLE bool CheckForUpdate();
    // The version the last check read, "major.minor.patch" ("0.0.0" before or after a failed check).
    Q_INVOKABLE QString GetNewAppVersion();
    Q_INVOKABLE void GotoDownloadLink();
    // Kept for the interface's older download button: the download page opens in the browser
    // (GotoDownloadLink), so there is nothing to download here.
    Q_INVOKABLE bool DownloadLatestVersion() { return true; }
    // Opens a URL or a local file path with the desktop's handler.
    Q_INVOKABLE void gotoURL(QString url);
    // The maker's web site ("https://" + the SiteHost entry or the build's host).
    Q_INVOKABLE QString GetSiteAddress();
    // The feedback mailbox and its display name (configuration entries).
    Q_INVOKABLE QString GetFeedbackAddress();
    Q_INVOKABLE QString GetFeedbackName();
    // Sends the mail on a thread of its own and returns 0 at once; feedbackSendFinished reports the
    // outcome on the GUI thread.
    Q_INVOKABLE int SendEmail(QString sendername, QString senderaddress, QString recievername, QString recieveraddress,
                              QString subject, QString textbody);

    // --- Effectors (EffectorCommands.cpp); all but setBothTempEffectors hold GlobalSceneMutex ---
    // A permanent effector (Effector<n>, both parts, priority 1, goals at the joint's world pose) on
    // every selected joint, which is deselected; one store point. Refused while a job runs.
    Q_INVOKABLE void CreateEffector();
    // The one joint's effector; false (nothing made) when the joint is not selected. The caller holds
    // GlobalSceneMutex.
    bool CreateEffectorForJoint(const std::string& jointUUID, std::string& effectorUUID);
    // "Rotate", "Translate" or "Both" for the selected effectors; anything else changes nothing.
    Q_INVOKABLE void setIKEffectorType(QString in);
    // Priorities stay within 1..99: val <= 0 sets 1, val >= 100 is refused. The steps act on the
    // effectors whose SelectedIn is set.
    Q_INVOKABLE void setPriority(int val);
    Q_INVOKABLE void increasePriority();
    Q_INVOKABLE void decreasePriority();
    // True when at least one selected effector was toggled.
    Q_INVOKABLE bool toggleIKEffectorEnabled();
    Q_INVOKABLE void toggleIKEffectorNonSticky();
    // Temporary effectors of drags hold both goals while set; no lock, no store point.
    Q_INVOKABLE void setBothTempEffectors(bool val);

    // --- IK solver settings (IKSettingsCommands.cpp): the handler named by UUID; each holds
    // GlobalSceneMutex and takes a store point (unless playing) whether or not the node exists ---
    // "Seqential", "MultiCore" or "OpenCL"; OpenCL is stored even where it does not run (the file
    // travels), with a warning that the multi-core solver serves meanwhile.
    Q_INVOKABLE void setIKSolverType(QString in, QString UUID);
    Q_INVOKABLE void setPFIKSolverType(QString in, QString inUUID);
    Q_INVOKABLE void setMaxIKIterations(int val, QString UUID);
    Q_INVOKABLE void setUseRefPos(bool val, QString UUID);
    // Logged only: the solve keeps no start posture.
    Q_INVOKABLE void setUseStartPos(bool val);

    // --- Participation and pinning (PinningCommands.cpp); each holds GlobalSceneMutex, ends with a
    // store point unless playing, and is refused while a job runs. Targets: the selected joints and
    // the joints of the selected effectors, in node-map order (a joint reached twice steps twice) ---
    Q_INVOKABLE void IncreaseRecuitment();
    Q_INVOKABLE void DecreaseRecuitment();
    Q_INVOKABLE void IncreasePinnedRecuitment();
    Q_INVOKABLE void DecreasePinnedRecuitment();
    // The one selected joint (or selected effector's joint) named by UUID; no message.
    Q_INVOKABLE void RecToVal(int val, QString UUID);
    Q_INVOKABLE void PinToVal(int val, QString UUID);
    // "Rot", "Trans", "Both" or "None" for the joint named by inUUID, or with "*" for the targets.
    Q_INVOKABLE void setPinningMode(QString in, QString inUUID);
    // Participation up to the root joint (false) or below the nearest split parent (true).
    Q_INVOKABLE void RecUpto(bool rootOrY);
    // Pinning down to the deepest leaf (false) or to the nearest split below (true).
    Q_INVOKABLE void PinUpto(bool leafOrY);

    // --- Creation and gizmo modes (CreationModes.cpp): renderer flags; no store point ---
    // Switching a creation mode off deselects every joint (transform) under GlobalSceneMutex; the
    // cursor is popped only when the mode was on.
    Q_INVOKABLE void SetCreateJoints(bool val);
    Q_INVOKABLE void SetCreateTrans(bool val);
    Q_INVOKABLE bool getJointCreatingMode();
    Q_INVOKABLE bool getTransformCreatingMode();
    Q_INVOKABLE void SetSkelNewScene(bool val);
    Q_INVOKABLE bool GetSkelNewScene();
    Q_INVOKABLE void setControlInWeightMode(bool val);
    Q_INVOKABLE void setControlInCreateJoints(bool val);

    // --- Weight painting (WeightPaintCommands.cpp) ---
    // Enters (true: a mesh must be selected; only the first selected joint stays selected) or leaves
    // weight-paint mode; false without the compute program either way. Holds GlobalSceneMutex for
    // its selection writes and the renderer's switch; the cursor is popped only when the mode was on.
    Q_INVOKABLE bool setWeightPaintMode(bool val);
    Q_INVOKABLE bool getWeightPaintMode();
    // Brush settings, stored as given (no range check, no lock, no store point).
    Q_INVOKABLE void SetPixelRadius(float val);
    Q_INVOKABLE void SetWeightPaintAutoNormalize(bool val);
    Q_INVOKABLE void SetWeightPaintThroughAll(bool val);
    Q_INVOKABLE void SetWeightPaintStrength(float val);
    Q_INVOKABLE float GetWeightPaintStrength();
    Q_INVOKABLE void SetWeightPaintMaxWeight(float val);
    Q_INVOKABLE float GetWeightPaintMaxWeight();
    // X mirroring of weight painting and joint creation; the panels refresh.
    Q_INVOKABLE void SetUseXMirror(bool val);
    Q_INVOKABLE bool GetUseXMirror();
    // 0: ball and socket, 1: six degrees of freedom, for the selected joints; holds the mutex.
    Q_INVOKABLE void SetJointAnatomicalType(int anatomicalType);
    Q_INVOKABLE void setIKFKGizmoMode(bool val);
    Q_INVOKABLE void setRotateFKMode(bool val);
    Q_INVOKABLE bool getRotateFKMode();
    // The rotate-FK axis: none, X, Y, Z, none.
    Q_INVOKABLE void rotateFKModeNext();

    // Key reduction of the key editor's active curves (UnbakeCommands.cpp): UnBakeAnimations runs
    // the curve job with quality 1 − thres (case1) or the pose job with thres; the other two take
    // thres as it is. unbakeQuality is the quality of the last job started.
    Q_INVOKABLE void UnBakeAnimations(float thres, bool case1);
    Q_INVOKABLE void UnBakeCurves(float thres);
    Q_INVOKABLE void UnBakePoses(float thres);
    // The jobs' start callbacks (worker thread) and their common end callback (GUI thread).
    void UnBakeCurvesWorker(float quality);
    void UnBakePosesWorker(float quality);
    void UnBakeFinished();
    float unbakeQuality = 0.6f;
    // --- Retarget setup (RetargetCommands.cpp), on the default retargeter; each holds the mutex ---
    // The visible joints of the first selected joint's skeleton become the sources / targets.
    Q_INVOKABLE void SetSelectedAsRetargetSource();
    Q_INVOKABLE void SetSelectedAsRetargetTarget();
    // Maps the first-selected of exactly two joints of different skeletons onto the other.
    Q_INVOKABLE void AddSelectedToMapping();
    Q_INVOKABLE void AutoMap();
    // Swaps the joint lists and reverses the map (only the entries whose source end is selected,
    // when there are any).
    Q_INVOKABLE void FlipSourceAndTarget();
    // The target takes the source's posture at the current frame, unkeyed.
    Q_INVOKABLE void TransferPosture();
    Q_INVOKABLE void PreserveTwists(bool val);
    Q_INVOKABLE void SetMinimizeSlidingUsingIK(bool val);
    Q_INVOKABLE void SetShowMapping(bool val);
    // --- Animation transfer (AnimationTransferJob.cpp) ---
    // Bakes the source's motion onto the target at every key time of the range on the worker road;
    // refused with an orange line without a map, or for a full transfer of a scene without keys.
    Q_INVOKABLE void TransferAnimation();
    // Asks the running job to stop; what it collected is still written.
    Q_INVOKABLE void StopAnimationTransfer();
    // True: the whole key range of the scene; false: the ghost range.
    Q_INVOKABLE void SetFullTransfer(bool val) { FullTransfer = val; }
    bool GetFullTransfer() const { return FullTransfer; }

    // --- Automatic weights, skin detach and the bind-pose adjustment (RiggingCommands.cpp) ---
    // Binds the selected meshes to the skeleton of the first selected joint on the worker road
    // ("Auto Rigging ..."); the skinning node reports the outcome.
    Q_INVOKABLE void ComputeAutoWeights();
    // Switches skinning off on the selected meshes; weights and bind matrices stay stored.
    Q_INVOKABLE void DetachSkin();
    // The selected joints' interim matrices in the selected meshes := their stash × a translation
    // (srt 0), rotation (1, Euler degrees) or scale (2) of x, y, z; any other srt changes nothing.
    Q_INVOKABLE void SetValsForInterimBindPoseMatrix(int srt, double x, double y, double z);
    // Every shown node stashes its values (the next adjustment drag starts from this one), then a
    // store point unless playback runs.
    Q_INVOKABLE void StashValues();

    // --- Preferred postures and rest poses (PostureCommands.cpp); each holds GlobalSceneMutex ---
    // The posture at the current frame (made there when there is none) takes the current pose; no
    // posture stays always active. Answers its UUID.
    Q_INVOKABLE QString CreateRefPos();
    // 0 Disabled, 1 Enabled (the pose is captured), 2 Previous; anything else counts as 0. Acts on the
    // always-active posture, else the first selected one, else every one at the current frame, else
    // makes one there when the scene has a skeleton.
    Q_INVOKABLE void createOrUpdateRefPos(int val);
    Q_INVOKABLE void SetRefPosKnotVal(QString uuid, double val);
    Q_INVOKABLE void setRefPosColor(QString uuid, QColor col);
    Q_INVOKABLE void setRefPosVisible(bool val);
    // Makes the posture the one always-active posture (or none with false); every other is cleared.
    Q_INVOKABLE void setRefPosIsActive(QString inUUID, bool val);
    // Manual: asks, then records the selected joints' skeletons (all without a selection). Automatic:
    // records only skeletons without a rest pose. The question is asked without the mutex.
    Q_INVOKABLE void saveRestPoses(bool manualUpdate = false);
    Q_INVOKABLE void resetRestPoses();

    // --- Typed transform values and parents (TransformEntry.cpp) ---
    // Values from the properties panel, degrees for rotations. Transforms take local values always,
    // joints local or (global) world values, with setUsingIK through a one-shot IK solve; effectors get
    // goals (effWrtprev adds to them); lights and a mesh's parent take world values. A UUID that names
    // no node, or a mesh whose parent is missing, changes nothing and takes no store point. Each holds
    // GlobalSceneMutex while it edits; auto-key keys after it.
    Q_INVOKABLE void SetTransValues(float x, float y, float z, QString UUID, bool global, bool setUsingIK = false,
                                    bool effWrtprev = false);
    Q_INVOKABLE void SetRotValues(float x, float y, float z, QString UUID, bool global, bool setUsingIK = false,
                                  bool effWrtprev = false);
    // Replaces the scale component of axis 0, 1 or 2 (another axis keeps all three); a mesh's parent
    // takes it.
    Q_INVOKABLE void SetScaleValues(float x, float y, float z, int axis, QString inUUID, bool global);
    // With val the next pick in the viewport becomes the node's parent.
    Q_INVOKABLE void SetTransParentMode(QString uuid, bool val);
    Q_INVOKABLE bool getSetTransParentMode();
    // A transform is moved below the current scene, its local values kept; its parent world matrix is
    // then the identity.
    Q_INVOKABLE void RemoveTransParent(QString uuid);

    // --- Mirroring and sketching (MirroringAndSketch.cpp) ---
    // 0 the XY, 1 the ZX, 2 the YZ plane (anything else: XY, without a message); holds the mutex.
    Q_INVOKABLE void OrientMirroring(int val);
    // Centres the plane on the selection (the parent of the topmost recruited joint of one joint, the
    // mean of several, the origin for none) and shows or hides it; holds the mutex.
    Q_INVOKABLE void SetShowMirroring(bool val);
    // Mirrors the recruited chain of every selected joint across the plane; holds the mutex.
    Q_INVOKABLE void PerformMirroring();
    // The "Sketch" cursor and the renderer's sketch flag; no lock.
    Q_INVOKABLE void setSketchMode(bool val);
    // The sketch spline node's fitting settings; each holds the mutex and takes a store point unless
    // playing; a UUID that names no node changes nothing.
    Q_INVOKABLE void setSplineFitSpline(QString uuid, bool val);
    Q_INVOKABLE void setSplineFitIters(QString uuid, int val);
    Q_INVOKABLE void setSplineFitThreshold(QString uuid, double val);
    Q_INVOKABLE void setSplineFitDist(QString uuid, double val);

    // --- Image and video overlays (OverlayCommands.cpp); each holds GlobalSceneMutex for its changes,
    // never while a dialog is open; a UUID naming no overlay changes nothing and posts nothing ---
    // An overlay (MediaOverlay_<n>) at the current frame and the transform that places it; its UUID.
    Q_INVOKABLE QString CreateImageOverlay();
    // A picture (suffix with JPG, PNG or BMP) fitted to the overlay's Width x Height, or a video
    // (MP4, AVI, MKV, MOV) by name; the Load Image dialog when fileName is empty. A picture that
    // cannot be read, or a size outside 1..8192, leaves the overlay as it was with a red line.
    Q_INVOKABLE void loadImageFor(QString uuid, QString fileName);
    Q_INVOKABLE void loadImageFor(QString uuid) { loadImageFor(uuid, QString()); }
    // The picture (strokes included) as a JPEG file, written whole or not at all.
    Q_INVOKABLE void saveImageFor(QString uuid);
    // Display and playback options: each a store point (none while playing) and a panel rebuild.
    Q_INVOKABLE void setIOEnabled(QString uuid, bool val);
    Q_INVOKABLE void setIOIsActive(QString uuid, bool val);
    Q_INVOKABLE void setIOIsInViewport(QString uuid, bool val);
    Q_INVOKABLE void setIOMute(QString uuid, bool val);
    Q_INVOKABLE void setIOPlayPause(QString uuid, bool val);
    Q_INVOKABLE void setIOSync(QString uuid, bool val);
    Q_INVOKABLE void setIOLeft(QString uuid, double val);
    Q_INVOKABLE void setIORight(QString uuid, double val);
    Q_INVOKABLE void setIOSeekPos(QString uuid, double val);
    // "IsBackground" only: no message, no store point.
    Q_INVOKABLE void setIOForeBack(QString uuid, bool foreback);
    // Tool settings: the attribute only (the next store point carries it).
    Q_INVOKABLE void setPencilColor(QString uuid, QColor color);
    Q_INVOKABLE void setTransColor(QString uuid, QColor color);
    Q_INVOKABLE void setBrushSize(QString uuid, double size);
    Q_INVOKABLE void setOpacity(QString uuid, double size);
    // Pushes the tool's cursor (true) or pops it.
    Q_INVOKABLE void set2DTool(bool val, QString cursor);
    // The overlay's timeline frame; no store point (the marker's release takes one).
    Q_INVOKABLE void SetImageOverlayKnotVal(QString uuid, double val);

    CentralWorker* GetWorker() const { return centralworker; }

signals:
    void updateGUI(bool updateOnly);
    void updateACsForGUI(bool updateCurves);
    void updateExportProgress();
    void updateImportProgress();
    void rendererInitialized();
    void fileLoadCompleted();
    void fileExportCompleted();
    // A save job ended: the file was written whole (true) or left as it was (false).
    void fileSaveCompleted(bool saved);
    void updateDownloadProgress(double progress, double maxMB);
    void startingToLoad();
    void endingLoad();
    void processingStart(QString showtext);
    void processingEnd();
    void newSceneCreated();
    void updateAnimationTransferProgress(double progress);
    void motionTransferComplete();
    void videoPlaybackStarted();
    void videoPlaybackStopped();
    void finishCentralWorker();
    void updateViewportTimer();
    // The feedback mail was accepted by the relay (true) or not.
    void feedbackSendFinished(bool success);

public slots:
    void updateSelectedObjects(bool val) { emit updateGUI(val); }
    void updateSelectedACs(bool val) { emit updateACsForGUI(val); }
    void updateExportProgressSlot() { emit updateExportProgress(); }
    void updateImportProgressSlot() { emit updateImportProgress(); }
    void timerFunc();
    void RendererIsInitialized() { emit rendererInitialized(); }
    void exitThreadFunc();
    // After a sketch with auto-key on, keys the joints the sketch solver moved.
    void makeRendererAutoKey();
    void frameSelectSlot();
    // The key editor's selection is cleared; runs on the render thread inside a frame.
    void rendererPickedNothing();
    void updateTreeViewModelSlot() { UpdateTreeViewModel(); }
    void videoPlaybackStartedSlot() { emit videoPlaybackStarted(); }
    void videoPlaybackStoppedSlot() { emit videoPlaybackStopped(); }
    void processingEndSlot() { emit processingEnd(); }
    void updateProcessingProgressSlot(double progress) { emit updateAnimationTransferProgress(progress); }
    void forceUpdateViewportTimer() { emit updateViewportTimer(); }

private:
    void ConnectSignals();
    // The set-source and set-target commands: the attribute written and their two messages.
    void SetRetargetSide(const char* attribute, const char* refusal, const char* done);
    // Copy's reading of the selection into the clipboard; the caller holds GlobalSceneMutex.
    bool CopyLocked(bool cut);
    void StepSceneScale(double step);
    // SetCreateJoints (joints) or SetCreateTrans.
    void SwitchCreationMode(bool val, bool joints);
    // SetTransValues (translation) or SetRotValues.
    void EnterTransformValues(const Math::Vec3& values, const QString& uuid, bool global, bool setUsingIK,
                              bool effWrtprev, bool translation);
    void ApplyCursorSize(double size);
    // Asks the user and deletes the scene node, keeping a current and a default scene that exist.
    // True when it was deleted; the caller does not hold GlobalSceneMutex (the dialogs are modal).
    bool DeleteSceneNode(const std::string& uuid);
    // One undo (redo) step and the refresh after it; a standard exception restarts the history.
    void StepHistory(bool redo);
    // Refresh after an undo or redo step (steps 2-5); the caller does not hold GlobalSceneMutex.
    void RefreshAfterUndoStep();
    // One node's item (when its kind is listed) and its children's, recursively, at row parentRows of
    // parentItem (reusing the item there; parentRows counts on); nodeItems collects every node that
    // got an item.
    void FillTreeModel(QStandardItem* parentItem, int& parentRows, SG::SGBaseNode& node,
                       std::vector<std::pair<SG::SGBaseNode*, QStandardItem*>>& nodeItems);

    QString selectedObjects;
    std::unique_ptr<QColorDialog> ColourDialog;
    // The refill's node-to-item list, kept so that a refill reuses its storage.
    std::vector<std::pair<SG::SGBaseNode*, QStandardItem*>> TreeNodeItems;
    CentralWorker* centralworker = nullptr;
    std::atomic<bool> FullTransfer{true};
    bool finishConnected = false;
    QTimer* LoopPlaybackTimer = nullptr;
    double LoopPlaybackTime = 0.0;

    // Import and export: the options stay until changed; the active loader and exporter stay as last
    // chosen (the progress properties read them). LastImportSucceeded is written by the import job
    // and read by its end callback after the job's thread has ended.
    std::string LoaderFileName;
    bool UseAssimp = false;
    ImportParams Import;
    ExportParams Export;
    LoaderKind ActiveLoader = LoaderKind::None;
    ExporterKind ActiveExporter = ExporterKind::None;
    bool LastImportSucceeded = false;
};

} // namespace TAVO::Central
