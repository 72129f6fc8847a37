#include "canvas/access_rules.h"

#include "canvas/canvas_errors.h"
#include "canvas/log_redactor.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace velmora {

namespace {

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
    if (const std::optional<QString> authority = AccessRules::canvasHost(host))
        url.setAuthority(*authority, QUrl::StrictMode);
    return url;
}

} // namespace

std::optional<QString> AccessRules::canvasHost(const QString& typed, QString* problem) {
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

std::optional<QString> AccessRules::canvasToken(const QString& typed, QString* problem) {
    const QString token = typed.trimmed();
    if (isPrintable(token))
        return token;
    if (problem)
        *problem = QStringLiteral(
            "The token must be one line of printable characters, as Canvas shows it");
    return std::nullopt;
}
bool AccessRules::isCanvasHost(const QUrl& url, const QString& host) {
    const QUrl canvas = canvasAuthority(host);
    return canvas.isValid() && !canvas.host().isEmpty() && url.isValid() &&
           url.scheme() == QLatin1String("https") && url.host() == canvas.host() &&
           url.port(443) == canvas.port(443);
}

QByteArray AccessRules::authorizationValue(const QString& token) {
    QString problem;
    const std::optional<QString> usable = canvasToken(token, &problem);
    if (!usable)
        throw InvalidCredentials(problem);
    return "Bearer " + usable->toUtf8();
}

std::optional<QByteArray> AccessRules::authorizationFor(const QUrl& url, const QString& host,
                                                        const QString& token) {
    QString problem;
    if (!canvasHost(host, &problem))
        throw InvalidCredentials(problem);
    // Checked for every address: a token that cannot go to Canvas stops
    // the request wherever it goes.
    QByteArray authorization = authorizationValue(token);
    if (!isCanvasHost(url, host))
        return std::nullopt;
    return authorization;
}

bool AccessRules::isUsableAddress(const QUrl& url) {
    return url.isValid() && !url.isRelative() && !url.host().isEmpty();
}

bool AccessRules::isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QUrl AccessRules::redirectTarget(const QUrl& current, const QByteArray& location) {
    const QUrl next = current.resolved(QUrl::fromEncoded(location));
    if (current.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https"))
        throw NetworkError(QNetworkReply::InsecureRedirectError,
                           QStringLiteral("refused redirect from https to %1")
                               .arg(LogRedactor::redactedUrl(next)));
    return next;
}

} // namespace velmora
