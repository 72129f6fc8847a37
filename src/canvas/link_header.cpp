/*
 * Finds where a paged list goes on. nextPage takes the text that next picks out of the split
 * header values and checks it as a URL; nullopt ends the list, while an unusable address throws.
 */
#include "canvas/link_header.h"

#include "canvas/log_redactor.h"

#include "json/format_error.h"
#include <QRegularExpression>

namespace velmora {

QStringList LinkHeader::values(const QByteArray& header) {
    // Splitting an empty text would give one empty value instead of none.
    if (header.isEmpty())
        return {};
    static const QRegularExpression comma(QStringLiteral("[ \\t]*,[ \\t]*"));
    return QString::fromLatin1(header).split(comma);
}

std::optional<QString> LinkHeader::next(const QByteArray& header) {
    std::optional<QString> next;
    for (const QString& value : values(header)) {
        const QStringList pieces = value.split(QStringLiteral("; "));
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            if (pieces[i] == QLatin1String("rel=\"next\"")) {
                QString url = pieces.front();
                url.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
                next = url;
                break;
            }
        }
    }
    return next;
}

std::optional<QUrl> LinkHeader::nextPage(const QByteArray& header, const QUrl& current) {
    const std::optional<QString> link = next(header);
    if (!link)
        return std::nullopt;
    const auto shown = [](const QUrl& url) {
        return LogRedactor::redactedUrl(url).toStdString();
    };
    const QUrl candidate(*link, QUrl::StrictMode);
    if (!candidate.isValid())
        throw FormatError("link", "malformed next URL: " + shown(QUrl(*link)));
    // The same query text again would fetch the same page for ever.
    if (candidate.query(QUrl::FullyEncoded) == current.query(QUrl::FullyEncoded))
        return std::nullopt;
    // Comes after the query comparison: with "page=2" as the current query, the relative
    // "/x?page=2" has already ended the list, while "/x?page=3" throws here.
    if (candidate.isRelative() || candidate.host().isEmpty())
        throw FormatError("link", "next URL is not absolute: " + shown(candidate));
    return candidate;
}

} // namespace velmora
