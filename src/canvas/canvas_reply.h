#pragma once

#include "json/json_fields.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <utility>
#include <vector>

namespace velmora {

// Header names with their values, in the order received.
using HeaderList = std::vector<std::pair<QByteArray, QByteArray>>;

// A whole HTTP reply: status, headers and the complete body.
struct CanvasReply {
    int status = 0;
    QByteArray reason;
    // The address that answered (after any redirects).
    QUrl url;
    // Names in lower case; a header sent on several lines appears once, its
    // values joined with ", " (QNetworkReply does the joining; the "link"
    // values split the same either way).
    HeaderList headers;
    QByteArray body;

    // The header's value, or an empty array when absent. `name` in lower case.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;

    // The "charset" parameter of the content type, empty when none is named.
    QByteArray charset() const;
    // The body decoded with that charset; Latin-1 when none or an unknown one
    // is named. For plain-text bodies such as error messages.
    QString text() const;
    // The body parsed as JSON, read as UTF-8 whatever charset is named: JSON
    // is UTF-8 (RFC 8259). A leading byte order mark is skipped. Throws
    // FormatError when it is not JSON.
    Json json() const;
    // json() when it is an object; FormatError otherwise.
    Json jsonObject() const;
    // Throws HttpError, with the server's message, for a status outside 2xx.
    void requireSuccess() const;
    // What the server said about a refused request: the messages of Canvas's
    // {"errors": [{"message": ...}]}, or {"message": ...}, or the first line
    // of a plain-text body, else the reason phrase.
    QString serverMessage() const;
};

} // namespace velmora
