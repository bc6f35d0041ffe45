#pragma once
// UserDialogs: the modal questions the controller puts to the user (file names, message boxes, the
// colour dialog). The program's instance shows Qt's dialogs; tests install one that answers at once.
// GUI thread only.
#include <QColor>
#include <QString>

#include <memory>

class QColorDialog;

namespace TAVO::Central {

class UserDialogs {
public:
    enum class Answer { Ok, Yes, No, Cancel };

    virtual ~UserDialogs() = default;
    // The file name chosen to save to, empty when cancelled.
    virtual QString SaveFileName(const QString& title, const QString& directory, const QString& filter);
    // The file name chosen to open, empty when cancelled.
    virtual QString OpenFileName(const QString& title, const QString& directory, const QString& filter);
    // A message box with one OK button.
    virtual void Inform(const QString& title, const QString& text);
    // A question box with Yes, No and Cancel, No the default.
    virtual Answer Ask(const QString& title, const QString& text);
    // Runs the controller's colour dialog (null where the process has no widgets); an invalid colour
    // when cancelled.
    virtual QColor PickColour(QColorDialog* dialog);
};

// name with the first suffix of the filter the user picked ("Fbx Files (*.fbx)" gives ".fbx"), when
// the typed name has none: the exporters and the scene file choose their format by the suffix, so a
// bare "walk" would otherwise be refused after the dialog had offered only .fbx files.
QString NameWithFilterSuffix(const QString& name, const QString& selectedFilter);

// The dialogs in use: Qt's until another instance is installed.
UserDialogs& GlobalUserDialogs();
void SetUserDialogs(std::unique_ptr<UserDialogs> dialogs);

} // namespace TAVO::Central
