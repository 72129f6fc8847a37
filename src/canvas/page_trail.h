#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QUrl>

namespace velmora {

// The pages of one Canvas list read so far, and where the list goes on: the
// next page the "link" header names, refused when it is not https on the
// Canvas host, when it was read already (the paging would never end), or when
// the list would grow past `maxPages` pages.
class PageTrail {
public:
    PageTrail(QUrl first, QString canvasHost, int maxPages);

    // The page to read now.
    const QUrl& current() const { return m_current; }
    // Moves on to the page after the current one by the "link" header of its
    // reply; false at the list's end. Throws FormatError for a next page
    // refused (see above, and LinkHeader::nextPage).
    bool advance(const QByteArray& linkHeader);

private:
    QUrl m_current;
    QString m_host;
    int m_maxPages;
    int m_pages = 1;
    QSet<QString> m_visited;
};

} // namespace velmora
