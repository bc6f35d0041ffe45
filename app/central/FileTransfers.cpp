// The FBX loader and the two exporters behind the controller's transfer hooks.
#include "app/central/FileTransferHooks.h"

#include "importexport/fbx/FBXExporter.h"
#include "importexport/fbx/FBXLoader.h"
#include "importexport/gltf/GLTFJsonExporter.h"

namespace TAVO::Central {

// Fills the transfer hooks with lambdas that fetch the FBX loader or an exporter through its
// accessor, copy the file name and the dialog's options into it, run it and return whether it
// succeeded. The progress hooks read the same objects, so they answer for the transfer that is
// running or ran last. Call it before the first import or export, because the controller reports a
// transfer as not available while its hook is empty.
void RegisterFileTransfers()
{
    using namespace FileTransferHooks;
    FBXLoad.Register([](const std::string& fileName, const ImportParams& params) {
        ImportExport::FBXLoader& loader = ImportExport::GetFBXLoader();
        loader.SetFileName(fileName);
        loader.SetImportParams(params.lights, params.meshes, params.animations, params.textures, params.scale);
        const bool loaded = loader.Load();
        // Sent for a refused file too. The controller emits this signal itself just for the assimp
        // loader, so the FBX loader's is sent here, before the result goes back.
        emit loader.FileImported();
        return loaded;
    });
    FBXLoadProgress.Register([] {
        const ImportExport::FBXLoader& loader = ImportExport::GetFBXLoader();
        return TransferProgress{loader.GetImportProgress(), loader.GetImportProgressText()};
    });
    FBXDeleteScene.Register([] { ImportExport::GetFBXLoader().DeleteFbxScene(); });
    FBXExport.Register([](const ExportRequest& request) {
        ImportExport::FBXExporter& exporter = ImportExport::GetFBXExporter();
        const ExportParams& p = request.params;
        exporter.SetExportFileName(request.fileName);
        exporter.SetSelectedOnly(request.selectedOnly);
        // The dialog's third switch is "Export Animations" (the controller names it materials).
        exporter.SetExportParams(p.lights, p.meshes, p.materials, p.bakeAnimations, p.embedMedia, p.allAnims, p.binary,
                                 p.scale);
        // Export() takes no arguments: the name, scope and options must be set before it, and
        // success is asked for separately afterwards.
        exporter.Export();
        return exporter.GetLastExportSucceeded();
    });
    FBXExportProgress.Register([] {
        const ImportExport::FBXExporter& exporter = ImportExport::GetFBXExporter();
        return TransferProgress{exporter.GetExportProgress(), exporter.GetExportProgressText()};
    });
    GLTFExport.Register([](const ExportRequest& request) {
        ImportExport::GLTFJsonExporter& exporter = ImportExport::GetGLTFJsonExporter();
        const ExportParams& p = request.params;
        exporter.SetExportFilename(request.fileName);
        exporter.SetSelectedOnly(request.selectedOnly);
        exporter.SetExportParams(p.lights, p.meshes, p.materials, p.bakeAnimations, p.embedMedia, p.allAnims,
                                 p.binary, p.scale);
        exporter.Export();
        return exporter.GetLastExportSucceeded();
    });
    GLTFExportProgress.Register([] {
        const ImportExport::GLTFJsonExporter& exporter = ImportExport::GetGLTFJsonExporter();
        return TransferProgress{exporter.GetExportProgress(), exporter.GetExportProgressText()};
    });
}

} // namespace TAVO::Central
