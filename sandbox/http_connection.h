#pragma once

#include "http_reply.h"
#include "recorded_request.h"

#include <QByteArray>
#include <QObject>

class QTcpSocket;

namespace velmora::sandbox {

// HTTP/1.1 on one accepted connection: reads requests one at a time (keep-alive,
// Content-Length or chunked bodies) and writes each reply when it is given.
// The next request is read only after the previous one has been answered, so
// replies keep their order even when they are delayed.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    enum class Ending {
        Complete,
        DropMidBody, // the headers and half the body, then the connection is closed
    };

    // Takes ownership of the socket.
    explicit HttpConnection(QTcpSocket* socket, QObject* parent = nullptr);

    // Answers the request handed out last by requestReceived.
    void send(const HttpReply& reply, Ending ending = Ending::Complete);

Q_SIGNALS:
    void requestReceived(velmora::sandbox::HttpConnection* connection,
                         const velmora::sandbox::RecordedRequest& request);

private:
    void readRequests();
    // Takes one whole request off the buffer; false when more bytes are needed.
    bool takeRequest(RecordedRequest& request);
    void refuse(int status);

    static constexpr qsizetype maxHeadSize = 64 * 1024;
    static constexpr qsizetype maxBodySize = 64 * 1024 * 1024;

    QTcpSocket* socket_;
    QByteArray buffer_;
    bool busy_ = false; // a request is waiting for its reply
    bool closeAfterReply_ = false;
    bool sentContinue_ = false;
    bool closed_ = false;
};

} // namespace velmora::sandbox
