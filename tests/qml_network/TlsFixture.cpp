#include "TlsFixture.h"

#include <QFile>

#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

extern char** environ;

namespace TAVO::Testing {

void MakeTestCertificate(TestCertificate& out)
{
    out.certificateFile = out.folder.filePath(QStringLiteral("cert.pem"));
    const QString keyFile = out.folder.filePath(QStringLiteral("key.pem"));
    // glibc's posix_spawn, not QProcess: Qt starts a child that shares the parent's memory and runs
    // Qt code in it, which leaves ThreadSanitizer's state of the calling thread ignoring every later
    // lock, so the sanitizer run would report races on data that is in fact locked.
    const QString errorFile = out.folder.filePath(QStringLiteral("openssl.err"));
    const QByteArray keyPath = keyFile.toLocal8Bit();
    const QByteArray certificatePath = out.certificateFile.toLocal8Bit();
    const QByteArray errorPath = errorFile.toLocal8Bit();
    const char* arguments[] = {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                               "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
                               "-keyout", keyPath.constData(), "-out", certificatePath.constData(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "openssl", &actions, nullptr, const_cast<char* const*>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        QFile errors(errorFile);
        errors.open(QIODevice::ReadOnly);
        out.error = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(errors.readAll());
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
