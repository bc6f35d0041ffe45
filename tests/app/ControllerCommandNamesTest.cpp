// Every controller command the interface calls is checked against the controller's own meta-object,
// not against a stand-in that answers every name: a QML call of a command the controller lacks fails
// here instead of stopping a panel's function in the running program.
#include "app/central/TAVOCentral.h"
#include "app/startup/Startup.h"

#include <QDirIterator>
#include <QFile>
#include <QMetaMethod>
#include <QMetaObject>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace TAVO::Testing {
namespace {

// The names every controller object in QML is reached by, and the names of local aliases of them.
const QSet<QString> ControllerNames{"centralObject", "mainCentral", "centralobj", "centralObj"};

// One call site. The flag matters for pending commands, which may be called through a guarded form
// but not directly.
struct CalledCommand {
    QString file;
    bool guarded = false; // through CentralCall.invoke or a window's or handler's invoke
};

// Lines that begin with // are blanked rather than removed, so the line breaks stay where they
// were. A comment that follows code on the same line stays in the text.
QString WithoutCommentLines(const QString& text)
{
    QStringList kept;
    for (const QString& line : text.split('\n'))
        kept << (line.trimmed().startsWith("//") ? QString() : line);
    return kept.join('\n');
}

// Every command name each interface file calls on a controller object.
std::multimap<QString, CalledCommand> CalledCommands(const std::map<QString, QString>& files)
{
    // Captures the new name and the dotted expression it stands for: "const c = centralObject"
    // gives "c" and "centralObject". The colon form covers QML property declarations.
    static const QRegularExpression alias(R"(\b(?:const|var|let|property\s+var)\s+(\w+)\s*[:=]\s*([\w.]+))");
    // The command is the string literal in second place, after the controller object.
    static const QRegularExpression guarded(R"(\bCentralCall\.invoke\(\s*[\w.]+\s*,\s*"(\w+)\")");
    // Here the command is the first argument, so a CentralCall.invoke with the object in front
    // does not match a second time. The lookbehind makes the match start at the beginning of the
    // dotted chain.
    static const QRegularExpression wrapped(R"((?<![\w.])(?:\w+\.)*invoke\(\s*"(\w+)\")");
    // For "panel.centralObject.Direct(" the second capture is "centralObject", the last part of
    // the receiver, and the third is "Direct".
    static const QRegularExpression direct(R"((?<![\w.])((?:\w+\.)*(\w+))\.(\w+)\s*\()");
    std::multimap<QString, CalledCommand> called;
    for (const auto& [file, raw] : files) {
        const QString text = WithoutCommentLines(raw);
        // Starts afresh for each file, so an alias declared in one file does not count as a
        // controller in another.
        QSet<QString> receivers = ControllerNames;
        for (auto match = alias.globalMatch(text); match.hasNext();) {
            const auto m = match.next();
            // The last part of the dotted expression decides, so "panel.centralObject" makes an
            // alias too. The test is against the fixed names, so an alias of an alias is not
            // followed.
            if (ControllerNames.contains(m.captured(2).split('.').last()))
                receivers << m.captured(1);
        }
        for (const QRegularExpression* pattern : {&guarded, &wrapped})
            for (auto match = pattern->globalMatch(text); match.hasNext();)
                called.insert({match.next().captured(1), {file, true}});
        // This pattern matches method calls on other objects as well; the receiver check below
        // keeps those on a controller name or alias.
        for (auto match = direct.globalMatch(text); match.hasNext();) {
            const auto m = match.next();
            if (receivers.contains(m.captured(2)))
                called.insert({m.captured(3), {file, false}});
        }
    }
    return called;
}

// The controller's methods (invokables, slots, signals) and properties.
QSet<QString> MetaObjectNames(const QMetaObject& meta)
{
    QSet<QString> names;
    // Counting from 0 instead of methodOffset takes in the methods inherited from the base
    // classes. Overloads share one name and so one entry in the set.
    for (int i = 0; i < meta.methodCount(); ++i)
        names << QString::fromLatin1(meta.method(i).name());
    for (int i = 0; i < meta.propertyCount(); ++i)
        names << QString::fromLatin1(meta.property(i).name());
    return names;
}

// The functions and properties main.qml declares on its controller instance itself.
QSet<QString> DeclaredOnTheInstance(const QString& mainQml)
{
    QSet<QString> names;
    // The match starts at the line break before the type name, so the search for the opening brace
    // below begins there. Without a match the set stays empty.
    const qsizetype start = mainQml.indexOf(QRegularExpression(R"(\n\s*TAVOCentral\s*\{)"));
    if (start < 0)
        return names;
    qsizetype end = mainQml.indexOf('{', start);
    // Walks to the brace that closes the instance: the depth is 1 at the opening brace, rises and
    // falls with nested blocks, and is 0 at the matching close. Braces inside strings or comments
    // are counted too.
    for (int depth = 0; end < mainQml.size(); ++end) {
        depth += mainQml[end] == '{' ? 1 : mainQml[end] == '}' ? -1 : 0;
        if (depth == 0)
            break;
    }
    static const QRegularExpression declared(R"(\b(?:function|property\s+\w+)\s+(\w+))");
    // Takes the declarations in the whole block, those of nested objects included.
    for (auto match = declared.globalMatch(mainQml.mid(start, end - start)); match.hasNext();)
        names << match.next().captured(1);
    return names;
}

std::map<QString, QString> InterfaceFiles()
{
    // Comes first so that the resources under :/qml are registered before the walk looks for them.
    Application::InitResources();
    std::map<QString, QString> files;
    for (QDirIterator it(":/qml", {"*.qml", "*.js"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            files[file.fileName()] = QString::fromUtf8(file.readAll());
    }
    return files;
}

// name -> the subsystem that brings it
std::map<QString, QString> PendingCommands()
{
    std::map<QString, QString> pending;
    QFile file(POSEWRIGHT_PENDING_COMMANDS);
    // A list that cannot be opened gives an empty map, the same as an empty list, so the test
    // checks separately that the file exists.
    if (!file.open(QIODevice::ReadOnly))
        return pending;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        if (line.trimmed().isEmpty() || line.trimmed().startsWith('#'))
            continue;
        const qsizetype hash = line.indexOf('#');
        // A line "name # subsystem" splits at the first hash. Without one, hash is -1, and
        // left(-1) returns the whole line, so the name is kept and the subsystem stays empty.
        pending[line.left(hash).trimmed()] = hash < 0 ? QString() : line.mid(hash + 1).trimmed();
    }
    return pending;
}

TEST(ControllerCommandNamesTest, TheScannerFindsEveryFormOfCall)
{
    const std::map<QString, QString> files{
        {"a.qml", "function f() {\n"
                  "    const c = centralObject\n"
                  "    c.Aliased(1)\n"
                  "    mainWindow.invoke(\"Wrapped\", 2)\n"
                  "    CentralCall.invoke(panel.centralObject, \"Guarded\")\n"
                  "    panel.centralObject.Direct()\n"
                  "    // centralObject.InAComment()\n"
                  "    other.NotTheController()\n"
                  "}\n"}};
    // Keyed by name, so comparing whole maps also fails on an extra find, such as the
    // commented-out call or the call on another object.
    std::map<QString, bool> found;
    for (const auto& [name, call] : CalledCommands(files))
        found[name] = call.guarded;
    const std::map<QString, bool> expected{{"Aliased", false}, {"Wrapped", true}, {"Guarded", true}, {"Direct", false}};
    EXPECT_EQ(found, expected);
}

TEST(ControllerCommandNamesTest, EveryCommandTheInterfaceCallsExists)
{
    const std::map<QString, QString> files = InterfaceFiles();
    ASSERT_TRUE(files.count(":/qml/main.qml"));
    // The lower bounds here and on the number of calls keep the test from passing because the walk
    // or the patterns found nothing.
    ASSERT_GT(files.size(), 30u);
    const QSet<QString> known =
        MetaObjectNames(Central::TAVOCentral::staticMetaObject) + DeclaredOnTheInstance(files.at(":/qml/main.qml"));
    // Two sample names show that the set was really filled before it is used to judge calls.
    ASSERT_TRUE(known.contains("saveFile") && known.contains("changeLocalGlobal"));
    // Every subsystem has landed its commands: the list may be empty, but it must be there to read.
    ASSERT_TRUE(QFile::exists(POSEWRIGHT_PENDING_COMMANDS)) << POSEWRIGHT_PENDING_COMMANDS;
    const std::map<QString, QString> pending = PendingCommands();

    const std::multimap<QString, CalledCommand> called = CalledCommands(files);
    ASSERT_GT(called.size(), 100u);
    std::set<QString> calledNames;
    for (const auto& [name, call] : called) {
        calledNames.insert(name);
        const bool isPending = pending.count(name) > 0;
        EXPECT_TRUE(known.contains(name) || isPending)
            << call.file.toStdString() << " calls " << name.toStdString() << ", which the controller does not have";
        // A command the controller lacks is tolerated while it is pending, but then each of its
        // calls has to be guarded.
        EXPECT_TRUE(!isPending || call.guarded)
            << call.file.toStdString() << " calls " << name.toStdString()
            << " directly; a command still to come must go through CentralCall.invoke";
    }
    // The reverse check keeps the list short: an entry fails as soon as its command exists or no
    // interface file calls it any more.
    for (const auto& [name, bringer] : pending) {
        EXPECT_FALSE(known.contains(name)) << name.toStdString() << " (" << bringer.toStdString()
                                           << ") exists now: strike it from the pending list";
        EXPECT_TRUE(calledNames.count(name)) << name.toStdString() << " is no longer called: strike it";
    }
}

} // namespace
} // namespace TAVO::Testing
