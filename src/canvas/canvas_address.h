#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <utility>
#include <variant>
#include <vector>

namespace velmora {

// Query parameters in the order given. A list value puts the key into the
// query once per element.
using QueryValue = std::variant<QString, QStringList>;
using QueryParams = std::vector<std::pair<QString, QueryValue>>;

// The addresses of Canvas's API: the host's https address, a path and a
// query written the way Canvas reads lists ("include[]" once per value).
class CanvasAddress {
public:
    // "https://" + AccessRules::canvasHost(host) + path + "?" + query.
    // Throws InvalidCredentials for a host canvasHost refuses.
    static QUrl url(const QString& host, const QString& path, const QueryParams& query = {});
    // key=value pairs joined by "&", each side percent-encoded (only
    // unreserved characters stay as they are).
    static QByteArray encodeQuery(const QueryParams& query);
};

} // namespace velmora
