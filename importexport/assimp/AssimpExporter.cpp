/*
 * Defines the exporter's plain construction and the function-local static that its callers share
 * by reference.
 */
#include "importexport/assimp/AssimpExporter.h"

namespace TAVO::ImportExport {

AssimpExporter::AssimpExporter() = default;
AssimpExporter::~AssimpExporter() = default;

AssimpExporter& GetAssimpExporter()
{
    static AssimpExporter exporter;
    return exporter;
}

} // namespace TAVO::ImportExport
