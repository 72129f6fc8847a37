#include "canvas_errors.h"

namespace velmora {

NoCredentials::NoCredentials()
    : std::runtime_error("no Canvas host name or token")
{
}

HttpError::HttpError(int status, QString message, QUrl url)
    : std::runtime_error(QStringLiteral("HTTP %1: %2").arg(status).arg(message).toStdString())
    , m_status(status)
    , m_message(std::move(message))
    , m_url(std::move(url))
{
}

NetworkError::NetworkError(QNetworkReply::NetworkError code, const QString& description)
    : std::runtime_error(description.toStdString())
    , m_code(code)
{
}

TimeoutError::TimeoutError(const QString& description)
    : NetworkError(QNetworkReply::TimeoutError, description)
{
}

KeychainError::KeychainError(int code, const QString& description)
    : std::runtime_error(description.toStdString())
    , m_code(code)
{
}

StorageError::StorageError(const QString& description)
    : std::runtime_error(description.toStdString())
{
}

} // namespace velmora
