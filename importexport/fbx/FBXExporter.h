#pragma once
// FBXExporter: writes the scene graph (joints, transforms, meshes with materials, textures and skins,
// lights, and the animation of the current or of every animation stack) as an FBX file, binary or
// ASCII, through the FBX kit's write side.
//
// The controller stores the dialog's settings, the file name and the selection mode, then runs Export
// on its worker thread (one job at a time). Export copies the static scene into a kit scene under one
// hold of GlobalSceneMutex (materials, node tree, meshes, skins and bind poses; the bulk lists of
// meshes and skins are taken there as snapshots and converted on the task pool without the lock,
// alongside the steps that follow), writes the texture files without it, then holds it once more for
// the animation step, which switches stacks, reconnects curves, copies them, moves the timeline and
// solves IK per frame (with animations off the lock is not taken for it); the copied curves are
// sampled after that hold, on the task pool while the kit scene's writer begins. The kit scene is then written without the lock, in memory first and through an
// atomic write, so a failed export leaves an earlier file as it was. The caller of Export must not
// hold GlobalSceneMutex.
//
// Scale: every translation that leaves the program is multiplied by the export scale and divided by
// the current scene's "ScaleFactor" (a "ScaleFactor" of 0 is not divided by), and the file declares
// the unit that gives: "UnitScaleFactor" is 100 × that "ScaleFactor" centimetres (100 when it is 0),
// so a scene read from glTF (metres) and one read from a centimetre FBX both reach other tools at
// their size, and lengths of other scenes are converted to the same unit. Rotations are Euler degrees.
//
// Time: keys lie at frame / the timeline's "FPS" seconds, the file declares that rate, and each
// stack's local and reference range and the scene's time span are its keys' range.
//
// Progress: the value and text are written by the job and read from the GUI thread through one small
// mutex; SceneGraph::UpdateProgressExport is emitted after each change. "Export success" is shown only
// after the file was written; a failure is a red line in the interface.
#include "importexport/fbxkit/FbxKitExport.h"

#include "core/math/Mat4x4.h"

#include <QByteArray>
#include <QObject>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace TAVO::SG {
class SGBaseNode;
}

namespace TAVO::ImportExport {

class BulkConversions;

class FBXExporter : public QObject {
    Q_OBJECT

public:
    FBXExporter();
    ~FBXExporter() override;

    // A scale that is not a finite number above 0 is refused with a log line (the previous one stays).
    void SetExportParams(bool lights, bool meshes, bool animations, bool bakeAnimations, bool embedMedia,
                         bool allAnimStacks, bool binaryFile, double scale);
    void SetExportFileName(const std::string& path) { ExportFileName = path; }
    std::string GetExportFileName() const { return ExportFileName; }
    void SetSelectedOnly(bool selectedOnly) { ExportSelectedOnly = selectedOnly; }
    // Where the kit scene goes (the assimp writer unless a test installs another).
    void SetWriterFactory(FbxKit::WriterFactory factory) { MakeWriter = std::move(factory); }

    // The whole export (see the file comment). Emits FileExported at its end, after success or failure.
    void Export();

    double GetExportProgress() const;
    std::string GetExportProgressText() const;
    bool GetLastExportSucceeded() const { return LastExportSucceeded.load(); }
    // How long the last export held GlobalSceneMutex for its static copy and its animation step, in ms.
    double GetLastStaticHoldMs() const { return LastStaticHoldMs.load(); }
    double GetLastAnimationHoldMs() const { return LastAnimationHoldMs.load(); }

    // One key per sample: time frame / the timeline's "FPS" s (read by the animation step), value
    // narrowed to single precision.
    struct Sample {
        double frame = 0.0;
        double value = 0.0;
    };
    void SetCurveKeys(FbxKit::AnimCurve& curve, const std::vector<Sample>& samples);

    // The name pattern of written textures and the next free number in folder: the process-wide
    // counter moved past every "TexFile_N.jpg" already there.
    static std::string TextureFileName(int number) { return "TexFile_" + std::to_string(number) + ".jpg"; }
    static int NextTextureNumber(const std::string& folder);

signals:
    void FileExported();

private:
    // Static copy (GlobalSceneMutex held).
    void ExportMaterialsLocked();
    std::shared_ptr<FbxKit::PhongMaterial> ExportMaterialLocked(SG::SGBaseNode& material);
    void AddTexture(FbxKit::PhongMaterial& material, int kind, const std::string& path, double sTiling, double tTiling);
    void ExportChildNodesLocked(FbxKit::Node* parent, const std::string& nodeUUID, int depth);
    static bool IsImportedFileRootLocked(SG::SGBaseNode& transform);
    FbxKit::Node* ExportJointLocked(FbxKit::Node* parent, SG::SGBaseNode& joint);
    FbxKit::Node* ExportTransformLocked(FbxKit::Node* parent, SG::SGBaseNode& transform);
    FbxKit::Node* ExportLightLocked(FbxKit::Node* parent, SG::SGBaseNode& light);
    bool MeshIsSelectedLocked(SG::SGBaseNode& mesh);
    std::shared_ptr<FbxKit::Mesh> ExportMeshGeometryLocked(SG::SGBaseNode& mesh);
    void AssignMaterialsLocked(FbxKit::Mesh& mesh, FbxKit::Node& carrier, SG::SGBaseNode& meshNode);
    // The "BindPoseMat" of every written node that has one, for the bind poses.
    std::shared_ptr<const std::map<const FbxKit::Node*, Math::Mat4x4>> BindPoseMatricesLocked();
    void ExportSkinLocked(SG::SGBaseNode& mesh, FbxKit::Mesh& fbxMesh,
                          std::shared_ptr<const std::map<const FbxKit::Node*, Math::Mat4x4>> bindPoses);

    // Texture files of stored images, written after the static copy without the lock.
    struct PendingTexture {
        FbxKit::PhongMaterial* material = nullptr;
        std::size_t texture = 0; // index in material->textures
        QByteArray base64;
    };
    bool WriteTextureFiles();

    // Animation step (GlobalSceneMutex held by ExportAnimation for all of it but the sampling of
    // the curves it copied, which AddAnimationsLocked hands back to be run after the hold).
    void ExportAnimation();
    std::function<void()> AddAnimationsLocked(FbxKit::AnimLayer& layer);
    // Each stack's local and reference range and the scene's time span from the keys written.
    void SetStackRangesToKeys();
    void BakedRecruitedLocked(FbxKit::AnimLayer& layer, const std::set<std::string>& recruited, double start, double end);
    // The three channel sample lists of one property written into the node's X, Y and Z curves.
    void WritePropertyKeys(FbxKit::AnimLayer& layer, const FbxKit::Node& node, FbxKit::TransformProperty property,
                           const std::array<std::vector<Sample>, 3>& samples);

    bool WriteFile(const std::string& path, bool embedMedia, std::string& error);
    void SetProgress(const std::string& text, double value, bool add);

    // Settings (set on the GUI thread between jobs).
    std::string ExportFileName;
    bool ExportSelectedOnly = false;
    bool ExportLights = true;
    bool ExportMeshes = true;
    bool ExportAnimations = true;
    bool BakeAnimations = false;
    bool EmbedMedia = false;
    bool ExportAllAnimStacks = false;
    bool BinaryFile = false;
    double ExportScaleInverse = 1.0;
    FbxKit::WriterFactory MakeWriter;
    double FramesPerSecond = 24.0; // the timeline's, read at the start of the animation step
    double LengthUnit = 0.01;      // metres per written length unit (0: lengths written as they are)

    mutable std::mutex ProgressMutex;
    double Progress = 0.0;
    double ProgressDivisor = 1.0;
    std::string ProgressText;

    // Per export.
    std::shared_ptr<FbxKit::ExportScene> Scene;
    std::shared_ptr<FbxKit::IOSettings> Settings;
    std::map<std::string, FbxKit::Node*> UUID2FbxNode;
    std::map<const FbxKit::Node*, std::string> FbxNode2UUID;
    std::map<SG::SGBaseNode*, std::pair<FbxKit::Node*, FbxKit::Mesh*>> MeshNode2FbxNode;
    std::map<std::string, std::shared_ptr<FbxKit::PhongMaterial>> MatUUID2FbxMat;
    std::vector<PendingTexture> PendingTextures;
    // The conversions of mesh and skin lists running on the pool during Export (null outside it).
    BulkConversions* Bulk = nullptr;

    std::atomic<bool> LastExportSucceeded{false};
    std::atomic<double> LastStaticHoldMs{0.0};
    std::atomic<double> LastAnimationHoldMs{0.0};
};

// The one FBX exporter of the program, created on first use and living until the process ends.
FBXExporter& GetFBXExporter();

} // namespace TAVO::ImportExport
