// The update check against a local HTTPS server that the test trusts: the reply table, the time-out
// and an unreachable server.
#include "TlsFixture.h"
#include "app/central/Configuration.h"
#include "app/central/TAVOCentral.h"
#include "app/network/UpdateCheck.h"
#include "core/log/TAVOLogger.h"
#include "tests/support/LogCapture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace TAVO::Testing {
namespace {

// Answers every GET with a fixed body after a delay.
class VersionServer {
public:
    // The server is listening once the constructor returns, so Port() can be read straight away.
    // It lives in the test's thread, so it can answer only while CheckForUpdate() lets that
    // thread's events run.
    VersionServer(const TestCertificate& certificate, QByteArray body, int delayMs)
        : Body(std::move(body)), DelayMs(delayMs)
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificate.certificate);
        configuration.setPrivateKey(certificate.key);
        // The server asks the client for no certificate; the client's check of the server's
        // certificate is unaffected.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        Server.setSslConfiguration(configuration);
        // QSslServer queues a connection only after its TLS handshake succeeds, so a client that
        // rejects the certificate never reaches Serve(). The loop empties the queue, as one signal
        // may find several sockets waiting.
        QObject::connect(&Server, &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket* socket = Server.nextPendingConnection())
                Serve(socket);
        });
        // Port 0 lets the system pick a free port, which Port() then reports.
        Server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 Port() const { return Server.serverPort(); }
    // Grows over all connections and is never cleared, so a test that wants one request by itself
    // needs its own server.
    QByteArray LastRequest;

private:
    void Serve(QTcpSocket* socket)
    {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            LastRequest += socket->readAll();
            // A request may arrive in pieces; the blank line that ends the headers shows that a
            // GET is complete.
            if (!LastRequest.contains("\r\n\r\n"))
                return;
            // With the socket as context, the pending answer is dropped if the socket goes first,
            // as when the late server is destroyed before its 6 seconds are over.
            QTimer::singleShot(DelayMs, socket, [this, socket] {
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(Body.size())
                              + "\r\nConnection: close\r\n\r\n" + Body);
                // Closes only after the written bytes have been sent.
                socket->disconnectFromHost();
            });
        });
    }
    QSslServer Server;
    QByteArray Body;
    int DelayMs;
};

class UpdateCheckTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Made once and shared by the suite's tests, as is the trust in it set below.
        Certificate = new TestCertificate;
        MakeTestCertificate(*Certificate);
        if (Certificate->error.isEmpty()) {
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.addCaCertificate(Certificate->certificate);
            // The default is process-wide, so the update check's own connections can accept the
            // certificate without any test setting in the checker.
            QSslConfiguration::setDefaultConfiguration(configuration);
        }
    }
    static void TearDownTestSuite()
    {
        delete Certificate;
        Certificate = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure here skips the test's body, so a missing certificate is reported with
        // its reason.
        ASSERT_TRUE(Certificate->error.isEmpty()) << Certificate->error.toStdString();
        // Settings live in a global object; without this, the UpdateCheckPath set by one test
        // could reach the next.
        Central::GlobalConfiguration().Clear();
        Central::GlobalConfiguration().SetPath(Folder.filePath(QStringLiteral("PosewrightConfig.txt")));
    }
    void PointAt(quint16 port)
    {
        ASSERT_TRUE(Central::GlobalConfiguration().Set(QStringLiteral("UpdateCheckHost"), QStringLiteral("localhost:%1").arg(port)));
    }

    static TestCertificate* Certificate;
    QTemporaryDir Folder;
};
TestCertificate* UpdateCheckTest::Certificate = nullptr;

TEST_F(UpdateCheckTest, ReplyTable)
{
    struct Case {
        const char* body;
        bool newer;
        const char* version;
        const char* logLine; // "" when the reply is read
    };
    // The 1.1.9 and 1.1.10 rows pin a numeric comparison with a running version of 1.1.9: as text,
    // "1.1.10" would sort before "1.1.9". A version that is read but not newer is still reported.
    const Case cases[] = {
        {"1.2.0;x", true, "1.2.0", ""},
        {"2.0.0;1", true, "2.0.0", ""},
        {"1.1.10;1", true, "1.1.10", ""},
        {"1.1.9;1", false, "1.1.9", ""},
        {"1.0.12;1", false, "1.0.12", ""},
        {"1.2.0;;x", true, "1.2.0", ""},
        {"1.2;x", false, "0.0.0", "Version Size Incorrect, should be 3 versions seperated by dots such as a.b.c "},
        {"1.2.0", false, "0.0.0", "Error Reading Version from Cloud"},
        {"1.2.0;", false, "0.0.0", "Error Reading Version from Cloud"},
        {"a.b.c;x", false, "0.0.0", ""},
    };
    // One controller serves all rows, so a failed reply must also reset the version: "1.2;x" has
    // to give 0.0.0 although the row before it left 1.2.0.
    Central::TAVOCentral central;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // A new server per row starts with an empty LastRequest and has its own port, hence
        // PointAt() inside the loop.
        VersionServer server(*Certificate, c.body, 0);
        PointAt(server.Port());
        LogCapture log;
        EXPECT_EQ(central.CheckForUpdate(), c.newer);
        EXPECT_EQ(central.GetNewAppVersion().toStdString(), c.version);
        if (*c.logLine) {
            EXPECT_TRUE(log.Contains(c.logLine)) << log.Text();
        }
        if (c.newer) {
            EXPECT_TRUE(log.Contains(std::string("A new version is Available ") + c.version + ". Get It Now")) << log.Text();
        }
        // The request names the path and the product, nothing about the user.
        EXPECT_TRUE(server.LastRequest.startsWith("GET /Downloads/VersionCheckPWX.php HTTP/1.1\r\n")) << server.LastRequest.constData();
        EXPECT_TRUE(server.LastRequest.contains("User-Agent: PosewrightUpdateCheck/1.0\r\n"));
    }
}

TEST_F(UpdateCheckTest, ConfiguredPathIsAsked)
{
    VersionServer server(*Certificate, "1.1.9;1", 0);
    PointAt(server.Port());
    ASSERT_TRUE(Central::GlobalConfiguration().Set(QStringLiteral("UpdateCheckPath"), QStringLiteral("/v/check.txt")));
    Central::TAVOCentral central;
    central.CheckForUpdate();
    EXPECT_TRUE(server.LastRequest.startsWith("GET /v/check.txt HTTP/1.1\r\n")) << server.LastRequest.constData();
    EXPECT_EQ(central.GetNewAppVersion(), QStringLiteral("1.1.9"));
}

// A failed check never claims the latest version, and writes it to the log file only: the start-up
// check shows nothing, and the interface tells a user who asked.
TEST_F(UpdateCheckTest, LateAndUnreachableServersSayTheCheckFailed)
{
    Central::TAVOCentral central;
    Logger::TAVOLogger logger;
    QSignalSpy lines(&logger, &Logger::TAVOLogger::signal2log);
    {
        // The answer is due after 6000 ms and the check must last at least 4900 ms, so a time-out
        // outside that span fails the test.
        VersionServer late(*Certificate, "9.0.0;x", 6000);
        PointAt(late.Port());
        LogCapture log;
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(central.CheckForUpdate());
        // It waited for the time-out and gave up before the answer (which would name 9.0.0).
        EXPECT_GE(clock.elapsed(), 4900);
        EXPECT_EQ(central.GetNewAppVersion(), QStringLiteral("0.0.0"));
        EXPECT_TRUE(log.Contains("Error Reading Version from Cloud")) << log.Text();
    }
    quint16 closedPort = 0;
    {
        // The probe gets a free port and releases it at the end of the block, leaving a port
        // number where nothing listens.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    PointAt(closedPort);
    {
        LogCapture log;
        EXPECT_FALSE(central.CheckForUpdate());
        EXPECT_TRUE(log.Contains("Could not check for updates")) << log.Text();
    }
    EXPECT_EQ(central.GetNewAppVersion(), QStringLiteral("0.0.0"));
    // The spy has watched since before both checks, so this covers the time-out and the refused
    // connection.
    EXPECT_EQ(lines.size(), 0) << "no message line";
}

// The controller registers itself with the update checker when it is made, and the checker lets go of
// it when it goes.
TEST(UpdateCheckerController, TheControllerRegistersItselfAndIsForgottenWhenItGoes)
{
    {
        // The inner block destroys the controller before the second expectation.
        Central::TAVOCentral central;
        EXPECT_EQ(Central::GlobalCloudAccess().GetController(), &central);
    }
    EXPECT_EQ(Central::GlobalCloudAccess().GetController(), nullptr);
}

// A server whose certificate is not trusted is a failed check, not a version.
TEST_F(UpdateCheckTest, UntrustedServerIsAFailedCheck)
{
    VersionServer server(*Certificate, "9.9.9;x", 0);
    PointAt(server.Port());
    const QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
    QSslConfiguration bare = trusted;
    // With no CA certificates left, the self-signed certificate has nothing to vouch for it and
    // the handshake fails.
    bare.setCaCertificates({});
    QSslConfiguration::setDefaultConfiguration(bare);
    Central::TAVOCentral central;
    // EXPECT rather than ASSERT, so that a failure still reaches the last line, which restores the
    // trust the other tests need.
    EXPECT_FALSE(central.CheckForUpdate());
    EXPECT_EQ(central.GetNewAppVersion(), QStringLiteral("0.0.0"));
    QSslConfiguration::setDefaultConfiguration(trusted);
}

} // namespace
} // namespace TAVO::Testing
