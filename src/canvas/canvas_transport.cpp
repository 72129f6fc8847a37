/*
 * Sends HTTP requests as coroutines that end in a whole reply or an exception. List reads run from
 * getPaginated through getPages and getPageReplies to get, which repeats throttled requests and
 * leaves each attempt to getFollowingRedirects; forms go through sendMultipart. Both routes meet
 * in makeRequest, which settles the headers, and complete, which gathers the body under a size cap
 * and a deadline. Requests to the Canvas host share m_gate, whose pace follows the quota seen in
 * replies, and Activity objects counted in m_active drive the busy signal.
 */
#include "canvas/canvas_transport.h"

#include "json/format_error.h"
#include "canvas/access_rules.h"
#include "canvas/canvas_errors.h"
#include "canvas/log_redactor.h"
#include "canvas/multipart_form.h"
#include "canvas/page_trail.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QTimer>
#include <array>
#include <memory>

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "0"
#endif

namespace velmora {

// Request lines only (method, address, status); headers are never logged.
Q_LOGGING_CATEGORY(lcNetwork, "velmora.network", QtWarningMsg)

namespace {

// complete may be resumed by a signal of the very reply it owns, so the deletion is left to the
// event loop.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Errors Qt derives from an HTTP status: the reply itself arrived whole and
// goes back to the caller.
bool isHttpStatusError(QNetworkReply::NetworkError error) {
    // A 404 gives ContentNotFoundError and a 503 ServiceUnavailableError, both inside these
    // ranges; a 400 gives ProtocolInvalidOperationError, which lies outside them and is named on
    // its own.
    return (error >= QNetworkReply::ContentAccessDenied &&
            error <= QNetworkReply::UnknownContentError) ||
           error == QNetworkReply::ProtocolInvalidOperationError ||
           (error >= QNetworkReply::InternalServerError &&
            error <= QNetworkReply::UnknownServerError);
}

QString shown(const QUrl& url) {
    return LogRedactor::redactedUrl(url);
}

// Refuses an address no request may go to, naming it without its secrets.
void requireUsable(const QUrl& url) {
    if (!AccessRules::isUsableAddress(url))
        throw NetworkError(QNetworkReply::ProtocolUnknownError,
                           QStringLiteral("not a usable address: %1").arg(shown(url)));
}

} // namespace

CanvasTransport::CanvasTransport(QObject* parent)
    : CanvasTransport(Options{}, parent) {}

CanvasTransport::CanvasTransport(Options options, QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_transferTimeout(options.transferTimeout)
    , m_requestDeadline(options.requestDeadline)
    , m_maxReplyBytes(options.maxReplyBytes)
    , m_throttleRetries(options.throttleRetries)
    , m_throttleDelay(options.throttleDelay)
    , m_lowRateLimit(options.lowRateLimit)
    , m_gate(options.requestsInFlight) {
    // The option wins over the environment variable. A file without a readable certificate only
    // logs a warning; m_ssl then stays unset and requests use the default TLS configuration.
    const QString caFile =
        options.caFile.isEmpty() ? qEnvironmentVariable("VELMORA_CA_FILE") : options.caFile;
    if (!caFile.isEmpty()) {
        m_extraCa = QSslCertificate::fromPath(caFile, QSsl::Pem,
                                              QSslCertificate::PatternSyntax::FixedString);
        if (m_extraCa.isEmpty())
            qCWarning(lcNetwork) << "no certificates could be read from" << caFile;
    }
    if (!m_extraCa.isEmpty()) {
        // Added to the system's trust, never in place of verification.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(m_extraCa);
        m_ssl = ssl;
    }
}

CanvasTransport::~CanvasTransport() = default;

// Activities nest: a get inside getPageReplies raises the count to 2, so it does not reach 0
// between pages.
CanvasTransport::Activity::Activity(CanvasTransport* transport)
    : m_transport(transport) {
    if (++transport->m_active == 1 && !transport->m_busyShown) {
        transport->m_busyShown = true;
        Q_EMIT transport->busyChanged(true);
    }
}

// The count must drop even when a settle is already queued, so the decrement comes before that
// test. A transport destroyed earlier leaves m_transport null and nothing to count.
CanvasTransport::Activity::~Activity() {
    if (!m_transport || --m_transport->m_active > 0 || m_transport->m_settlePending)
        return;
    // The next step of the same work usually starts before control returns
    // to the event loop: only a quiet turn ends the busy spell.
    m_transport->m_settlePending = true;
    QMetaObject::invokeMethod(m_transport.data(), &CanvasTransport::settleBusy,
                              Qt::QueuedConnection);
}

// When one request ends and the next starts in the same turn, the count is back at 1 here and no
// signal goes out. Clearing m_settlePending first lets the end of that next request queue a new
// settle.
void CanvasTransport::settleBusy() {
    m_settlePending = false;
    if (m_active > 0 || !m_busyShown)
        return;
    m_busyShown = false;
    Q_EMIT busyChanged(false);
}

void CanvasTransport::setRequestsInFlight(int count) {
    m_gate.setLimit(count);
}

// A throttled reply slows the gate whatever its header says. Otherwise, with m_lowRateLimit at
// 100, a remaining quota of 99.5 slows it and 100 lifts the slowdown; a reply without a readable
// number changes nothing.
void CanvasTransport::noteRateLimit(const CanvasReply& reply) {
    if (isThrottled(reply)) {
        m_gate.setSlowed(true);
        return;
    }
    bool ok = false;
    const double remaining = reply.header("x-rate-limit-remaining").toDouble(&ok);
    if (ok)
        m_gate.setSlowed(remaining < m_lowRateLimit);
}

// Called anew for each redirect hop, so the token is judged against the address actually asked.
// Unusable credentials throw even when that address is not the Canvas host.
QNetworkRequest CanvasTransport::makeRequest(const QUrl& url,
                                             const std::optional<Credentials>& credentials) const {
    requireUsable(url);
    QNetworkRequest request(url);
    // If Qt followed redirects itself, the hops would bypass redirectTarget and the fresh choice
    // of the Authorization header.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(int(m_transferTimeout.count()));
    // The size cap bounds what a compressed body expands to; Qt's own check
    // would refuse some bodies under it and others past it, with a message
    // that does not say why.
    request.setDecompressedSafetyCheckThreshold(-1);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("Velmora/" VELMORA_VERSION));
    if (m_ssl)
        request.setSslConfiguration(*m_ssl);
    if (credentials) {
        if (const std::optional<QByteArray> authorization =
                AccessRules::authorizationFor(url, credentials->host, credentials->token))
            request.setRawHeader("Authorization", *authorization);
    }
    return request;
}

// Takes ownership of networkReply and waits for it to finish. Any HTTP status is returned, 404 and
// 500 included; exceptions stand for a reply that was too large, late or broken. `allowed` is what
// remains of the deadline and counts only when m_requestDeadline is above zero.
QCoro::Task<CanvasReply> CanvasTransport::complete(QNetworkReply* networkReply, QByteArray method,
                                                   std::chrono::milliseconds allowed) {
    const std::unique_ptr<QNetworkReply, DeleteLater> owned(networkReply);
    enum class Cut { none, tooLarge, pastDeadline };
    Cut cut = Cut::none;
    CanvasReply reply;
    const qint64 cap = m_maxReplyBytes;

    // The body is taken as it arrives, so that it is counted after Qt has
    // decompressed it and the reply is cut off the moment it passes the cap.
    // The abort waits for the event loop: aborting finishes the reply, which
    // would resume this coroutine from inside the handler that is cutting off.
    const auto cutOff = [networkReply, &cut](Cut why) {
        // The first reason stands: a deadline that expires before the queued abort runs must not
        // turn ReplyTooLarge into TimeoutError.
        if (cut != Cut::none)
            return;
        cut = why;
        QMetaObject::invokeMethod(networkReply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    // A declared length above the cap ends the exchange early; a smaller one lets the buffer be
    // reserved in one go.
    const auto announced = [networkReply, cap, &reply, &cutOff] {
        const QVariant length = networkReply->header(QNetworkRequest::ContentLengthHeader);
        if (!length.isValid())
            return;
        if (length.toLongLong() > cap)
            cutOff(Cut::tooLarge);
        else if (reply.body.isEmpty())
            reply.body.reserve(length.toLongLong());
    };
    const auto take = [networkReply, cap, &reply, &cut, &cutOff] {
        if (cut != Cut::none)
            return;
        // With a cap of 100 and 90 bytes held, 10 more are taken but 11 cut the reply off: the
        // body may equal the cap, not pass it.
        const qint64 available = networkReply->bytesAvailable();
        if (reply.body.size() + available > cap) {
            cutOff(Cut::tooLarge);
            return;
        }
        const qsizetype start = reply.body.size();
        // Reads straight into the enlarged buffer; the truncate then drops the unfilled part and
        // treats a failed read (-1) as zero bytes.
        reply.body.resize(start + available);
        const qint64 read = networkReply->read(reply.body.data() + start, available);
        reply.body.truncate(start + std::max<qint64>(read, 0));
    };
    QTimer deadline;
    deadline.setSingleShot(true);
    const std::array connections{
        connect(networkReply, &QNetworkReply::metaDataChanged, networkReply, announced),
        connect(networkReply, &QIODevice::readyRead, networkReply, take),
        connect(&deadline, &QTimer::timeout, networkReply,
                [&cutOff] { cutOff(Cut::pastDeadline); }),
    };
    // Nothing may reach this frame once it is gone.
    const auto disconnectAll = qScopeGuard([&connections] {
        for (const QMetaObject::Connection& connection : connections)
            QObject::disconnect(connection);
    });
    // Earlier hops may have used up the time and left `allowed` at zero or below; the timer then
    // gets 1 ms.
    if (m_requestDeadline.count() > 0)
        deadline.start(std::max(allowed, std::chrono::milliseconds(1)));
    if (!networkReply->isFinished())
        co_await networkReply;
    deadline.stop();
    // Bytes may still be buffered when the reply finishes. This last take can itself pass the cap,
    // so `cut` is examined only afterwards.
    if (cut == Cut::none)
        take();

    const QVariant status = networkReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The cuts are tested before error(), where their abort shows up as OperationCanceledError,
    // which further down means the transfer time-out.
    if (cut == Cut::tooLarge) {
        qCDebug(lcNetwork).noquote()
            << method << shown(networkReply->url()) << "cut off: over" << cap << "bytes";
        throw ReplyTooLarge(cap, shown(networkReply->url()));
    }
    if (cut == Cut::pastDeadline) {
        qCDebug(lcNetwork).noquote()
            << method << shown(networkReply->url()) << "cut off: not whole within"
            << m_requestDeadline.count() << "ms";
        throw TimeoutError(QStringLiteral("the reply from %1 was not whole within %2 ms")
                               .arg(shown(networkReply->url()))
                               .arg(m_requestDeadline.count()));
    }
    const QNetworkReply::NetworkError error = networkReply->error();
    // Qt reports a body it could not expand with the codes it derives from
    // an HTTP error status, while the status itself is a success.
    if (error != QNetworkReply::NoError && status.isValid() && status.toInt() < 400 &&
        isHttpStatusError(error)) {
        qCDebug(lcNetwork).noquote()
            << method << shown(networkReply->url()) << "failed:" << networkReply->errorString();
        throw FormatError({}, "the body does not expand as its Content-Encoding says");
    }
    // A 404 has a valid status and a matching code, so it passes as a reply. A connection dropped
    // after a 200 has a valid status but a transport error, and throws.
    if (error != QNetworkReply::NoError && !(status.isValid() && isHttpStatusError(error))) {
        qCDebug(lcNetwork).noquote()
            << method << shown(networkReply->url()) << "failed:" << networkReply->errorString();
        // Nothing else aborts a reply: a cancelled one ran into the transfer time-out.
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            throw TimeoutError(QStringLiteral("no reply from %1 within %2 ms")
                                   .arg(shown(networkReply->url()))
                                   .arg(m_transferTimeout.count()));
        throw NetworkError(error, networkReply->errorString());
    }

    reply.status = status.toInt();
    reply.reason =
        networkReply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    reply.url = networkReply->url();
    const auto& pairs = networkReply->rawHeaderPairs();
    reply.headers.reserve(pairs.size());
    for (const auto& [name, value] : pairs)
        reply.headers.emplace_back(name.toLower(), value);
    reply.body.squeeze();
    qCDebug(lcNetwork).noquote() << method << shown(reply.url) << reply.status;
    co_return reply;
}

// A 403 counts only when its message speaks of the rate limit; other 403s go back to the caller as
// plain refusals.
bool CanvasTransport::isThrottled(const CanvasReply& reply) {
    return reply.status == 429 ||
           (reply.status == 403 && reply.serverMessage().contains(
                                       QLatin1String("Rate Limit Exceeded"), Qt::CaseInsensitive));
}

// With m_throttleRetries at 3 there are at most 4 attempts, each with a fresh deadline. Once they
// are used up, the throttled reply itself is returned, not an exception.
QCoro::Task<CanvasReply> CanvasTransport::get(QUrl url, std::optional<Credentials> credentials) {
    const Activity activity(this);
    QPointer<CanvasTransport> self(this);
    for (int attempt = 0;; ++attempt) {
        CanvasReply reply = co_await getFollowingRedirects(url, credentials);
        // The transport may be gone after the await, so `self` is tested before m_throttleRetries
        // is read.
        if (!self || !isThrottled(reply) || attempt >= m_throttleRetries)
            co_return reply;
        // The wait doubles per attempt, plus a random part of at most one delay that spreads out
        // requests throttled together. With a delay of 500 ms, attempt 0 waits 500 to 1000 ms and
        // attempt 2 waits 2000 to 2500 ms. Capping the shift at 10 limits the factor to 1024.
        const auto base = m_throttleDelay * (1 << std::min(attempt, 10));
        const auto wait = base + std::chrono::milliseconds(QRandomGenerator::global()->bounded(
                                     qint64(m_throttleDelay.count()) + 1));
        qCDebug(lcNetwork).noquote()
            << "throttled:" << shown(url) << "again in" << wait.count() << "ms";
        co_await QCoro::sleepFor(wait);
        if (!self)
            throw NetworkError(QNetworkReply::OperationCanceledError,
                               QStringLiteral("the request was abandoned"));
    }
}

QCoro::Task<CanvasReply>
CanvasTransport::getFollowingRedirects(QUrl url, std::optional<Credentials> credentials) {
    // One deadline for the whole chain, so that redirects do not lengthen it;
    // waiting for a place in the gate does not count against it.
    std::chrono::milliseconds left = m_requestDeadline;
    for (int hop = 0;; ++hop) {
        const QNetworkRequest request = makeRequest(url, credentials);
        // Only the Canvas host is spared a crowd; storage hosts serve files.
        const bool toCanvas = credentials && AccessRules::isCanvasHost(url, credentials->host);
        std::optional<RequestGate::Pass> pass;
        if (toCanvas)
            pass = co_await m_gate.enter();
        QElapsedTimer exchange;
        exchange.start();
        CanvasReply reply = co_await complete(m_network->get(request), "GET", left);
        // With 80 s allowed and 30 s spent on the first hop, the next one has 50 s.
        left -= std::chrono::milliseconds(exchange.elapsed());
        // The server's word on its quota counts before the place goes to the next request.
        if (toCanvas)
            noteRateLimit(reply);
        if (pass)
            co_await pass->giveBack();
        if (!AccessRules::isRedirect(reply.status) || !reply.hasHeader("location"))
            co_return reply;
        // The first request is hop 0, so maxRedirects redirects are followed before the next one
        // throws.
        if (hop == maxRedirects)
            throw NetworkError(
                QNetworkReply::TooManyRedirectsError,
                QStringLiteral("more than %1 redirects from %2").arg(maxRedirects).arg(shown(url)));
        url = AccessRules::redirectTarget(url, reply.header("location"));
    }
}

// The sink refers to `result` in this coroutine's frame, which lives until getPages has finished.
// The first page is taken over whole; later ones are appended by moving their elements.
QCoro::Task<std::vector<Json>> CanvasTransport::getPaginated(QUrl url, Credentials credentials) {
    std::vector<Json> result;
    co_await getPages(std::move(url), std::move(credentials),
                      [&result](std::vector<Json>& elements, const CanvasReply&) {
                          if (result.empty())
                              result = std::move(elements);
                          else
                              result.insert(result.end(), std::make_move_iterator(elements.begin()),
                                            std::make_move_iterator(elements.end()));
                      });
    co_return result;
}

QCoro::Task<> CanvasTransport::getPages(QUrl url, Credentials credentials, PageSink take) {
    co_await getPageReplies(std::move(url), std::move(credentials),
                            [&take](const CanvasReply& reply) {
                                Json page = reply.json();
                                if (!page.is_array())
                                    throw FormatError({}, std::string("expected a JSON array, got ") +
                                                              page.type_name());
                                // An empty page ends the list even if its "link" header names
                                // another, and `take` is not called for it.
                                if (page.empty())
                                    return false;
                                take(page.get_ref<Json::array_t&>(), reply);
                                return true;
                            });
}

QCoro::Task<> CanvasTransport::getPageReplies(QUrl url, Credentials credentials, ReplySink read) {
    const Activity activity(this);
    PageTrail trail(std::move(url), credentials.host, maxPages);
    for (;;) {
        const CanvasReply reply = co_await get(trail.current(), credentials);
        // Canvas answers an empty list with []; a 404 means the list is gone
        // or out of reach, and must not pass for an empty one.
        if (reply.status != 200)
            throw HttpError(reply.status, reply.serverMessage(), reply.url);
        // When `read` returns false the walk ends without the "link" header being looked at.
        if (!read(reply) || !trail.advance(reply.header("link")))
            break;
    }
}

QCoro::Task<CanvasReply> CanvasTransport::postMultipart(QUrl url, FormFields fields,
                                                        std::vector<FilePart> files,
                                                        std::optional<Credentials> credentials) {
    co_return co_await sendMultipart("POST", std::move(url), std::move(fields), std::move(files),
                                     std::move(credentials));
}

QCoro::Task<CanvasReply> CanvasTransport::putMultipart(QUrl url, FormFields fields,
                                                       std::optional<Credentials> credentials) {
    co_return co_await sendMultipart("PUT", std::move(url), std::move(fields), {},
                                     std::move(credentials));
}

// Makes a single exchange: a throttled reply or a redirect status is returned as it came.
// makeRequest runs first, so unusable credentials throw before a place in the gate is taken or the
// form is built.
QCoro::Task<CanvasReply> CanvasTransport::sendMultipart(QByteArray verb, QUrl url,
                                                        FormFields fields,
                                                        std::vector<FilePart> files,
                                                        std::optional<Credentials> credentials) {
    const Activity activity(this);
    const QNetworkRequest request = makeRequest(url, credentials);
    const bool toCanvas = credentials && AccessRules::isCanvasHost(url, credentials->host);
    std::optional<RequestGate::Pass> pass;
    if (toCanvas)
        pass = co_await m_gate.enter();
    auto* multipart = MultipartForm::build(fields, files);
    QNetworkReply* reply = verb == "POST" ? m_network->post(request, multipart)
                                          : m_network->sendCustomRequest(request, verb, multipart);
    // Qt reads the form while sending, so it must live as long as the reply; as its child it is
    // deleted with it.
    multipart->setParent(reply);
    CanvasReply result = co_await complete(reply, verb, m_requestDeadline);
    pass.reset();
    if (toCanvas)
        noteRateLimit(result);
    co_return result;
}

} // namespace velmora
