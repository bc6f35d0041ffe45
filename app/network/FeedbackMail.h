#pragma once
// The feedback mail: one plain-text mail through an SMTP relay, sent with libcurl on a thread of its
// own.
//
// The relay is reached on its submission port and must upgrade the connection with STARTTLS before
// anything else: libcurl is told to require TLS, so the account's credentials never cross a plain
// connection. Relay, account and mailbox come from the configuration (no secret is built in). The
// password never reaches a log, a message or a URL: credentials go to libcurl as options, transfer
// tracing stays off, and failures are logged with libcurl's error text alone.
#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QThread;

namespace TAVO::Central {

struct MailRelaySettings {
    QString host;
    int port = 587;
    QString user;
    QString password;
    // A file of CA certificates that the relay's certificate must chain to; empty: the system's.
    QString caFile;
};

struct MailMessage {
    QString senderName;
    QString senderAddress;
    // The one recipient as the text name + "<" + address + ">".
    QString recipient;
    QString subject;
    QString body;
};

// Relay settings from the configuration: MailRelayHost, MailRelayPort (587), MailRelayUser,
// MailRelayPassword, MailRelayCAFile.
MailRelaySettings ConfiguredMailRelay();
// The feedback mailbox and its display name: FeedbackAddress, FeedbackName.
QString ConfiguredFeedbackAddress();
QString ConfiguredFeedbackName();

// The mail's text as it goes on the wire (headers, a blank line, the body; CR LF line ends).
std::string ComposeMail(const MailMessage& message);
// The address inside "name<address>" (the text itself when it holds no angle brackets).
QString AddressOf(const QString& mailbox);

// Sends and waits for the relay's answer; false (with a log line) when the mail was not accepted.
bool SendMailBlocking(const MailRelaySettings& relay, const MailMessage& message);

// Runs each mail on its own thread and reports the outcome on the owner's thread through finished
// (a queued signal). Its destructor waits for mails still being sent.
class FeedbackMailer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~FeedbackMailer() override;
    void Send(const MailRelaySettings& relay, const MailMessage& message);

signals:
    void finished(bool success);

private:
    std::vector<QThread*> Threads;
};

} // namespace TAVO::Central
