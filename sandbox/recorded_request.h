#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

namespace velmora::sandbox {

// One request as the server received it, on either host.
struct RecordedRequest {
    QByteArray method; // "GET", "POST"
    QString host;      // Host header as sent ("localhost:43121")
    QString path;      // path without query, percent-decoded ("/api/v1/courses")
    QUrlQuery query;   // decoded: queryItemValue("include[]"); "+" read as a blank
                       // (ask with QUrl::FullyDecoded for values holding "%")
    QList<QPair<QByteArray, QByteArray>> headers; // raw header lines, names as sent
    QByteArray body;

    // Case-insensitive; several lines of one name are joined with ", ". Empty if none.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

} // namespace velmora::sandbox
