/*
 * Fetches the newest version number over HTTPS and keeps it for later reading. CheckForUpdate
 * sends the request and spins a local event loop until the reply or the timer ends it, then passes
 * the body through CheckForUpdateFinished to EvaluateReply, which fills the three stored numbers.
 * Callers run the check first and then read the result with HasVersion and GetNewAppVersion.
 */
#include "app/network/UpdateCheck.h"

#include "app/central/Configuration.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QTimer>

#include <spdlog/spdlog.h>

#include <cstdio>

#ifndef POSEWRIGHT_SITE_HOST
#define POSEWRIGHT_SITE_HOST "www.posewright.example"
#endif

namespace TAVO::Central {

namespace {

QString ConfiguredOr(const char* key, const QString& fallback)
{
    const QString value = GlobalConfiguration().Get(QString::fromLatin1(key));
    return value == QStringLiteral("NULL") || value.isEmpty() ? fallback : value;
}

// Leading blanks and a sign allowed, trailing characters ignored; no digits at all reads as 0.
int LeadingInteger(const QString& text)
{
    const std::string bytes = text.toStdString();
    long value = 0;
    if (std::sscanf(bytes.c_str(), "%ld", &value) != 1)
        return 0;
    return static_cast<int>(value);
}

} // namespace

QUrl TAVOCloudAccess::CheckUrl()
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // The host entry may carry a port ("host:port").
    const QString host = ConfiguredOr("UpdateCheckHost", QStringLiteral(POSEWRIGHT_SITE_HOST));
    const int colon = host.lastIndexOf(QLatin1Char(':'));
    // An entry of "host:8443" splits into the host and port 8443. Without a colon no port is set
    // and the HTTPS default applies.
    if (colon > 0) {
        url.setHost(host.left(colon));
        url.setPort(host.mid(colon + 1).toInt());
    } else {
        url.setHost(host);
    }
    url.setPath(ConfiguredOr("UpdateCheckPath", QString::fromLatin1(DefaultPath)));
    return url;
}

bool TAVOCloudAccess::CheckForUpdate()
{
    // Locals are destroyed in reverse order, so the manager and its reply go before the loop and
    // the timer they are connected with.
    QTimer timer;
    timer.setSingleShot(true);
    QEventLoop loop;
    QNetworkAccessManager manager;
    QNetworkRequest request(CheckUrl());
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("PosewrightUpdateCheck/1.0"));
    QNetworkReply* reply = manager.get(request);
    if (!connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit)
        || !connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit))
        spdlog::critical("CheckForUpdate  QObject::connect ERROR");
    timer.start(TimeoutMs);
    // Calling exec after the reply has already finished would miss its quit and wait for the
    // timer.
    if (!reply->isFinished())
        loop.exec();
    CheckForUpdateFinished(reply);
    // The manager aborts and deletes a reply still running.
    return false;
}

void TAVOCloudAccess::CheckForUpdateFinished(QNetworkReply* reply)
{
    // A reply that has not finished is read as it stands (usually nothing).
    EvaluateReply(reply ? reply->readAll() : QByteArray());
}

void TAVOCloudAccess::EvaluateReply(const QByteArray& body)
{
    // Cleared first, so a reply rejected below cannot leave the version of an earlier check in
    // place.
    Major = Minor = Patch = 0;
    // "2.4.1;notes" gives two parts and passes. Empty parts are skipped, so "2.4.1;" gives one and
    // is rejected, as is text with a second filled field after the first.
    const QStringList parts = QString::fromUtf8(body).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (parts.size() != 2) {
        spdlog::critical("Error Reading Version from Cloud");
        return;
    }
    const QStringList numbers = parts[0].split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (numbers.size() != 3) {
        spdlog::critical("Version Size Incorrect, should be 3 versions seperated by dots such as a.b.c ");
        return;
    }
    // Trailing characters are ignored, so "1beta" counts as 1. gotUpdate follows only when all
    // three numbers have been stored.
    Major = LeadingInteger(numbers[0]);
    Minor = LeadingInteger(numbers[1]);
    Patch = LeadingInteger(numbers[2]);
    emit gotUpdate();
}

void TAVOCloudAccess::GetNewAppVersion(int& major, int& minor, int& patch) const
{
    major = Major;
    minor = Minor;
    patch = Patch;
}

void TAVOCloudAccess::sslErrors(const QList<QSslError>& errors)
{
    for (const QSslError& error : errors)
        std::fprintf(stderr, "SSL error: %s\n", error.errorString().toLocal8Bit().constData());
}

TAVOCloudAccess& GlobalCloudAccess()
{
    // Created on the first call and kept until the process ends. As a QObject it belongs to the
    // thread that makes that call.
    static TAVOCloudAccess access;
    return access;
}

} // namespace TAVO::Central
