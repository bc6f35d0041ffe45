#pragma once
// A controller over a fresh default scene, with its configuration file in a temporary folder and the
// interface's message lines captured.
#include "app/central/TAVOCentral.h"
#include "app/central/UserDialogs.h"
#include "core/log/TAVOLogger.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

namespace TAVO::Testing {

// Dialogs that answer at once: each question gets `answer`, the colour dialog `colour`; every box
// shown is recorded as "title|text".
struct FakeDialogs : Central::UserDialogs {
    Answer answer = Answer::No;
    QColor colour;
    std::vector<std::string> shown;

    void Inform(const QString& title, const QString& text) override { Record(title, text); }
    Answer Ask(const QString& title, const QString& text) override
    {
        Record(title, text);
        return answer;
    }
    QColor PickColour(QColorDialog*) override { return colour; }
    // The names the open and save dialogs answer with (empty: cancelled).
    QString openName;
    QString saveName;
    QString OpenFileName(const QString&, const QString&, const QString&) override { return openName; }
    QString SaveFileName(const QString&, const QString&, const QString&) override { return saveName; }
    void Record(const QString& title, const QString& text) { shown.push_back((title + "|" + text).toStdString()); }
};

// A skeleton node with an unbranched chain of joints, each made one unit above the origin; the
// caller holds GlobalSceneMutex.
struct JointChain {
    std::string skeleton;
    std::vector<std::string> joints;
};
struct JointChainOptions {
    bool underScene = true;   // the skeleton hangs from the current scene
    bool worldLinked = false; // each joint reads its parent's world matrix and the first is the root
};
JointChain BuildJointChainLocked(const std::vector<const char*>& names, JointChainOptions options = {});

class CentralTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The controller, made on first use (after a test has prepared the configuration file).
    Central::TAVOCentral& Central();
    QString ConfigPath() const;
    QString TempPath(const QString& name) const;
    // Every message line shown since the fixture was set up.
    std::vector<std::string> Messages() const;
    bool ShowedMessage(const std::string& line) const;
    // A chain whose joints read their parents' world matrices, under the current scene, listed by its
    // skeleton; takes GlobalSceneMutex (and makes the controller first).
    JointChain LinkedChain(const std::vector<const char*>& names);
    // The UUID of the first node (in UUID order) whose "Name" is name; empty when none.
    static std::string NodeNamed(const std::string& name);
    // Makes path the current scene file through Save's dialog and waits for the save.
    void SaveAs(const QString& path);

    // A job that runs until Release (for testing what a running job refuses).
    void StartBlockingJob();
    void ReleaseBlockingJob();

    QTemporaryDir Folder;
    std::unique_ptr<Logger::TAVOLogger> MessageLogger;
    std::unique_ptr<QSignalSpy> MessageSpy;
    std::unique_ptr<Central::TAVOCentral> Controller;
    std::shared_ptr<std::promise<void>> JobGate;
    FakeDialogs* Dialogs = nullptr; // owned by the global dialogs while the test runs
};

} // namespace TAVO::Testing
