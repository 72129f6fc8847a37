#pragma once

#include <QNetworkReply>
#include <QString>
#include <QUrl>
#include <stdexcept>

namespace velmora {

struct CanvasReply;

// The Canvas host or the token is set but cannot be used: a host with a user
// name, a path or another scheme, a token with a line break or another
// control character. Nothing has been sent. The text names the problem, never
// the token.
class InvalidCredentials : public std::runtime_error {
public:
    explicit InvalidCredentials(const QString& problem);
};

// A list request answered with a status other than 200. `message()` is the
// server's own explanation when its body carries one ({"errors":[{"message":
// ...}]} or {"message": ...}), otherwise the reason phrase.
class HttpError : public std::runtime_error {
public:
    HttpError(int status, QString message, QUrl url);
    // The error a refused reply stands for, with the server's own message.
    static HttpError fromReply(const CanvasReply& reply);

    int status() const { return m_status; }
    const QString& message() const { return m_message; }
    const QUrl& url() const { return m_url; }

private:
    int m_status;
    QString m_message;
    QUrl m_url;
};

// A course id for which no CourseInfo is held.
class UnknownCourse : public std::out_of_range {
public:
    explicit UnknownCourse(const std::string& courseId);
};

// The server lists a file but does not give what is needed to download it.
class FileNotFound : public std::runtime_error {
public:
    explicit FileNotFound(const QString& fileName);
};

// The request did not produce a whole HTTP reply: no connection, TLS failure,
// a connection dropped mid-body, a redirect loop, an unusable URL.
class NetworkError : public std::runtime_error {
public:
    NetworkError(QNetworkReply::NetworkError code, const QString& description);

    QNetworkReply::NetworkError code() const { return m_code; }

private:
    QNetworkReply::NetworkError m_code;
};

// Nothing was received for the transfer time-out (60 s unless configured),
// or the reply was not whole by the request deadline (80 s).
class TimeoutError : public NetworkError {
public:
    explicit TimeoutError(const QString& description);
};

// A reply body larger than the transport's cap, announced by its
// "Content-Length" or counted as it arrived (after decompression). The reply
// was cut off there; nothing of it is used.
class ReplyTooLarge : public NetworkError {
public:
    ReplyTooLarge(qint64 limit, const QString& shownUrl);

    qint64 limit() const { return m_limit; }

private:
    qint64 m_limit;
};

} // namespace velmora
