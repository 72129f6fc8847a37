#include "http_connection.h"

#include <QDateTime>
#include <QLocale>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <optional>

namespace velmora::sandbox {

namespace {

// Decodes a chunked body starting at `from`; nothing while it is incomplete.
// `end` is set to the first byte after the body.
std::optional<QByteArray> dechunk(const QByteArray& buffer, qsizetype from, qsizetype& end,
                                  bool& malformed) {
    QByteArray body;
    qsizetype pos = from;
    while (true) {
        const qsizetype lineEnd = buffer.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return std::nullopt;
        bool ok = false;
        const qsizetype size =
            buffer.mid(pos, lineEnd - pos).split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0) {
            malformed = true;
            return std::nullopt;
        }
        pos = lineEnd + 2;
        if (size == 0) {
            // Trailer lines up to an empty line.
            while (true) {
                const qsizetype trailerEnd = buffer.indexOf("\r\n", pos);
                if (trailerEnd < 0)
                    return std::nullopt;
                const bool last = trailerEnd == pos;
                pos = trailerEnd + 2;
                if (last) {
                    end = pos;
                    return body;
                }
            }
        }
        if (buffer.size() < pos + size + 2)
            return std::nullopt;
        body += buffer.mid(pos, size);
        pos += size + 2;
    }
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, QObject* parent)
    : QObject(parent)
    , socket_(socket) {
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::readRequests);
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
        closed_ = true;
        deleteLater();
    });
    QMetaObject::invokeMethod(this, &HttpConnection::readRequests, Qt::QueuedConnection);
}

void HttpConnection::readRequests() {
    if (closed_)
        return;
    buffer_ += socket_->readAll();
    if (busy_)
        return;
    RecordedRequest request;
    if (takeRequest(request)) {
        busy_ = true;
        sentContinue_ = false;
        Q_EMIT requestReceived(this, request);
    }
}

bool HttpConnection::takeRequest(RecordedRequest& request) {
    const qsizetype headEnd = buffer_.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (buffer_.size() > maxHeadSize)
            refuse(431);
        return false;
    }
    const QList<QByteArray> lines = buffer_.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        refuse(400);
        return false;
    }
    request.method = requestLine[0];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            refuse(400);
            return false;
        }
        request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }

    qsizetype end = headEnd + 4;
    if (request.header("Transfer-Encoding").toLower().contains("chunked")) {
        bool malformed = false;
        const auto body = dechunk(buffer_, headEnd + 4, end, malformed);
        if (malformed) {
            refuse(400);
            return false;
        }
        if (!body) {
            if (buffer_.size() - headEnd > maxBodySize)
                refuse(413);
            return false;
        }
        request.body = *body;
    } else {
        bool ok = true;
        const QByteArray lengthText = request.header("Content-Length");
        const qsizetype length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
        if (!ok || length < 0) {
            refuse(400);
            return false;
        }
        if (length > maxBodySize) {
            refuse(413);
            return false;
        }
        if (buffer_.size() < headEnd + 4 + length) {
            if (!sentContinue_ &&
                request.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0) {
                sentContinue_ = true;
                socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            return false;
        }
        request.body = buffer_.mid(headEnd + 4, length);
        end = headEnd + 4 + length;
    }
    buffer_.remove(0, end);

    QByteArray target = requestLine[1];
    if (target.startsWith("http://") || target.startsWith("https://")) {
        const QUrl url = QUrl::fromEncoded(target);
        target = url.path(QUrl::FullyEncoded).toLatin1();
        if (url.hasQuery())
            target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    }
    const qsizetype question = target.indexOf('?');
    request.path = QUrl::fromPercentEncoding(question < 0 ? target : target.left(question));
    if (question >= 0) {
        // Forms write a blank as "+"; QUrlQuery would keep it as a plus sign.
        QByteArray query = target.mid(question + 1);
        query.replace('+', "%20");
        // Keys and values are kept decoded ("include[]", not "include%5B%5D") so
        // that lookups by their plain names work; only "%" stays escaped.
        const auto escape = [](QString text) {
            return text.replace(QLatin1Char('%'), QLatin1String("%25"));
        };
        QList<QPair<QString, QString>> items;
        for (const auto& [key, value] :
             QUrlQuery(QString::fromLatin1(query)).queryItems(QUrl::FullyDecoded))
            items.append({escape(key), escape(value)});
        request.query.setQueryItems(items);
    }
    request.host = QString::fromLatin1(request.header("Host"));

    const QByteArray connection = request.header("Connection").toLower();
    closeAfterReply_ = connection.contains("close") ||
                       (requestLine[2] == "HTTP/1.0" && !connection.contains("keep-alive"));
    return true;
}

void HttpConnection::send(const HttpReply& reply, Ending ending) {
    if (closed_ || !busy_)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                      HttpReply::reasonPhrase(reply.status) + "\r\n";
    head += "Date: " +
            QLocale::c()
                .toString(QDateTime::currentDateTimeUtc(), u"ddd, dd MMM yyyy hh:mm:ss 'GMT'")
                .toLatin1() +
            "\r\n";
    for (const auto& [name, value] : reply.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            head += name + ": " + value + "\r\n";
    }
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    if (closeAfterReply_)
        head += "Connection: close\r\n";
    head += "\r\n";

    if (ending == Ending::DropMidBody) {
        socket_->write(head + reply.body.left(reply.body.size() / 2));
        closed_ = true;
        socket_->disconnectFromHost();
        return;
    }
    socket_->write(head + reply.body);
    busy_ = false;
    if (closeAfterReply_) {
        closed_ = true;
        socket_->disconnectFromHost();
        return;
    }
    if (!buffer_.isEmpty() || socket_->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::readRequests, Qt::QueuedConnection);
}

void HttpConnection::refuse(int status) {
    HttpReply reply = HttpReply::text(status, "text/plain; charset=utf-8",
                                      QByteArray(HttpReply::reasonPhrase(status)) + '\n');
    busy_ = true;
    closeAfterReply_ = true;
    buffer_.clear();
    send(reply);
}

} // namespace velmora::sandbox
