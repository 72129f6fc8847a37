#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <optional>
#include <utility>
#include <vector>

namespace velmora::sandbox {

// Request parameters read the way Canvas (Rails) reads them: "key[]=a&key[]=b"
// is a list; a plain "key" that appears several times keeps only its last
// value; a list parameter sent without brackets is a list of that one value.
class QueryParams {
public:
    QueryParams() = default;
    explicit QueryParams(const QUrlQuery& query);

    void add(const QString& key, const QString& value);
    // Drops "key" and "key[]" as if never sent.
    void remove(const QString& key);

    bool has(const QString& key) const;
    // The last value sent under "key" (or "key[]" when only that form was sent).
    QString value(const QString& key) const;
    QStringList list(const QString& key) const;

    // The parameters again, percent-encoded for a paging link: list parameters
    // with brackets, the keys in `skip` left out.
    QByteArray reemit(const QStringList& skip) const;

private:
    std::vector<std::pair<QString, QString>> items_; // decoded, in the order sent
};

// The instant an ISO 8601 date-time names, in microseconds since the epoch (the
// precision Canvas's database compares at), or nothing when the text is not one.
// Takes what Canvas takes for a DateTime parameter: "YYYY-MM-DDTHH:MM:SS", an
// optional fraction, then "Z", "+HH:MM", "-HH:MM" or no zone at all. Canvas reads
// a time without a zone in the caller's time zone; sandbox users have none, so
// it is UTC here. Like Ruby's Time, a day past the month's end or second 60 rolls
// over into the next month or minute instead of being refused.
std::optional<qint64> isoMicroseconds(QStringView text);

} // namespace velmora::sandbox
