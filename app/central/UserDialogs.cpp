#include "app/central/UserDialogs.h"

#include <QColorDialog>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <spdlog/spdlog.h>

namespace TAVO::Central {

namespace {

std::unique_ptr<UserDialogs>& Installed()
{
    static std::unique_ptr<UserDialogs> dialogs = std::make_unique<UserDialogs>();
    return dialogs;
}

} // namespace

// Widgets need a widget application; a process without one (tests of the window) answers at once.
static bool CanShowWidgets()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true;
    spdlog::warn("No dialog without a widget application");
    return false;
}

QString UserDialogs::SaveFileName(const QString& title, const QString& directory, const QString& filter)
{
    if (!CanShowWidgets())
        return {};
    return QFileDialog::getSaveFileName(nullptr, title, directory, filter);
}

QString UserDialogs::OpenFileName(const QString& title, const QString& directory, const QString& filter)
{
    if (!CanShowWidgets())
        return {};
    return QFileDialog::getOpenFileName(nullptr, title, directory, filter);
}

void UserDialogs::Inform(const QString& title, const QString& text)
{
    if (!CanShowWidgets())
        return;
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
    box.exec();
}

UserDialogs::Answer UserDialogs::Ask(const QString& title, const QString& text)
{
    if (!CanShowWidgets())
        return Answer::Cancel;
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::No);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

QColor UserDialogs::PickColour(QColorDialog* dialog)
{
    if (!dialog)
        return {};
    return dialog->exec() == QDialog::Accepted ? dialog->selectedColor() : QColor();
}

UserDialogs& GlobalUserDialogs()
{
    return *Installed();
}

void SetUserDialogs(std::unique_ptr<UserDialogs> dialogs)
{
    Installed() = dialogs ? std::move(dialogs) : std::make_unique<UserDialogs>();
}

} // namespace TAVO::Central
