#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QUrl>
#include <atomic>
#include <chrono>

class QTcpSocket;

namespace velmora::test {

// A plain HTTP server on loopback that answers every request with one kind of
// reply a hostile or broken server sends and the sandbox does not: too large,
// never ending, or dripping in. Bodies are made as they are sent, so that a
// server of gigabytes holds a few hundred kilobytes at a time. Serves on the
// thread it lives on.
class HostileServer : public QObject {
    Q_OBJECT
public:
    enum class Reply {
        // "Content-Length" of `size`, then `size` body bytes (none when
        // `holdBody`): a page of that size.
        page,
        // No length and "Connection: close"; the body never ends.
        endlessBody,
        // Chunked; the chunks never end.
        endlessChunks,
        // "Content-Encoding: deflate": a few kilobytes on the wire, `size`
        // bytes once expanded.
        compressed,
        // "Content-Encoding: deflate" on a body that is not.
        brokenCompressed,
        // The status line at once, then one header byte every `step`, for ever.
        trickledHead,
        // The head at once, then one of `size` body bytes every `step`.
        trickledBody,
        // "/hop/N" is redirected to "/hop/N+1" by a 302 whose `size` body
        // bytes come one every `step`.
        trickledRedirects,
    };
    struct Options {
        Reply reply = Reply::page;
        qint64 size = 0;
        std::chrono::milliseconds step{0};
        bool holdBody = false;
    };

    explicit HostileServer(Options options, QObject* parent = nullptr);

    bool listen();
    QUrl url(const QString& path = QStringLiteral("/")) const;
    // What was handed to the sockets so far; safe from any thread.
    qint64 bytesSent() const;

    // Body text of a page of `size` bytes from `offset` on: a JSON array
    // of blanks ("[  ...  ]"), so that a whole one parses.
    static QByteArray pageBytes(qint64 size, qint64 offset, qint64 count);

private:
    void send(QTcpSocket* socket, const QByteArray& bytes);
    void serve(QTcpSocket* socket, const QByteArray& target);
    void pump(QTcpSocket* socket);
    void trickle(QTcpSocket* socket, QByteArray text);

    Options m_options;
    QTcpServer m_server;
    QByteArray m_compressed;
    std::atomic<qint64> m_sent{0};
};

} // namespace velmora::test
