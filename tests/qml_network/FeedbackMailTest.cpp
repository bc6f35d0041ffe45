// The feedback mail against a local SMTP server that upgrades with STARTTLS: the exact subject and
// body arrive, STARTTLS comes before the credentials, a relay without STARTTLS never gets them, a
// refused connection reports the failure, and the password reaches no log line.
#include "TlsFixture.h"
#include "app/central/Configuration.h"
#include "app/network/FeedbackMail.h"
#include "tests/support/LogCapture.h"

#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace TAVO::Testing {
namespace {

// One SMTP session at a time, recording what the client said.
class SmtpServer : public QTcpServer {
public:
    SmtpServer(const TestCertificate& certificate, bool offerStartTls) : Certificate(certificate), OfferStartTls(offerStartTls)
    {
        // Port 0 lets the system pick a free port, which the tests read back with serverPort() and
        // pass to Configure.
        listen(QHostAddress::LocalHost, 0);
    }

    // Sampled when AUTH arrives, so it also stays false when the client never authenticates; read
    // it together with sawAuth.
    bool tlsBeforeAuth = false;
    bool sawAuth = false;
    QByteArray authPlain;
    QByteArray mailFrom;
    QByteArray rcptTo;
    QByteArray data;
    bool delivered = false;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // The descriptor goes straight into a TLS-capable socket that starts in plain text, and
        // the base class is not called, so nextPendingConnection() has nothing to hand out.
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        QSslConfiguration configuration = socket->sslConfiguration();
        configuration.setLocalCertificate(Certificate.certificate);
        configuration.setPrivateKey(Certificate.key);
        // The server asks for no client certificate; checking the server's certificate is left to
        // the client.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->setSslConfiguration(configuration);
        connect(socket, &QSslSocket::readyRead, socket, [this, socket] { Read(socket); });
        // In SMTP the server speaks first, and the client waits for this 220 before its EHLO.
        socket->write("220 localhost test relay\r\n");
    }

private:
    void Read(QSslSocket* socket)
    {
        // TCP keeps no line boundaries: one read may hold half a command or several. Complete
        // lines are answered in order, and an unfinished tail stays in Buffer for the next
        // readyRead.
        Buffer += socket->readAll();
        qsizetype end;
        while ((end = Buffer.indexOf("\r\n")) >= 0) {
            const QByteArray line = Buffer.left(end);
            Buffer.remove(0, end + 2);
            Answer(socket, line);
        }
    }
    void Answer(QSslSocket* socket, const QByteArray& line)
    {
        // This state and InData are tested before the verbs, because a credentials line or a line
        // of mail text could otherwise be taken for a command.
        if (AwaitingCredentials) {
            AwaitingCredentials = false;
            authPlain = QByteArray::fromBase64(line);
            socket->write("235 ok\r\n");
            return;
        }
        if (InData) {
            if (line == ".") {
                InData = false;
                delivered = true;
                socket->write("250 queued\r\n");
            } else {
                // The transparency dot of a line that starts with a dot is the receiver's to drop.
                data += (line.startsWith("..") ? line.mid(1) : line) + "\r\n";
            }
            return;
        }
        const QByteArray verb = line.left(4).toUpper();
        if (verb == "EHLO") {
            QByteArray answer = "250-localhost\r\n";
            // STARTTLS is offered only on the plain connection; the EHLO that the client repeats
            // after the upgrade gets AUTH alone.
            if (OfferStartTls && !socket->isEncrypted())
                answer += "250-STARTTLS\r\n";
            answer += "250 AUTH PLAIN\r\n";
            socket->write(answer);
        } else if (verb == "STAR") {
            socket->write("220 go ahead\r\n");
            // The 220 has to leave unencrypted before the handshake begins, since the client
            // starts TLS only after reading it.
            socket->flush();
            socket->startServerEncryption();
        } else if (verb == "AUTH") {
            sawAuth = true;
            tlsBeforeAuth = socket->isEncrypted();
            // "AUTH PLAIN <credentials>", or "AUTH PLAIN" and the credentials on the next line.
            if (line.size() > 11) {
                // "AUTH PLAIN " is 11 characters, so the credentials begin at index 11; a bare
                // "AUTH PLAIN" has 10 and takes the 334 branch.
                authPlain = QByteArray::fromBase64(line.mid(11));
                socket->write("235 ok\r\n");
            } else {
                AwaitingCredentials = true;
                socket->write("334 \r\n");
            }
        } else if (verb == "MAIL") {
            mailFrom = line;
            socket->write("250 ok\r\n");
        } else if (verb == "RCPT") {
            rcptTo = line;
            socket->write("250 ok\r\n");
        } else if (verb == "DATA") {
            InData = true;
            socket->write("354 go\r\n");
        } else if (verb == "QUIT") {
            socket->write("221 bye\r\n");
            socket->disconnectFromHost();
        } else {
            socket->write("250 ok\r\n");
        }
    }

    // Held by reference, so the certificate must outlive the server; the fixture's member does, as
    // each server is local to a test body.
    const TestCertificate& Certificate;
    bool OfferStartTls;
    QByteArray Buffer;
    bool InData = false;
    bool AwaitingCredentials = false;
};

// Gives each test a fresh certificate and an emptied global configuration, then drives the real
// mailer against a server living in the same thread.
class FeedbackMailTest : public testing::Test {
protected:
    void SetUp() override
    {
        MakeTestCertificate(Certificate);
        ASSERT_TRUE(Certificate.error.isEmpty()) << Certificate.error.toStdString();
        // The configuration is shared by the whole process, so relay settings from an earlier test
        // would otherwise still apply here.
        Central::GlobalConfiguration().Clear();
        Central::GlobalConfiguration().SetPath(Folder.filePath(QStringLiteral("PosewrightConfig.txt")));
    }
    void Configure(quint16 port)
    {
        Central::Configuration& config = Central::GlobalConfiguration();
        ASSERT_TRUE(config.Set("MailRelayHost", "localhost"));
        ASSERT_TRUE(config.Set("MailRelayPort", QString::number(port)));
        ASSERT_TRUE(config.Set("MailRelayUser", "relay-account"));
        ASSERT_TRUE(config.Set("MailRelayPassword", Password));
        // The certificate is self-signed, so it serves as its own CA; with it the client can
        // verify "localhost".
        ASSERT_TRUE(config.Set("MailRelayCAFile", Certificate.certificateFile));
    }
    // Sends through the mailer and waits for its outcome.
    bool Send(const Central::MailMessage& message)
    {
        Central::FeedbackMailer mailer;
        // The spy is attached before Send so that no outcome is missed. wait() runs the event
        // loop, which also drives SmtpServer, and it returns true only for a signal emitted while
        // it waits. The mailer must therefore report even an immediate failure from the event
        // loop, not from inside Send.
        QSignalSpy finished(&mailer, &Central::FeedbackMailer::finished);
        mailer.Send(Central::ConfiguredMailRelay(), message);
        EXPECT_TRUE(finished.wait(30000));
        // The signal's first argument is the success flag; a timeout leaves the spy empty and
        // counts as failure.
        return !finished.isEmpty() && finished.first().first().toBool();
    }

    const QString Password = QStringLiteral("s3cret-relay-pass");
    TestCertificate Certificate;
    QTemporaryDir Folder;
    // The recipient has no space before "<", and the last body line starts with a dot, so address
    // formatting and dot-stuffing are both exercised.
    const Central::MailMessage Message{"Posewright", "feedback@example.org", "Feedback Team<feedback@example.org>",
                                       "[Feedback][4/5][Pos][Standalone][ver: 1.1.9]",
                                       "Sender Email ID : user@example.net\nGreat tool.\n.dot line stays"};
};

TEST_F(FeedbackMailTest, ReachesTheRelayOverStartTlsWithTheExactSubjectAndBody)
{
    SmtpServer server(Certificate, true);
    Configure(server.serverPort());
    LogCapture log;
    EXPECT_TRUE(Send(Message)) << log.Text();
    ASSERT_TRUE(server.delivered);
    EXPECT_TRUE(server.sawAuth);
    EXPECT_TRUE(server.tlsBeforeAuth);
    // AUTH PLAIN is an empty identity, NUL, user, NUL, password: 1 + 13 + 1 + 17 = 32 bytes. The
    // length is given explicitly because the leading NUL would otherwise end the literal at once.
    EXPECT_EQ(server.authPlain, QByteArray("\0relay-account\0s3cret-relay-pass", 32));
    EXPECT_EQ(server.mailFrom, "MAIL FROM:<feedback@example.org>");
    EXPECT_EQ(server.rcptTo, "RCPT TO:<feedback@example.org>");
    // The line breaks on both sides prove that the subject is a whole header line, neither folded
    // nor encoded.
    EXPECT_TRUE(server.data.contains("\r\nSubject: [Feedback][4/5][Pos][Standalone][ver: 1.1.9]\r\n")) << server.data.constData();
    EXPECT_TRUE(server.data.contains("From: Posewright <feedback@example.org>\r\n"));
    EXPECT_TRUE(server.data.contains("To: Feedback Team <feedback@example.org>\r\n"));
    // The body as typed (a line that starts with a dot included), with the wire's line ends.
    const qsizetype bodyStart = server.data.indexOf("\r\n\r\n") + 4;
    EXPECT_EQ(server.data.mid(bodyStart), "Sender Email ID : user@example.net\r\nGreat tool.\r\n.dot line stays\r\n");
    EXPECT_EQ(log.Text().find(Password.toStdString()), std::string::npos);
}

TEST(FeedbackMailText, TypedLineBreaksCannotAddHeaders)
{
    const Central::MailMessage message{"Name\r\nBcc: a@example.org", "me@example.net\r\nRCPT TO:<b@example.org>",
                                       "Feedback Team<feedback@example.org>", "Hi\nX-Injected: 1", "Body"};
    const QString mail = QString::fromStdString(Central::ComposeMail(message));
    // Only the part before the first blank line is split, so body text cannot affect the header
    // checks.
    const QStringList lines = mail.left(mail.indexOf(QStringLiteral("\r\n\r\n"))).split(QStringLiteral("\r\n"));
    for (const QString& line : lines) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("Bcc:"))) << line.toStdString();
        EXPECT_FALSE(line.startsWith(QStringLiteral("X-Injected:"))) << line.toStdString();
        EXPECT_FALSE(line.startsWith(QStringLiteral("RCPT"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r'))) << line.toStdString();
    }
    // The line break in the subject turns into one space, leaving the injected text as harmless
    // subject content on the same line.
    EXPECT_TRUE(lines.contains(QStringLiteral("Subject: Hi X-Injected: 1")));
    // The address is taken from between the angle brackets, so the line break and the text before
    // them never reach an envelope command.
    EXPECT_EQ(Central::AddressOf(QStringLiteral("me@example.net\r\nRCPT TO:<b@example.org>")), "b@example.org");
}

TEST_F(FeedbackMailTest, RelayWithoutStartTlsNeverGetsTheCredentials)
{
    // With false, the EHLO answer still lists AUTH PLAIN but not STARTTLS, so the mailer has to
    // give up by itself rather than for want of a login method.
    SmtpServer server(Certificate, false);
    Configure(server.serverPort());
    LogCapture log;
    EXPECT_FALSE(Send(Message));
    EXPECT_FALSE(server.sawAuth);
    EXPECT_FALSE(server.delivered);
    EXPECT_EQ(log.Text().find(Password.toStdString()), std::string::npos) << log.Text();
}

TEST_F(FeedbackMailTest, RefusedConnectionAndMissingRelayFail)
{
    // Listening briefly finds a port that was free; the probe closes at the end of its scope, so
    // connecting there is refused.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    Configure(closedPort);
    LogCapture log;
    EXPECT_FALSE(Send(Message));
    EXPECT_NE(log.Text().find("SendEmail: the mail was not sent"), std::string::npos) << log.Text();
    EXPECT_EQ(log.Text().find(Password.toStdString()), std::string::npos);

    // With no relay configured at all, the mailer must still emit finished with false, or Send
    // would run into its 30-second timeout.
    Central::GlobalConfiguration().Clear();
    EXPECT_FALSE(Send(Message));
}

} // namespace
} // namespace TAVO::Testing
