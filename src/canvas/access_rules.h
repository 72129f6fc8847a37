#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace velmora {

// Which addresses may be asked and which of them carry the token: the
// Canvas host as typed into the settings, the token, the "Authorization"
// header, and the redirects a reply may lead to. Pure: nothing here touches
// the network.
class AccessRules {
public:
    // What typed into the host field names the Canvas host: a host name or IP
    // address (IPv6 in brackets) with an optional port from 1 to 65535, or
    // a pasted "https://" address of one with at most a "/" after it. Gives
    // "host" or "host:port", the host lower-cased. Anything else (a user name
    // or password, a path, a query, a fragment, another scheme, blanks inside)
    // gives nullopt, and `problem` says why in words for the settings form.
    static std::optional<QString> canvasHost(const QString& typed, QString* problem = nullptr);
    // The token without surrounding white space; nullopt, with `problem`
    // saying why, when what remains is not one line of printable characters.
    static std::optional<QString> canvasToken(const QString& typed, QString* problem = nullptr);

    // True when `url` is https on the Canvas host and port named by `host`
    // (port 443 when it names none).
    static bool isCanvasHost(const QUrl& url, const QString& host);
    // "Bearer " + the token without surrounding white space. Throws
    // InvalidCredentials for a token canvasToken refuses.
    static QByteArray authorizationValue(const QString& token);
    // The "Authorization" value a request to `url` carries with these
    // credentials: nullopt for any address but the Canvas host. Throws
    // InvalidCredentials when the host or the token cannot be used, wherever
    // the request goes.
    static std::optional<QByteArray> authorizationFor(const QUrl& url, const QString& host,
                                                      const QString& token);

    // An absolute address with a host, which a request can be sent to.
    static bool isUsableAddress(const QUrl& url);
    // The statuses whose "location" is followed.
    static bool isRedirect(int status);
    // Where a redirect from `current` to `location` (the header's bytes)
    // leads. Throws NetworkError when it would leave https.
    static QUrl redirectTarget(const QUrl& current, const QByteArray& location);
};

} // namespace velmora
