#include "TlsFixture.h"

#include <QFile>
#include <QProcess>

namespace TAVO::Testing {

void MakeTestCertificate(TestCertificate& out)
{
    out.certificateFile = out.folder.filePath(QStringLiteral("cert.pem"));
    const QString keyFile = out.folder.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost", "-addext",
                   "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout", keyFile, "-out", out.certificateFile});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        out.error = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(openssl.readAllStandardError());
        return;
    }
    QFile certificate(out.certificateFile);
    QFile key(keyFile);
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("cannot read the certificate files");
        return;
    }
    out.certificate = QSslCertificate(certificate.readAll(), QSsl::Pem);
    out.key = QSslKey(key.readAll(), QSsl::Rsa, QSsl::Pem);
    if (out.certificate.isNull() || out.key.isNull())
        out.error = QStringLiteral("the certificate or its key did not parse");
}

} // namespace TAVO::Testing
