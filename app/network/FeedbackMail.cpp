/*
 * Builds one plain-text mail and hands it to an SMTP relay through libcurl. FeedbackMailer::Send
 * starts a thread that runs SendMailBlocking, which checks the relay, lets ComposeMail turn the
 * message into bytes and has libcurl pull those bytes through ReadPayload. The result travels back
 * in a shared atomic and leaves as the finished signal on the mailer's thread. The configuration
 * helpers run in the caller, so the thread works on copies only.
 */
#include "app/network/FeedbackMail.h"

#include "app/central/Configuration.h"

#include <QDateTime>
#include <QLocale>
#include <QThread>
#include <QTimeZone>

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace TAVO::Central {

namespace {

// An entry reading NULL counts as not set and gives the fallback. The callers here pass none, so
// they get an empty string, which SendMailBlocking tests for the host, user and CA file. An entry
// that is itself empty passes through unchanged.
QString Configured(const char* key, const QString& fallback = {})
{
    const QString value = GlobalConfiguration().Get(QString::fromLatin1(key));
    return value == QStringLiteral("NULL") ? fallback : value;
}

// What the user typed into a name, subject or address stays on its own header line: a line break or
// other control character would start a header (or an SMTP command) of the user's making.
QString OneLine(const QString& text)
{
    QString line = text;
    for (QChar& c : line)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    return line;
}

// A header value with characters outside ASCII goes as one RFC 2047 encoded word.
std::string HeaderText(const QString& text)
{
    const QByteArray utf8 = OneLine(text).toUtf8();
    const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return utf8.toStdString();
    return "=?UTF-8?B?" + utf8.toBase64().toStdString() + "?=";
}

// Dropping every CR and writing CR LF for each LF makes "a\nb" and "a\r\nb" come out the same,
// with no doubled CR. A CR without an LF disappears.
std::string CrLf(const QString& text)
{
    std::string out;
    const std::string in = text.toUtf8().toStdString();
    // The extra fortieth is room for the added CRs, about one line break per 40 bytes: 4000 bytes
    // reserve 4100. It is only a hint, as the string still grows when lines are shorter.
    out.reserve(in.size() + in.size() / 40);
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\r')
            continue;
        if (in[i] == '\n')
            out += "\r\n";
        else
            out += in[i];
    }
    return out;
}

// The read position of one transfer. The text is borrowed, so it must outlive the transfer.
struct Upload {
    const std::string* text;
    size_t offset = 0;
};

// libcurl calls this until it returns 0, which marks the end of the mail. With 40000 bytes and
// room for 16384, the calls return 16384, 16384, 7232 and then 0.
size_t ReadPayload(char* buffer, size_t size, size_t count, void* user)
{
    auto* upload = static_cast<Upload*>(user);
    const size_t room = size * count;
    const size_t left = upload->text->size() - upload->offset;
    const size_t n = std::min(room, left);
    std::memcpy(buffer, upload->text->data() + upload->offset, n);
    upload->offset += n;
    return n;
}

} // namespace

MailRelaySettings ConfiguredMailRelay()
{
    MailRelaySettings relay;
    relay.host = Configured("MailRelayHost");
    const int port = Configured("MailRelayPort").toInt();
    // toInt gives 0 for empty or non-numeric text, so that falls back to 587 just as an
    // out-of-range 70000 does.
    relay.port = port > 0 && port < 65536 ? port : 587;
    relay.user = Configured("MailRelayUser");
    relay.password = Configured("MailRelayPassword");
    relay.caFile = Configured("MailRelayCAFile");
    return relay;
}

QString ConfiguredFeedbackAddress()
{
    return Configured("FeedbackAddress");
}

QString ConfiguredFeedbackName()
{
    return Configured("FeedbackName");
}

QString AddressOf(const QString& mailbox)
{
    const qsizetype open = mailbox.lastIndexOf(QLatin1Char('<'));
    const qsizetype close = mailbox.lastIndexOf(QLatin1Char('>'));
    // In "Help <a@b>" the brackets stand at 5 and 9, so mid(6, 3) yields "a@b". A missing or
    // reversed bracket leaves no pair, and the whole text is taken.
    if (open < 0 || close < open)
        return OneLine(mailbox).trimmed();
    return OneLine(mailbox.mid(open + 1, close - open - 1)).trimmed();
}

std::string ComposeMail(const MailMessage& message)
{
    // Splits at the same last "<" that AddressOf uses, so a "<" inside the name stays in the name.
    // Without any bracket lastIndexOf gives -1 and left(-1) returns the whole text, which then
    // serves as both name and address.
    const QString recipientName = message.recipient.left(message.recipient.lastIndexOf(QLatin1Char('<')));
    std::string mail;
    // The C locale keeps day and month names English whatever the user's language, and the fixed
    // +0000 holds only because the time is taken in UTC.
    mail += "Date: " + QLocale::c().toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss +0000")).toStdString() + "\r\n";
    mail += "From: " + HeaderText(message.senderName) + " <" + AddressOf(message.senderAddress).toStdString() + ">\r\n";
    mail += "To: " + HeaderText(recipientName) + " <" + AddressOf(message.recipient).toStdString() + ">\r\n";
    mail += "Subject: " + HeaderText(message.subject) + "\r\n";
    mail += "MIME-Version: 1.0\r\n";
    mail += "Content-Type: text/plain; charset=utf-8\r\n";
    mail += "Content-Transfer-Encoding: 8bit\r\n";
    mail += "\r\n";
    mail += CrLf(message.body);
    mail += "\r\n";
    return mail;
}

bool SendMailBlocking(const MailRelaySettings& relay, const MailMessage& message)
{
    if (relay.host.isEmpty()) {
        spdlog::critical("SendEmail: no mail relay is configured (MailRelayHost)");
        return false;
    }
    // libcurl's global set-up is not thread-safe; every mail thread passes here first.
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (!curl) {
        spdlog::critical("SendEmail: libcurl could not start");
        return false;
    }
    const std::string url = "smtp://" + relay.host.toStdString() + ":" + std::to_string(relay.port);
    const std::string user = relay.user.toStdString();
    const std::string password = relay.password.toStdString();
    const std::string from = "<" + AddressOf(message.senderAddress).toStdString() + ">";
    const std::string to = "<" + AddressOf(message.recipient).toStdString() + ">";
    const std::string caFile = relay.caFile.toStdString();
    const std::string text = ComposeMail(message);
    // libcurl gets a pointer to this struct, which points into text, so both must stay in scope
    // until curl_easy_perform returns.
    Upload upload{&text};
    curl_slist* recipients = curl_slist_append(nullptr, to.c_str());

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // STARTTLS is required: without it the transfer fails before any credential is sent.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    // With no user configured, no login data is set and the relay is used without an account.
    if (!user.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    }
    if (!caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    // libcurl does not copy this list, so it is freed only after the transfer.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadPayload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    // Keeps libcurl from using signals for its time-outs, which would not be safe with several
    // threads running.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);

    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK) {
        // libcurl's own text names the failure, never the credentials.
        spdlog::critical("SendEmail: the mail was not sent: {0}", curl_easy_strerror(result));
        return false;
    }
    spdlog::info("Completed Sending Email");
    return true;
}

// Threads holds only those whose finished handler has not run yet. Destroying a running QThread
// aborts the program, hence the wait. The handler no longer runs once this object is gone, so the
// delete here takes the place of its deleteLater, and that mail's outcome is not reported.
FeedbackMailer::~FeedbackMailer()
{
    for (QThread* thread : Threads) {
        thread->wait();
        delete thread;
    }
}

void FeedbackMailer::Send(const MailRelaySettings& relay, const MailMessage& message)
{
    // The finished signal orders the result after the send, but through Qt's own locks; the atomic
    // makes that hand-over visible in our code, so the sanitizer run checks it.
    auto success = std::make_shared<std::atomic<bool>>(false);
    QThread* thread = QThread::create(
        [relay, message, success] { success->store(SendMailBlocking(relay, message), std::memory_order_release); });
    Threads.push_back(thread);
    // Connected before start, so even a send that fails at once is reported. With this as context
    // the handler runs on the mailer's thread, which lets Threads go without a lock as long as
    // Send is called there too. The thread leaves the list before deleteLater, otherwise the
    // destructor could delete it a second time.
    connect(thread, &QThread::finished, this, [this, thread, success] {
        Threads.erase(std::remove(Threads.begin(), Threads.end(), thread), Threads.end());
        thread->deleteLater();
        emit finished(success->load(std::memory_order_acquire));
    });
    thread->start();
}

} // namespace TAVO::Central
