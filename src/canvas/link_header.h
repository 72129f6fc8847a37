#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace velmora {

// Canvas's "link" header, which carries the addresses of a list's other pages.
class LinkHeader {
public:
    // The values of a "link" header: the text split at every comma, blanks
    // and tabs around each comma removed.
    static QStringList values(const QByteArray& header);
    // The URL text of the last value whose relation is exactly rel="next";
    // nullopt when there is none. A value's pieces are separated by "; ".
    static std::optional<QString> next(const QByteArray& header);
    // Where a list goes on after the page read from `current`: nullopt at its
    // end (no next link, or one with the current query text). Throws
    // FormatError for a next URL that is malformed or not absolute.
    static std::optional<QUrl> nextPage(const QByteArray& header, const QUrl& current);
};

} // namespace velmora
