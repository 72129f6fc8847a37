/*
 * Answers each connection on loopback with one awkward HTTP reply, picked by the options given at
 * construction. The constructor's handlers gather a request head per socket and pass its target to
 * serve(), which writes the response head and then stops, leaves the rest to a trickle() timer, or
 * lets pump() refill the socket as it drains. Progress is kept per connection, while the options,
 * the compressed body and the byte counter are shared. listen() has to succeed before url() names
 * a usable port.
 */
#include "hostile_server.h"

#include <QTcpSocket>
#include <QTimer>

namespace velmora::test {

namespace {

constexpr qint64 pieceSize = 64 * 1024;
// What may wait in a socket's buffer before more is made.
constexpr qint64 queuedMost = 4 * pieceSize;

const char* const sentProperty = "hostileSent";

} // namespace

HostileServer::HostileServer(Options options, QObject* parent)
    : QObject(parent)
    , m_options(options) {
    // Made once, before any request: qCompress puts the length in front of
    // a zlib stream, which is what "deflate" means on the web.
    if (options.reply == Reply::compressed)
        m_compressed = qCompress(pageBytes(options.size, 0, options.size), 9).mid(4);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                // One request per connection is enough here: the head is
                // read whole, any body is ignored.
                QByteArray head = socket->property("hostileHead").toByteArray();
                // The stored head ends in a blank line only once it has been served, so whatever
                // arrives later is drained and dropped instead of starting a second reply.
                if (head.endsWith("\r\n\r\n"))
                    return (void)socket->readAll();
                head += socket->readAll();
                socket->setProperty("hostileHead", head);
                if (head.contains("\r\n\r\n")) {
                    // Cut behind the blank line, or body bytes from the same read would hide the
                    // ending that the check above looks for.
                    socket->setProperty("hostileHead", head.left(head.indexOf("\r\n\r\n") + 4));
                    serve(socket, head.split(' ').value(1));
                }
            });
        }
    });
}

bool HostileServer::listen() {
    return m_server.listen(QHostAddress::LocalHost);
}

QUrl HostileServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

// Size 10 with offset 0 and count 4 gives the opening bracket and three blanks; offset 4 and count
// 6 give five blanks and the closing one. The endless replies pass a size of -1, which no piece
// reaches, so their array never closes.
QByteArray HostileServer::pageBytes(qint64 size, qint64 offset, qint64 count) {
    QByteArray bytes(count, ' ');
    if (offset == 0 && count > 0)
        bytes[0] = '[';
    if (offset + count == size && count > 0)
        bytes[count - 1] = ']';
    return bytes;
}

qint64 HostileServer::bytesSent() const {
    return m_sent.load();
}

void HostileServer::send(QTcpSocket* socket, const QByteArray& bytes) {
    // Counts what the socket's buffer took, heads and chunk framing included, not what the client
    // has read.
    m_sent += socket->write(bytes);
}

void HostileServer::serve(QTcpSocket* socket, const QByteArray& target) {
    const qint64 size = m_options.size;
    switch (m_options.reply) {
    case Reply::page:
        send(socket, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                         QByteArray::number(size) + "\r\n\r\n");
        if (m_options.holdBody)
            return;
        break;
    case Reply::endlessBody:
        send(socket, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                     "Connection: close\r\n\r\n");
        break;
    case Reply::endlessChunks:
        send(socket, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                     "Transfer-Encoding: chunked\r\n\r\n");
        break;
    case Reply::compressed:
        send(socket, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                     "Content-Encoding: deflate\r\nContent-Length: " +
                         QByteArray::number(m_compressed.size()) + "\r\n\r\n" + m_compressed);
        return;
    case Reply::brokenCompressed:
        send(socket, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                     "Content-Encoding: deflate\r\nContent-Length: 7\r\n\r\n[1,2,3]");
        return;
    case Reply::trickledHead:
        send(socket, "HTTP/1.1 200 OK\r\n");
        // These 1,100,000 bytes hold no blank line, so the client never sees the head end.
        trickle(socket, QByteArray("X-Slow: 1\r\n").repeated(100'000));
        return;
    case Reply::trickledBody:
        send(socket, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                         QByteArray::number(size) + "\r\n\r\n");
        trickle(socket, pageBytes(size, 0, size));
        return;
    case Reply::trickledRedirects: {
        // "/hop/4" gives 4 and so redirects to "/hop/5"; a target outside "/hop/" counts as 0 and
        // starts the chain at "/hop/1".
        const int hop = target.startsWith("/hop/") ? target.mid(5).toInt() : 0;
        send(socket, "HTTP/1.1 302 Found\r\nLocation: /hop/" + QByteArray::number(hop + 1) +
                         "\r\nContent-Length: " + QByteArray::number(size) + "\r\n\r\n");
        trickle(socket, QByteArray(size, ' '));
        return;
    }
    }
    socket->setProperty(sentProperty, qint64(0));
    connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { pump(socket); });
    pump(socket);
}

// Tops the buffer up to 256 KB and returns; bytesWritten calls it again once the client has taken
// some. A client that stops reading thus stops the making of bytes as well.
void HostileServer::pump(QTcpSocket* socket) {
    qint64 sent = socket->property(sentProperty).toLongLong();
    while (socket->bytesToWrite() < queuedMost) {
        switch (m_options.reply) {
        case Reply::page: {
            // A size of 100000 goes out as 65536 and then 34464 bytes; the next count is 0 and
            // ends the body.
            const qint64 count = std::min(pieceSize, m_options.size - sent);
            if (count <= 0)
                return;
            send(socket, pageBytes(m_options.size, sent, count));
            sent += count;
            break;
        }
        case Reply::endlessBody:
            send(socket, pageBytes(-1, sent, pieceSize));
            sent += pieceSize;
            break;
        default: // endlessChunks
            // Each chunk is led by its length in hex, "10000" for 65536 bytes. The zero-length
            // chunk that would end the body is not sent.
            send(socket, QByteArray::number(pieceSize, 16) + "\r\n" +
                             pageBytes(-1, sent, pieceSize) + "\r\n");
            sent += pieceSize;
            break;
        }
        socket->setProperty(sentProperty, sent);
    }
}

void HostileServer::trickle(QTcpSocket* socket, QByteArray text) {
    auto* timer = new QTimer(socket);
    // The closure owns the text and the position, so each connection drips at its own pace; the
    // timer is the socket's child and goes with it.
    connect(timer, &QTimer::timeout, socket,
            [this, socket, timer, text, at = qsizetype(0)]() mutable {
                if (at >= text.size())
                    return timer->stop();
                send(socket, text.mid(at++, 1));
            });
    timer->start(m_options.step);
}

} // namespace velmora::test
