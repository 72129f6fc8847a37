#include "self_signed_certificate.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace velmora::sandbox {

bool SelfSignedCertificate::create(const QString& directory, QString* error) {
    const QDir dir(directory);
    const QString certPath = dir.filePath(QStringLiteral("ca.pem"));
    const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };

    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath,
                   QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-subj"),
                   QStringLiteral("/O=Velmora Canvas sandbox/CN=localhost"),
                   QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1")});
    if (!openssl.waitForStarted(10000))
        return fail(QStringLiteral("cannot run openssl: %1").arg(openssl.errorString()));
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0)
        return fail(QStringLiteral("openssl failed: %1")
                        .arg(QString::fromLocal8Bit(openssl.readAll()).trimmed()));

    QFile keyFile(keyPath);
    QFile certFile(certPath);
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read the certificate openssl wrote"));
    keyFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    key = QSslKey(keyFile.readAll(), QSsl::Ec);
    certificate = QSslCertificate(certFile.readAll());
    certificateFile = certPath;
    if (key.isNull() || certificate.isNull())
        return fail(QStringLiteral("openssl wrote an unreadable key or certificate"));
    return true;
}

} // namespace velmora::sandbox
