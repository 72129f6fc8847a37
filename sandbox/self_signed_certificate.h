#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace velmora::sandbox {

// A key and a self-signed certificate for the loopback host names ("localhost",
// 127.0.0.1 and ::1), made with the openssl command-line tool. The certificate
// file is what clients add to their trusted CAs.
class SelfSignedCertificate {
public:
    // Writes "ca.pem" and "key.pem" into `directory`; false, with `error` set, on failure.
    bool create(const QString& directory, QString* error = nullptr);

    QSslCertificate certificate;
    QSslKey key;
    QString certificateFile;
};

} // namespace velmora::sandbox
