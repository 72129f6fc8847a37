/*
 * Turns a host as typed, a path and query parameters into one https address, and throws on a host
 * AccessRules::canvasHost refuses before assembling anything.
 */
#include "canvas/canvas_address.h"

#include "canvas/access_rules.h"
#include "canvas/canvas_errors.h"

namespace velmora {

QUrl CanvasAddress::url(const QString& host, const QString& path, const QueryParams& query) {
    QString problem;
    const std::optional<QString> authority = AccessRules::canvasHost(host, &problem);
    if (!authority)
        throw InvalidCredentials(problem);
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setAuthority(*authority, QUrl::StrictMode);
    url.setPath(path);
    // encodeQuery yields plain ASCII, so fromLatin1 loses nothing.
    if (!query.empty())
        url.setQuery(QString::fromLatin1(encodeQuery(query)), QUrl::StrictMode);
    return url;
}

QByteArray CanvasAddress::encodeQuery(const QueryParams& query) {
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
            // An empty list adds nothing. The key "include[]" with the list a, b gives
            // include%5B%5D=a&include%5B%5D=b.
            for (const QString& element : std::get<QStringList>(value))
                add(key, element);
        }
    }
    return encoded;
}

} // namespace velmora
