#pragma once
// A self-signed certificate for "localhost" and 127.0.0.1, made at run time with the openssl tool,
// for the local TLS servers of the network tests.
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

namespace TAVO::Testing {

struct TestCertificate {
    QTemporaryDir folder;
    QString certificateFile;
    QSslCertificate certificate;
    QSslKey key;
    // Empty when it was made; otherwise what went wrong.
    QString error;
};

// Makes the certificate and its key in a temporary folder.
void MakeTestCertificate(TestCertificate& out);

} // namespace TAVO::Testing
