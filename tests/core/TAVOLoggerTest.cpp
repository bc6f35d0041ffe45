/*
 * Follows a log line from LogToGUI, called on any thread, through the current logger's signal2log
 * to a receiver on the GUI thread, and checks the escaping of text for such HTML lines. LogToGUI
 * takes no logger: the line goes to the one constructed last, or is dropped when there is none.
 * Lines from worker threads are queued for the receiver, so a test has to process events before it
 * reads them.
 */
#include "core/log/EscapeHtml.h"
#include "core/log/TAVOLogger.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using TAVO::Logger::EscapeHtml;
using TAVO::Logger::TAVOLogger;

namespace {

struct Line {
    QString msg;
    bool flash;
    bool onGuiThread;
};

// Collects lines through an auto (queued, when emitted elsewhere) connection, made through the
// meta-object system by signature, the way the QML window connects. (Qt, not built with
// ThreadSanitizer, then owns the connection's objects; a functor connection would put their
// allocation in our instrumented code and their release in Qt's, which TSan cannot order.)
class GuiReceiver : public QObject {
    Q_OBJECT
public:
    explicit GuiReceiver(TAVOLogger& logger)
    {
        // Signatures given as text are matched at run time, so a misspelt one still compiles and
        // merely leaves the receiver unconnected. Qt normalises them, which is why QString here
        // matches the slot's const QString&.
        QObject::connect(&logger, SIGNAL(signal2log(QString, bool)), this, SLOT(Receive(QString, bool)));
    }
    // Gives up after 1000 passes of about 10 ms at most and reports nothing, so the caller must
    // check the number of lines itself.
    void ProcessUntil(size_t count)
    {
        for (int i = 0; i < 1000 && lines.size() < count; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    std::vector<Line> lines;

public slots:
    void Receive(const QString& msg, bool flash)
    {
        // No lock is needed: the slot runs on the thread the receiver lives in, which is also the
        // one that reads lines.
        lines.push_back({msg, flash, QThread::currentThread() == QCoreApplication::instance()->thread()});
    }
};

} // namespace

TEST(TAVOLogger, MetaObjectNamesTheClassAndItsOneSignal)
{
    const QMetaObject& meta = TAVOLogger::staticMetaObject;
    EXPECT_STREQ(meta.className(), "TAVO::Logger::TAVOLogger");
    // methodOffset() skips what QObject declares, so the difference counts the class's own
    // signals, slots and invokable methods.
    ASSERT_EQ(meta.methodCount() - meta.methodOffset(), 1);
    const QMetaMethod signal = meta.method(meta.methodOffset());
    EXPECT_EQ(signal.methodType(), QMetaMethod::Signal);
    EXPECT_EQ(signal.methodSignature(), QByteArray("signal2log(QString,bool)"));
    // QML handlers can refer to a signal's arguments by these names, so renaming a parameter can
    // break them without a compile error.
    EXPECT_EQ(signal.parameterNames(), (QList<QByteArray>{"msg", "flash"}));
}

TEST(TAVOLogger, LineFromGuiThreadKeepsTextAndFlash)
{
    TAVOLogger logger;
    QSignalSpy spy(&logger, &TAVOLogger::signal2log);
    LogToGUI("<br><span style='color:orange'>Nothing to paste</span>", false);
    LogToGUI("<br><span style='color:gray'>Undo Called</span>", true);
    // Emitter and receiver share a thread here, so the lines are recorded without any event
    // processing.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), QString("<br><span style='color:orange'>Nothing to paste</span>"));
    EXPECT_FALSE(spy.at(0).at(1).toBool());
    EXPECT_TRUE(spy.at(1).at(1).toBool());
}

TEST(TAVOLogger, WorkerLinesArriveInOrderOnGuiThreadWithNonAsciiIntact)
{
    TAVOLogger logger;
    QSignalSpy spy(&logger, &TAVOLogger::signal2log);
    GuiReceiver receiver(logger);
    constexpr int count = 200;
    // Holds characters of two and three UTF-8 bytes, which a conversion through Latin-1 or the
    // locale could garble.
    const std::string text = "<br><span style='color:green'>Über 日本 ščř ";
    std::thread worker([&] {
        for (int i = 0; i < count; ++i)
            LogToGUI(text + std::to_string(i) + "</span>", i % 2 == 0);
    });
    // The spy is connected directly and fills on the worker thread, so it may be read only after
    // this join. The receiver's calls are still waiting in the event queue at that point.
    worker.join();
    receiver.ProcessUntil(count);

    ASSERT_EQ(spy.count(), count);
    ASSERT_EQ(receiver.lines.size(), size_t(count));
    for (int i = 0; i < count; ++i) {
        const QString expected = QString::fromUtf8(text + std::to_string(i) + "</span>");
        EXPECT_EQ(spy.at(i).at(0).toString(), expected);
        EXPECT_EQ(receiver.lines[i].msg, expected);
        EXPECT_EQ(receiver.lines[i].flash, i % 2 == 0);
        EXPECT_TRUE(receiver.lines[i].onGuiThread);
    }
}

TEST(TAVOLogger, LastConstructedIsCurrentAndOnlyItsOwnDestructionClearsIt)
{
    auto first = std::make_unique<TAVOLogger>();
    auto second = std::make_unique<TAVOLogger>();
    QSignalSpy firstSpy(first.get(), &TAVOLogger::signal2log);
    QSignalSpy secondSpy(second.get(), &TAVOLogger::signal2log);

    LogToGUI("a", false);
    // A destructor that cleared the current logger without checking that it was itself would lose
    // "b", and secondSpy would count 1 instead of 2.
    first.reset(); // not the current one: the second stays current
    LogToGUI("b", false);
    EXPECT_EQ(firstSpy.count(), 0);
    EXPECT_EQ(secondSpy.count(), 2);

    second.reset();
    LogToGUI("dropped", false); // no logger: nothing happens

    // A logger made after a time with none becomes current again; "dropped" was not kept for it,
    // so its spy sees only "c".
    TAVOLogger third;
    QSignalSpy thirdSpy(&third, &TAVOLogger::signal2log);
    LogToGUI("c", true);
    ASSERT_EQ(thirdSpy.count(), 1);
    EXPECT_EQ(thirdSpy.at(0).at(0).toString(), QString("c"));
}

TEST(TAVOLogger, SlotThatLogsOnTheEmittingThreadDoesNotDeadlock)
{
    TAVOLogger logger;
    QSignalSpy spy(&logger, &TAVOLogger::signal2log);
    // Without a context object the lambda runs inside the emitting LogToGUI call, so a
    // non-recursive lock held across the emit would block on the inner call. The test for "first"
    // ends the recursion after one echo.
    QObject::connect(&logger, &TAVOLogger::signal2log, [](const QString& msg, bool) {
        if (msg == "first")
            LogToGUI("echo", false);
    });
    LogToGUI("first", false);
    ASSERT_EQ(spy.count(), 2);
    // The spy was connected before the lambda and slots run in connection order, so "first" is
    // recorded at 0 before its echo at 1.
    EXPECT_EQ(spy.at(1).at(0).toString(), QString("echo"));
}

TEST(TAVOLogger, DestroyingLoggersWhileWorkersLogIsSafe)
{
    std::atomic<bool> stop = false;
    std::atomic<int> logged = 0;
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            while (!stop) {
                LogToGUI("<br><span style='color:gray'>busy</span>", false);
                ++logged;
            }
        });
    // Under load the workers may not have run yet: let them start before loggers come and go.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The deadline keeps the test from hanging if no worker ever runs; the check of logged at the
    // end then fails instead.
    while (logged.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    for (int round = 0; round < 300; ++round) {
        auto logger = std::make_unique<TAVOLogger>();
        GuiReceiver receiver(*logger);
        QCoreApplication::processEvents();
        // In rounds 0, 3, 6 and so on the logger goes first. In the others the receiver does,
        // since locals are destroyed in reverse order of declaration. Both orders meet workers
        // that are still emitting.
        if (round % 3 == 0)
            logger.reset(); // destroy before the receiver, as the window does
    }
    // Must come before the joins, because the workers loop until they see it.
    stop = true;
    for (auto& worker : workers)
        worker.join();
    QCoreApplication::processEvents();
    EXPECT_GT(logged.load(), 0);
}

TEST(EscapeHtml, ReplacesMarkupCharactersAndKeepsTheRest)
{
    // The last case shows that existing entities are not recognised: their ampersand is escaped
    // again, so text must be escaped exactly once.
    const struct {
        std::string_view in;
        std::string_view out;
    } cases[] = {
        {"", ""},
        {"Hips", "Hips"},
        {"<b>bold</b>", "&lt;b&gt;bold&lt;/b&gt;"},
        {"Tom & Jerry's \"rig\"", "Tom &amp; Jerry&#39;s &quot;rig&quot;"},
        {"/home/ü/日本/a&b.fbx", "/home/ü/日本/a&amp;b.fbx"},
        {"&amp;", "&amp;amp;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeHtml(c.in), c.out) << c.in;
}

#include "TAVOLoggerTest.moc"
