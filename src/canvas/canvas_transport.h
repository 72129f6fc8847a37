#pragma once

#include "canvas/canvas_address.h"
#include "canvas/canvas_reply.h"
#include "canvas/multipart_form.h"
#include "canvas/request_gate.h"

#include <QCoroTask>
#include <QList>
#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace velmora {

Q_DECLARE_LOGGING_CATEGORY(lcNetwork)

// Builds and sends every request to Canvas and to the hosts Canvas points at.
//
// The "Authorization" header is decided for every single request and every
// redirect hop (AccessRules): it is added only when the address is https on
// the configured Canvas host and port. Upload and file storage hosts never
// see the token.
class CanvasTransport : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultTransferTimeout{60'000};
    // A reply still arriving after this long is cut off, however steadily
    // it trickles in.
    static constexpr std::chrono::milliseconds defaultRequestDeadline{80'000};
    // The most one reply body may hold, decompressed. The largest Canvas
    // page or configuration file the application reads is a few megabytes.
    static constexpr qint64 defaultMaxReplyBytes = 64 * 1024 * 1024;
    static constexpr int maxRedirects = 5;
    // No Canvas list the application reads is longer.
    static constexpr int maxPages = 10'000;
    static constexpr int defaultRequestsInFlight = 3;

    struct Options {
        // A PEM file of certificates to trust besides the system's. Empty:
        // the file named by VELMORA_CA_FILE, if that is set.
        QString caFile;
        // A reply that receives nothing for this long fails with TimeoutError.
        std::chrono::milliseconds transferTimeout = defaultTransferTimeout;
        // A throttled GET (429, or 403 "Rate Limit Exceeded") is tried again
        // this many times, after this delay doubled each time, plus up to the
        // delay again at random so that copies do not come back together.
        int throttleRetries = 4;
        std::chrono::milliseconds throttleDelay{1000};
        // Requests in flight to the Canvas host at once (1 to 6); one while
        // its "X-Rate-Limit-Remaining" is under lowRateLimit.
        int requestsInFlight = defaultRequestsInFlight;
        double lowRateLimit = 100.0;
        // A reply not whole within this long after it was sent fails with
        // TimeoutError; a GET's redirects share it. Zero turns it off.
        std::chrono::milliseconds requestDeadline = defaultRequestDeadline;
        // A reply whose body (decompressed) is announced or found to be
        // larger fails with ReplyTooLarge as soon as that is known.
        qint64 maxReplyBytes = defaultMaxReplyBytes;
    };

    // The Canvas host ("canvas.example.edu", "localhost:8443"; see
    // AccessRules::canvasHost) and the token as stored (it is trimmed when sent).
    struct Credentials {
        QString host;
        QString token;
    };

    using FilePart = MultipartForm::FilePart;

    explicit CanvasTransport(QObject* parent = nullptr);
    explicit CanvasTransport(Options options, QObject* parent = nullptr);
    ~CanvasTransport() override;

    // GET, following up to five redirects. Any status is returned; errors
    // below HTTP (connection, TLS, dropped body, time-out, a body past
    // maxReplyBytes) throw. Without credentials nothing carries a token.
    // Throttling is waited out (see Options) before its reply is returned.
    //
    // All requests: credentials whose host or token does not pass
    // AccessRules::canvasHost or canvasToken throw InvalidCredentials before anything is sent.
    QCoro::Task<CanvasReply> get(QUrl url, std::optional<Credentials> credentials);

    // All elements of all pages, following the "link" header's next
    // relation one page after the other. Any status other than 200 (404
    // included) throws HttpError. A next page that is not https on the Canvas
    // host, one already read, or more than maxPages pages throw FormatError.
    QCoro::Task<std::vector<Json>> getPaginated(QUrl url, Credentials credentials);
    // Receives one page of a list: its elements (which it may move from)
    // and the reply they came in.
    using PageSink = std::function<void(std::vector<Json>& elements, const CanvasReply& reply)>;
    // As getPaginated, but hands each page over as it arrives, so that a long
    // list is never held as JSON whole. An exception from `take` ends the walk.
    QCoro::Task<> getPages(QUrl url, Credentials credentials, PageSink take);
    // Receives one page's reply (status 200) and reads its body itself;
    // gives false for a page without elements, which ends the list.
    using ReplySink = std::function<bool(const CanvasReply& reply)>;
    // As getPages, for a reader that takes the body's text straight into
    // records without a document of the page.
    QCoro::Task<> getPageReplies(QUrl url, Credentials credentials, ReplySink read);

    // A multipart/form-data POST: the text fields in order, then the file
    // parts in order. Redirects are not followed: the caller reads
    // "location" itself.
    QCoro::Task<CanvasReply> postMultipart(QUrl url, FormFields fields, std::vector<FilePart> files,
                                           std::optional<Credentials> credentials);
    // The same as a PUT, for Canvas's updates (a file's or folder's settings).
    QCoro::Task<CanvasReply> putMultipart(QUrl url, FormFields fields,
                                          std::optional<Credentials> credentials);

    // True while a request is waiting for its turn, in flight, or sleeping
    // before a retry, and while a list is being paged through.
    bool busy() const { return m_busyShown; }

    // Clamped to RequestGate's range; requests already waiting follow the new limit.
    void setRequestsInFlight(int count);
    const RequestGate& gate() const { return m_gate; }

    const QList<QSslCertificate>& extraCaCertificates() const { return m_extraCa; }
    std::chrono::milliseconds transferTimeout() const { return m_transferTimeout; }
    std::chrono::milliseconds requestDeadline() const { return m_requestDeadline; }
    qint64 maxReplyBytes() const { return m_maxReplyBytes; }

Q_SIGNALS:
    // busy() changed. The first request after a quiet spell tells at once; the
    // end is told once the event loop has turned with nothing under way, so
    // one request following another (an upload's steps, a list's pages) makes
    // no flicker and a long load makes two signals in all.
    void busyChanged(bool busy);

private:
    // Counts one request (with its redirects, retries and sleeps) as under
    // way for as long as it lives.
    class Activity {
    public:
        explicit Activity(CanvasTransport* transport);
        Activity(const Activity&) = delete;
        Activity& operator=(const Activity&) = delete;
        ~Activity();

    private:
        QPointer<CanvasTransport> m_transport;
    };
    void settleBusy();

    // Every request is built here. Throws NetworkError for an address no
    // request may go to, InvalidCredentials for unusable credentials.
    QNetworkRequest makeRequest(const QUrl& url,
                                const std::optional<Credentials>& credentials) const;
    // One GET with its redirects.
    QCoro::Task<CanvasReply> getFollowingRedirects(QUrl url,
                                                   std::optional<Credentials> credentials);
    // Canvas's throttling: 429, or 403 with "Rate Limit Exceeded".
    static bool isThrottled(const CanvasReply& reply);
    // A multipart/form-data request with `verb` ("POST" or "PUT").
    QCoro::Task<CanvasReply> sendMultipart(QByteArray verb, QUrl url, FormFields fields,
                                           std::vector<FilePart> files,
                                           std::optional<Credentials> credentials);
    // Waits for the reply, reading its body as it arrives, then turns it into
    // a CanvasReply or throws. The size cap is kept here, and the request
    // deadline: `allowed` is what is left of it.
    QCoro::Task<CanvasReply> complete(QNetworkReply* reply, QByteArray method,
                                      std::chrono::milliseconds allowed);
    // Reads the server's remaining rate limit from a Canvas reply.
    void noteRateLimit(const CanvasReply& reply);

    QNetworkAccessManager* m_network;
    QList<QSslCertificate> m_extraCa;
    std::optional<QSslConfiguration> m_ssl;
    std::chrono::milliseconds m_transferTimeout;
    std::chrono::milliseconds m_requestDeadline;
    qint64 m_maxReplyBytes;
    int m_throttleRetries;
    std::chrono::milliseconds m_throttleDelay;
    double m_lowRateLimit;
    RequestGate m_gate;
    // Requests under way; busy() is what was last told.
    int m_active = 0;
    bool m_busyShown = false;
    bool m_settlePending = false;
};

} // namespace velmora
