#pragma once
// AssimpExporter: the controller hands it the export path and the selected-only flag like the other
// exporters, but no export is ever dispatched to it; it has no export operation of its own.
#include <QObject>

#include <string>

namespace TAVO::ImportExport {

class AssimpExporter : public QObject {
    Q_OBJECT

public:
    AssimpExporter();
    ~AssimpExporter() override;

    void SetExportFileName(const std::string& fileName) { ExportFileName = fileName; }
    void SetSelectedOnly(bool selectedOnly) { SelectedOnly = selectedOnly; }
    std::string GetExportFileName() const { return ExportFileName; }
    bool GetSelectedOnly() const { return SelectedOnly; }
    double GetExportScale() const { return ExportScale; }

private:
    std::string ExportFileName;
    bool SelectedOnly = false;
    double ExportScale = 0.01;
};

// The one instance of the program, created on first use and living until the process ends.
AssimpExporter& GetAssimpExporter();

} // namespace TAVO::ImportExport
