// The controller's update-check and feedback-mail commands.
#include "app/central/Configuration.h"
#include "app/central/TAVOCentral.h"
#include "app/network/FeedbackMail.h"
#include "app/network/UpdateCheck.h"
#include "core/log/TAVOLogger.h"

#include <QDesktopServices>
#include <QUrl>

#include <spdlog/spdlog.h>

#include <tuple>

#ifndef POSEWRIGHT_SITE_HOST
#define POSEWRIGHT_SITE_HOST "www.posewright.example"
#endif

namespace TAVO::Central {

// Blocks until the check ends, then compares the versions as tuples, major first: 2.0.0 ranks
// above 1.9.9. False means either that nothing newer exists or that the check failed; only the log
// tells them apart.
bool TAVOCentral::CheckForUpdate()
{
    TAVOCloudAccess& access = GlobalCloudAccess();
    access.CheckForUpdate();
    int major = 0, minor = 0, patch = 0;
    access.GetNewAppVersion(major, minor, patch);
    if (!access.HasVersion()) {
        // The log file only: a start-up check shows nothing; the interface tells a user who asked.
        spdlog::warn("Could not check for updates");
        return false;
    }
    if (std::tie(major, minor, patch) > std::tie(VersionMajor, VersionMinor, VersionPatch)) {
        spdlog::warn("A new version is Available {}. Get It Now", GetNewAppVersion().toStdString());
        return true;
    }
    return false;
}

// Formats what the last check stored and sends no request itself, so it reads "0.0.0" before the
// first check and after a failed one.
QString TAVOCentral::GetNewAppVersion()
{
    int major = 0, minor = 0, patch = 0;
    GlobalCloudAccess().GetNewAppVersion(major, minor, patch);
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

QString TAVOCentral::GetSiteAddress()
{
    const QString host = GlobalConfiguration().Get(QStringLiteral("SiteHost"));
    // The scheme is put in front here, so SiteHost must hold the bare host. Callers append a path
    // that begins with a slash.
    return QStringLiteral("https://") + (host == QStringLiteral("NULL") || host.isEmpty() ? QStringLiteral(POSEWRIGHT_SITE_HOST) : host);
}

void TAVOCentral::GotoDownloadLink()
{
    QDesktopServices::openUrl(QUrl(GetSiteAddress() + QStringLiteral("/posewright/#features")));
}

void TAVOCentral::gotoURL(QString url)
{
    // fromUserInput also accepts text without a scheme and completes it.
    QDesktopServices::openUrl(QUrl::fromUserInput(url));
}

QString TAVOCentral::GetFeedbackAddress()
{
    return ConfiguredFeedbackAddress();
}

QString TAVOCentral::GetFeedbackName()
{
    return ConfiguredFeedbackName();
}

// Returns 0 as soon as the mail is handed over, which says nothing about delivery; the outcome
// arrives later through feedbackSendFinished.
int TAVOCentral::SendEmail(QString sendername, QString senderaddress, QString recievername, QString recieveraddress,
                           QString subject, QString textbody)
{
    // One mailer is made on first use and found again as a child afterwards. Connecting only at
    // creation keeps each outcome from being delivered more than once.
    auto* mailer = findChild<FeedbackMailer*>(QString(), Qt::FindDirectChildrenOnly);
    if (!mailer) {
        mailer = new FeedbackMailer(this);
        connect(mailer, &FeedbackMailer::finished, this, &TAVOCentral::feedbackSendFinished);
    }
    MailMessage message{sendername, senderaddress, recievername + QStringLiteral("<") + recieveraddress + QStringLiteral(">"),
                        subject, textbody};
    mailer->Send(ConfiguredMailRelay(), message);
    return 0;
}

} // namespace TAVO::Central
