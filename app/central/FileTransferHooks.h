#pragma once
// The FBX loader and the two exporters the controller routes files to, as hooks that start-up fills
// (RegisterFileTransfers) for those whose implementation exists. A route to an empty hook reports
// "not available" to the user and changes nothing. The assimp loader is called directly
// (importexport's GetAssimpLoader).
#include "core/hooks/Hook.h"

#include <string>

namespace TAVO::Central {

// The options of the import dialog, as setImportParams received them.
struct ImportParams {
    bool lights = true;
    bool meshes = true;
    bool animations = true;
    bool textures = true;
    bool leftHanded = false;
    bool invertZAxis = false;
    double scale = 1.0;
};

// The options of the export dialog, as setExportParams received them, with the file and the scope.
struct ExportParams {
    bool lights = true;
    bool meshes = true;
    bool materials = true;
    bool bakeAnimations = false;
    bool embedMedia = false;
    bool allAnims = false;
    bool binary = false;
    double scale = 1.0;
};
struct ExportRequest {
    std::string fileName; // UTF-8
    bool selectedOnly = false;
    ExportParams params;
};

// A loader's or exporter's progress pair, as the interface shows it.
struct TransferProgress {
    double value = 0.0;
    std::string text;
};

namespace FileTransferHooks {

// Imports the file into the scene graph on the job's thread (the caller holds no lock): true when
// the file was read and converted, false when it was refused (the loader showed why).
constinit inline Hooks::Hook<bool(const std::string& fileName, const ImportParams& params)> FBXLoad{"FBXLoad"};
constinit inline Hooks::Hook<TransferProgress()> FBXLoadProgress{"FBXLoadProgress"};
// Releases what the FBX loader keeps of its last file (at shut-down).
constinit inline Hooks::Hook<void()> FBXDeleteScene{"FBXDeleteScene"};
// Writes the file on the job's thread; false when it could not be written (the exporter showed why).
constinit inline Hooks::Hook<bool(const ExportRequest& request)> FBXExport{"FBXExport"};
constinit inline Hooks::Hook<bool(const ExportRequest& request)> GLTFExport{"GLTFExport"};
constinit inline Hooks::Hook<TransferProgress()> FBXExportProgress{"FBXExportProgress"};
constinit inline Hooks::Hook<TransferProgress()> GLTFExportProgress{"GLTFExportProgress"};

} // namespace FileTransferHooks

// Registers the loaders and exporters that exist (start-up, and tests that import or export).
void RegisterFileTransfers();
} // namespace TAVO::Central
