/*
 * Builds the texts and codes of the exceptions that Canvas requests end in. Each constructor puts
 * its whole explanation into what(), and the network errors also keep a Qt error code.
 */
#include "canvas/canvas_errors.h"

#include "canvas/canvas_reply.h"

namespace velmora {

InvalidCredentials::InvalidCredentials(const QString& problem)
    : std::runtime_error(QStringLiteral("the Canvas host name or token cannot be used: %1")
                             .arg(problem)
                             .toStdString()) {}

// The base class is initialised before the members, so the text is formatted while message is
// still intact. 404 with "Not Found" gives "HTTP 404: Not Found".
HttpError::HttpError(int status, QString message, QUrl url)
    : std::runtime_error(QStringLiteral("HTTP %1: %2").arg(status).arg(message).toStdString())
    , m_status(status)
    , m_message(std::move(message))
    , m_url(std::move(url)) {}

NetworkError::NetworkError(QNetworkReply::NetworkError code, const QString& description)
    : std::runtime_error(description.toStdString())
    , m_code(code) {}

// The code is fixed here, so callers see TimeoutError even where Qt reported the cut as a
// cancelled operation.
TimeoutError::TimeoutError(const QString& description)
    : NetworkError(QNetworkReply::TimeoutError, description) {}

ReplyTooLarge::ReplyTooLarge(qint64 limit, const QString& shownUrl)
    : NetworkError(
          QNetworkReply::UnknownContentError,
          QStringLiteral("the reply from %1 is larger than %2 bytes").arg(shownUrl).arg(limit))
    , m_limit(limit) {}

HttpError HttpError::fromReply(const CanvasReply& reply) {
    return HttpError(reply.status, reply.serverMessage(), reply.url);
}

UnknownCourse::UnknownCourse(const std::string& courseId)
    : std::out_of_range("no course with the id \"" + courseId + "\" is known") {}

FileNotFound::FileNotFound(const QString& fileName)
    : std::runtime_error(
          QStringLiteral("file not found: %1 (the server gives no address or time for it)")
              .arg(fileName)
              .toStdString()) {}

} // namespace velmora
