#include "canvas/canvas_transport.h"

#include "json/format_error.h"
#include "canvas/canvas_errors.h"
#include "canvas/log_redactor.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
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

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Errors Qt derives from an HTTP status: the reply itself arrived whole and
// goes back to the caller.
bool isHttpStatusError(QNetworkReply::NetworkError error) {
    return (error >= QNetworkReply::ContentAccessDenied &&
            error <= QNetworkReply::UnknownContentError) ||
           error == QNetworkReply::ProtocolInvalidOperationError ||
           (error >= QNetworkReply::InternalServerError &&
            error <= QNetworkReply::UnknownServerError);
}

QString shown(const QUrl& url) {
    return LogRedactor::redactedUrl(url);
}

// The form-data name and filename parameters are quoted strings; quotes and
// line breaks in them are percent-encoded the way browsers do.
QByteArray quoted(const QString& text) {
    QByteArray bytes = text.toUtf8();
    bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + bytes + '"';
}

// No control characters (line breaks, tabs), format characters (zero-width
// space) or unassigned code points.
bool isPrintable(const QString& text) {
    for (const char32_t c : text.toUcs4()) {
        if (!QChar::isPrint(c))
            return false;
    }
    return true;
}

// Four decimal numbers from 0 to 255 without leading zeros (which some
// resolvers read as octal).
bool isIpv4(const QString& host) {
    static const QRegularExpression dotted(
        QStringLiteral("^(0|[1-9][0-9]{0,2})\\.(0|[1-9][0-9]{0,2})\\.(0|[1-9][0-9]{0,2})\\."
                       "(0|[1-9][0-9]{0,2})$"));
    const QRegularExpressionMatch match = dotted.match(host);
    if (!match.hasMatch())
        return false;
    for (int i = 1; i <= 4; ++i) {
        if (match.capturedView(i).toInt() > 255)
            return false;
    }
    return true;
}

// A lower-case ASCII (ACE) host name: labels of letters, digits and inner
// hyphens. One that ends in a number is read as an IPv4 address by URL
// parsers and must be a whole one.
bool isHostName(const QString& host) {
    static const QRegularExpression number(QStringLiteral("^([0-9]+|0x[0-9a-f]*)$"));
    if (number.match(host.section(QLatin1Char('.'), -1)).hasMatch())
        return isIpv4(host);
    static const QRegularExpression label(QStringLiteral("^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?$"));
    if (host.size() > 253)
        return false;
    for (const QString& part : host.split(QLatin1Char('.'))) {
        if (!label.match(part).hasMatch())
            return false;
    }
    return true;
}

// The host part of an authority, normalised; nullopt when it is none.
std::optional<QString> normalisedHost(const QString& host) {
    if (host.startsWith(QLatin1Char('['))) {
        if (!host.endsWith(QLatin1Char(']')))
            return std::nullopt;
        const QString literal = host.mid(1, host.size() - 2);
        QHostAddress address;
        // A zone ("%eth0") means nothing to another machine.
        if (literal.contains(QLatin1Char('%')) || !address.setAddress(literal) ||
            address.protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
        return QLatin1Char('[') + address.toString() + QLatin1Char(']');
    }
    // Internationalised names go on the wire in their ASCII form.
    const QString ace = QString::fromLatin1(QUrl::toAce(host.toLower()));
    if (!isHostName(ace))
        return std::nullopt;
    return ace;
}

QUrl canvasAuthority(const QString& host) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    if (const std::optional<QString> authority = CanvasTransport::canvasHost(host))
        url.setAuthority(*authority, QUrl::StrictMode);
    return url;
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

CanvasTransport::Activity::Activity(CanvasTransport* transport)
    : m_transport(transport) {
    if (++transport->m_active == 1 && !transport->m_busyShown) {
        transport->m_busyShown = true;
        Q_EMIT transport->busyChanged(true);
    }
}

CanvasTransport::Activity::~Activity() {
    if (!m_transport || --m_transport->m_active > 0 || m_transport->m_settlePending)
        return;
    // The next step of the same work usually starts before control returns
    // to the event loop: only a quiet turn ends the busy spell.
    m_transport->m_settlePending = true;
    QMetaObject::invokeMethod(m_transport.data(), &CanvasTransport::settleBusy,
                              Qt::QueuedConnection);
}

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

std::optional<QString> CanvasTransport::canvasHost(const QString& typed, QString* problem) {
    const auto refuse = [problem](const char* text) -> std::optional<QString> {
        if (problem)
            *problem = QString::fromUtf8(text);
        return std::nullopt;
    };
    QString text = typed.trimmed();
    if (text.isEmpty())
        return refuse("No hostname provided");
    for (const QChar c : text) {
        if (c.isSpace())
            return refuse("The hostname must not contain blanks or line breaks");
    }
    if (!isPrintable(text))
        return refuse("The hostname contains characters that cannot be seen");

    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
    if (const QRegularExpressionMatch match = scheme.match(text); match.hasMatch()) {
        if (match.captured(1).toLower() != QLatin1String("https"))
            return refuse("Only https can be used: enter the hostname, or an address that "
                          "starts with https://");
        text.remove(0, match.capturedLength());
    }

    // The authority ends where a path, query or fragment begins, as in a URL.
    static const QRegularExpression authorityEnd(QStringLiteral("[/?#]"));
    const qsizetype end = text.indexOf(authorityEnd);
    const QString authority = end < 0 ? text : text.left(end);
    QString rest = end < 0 ? QString() : text.mid(end);
    if (authority.contains(QLatin1Char('@')))
        return refuse("Enter the hostname only: a user name or password does not belong here");
    if (rest.startsWith(QLatin1Char('/'))) {
        static const QRegularExpression pathEnd(QStringLiteral("[?#]"));
        const qsizetype pathSize = rest.indexOf(pathEnd);
        if ((pathSize < 0 ? rest.size() : pathSize) > 1)
            return refuse("Enter the hostname only, without a path");
        rest.remove(0, 1);
    }
    if (rest.startsWith(QLatin1Char('?')))
        return refuse("Enter the hostname only, without a query (\"?...\")");
    if (rest.startsWith(QLatin1Char('#')))
        return refuse("Enter the hostname only, without a fragment (\"#...\")");
    if (authority.isEmpty())
        return refuse("No hostname provided");

    QString host = authority;
    std::optional<QString> port;
    const qsizetype bracket = authority.lastIndexOf(QLatin1Char(']'));
    const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
    if (colon > bracket) {
        host = authority.left(colon);
        port = authority.mid(colon + 1);
    }
    if (!host.startsWith(QLatin1Char('[')) && host.contains(QLatin1Char(':')))
        return refuse("An IPv6 address goes in brackets, as in [2001:db8::1]:8443");
    if (port) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        const int number = digits.match(*port).hasMatch() ? port->toInt() : 0;
        if (number < 1 || number > 65535)
            return refuse("The port after \":\" must be a number from 1 to 65535");
        port = QString::number(number);
    }
    const std::optional<QString> name = normalisedHost(host);
    if (!name)
        return refuse("Not a valid hostname or IP address");
    return port ? *name + QLatin1Char(':') + *port : *name;
}

std::optional<QString> CanvasTransport::canvasToken(const QString& typed, QString* problem) {
    const QString token = typed.trimmed();
    if (isPrintable(token))
        return token;
    if (problem)
        *problem = QStringLiteral(
            "The token must be one line of printable characters, as Canvas shows it");
    return std::nullopt;
}

QUrl CanvasTransport::serverUrl(const QString& host, const QString& path,
                                const QueryParams& query) {
    QString problem;
    const std::optional<QString> authority = canvasHost(host, &problem);
    if (!authority)
        throw InvalidCredentials(problem);
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setAuthority(*authority, QUrl::StrictMode);
    url.setPath(path);
    if (!query.empty())
        url.setQuery(QString::fromLatin1(encodeQuery(query)), QUrl::StrictMode);
    return url;
}

QByteArray CanvasTransport::encodeQuery(const QueryParams& query) {
    QByteArray encoded;
    auto add = [&encoded](const QString& key, const QString& value) {
        if (!encoded.isEmpty())
            encoded += '&';
        encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    };
    for (const auto& [key, value] : query) {
        if (const QString* single = std::get_if<QString>(&value)) {
            add(key, *single);
        } else {
            for (const QString& element : std::get<QStringList>(value))
                add(key, element);
        }
    }
    return encoded;
}

bool CanvasTransport::isCanvasHost(const QUrl& url, const QString& host) {
    const QUrl canvas = canvasAuthority(host);
    return canvas.isValid() && !canvas.host().isEmpty() && url.isValid() &&
           url.scheme() == QLatin1String("https") && url.host() == canvas.host() &&
           url.port(443) == canvas.port(443);
}

QByteArray CanvasTransport::authorizationValue(const QString& token) {
    QString problem;
    const std::optional<QString> usable = canvasToken(token, &problem);
    if (!usable)
        throw InvalidCredentials(problem);
    return "Bearer " + usable->toUtf8();
}

QStringList CanvasTransport::linkValues(const QByteArray& header) {
    if (header.isEmpty())
        return {};
    static const QRegularExpression comma(QStringLiteral("[ \\t]*,[ \\t]*"));
    return QString::fromLatin1(header).split(comma);
}

std::optional<QString> CanvasTransport::nextLink(const QByteArray& header) {
    std::optional<QString> next;
    for (const QString& value : linkValues(header)) {
        const QStringList pieces = value.split(QStringLiteral("; "));
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            if (pieces[i] == QLatin1String("rel=\"next\"")) {
                QString url = pieces.front();
                url.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
                next = url;
                break;
            }
        }
    }
    return next;
}

QNetworkRequest CanvasTransport::makeRequest(const QUrl& url,
                                             const std::optional<Credentials>& credentials) const {
    QNetworkRequest request(url);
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
        QString problem;
        if (!canvasHost(credentials->host, &problem))
            throw InvalidCredentials(problem);
        // Checked for every address: a token that cannot go to Canvas stops
        // the request wherever it goes.
        const QByteArray authorization = authorizationValue(credentials->token);
        if (isCanvasHost(url, credentials->host))
            request.setRawHeader("Authorization", authorization);
    }
    return request;
}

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
        if (cut != Cut::none)
            return;
        cut = why;
        QMetaObject::invokeMethod(networkReply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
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
        const qint64 available = networkReply->bytesAvailable();
        if (reply.body.size() + available > cap) {
            cutOff(Cut::tooLarge);
            return;
        }
        const qsizetype start = reply.body.size();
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
    if (m_requestDeadline.count() > 0)
        deadline.start(std::max(allowed, std::chrono::milliseconds(1)));
    if (!networkReply->isFinished())
        co_await networkReply;
    deadline.stop();
    if (cut == Cut::none)
        take();

    const QVariant status = networkReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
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

bool CanvasTransport::isThrottled(const CanvasReply& reply) {
    return reply.status == 429 ||
           (reply.status == 403 && reply.serverMessage().contains(
                                       QLatin1String("Rate Limit Exceeded"), Qt::CaseInsensitive));
}

QCoro::Task<CanvasReply> CanvasTransport::get(QUrl url, std::optional<Credentials> credentials) {
    const Activity activity(this);
    QPointer<CanvasTransport> self(this);
    for (int attempt = 0;; ++attempt) {
        CanvasReply reply = co_await getFollowingRedirects(url, credentials);
        if (!self || !isThrottled(reply) || attempt >= m_throttleRetries)
            co_return reply;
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
        if (!url.isValid() || url.isRelative() || url.host().isEmpty())
            throw NetworkError(QNetworkReply::ProtocolUnknownError,
                               QStringLiteral("not a usable address: %1").arg(shown(url)));
        const QNetworkRequest request = makeRequest(url, credentials);
        // Only the Canvas host is spared a crowd; storage hosts serve files.
        const bool toCanvas = credentials && isCanvasHost(url, credentials->host);
        std::optional<RequestGate::Pass> pass;
        if (toCanvas)
            pass = co_await m_gate.enter();
        QElapsedTimer exchange;
        exchange.start();
        CanvasReply reply = co_await complete(m_network->get(request), "GET", left);
        left -= std::chrono::milliseconds(exchange.elapsed());
        // The server's word on its quota counts before the place goes to the next request.
        if (toCanvas)
            noteRateLimit(reply);
        if (pass)
            co_await pass->giveBack();
        if (!isRedirect(reply.status) || !reply.hasHeader("location"))
            co_return reply;
        if (hop == maxRedirects)
            throw NetworkError(
                QNetworkReply::TooManyRedirectsError,
                QStringLiteral("more than %1 redirects from %2").arg(maxRedirects).arg(shown(url)));
        const QUrl next = url.resolved(QUrl::fromEncoded(reply.header("location")));
        if (url.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https"))
            throw NetworkError(
                QNetworkReply::InsecureRedirectError,
                QStringLiteral("refused redirect from https to %1").arg(shown(next)));
        url = next;
    }
}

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
                                if (page.empty())
                                    return false;
                                take(page.get_ref<Json::array_t&>(), reply);
                                return true;
                            });
}

QCoro::Task<> CanvasTransport::getPageReplies(QUrl url, Credentials credentials, ReplySink read) {
    const Activity activity(this);
    // Pages already asked for: a next link back to one of them would page for ever.
    QSet<QString> visited;
    for (int pages = 1;; ++pages) {
        visited.insert(url.toString(QUrl::FullyEncoded));
        const CanvasReply reply = co_await get(url, credentials);
        // Canvas answers an empty list with []; a 404 means the list is gone
        // or out of reach, and must not pass for an empty one.
        if (reply.status != 200)
            throw HttpError(reply.status, reply.serverMessage(), reply.url);
        if (!read(reply))
            break;

        const std::optional<QUrl> next = nextPage(reply, url);
        if (!next)
            break;
        if (!isCanvasHost(*next, credentials.host))
            throw FormatError("link", "next page is not on the Canvas host over https: " +
                                          shown(*next).toStdString());
        if (visited.contains(next->toString(QUrl::FullyEncoded)))
            throw FormatError("link", "the server's paging is broken: the next page " +
                                          shown(*next).toStdString() + " was already read");
        if (pages >= maxPages)
            throw FormatError("link",
                              "the list is longer than " + std::to_string(maxPages) + " pages");
        url = *next;
    }
}

std::optional<QUrl> CanvasTransport::nextPage(const CanvasReply& reply, const QUrl& current) {
    const std::optional<QString> next = nextLink(reply.header("link"));
    if (!next)
        return std::nullopt;
    const QUrl candidate(*next, QUrl::StrictMode);
    if (!candidate.isValid())
        throw FormatError("link", "malformed next URL: " + shown(QUrl(*next)).toStdString());
    // The same query text again would fetch the same page for ever.
    if (candidate.query(QUrl::FullyEncoded) == current.query(QUrl::FullyEncoded))
        return std::nullopt;
    if (candidate.isRelative() || candidate.host().isEmpty())
        throw FormatError("link", "next URL is not absolute: " + shown(candidate).toStdString());
    return candidate;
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

QCoro::Task<CanvasReply> CanvasTransport::sendMultipart(QByteArray verb, QUrl url,
                                                        FormFields fields,
                                                        std::vector<FilePart> files,
                                                        std::optional<Credentials> credentials) {
    const Activity activity(this);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        throw NetworkError(QNetworkReply::ProtocolUnknownError,
                           QStringLiteral("not a usable address: %1").arg(shown(url)));
    const QNetworkRequest request = makeRequest(url, credentials);
    const bool toCanvas = credentials && isCanvasHost(url, credentials->host);
    std::optional<RequestGate::Pass> pass;
    if (toCanvas)
        pass = co_await m_gate.enter();
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto& [name, value] : fields) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=" + quoted(name));
        part.setBody(value.toUtf8());
        multipart->append(part);
    }
    for (const FilePart& file : files) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=" + quoted(file.field) +
                                                     "; filename=" + quoted(file.fileName));
        part.setRawHeader("Content-Type", file.contentType);
        part.setBody(file.content);
        multipart->append(part);
    }
    QNetworkReply* reply = verb == "POST" ? m_network->post(request, multipart)
                                          : m_network->sendCustomRequest(request, verb, multipart);
    multipart->setParent(reply);
    CanvasReply result = co_await complete(reply, verb, m_requestDeadline);
    pass.reset();
    if (toCanvas)
        noteRateLimit(result);
    co_return result;
}

} // namespace velmora
