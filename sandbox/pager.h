#pragma once

#include "query_params.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

namespace velmora::sandbox {

// Splits a list into pages the way Canvas does and writes the "link" header:
// absolute URLs joined by "," in the order current, next, prev, first, last.
class Pager {
public:
    static constexpr int defaultPerPage = 10;
    static constexpr int maxPerPage = 100;

    struct Page {
        std::size_t begin = 0;
        std::size_t end = 0;
        QByteArray link;
    };

    // `baseUrl` is the list's address without query ("https://localhost:4/api/v1/courses").
    Pager(const QueryParams& params, const QString& baseUrl);

    int perPage() const { return perPage_; }
    // Numbered pages page=1..N, with a "last" link on every page.
    Page numbered(std::size_t total) const;
    // Bookmark pages over items sorted by ascending id: "page=first", then opaque
    // "page=bookmark:..." values; no "prev", and "last" only on the final page.
    Page bookmarked(const std::vector<qint64>& sortedIds) const;
    // The id a bookmark page starts after; none on the first page. A list
    // may give bookmarked() only the ids after it, up to one page and one more.
    std::optional<qint64> bookmarkedAfter() const;

    static QByteArray bookmarkFor(qint64 id);

private:
    QByteArray url(const QByteArray& page) const;

    const QueryParams& params_;
    QByteArray base_;
    QByteArray query_; // the request's own parameters, re-emitted
    int perPage_ = defaultPerPage;
};

} // namespace velmora::sandbox
