/*
 * Lets QML run against a controller that does nothing but remember. The commands hand their
 * arguments to Record, which adds the call to one ordered list and works out the return value on
 * the spot, so a test has to fill the tables before the interface asks. Afterwards the test reads
 * the list back and compares. Signals go the other way: nothing in the class emits them, so the
 * test raises them to see how the interface reacts. Apart from the list, SetConfig is the one
 * command that changes state, by writing to the config table.
 */
#pragma once
// A stand-in for the controller (registered as TAVOCentral 1.0 in the interface tests): every command
// the interface calls is recorded with its arguments, in order, and answered from tables the tests
// fill: answers (command -> value) and config (key -> value; "NULL" when missing). The signals are the
// controller's, for the tests to emit.
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace TAVO::Testing {

// Registered by the test runner as an ordinary QML type and not as a singleton, so each
// TAVOCentral element has its own call list and tables. The properties are bound straight to the
// members and declare no notify signal: a QML binding that reads exportProgress, for example, is
// not evaluated again when a test assigns a new value. The reader has to be prompted in another
// way, such as by the test emitting updateExportProgress.
class RecordingCentral : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap answers MEMBER Answers)
    Q_PROPERTY(QVariantMap config MEMBER Config)
    Q_PROPERTY(QString selectedObjects MEMBER SelectedObjects)
    Q_PROPERTY(QString exportProgress MEMBER ExportProgress)
    Q_PROPERTY(QString exportProgressText MEMBER ExportProgressText)
    Q_PROPERTY(QString importProgress MEMBER ImportProgress)
    Q_PROPERTY(QString importProgressText MEMBER ImportProgressText)

public:
    using QObject::QObject;

    // Empties the call list alone. Answers, config entries, the selection and the progress values
    // stay, so a test that needs those fresh must assign them again.
    Q_INVOKABLE void reset() { Calls.clear(); }
    // The recorded command names in order.
    Q_INVOKABLE QStringList names() const;
    // Every call as {name, args}, in order.
    Q_INVOKABLE QVariantList allCalls() const;
    // The argument lists of one command's calls.
    Q_INVOKABLE QVariantList callsOf(const QString& name) const;
    // For the tests' own fakes (tool box, window) to record into the same list.
    Q_INVOKABLE void record(const QString& name, const QVariantList& args) { Calls.append({name, args}); }

    // The pattern shared by the commands below. Seven optional QVariant parameters let QML pass
    // from none to seven values of differing types. Record receives seven entries each time and
    // cuts the invalid ones off the end: newScene(true) arrives as true and six invalid values and
    // is stored with the arguments [true]. An undefined passed last is therefore the same as an
    // omitted argument, while one in the middle stays: (1, undefined, 3) is stored with three
    // entries.
    Q_INVOKABLE QVariant newScene(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("newScene"), {a0, a1, a2, a3, a4, a5, a6}); }
    // The name is written twice, as the method and as the string for Record. The string is what
    // names, callsOf and the answers table go by, so the two must be changed together. No file is
    // opened and no loading signal follows; a test that needs startingToLoad or fileLoadCompleted
    // emits it.
    Q_INVOKABLE QVariant openFile(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("openFile"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Writes nothing to disk. The return value is undefined unless answers has an entry for
    // saveFile, which matters to QML that branches on the result.
    Q_INVOKABLE QVariant saveFile(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("saveFile"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Recorded apart from saveFile, so a test can tell which of the two the interface chose.
    Q_INVOKABLE QVariant saveFileAs(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("saveFileAs"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Returns like the other commands and does not end the process, so the test goes on and can
    // check that the call was made.
    Q_INVOKABLE QVariant closeAndExit(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("closeAndExit"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Has no built-in default, and openFile does not set one. QML that treats the result as text
    // needs an entry in answers, because undefined has no string methods.
    Q_INVOKABLE QVariant GetCurFileName(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("GetCurFileName"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Does not look at the URL it is given. One entry in answers serves for whatever argument is
    // passed, so a test with several URLs has to change the entry between the calls.
    Q_INVOKABLE QVariant GetFileNameGivenURL(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("GetFileNameGivenURL"), {a0, a1, a2, a3, a4, a5, a6}); }
    // The name given here is only recorded; GetArgumentFileName does not return it afterwards.
    Q_INVOKABLE QVariant SetArgumentFileName(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("SetArgumentFileName"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Without an entry in answers this gives an empty string and not undefined, so string
    // operations in QML still work on it.
    Q_INVOKABLE QVariant GetArgumentFileName(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("GetArgumentFileName"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Looks up the first argument, turned into a string, in the config table and gives the text
    // NULL for a missing key. An entry named GetConfig in answers is not consulted.
    Q_INVOKABLE QVariant GetConfig(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("GetConfig"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Stores the second argument as a string, so the type is lost: after SetConfig("k", false),
    // GetConfig("k") gives the text "false", which JavaScript treats as true in a condition. A
    // missing second argument stores an empty string. Values that a test puts in the config
    // property itself keep their type.
    Q_INVOKABLE QVariant SetConfig(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("SetConfig"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Keeps no font size. Three calls leave three entries in the list and no number that has
    // grown.
    Q_INVOKABLE QVariant IncFontSize(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("IncFontSize"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant DecFontSize(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("DecFontSize"), {a0, a1, a2, a3, a4, a5, a6}); }
    // The new size is found in the recorded arguments, through callsOf, and not by asking
    // GetFontSize.
    Q_INVOKABLE QVariant SetFontSize(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("SetFontSize"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Unaffected by the three commands above. It gives undefined unless answers holds a size, and
    // arithmetic on undefined yields NaN in QML.
    Q_INVOKABLE QVariant GetFontSize(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("GetFontSize"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Reverts nothing, neither earlier entries in the call list nor values written by SetConfig.
    Q_INVOKABLE QVariant Undo(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("Undo"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant Redo(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("Redo"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Its place in the list matters as well as its presence: comparing names shows whether the
    // interface made the store point before or after the change it belongs to.
    Q_INVOKABLE QVariant CreateStorePoint(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("CreateStorePoint"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant ReInitUndoRedo(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("ReInitUndoRedo"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant ExpandAllTree(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("ExpandAllTree"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant CollapseAllTree(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("CollapseAllTree"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Copy and Paste share no clipboard here; they are two independent entries.
    Q_INVOKABLE QVariant Copy(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("Copy"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant Paste(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("Paste"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Leaves the selectedObjects property as it was. A test that wants the interface to see an
    // empty selection afterwards must assign it.
    Q_INVOKABLE QVariant DeleteObject(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("DeleteObject"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Command names are case-sensitive and mix two styles, so callsOf("DeleteSelectedCPs") finds
    // nothing.
    Q_INVOKABLE QVariant deleteSelectedCPs(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("deleteSelectedCPs"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant ToggleShowHide(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("ToggleShowHide"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Numbers such as 0 and the value false are valid QVariants and survive the trimming, so a
    // call ending in 0 keeps its full argument count.
    Q_INVOKABLE QVariant SetBoxSelected(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("SetBoxSelected"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Clears no state; selectedObjects still holds what the test put there.
    Q_INVOKABLE QVariant clearSelections(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("clearSelections"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant setSelectionMode(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("setSelectionMode"), {a0, a1, a2, a3, a4, a5, a6}); }
    // A single false argument is stored as [false], which differs from the empty list of a call
    // without arguments.
    Q_INVOKABLE QVariant setMultipleSelection(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("setMultipleSelection"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant SetPickBox(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("SetPickBox"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant frameSelection(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("frameSelection"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant SetAllRenderableVisible(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("SetAllRenderableVisible"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Returns undefined unless answered. QML that uses the result, for instance to address the new
    // object in the next call, needs a value in answers first.
    Q_INVOKABLE QVariant AddLight(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("AddLight"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant SetLightType(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("SetLightType"), {a0, a1, a2, a3, a4, a5, a6}); }
    // A colour is kept in whatever form QML passed it, as no conversion is done on the way into
    // the list.
    Q_INVOKABLE QVariant SetLightColor(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("SetLightColor"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant SetCastShadows(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("SetCastShadows"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant JumpToCamLocation(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("JumpToCamLocation"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Contacts nothing and does not change what GetNewAppVersion returns.
    Q_INVOKABLE QVariant CheckForUpdate(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("CheckForUpdate"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Defaults to 0.0.0, lower than the 1.1.9 of GetAppVersion. To test the case of a newer
    // release, put a higher version under this name in answers.
    Q_INVOKABLE QVariant GetNewAppVersion(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("GetNewAppVersion"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Opens no browser; the recorded call is the whole effect.
    Q_INVOKABLE QVariant GotoDownloadLink(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("GotoDownloadLink"), {a0, a1, a2, a3, a4, a5, a6}); }
    // The target can be checked as the first argument of the recorded call.
    Q_INVOKABLE QVariant gotoURL(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("gotoURL"), {a0, a1, a2, a3, a4, a5, a6}); }
    // This getter and the two after it have no default. Interface text built from them shows
    // undefined unless the test supplies answers.
    Q_INVOKABLE QVariant GetSiteAddress(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("GetSiteAddress"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant GetFeedbackAddress(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("GetFeedbackAddress"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant GetFeedbackName(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("GetFeedbackName"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Sends nothing and reports no outcome. A test that follows the interface past this point
    // emits feedbackSendFinished with true or false.
    Q_INVOKABLE QVariant SendEmail(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("SendEmail"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Defaults to the fixed text 1.1.9, whatever version the program itself has, so expectations
    // on it do not change with a release.
    Q_INVOKABLE QVariant GetAppVersion(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("GetAppVersion"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Defaults to the number 1.0, so sizes multiplied by it stay as written. With undefined they
    // would become NaN.
    Q_INVOKABLE QVariant GetWindowsScaleFactor(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("GetWindowsScaleFactor"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Useful as a sign that the interface has got that far in its start, since there is no splash
    // screen here to look at.
    Q_INVOKABLE QVariant hideSplashScreen(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("hideSplashScreen"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant GetLogFilePath(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("GetLogFilePath"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Shares the list with the commands, so log messages turn up between them in names and
    // allCalls. Reading one command through callsOf leaves them out.
    Q_INVOKABLE QVariant logMsg(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("logMsg"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Shows no dialog and does not wait, so it returns at once with the prepared answer or
    // undefined.
    Q_INVOKABLE QVariant ShowColDialog(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("ShowColDialog"), {a0, a1, a2, a3, a4, a5, a6}); }
    // This and disableCursor leave the real cursor alone. Whether the calls come in pairs is seen
    // from their order in the list.
    Q_INVOKABLE QVariant enableCursor(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("enableCursor"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant disableCursor(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("disableCursor"), {a0, a1, a2, a3, a4, a5, a6}); }
    // The sizes are recorded and not checked, so zero or negative values pass through unchanged.
    Q_INVOKABLE QVariant SetScreenWH(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("SetScreenWH"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant computeShaderDialog(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("computeShaderDialog"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant setBackgroundColor(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("setBackgroundColor"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Does not step GetWireframeStyle on. A test of the interface's reaction to a changed style
    // must change the answer itself.
    Q_INVOKABLE QVariant changeWireframeStyle(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("changeWireframeStyle"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant GetWireframeStyle(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("GetWireframeStyle"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Distinct from IncreaseRenderableScale below: callsOf compares whole names, so calls of the
    // one are not counted for the other.
    Q_INVOKABLE QVariant setIncreaseRenderableScale(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("setIncreaseRenderableScale"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant setDecreaseRenderableScale(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("setDecreaseRenderableScale"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant IncreaseRenderableScale(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("IncreaseRenderableScale"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant DecreaseRenderableScale(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("DecreaseRenderableScale"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant setLocalGlobalGizmo(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("setLocalGlobalGizmo"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant setGizmosScale(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("setGizmosScale"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant SetCameraProjType(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("SetCameraProjType"), {a0, a1, a2, a3, a4, a5, a6}); }
    // The spelling is part of the contract with the QML and with tests that look the call up;
    // renaming needs the method, the string and the callers changed together.
    Q_INVOKABLE QVariant SetGhostPalatte(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("SetGhostPalatte"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant IncCursorSize(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("IncCursorSize"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant DecCursorSize(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("DecCursorSize"), {a0, a1, a2, a3, a4, a5, a6}); }
    // As with the font commands, the increase and decrease calls do not feed into a size that
    // could be read back.
    Q_INVOKABLE QVariant SetCursorSize(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("SetCursorSize"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant OrientMirroring(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("OrientMirroring"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant SetShowMirroring(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("SetShowMirroring"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant setRefPosVisible(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("setRefPosVisible"), {a0, a1, a2, a3, a4, a5, a6}); }
    // One of five getters in a row that ask for a mode. None has a default, and undefined counts
    // as false in a QML condition, so the interface sees these modes as off until a test answers
    // otherwise.
    Q_INVOKABLE QVariant getWeightPaintMode(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("getWeightPaintMode"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant getJointCreatingMode(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("getJointCreatingMode"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant getTransformCreatingMode(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("getTransformCreatingMode"), {a0, a1, a2, a3, a4, a5, a6}); }
    // A getter despite the Set in its name. Calling SetTransParentMode does not alter its result.
    Q_INVOKABLE QVariant getSetTransParentMode(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("getSetTransParentMode"), {a0, a1, a2, a3, a4, a5, a6}); }
    // To switch the mirrored case on, a test puts true under this name in answers.
    Q_INVOKABLE QVariant GetUseXMirror(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("GetUseXMirror"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant SetAddTrajCP(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("SetAddTrajCP"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant PerformMirroring(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("PerformMirroring"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant ShowSelectedTrajectories(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("ShowSelectedTrajectories"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant resetRestPoses(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("resetRestPoses"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant saveRestPoses(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("saveRestPoses"), {a0, a1, a2, a3, a4, a5, a6}); }
    // The spelling of this name and the three after it must match the QML exactly, since QML finds
    // the method by name when the call is made.
    Q_INVOKABLE QVariant IncreaseRecuitment(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("IncreaseRecuitment"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant DecreaseRecuitment(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("DecreaseRecuitment"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant IncreasePinnedRecuitment(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("IncreasePinnedRecuitment"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant DecreasePinnedRecuitment(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("DecreasePinnedRecuitment"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Creates no node, so there is no identifier to return unless the test puts one in answers.
    Q_INVOKABLE QVariant CreateEffector(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("CreateEffector"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant increasePriority(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("increasePriority"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant decreasePriority(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("decreasePriority"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Sets no mode that getWeightPaintMode would report; the two meet only in the test's own
    // tables.
    Q_INVOKABLE QVariant setControlInWeightMode(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("setControlInWeightMode"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant setControlInCreateJoints(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("setControlInCreateJoints"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant createKeyForSelected(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("createKeyForSelected"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Key presses and releases are kept one by one. Two presses without a release between them
    // stay as two entries and are not merged.
    Q_INVOKABLE QVariant keyPressed(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("keyPressed"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant keyReleased(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("keyReleased"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant CreateImageOverlay(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("CreateImageOverlay"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant SetImageOverlayKnotVal(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("SetImageOverlayKnotVal"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Loads no image and gives undefined by default, also for a path that exists.
    Q_INVOKABLE QVariant loadImageFor(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("loadImageFor"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant createOrUpdateRefPos(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("createOrUpdateRefPos"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant UpdateACs(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("UpdateACs"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant setManipulateCamera(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("setManipulateCamera"), {a0, a1, a2, a3, a4, a5, a6}); }
    // The mouse commands carry no button state between them. A press, move and release can be
    // checked as a sequence through names, with the positions taken from allCalls.
    Q_INVOKABLE QVariant setMouseLeftPressed(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("setMouseLeftPressed"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant setMouseCenterPressed(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("setMouseCenterPressed"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant setMouseRightPressed(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("setMouseRightPressed"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Recorded on each call, so a drag can add many entries. Comparing the complete list of names
    // then depends on how many move events arrived.
    Q_INVOKABLE QVariant setMouse(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("setMouse"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant setPressedAndHeld(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("setPressedAndHeld"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant setMouseLeftReleased(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("setMouseLeftReleased"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant setMouseCenterReleased(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("setMouseCenterReleased"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant setMouseRightReleased(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("setMouseRightReleased"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Not derived from the press and release entries. Four press and release calls in quick
    // succession do not add a doubleClicked entry.
    Q_INVOKABLE QVariant doubleClicked(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("doubleClicked"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant setMouseWheel(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("setMouseWheel"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant SetTransParentMode(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("SetTransParentMode"), {a0, a1, a2, a3, a4, a5, a6}); }
    // Seven values are the most that one command can take; with x, y and z given, the other four
    // are trimmed and the list holds three.
    Q_INVOKABLE QVariant SetTransValues(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("SetTransValues"), {a0, a1, a2, a3, a4, a5, a6}); }
    Q_INVOKABLE QVariant SetRotValues(const QVariant& a0 = {}, const QVariant& a1 = {}, const QVariant& a2 = {}, const QVariant& a3 = {}, const QVariant& a4 = {}, const QVariant& a5 = {}, const QVariant& a6 = {}) { return Record(QStringLiteral("SetRotValues"), {a0, a1, a2, a3, a4, a5, a6}); }

signals:
    // QML tests raise a signal by calling it like a method, for example updateGUI(true). Handlers
    // can refer to the parameter by its name, so the parameter names here are part of the
    // interface too.
    void updateGUI(bool updateOnly);
    void updateACsForGUI(bool updateCurves);
    // Carries no value. A handler that wants the progress reads the exportProgress and
    // exportProgressText properties, so a test assigns those first and emits afterwards.
    void updateExportProgress();
    // Works like its export counterpart, with importProgress and importProgressText to be set
    // beforehand.
    void updateImportProgress();
    void rendererInitialized();
    void fileLoadCompleted();
    void fileExportCompleted();
    // Nothing ties this to endingLoad or to fileLoadCompleted. A test can emit them in an unusual
    // order, or leave one out, to try the interface's handling.
    void startingToLoad();
    void endingLoad();
    // The text goes with the signal and is not kept in the object, so a handler has to take it
    // from the parameter.
    void processingStart(QString showtext);
    void processingEnd();
    void newSceneCreated();
    // Unlike the export and import updates, this one brings its value along as a number, and no
    // property needs to be set first.
    void updateAnimationTransferProgress(double progress);
    void motionTransferComplete();
    void videoPlaybackStarted();
    void videoPlaybackStopped();
    void updateViewportTimer();
    // The class does not link this to SendEmail, so both outcomes can be tried without a mail
    // having been requested.
    void feedbackSendFinished(bool success);

private:
    // The common path behind the commands. It takes the arguments by value because it trims its
    // own copy. Lookup order: config for GetConfig, then answers, then the built-in defaults, then
    // undefined. The public record, which differs from it only in its first letter, appends its
    // arguments untrimmed and returns nothing.
    QVariant Record(const QString& name, QVariantList args);

    // One recorded call, with its arguments as they stand after trimming when it came through
    // Record.
    struct Call {
        QString name;
        QVariantList args;
    };
    // In order of arrival and shared by the commands and the tests' own fakes, so the relative
    // order of both can be checked. It grows until reset is called.
    QList<Call> Calls;
    // One value per command name, independent of the arguments and not used up by a call: the same
    // answer is given until a test replaces it.
    QVariantMap Answers;
    // Written from two sides, by tests through the config property and by the interface through
    // SetConfig, so a test can also read here what the interface has stored.
    QVariantMap Config;
    // Read by QML as a property, so it leaves no entry in the call list.
    QString SelectedObjects;
    // Progress is held as text, starting at "0" and not empty, so QML that converts it gets a
    // number before a test has set anything.
    QString ExportProgress = QStringLiteral("0");
    QString ExportProgressText;
    QString ImportProgress = QStringLiteral("0");
    QString ImportProgressText;
};

} // namespace TAVO::Testing
