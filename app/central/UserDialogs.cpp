/*
 * Puts the controller's modal questions to the user through Qt's dialogs and keeps the one
 * replaceable instance that answers them. The methods that build their own dialog first check for
 * a widget application; without one they return what a cancelled dialog would, and Inform shows
 * nothing. PickColour relies on the caller's dialog pointer instead. A name to save passes through
 * the suffix rule before it is returned.
 */
#include "app/central/UserDialogs.h"

#include <QColorDialog>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

#include <spdlog/spdlog.h>

namespace TAVO::Central {

namespace {

// Created on first use and returned by reference, so SetUserDialogs can replace the instance in
// place.
std::unique_ptr<UserDialogs>& Installed()
{
    static std::unique_ptr<UserDialogs> dialogs = std::make_unique<UserDialogs>();
    return dialogs;
}

} // namespace

// Widgets need a widget application; a process without one (tests of the window) answers at once.
static bool CanShowWidgets()
{
    // The cast gives null both when no application exists and when it is not a widget one.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true;
    spdlog::warn("No dialog without a widget application");
    return false;
}

QString NameWithFilterSuffix(const QString& name, const QString& selectedFilter)
{
    // An empty name means cancelled and must stay empty, not become ".fbx".
    if (name.isEmpty() || !QFileInfo(name).suffix().isEmpty())
        return name;
    // The first suffix counts: "Images (*.png *.jpg)" gives "png", while "All files (*)" has no
    // match and leaves the name alone.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    const QRegularExpressionMatch match = pattern.match(selectedFilter);
    if (!match.hasMatch())
        return name;
    // "walk" and "walk." both become "walk.fbx".
    return (name.endsWith(QLatin1Char('.')) ? name : name + QLatin1Char('.')) + match.captured(1);
}

QString UserDialogs::SaveFileName(const QString& title, const QString& directory, const QString& filter)
{
    if (!CanShowWidgets())
        return {};
    QString selectedFilter;
    const QString chosen = QFileDialog::getSaveFileName(nullptr, title, directory, filter, &selectedFilter);
    return NameWithFilterSuffix(chosen, selectedFilter);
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
    // The previous instance is destroyed here, so do not keep a reference from GlobalUserDialogs
    // across this call. Null puts Qt's dialogs back.
    Installed() = dialogs ? std::move(dialogs) : std::make_unique<UserDialogs>();
}

} // namespace TAVO::Central
