#pragma once
// TAVOCloudAccess: asks the maker's web site over HTTPS which version is the newest.
//
// Request: GET https://<host><path> with the product's User-Agent and nothing that identifies the
// user. Host and path are configuration entries (UpdateCheckHost, UpdateCheckPath), defaulting to
// the build's site and "/Downloads/VersionCheckPWX.php". Reply: "major.minor.patch;<anything>".
// Every evaluation starts from 0.0.0, so a failed check (no network, TLS failure, time-out, a reply
// of another shape) leaves 0.0.0 and a critical log line. GUI thread only.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QString>
#include <QUrl>

class QNetworkReply;

namespace TAVO::Central {

class TAVOCloudAccess : public QObject {
    Q_OBJECT
public:
    static constexpr int TimeoutMs = 5000;
    static constexpr const char* DefaultPath = "/Downloads/VersionCheckPWX.php";

    // The URL the check asks, from the configuration.
    static QUrl CheckUrl();

    // Blocking check: a local event loop runs (the interface stays responsive) until the reply ends
    // or TimeoutMs pass. Returns false in every case; read the version afterwards.
    bool CheckForUpdate();
    // Reads the version from the reply text; logs and leaves 0.0.0 when it has another shape.
    void EvaluateReply(const QByteArray& body);
    // True when a version other than 0.0.0 is stored.
    bool HasVersion() const { return Major != 0 || Minor != 0 || Patch != 0; }
    // The controller registers itself when it is made; the pointer clears itself when it goes.
    void SetController(QObject* controller) { Controller = controller; }
    QObject* GetController() const { return Controller; }

signals:
    void gotUpdate();

public slots:
    void CheckForUpdateFinished(QNetworkReply* reply);
    void GetNewAppVersion(int& major, int& minor, int& patch) const;
    void sslErrors(const QList<QSslError>& errors);

private:
    int Major = 0;
    int Minor = 0;
    int Patch = 0;
    QPointer<QObject> Controller;
};

// The checker of the process.
TAVOCloudAccess& GlobalCloudAccess();

} // namespace TAVO::Central
