#include "query_params.h"

#include <QDate>
#include <QRegularExpression>
#include <QUrl>

namespace velmora::sandbox {

namespace {

// Parameters Canvas takes as lists; its paging links write them with brackets
// even when the request did not.
const QStringList listKeys = {
    "include",        "state",         "type",
    "role",           "role_id",       "student_ids",
    "assignment_ids", "content_types", "exclude_content_types",
    "filter_states",  "user_ids",      "section_ids",
};

QString baseKey(const QString& key) {
    return key.endsWith(QLatin1String("[]")) ? key.chopped(2) : key;
}

} // namespace

QueryParams::QueryParams(const QUrlQuery& query) {
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
        items_.emplace_back(key, value);
}

void QueryParams::add(const QString& key, const QString& value) {
    items_.emplace_back(key, value);
}

void QueryParams::remove(const QString& key) {
    std::erase_if(items_, [&key](const auto& item) { return baseKey(item.first) == key; });
}

bool QueryParams::has(const QString& key) const {
    for (const auto& item : items_) {
        if (baseKey(item.first) == key)
            return true;
    }
    return false;
}

QString QueryParams::value(const QString& key) const {
    QString plain;
    QString bracketed;
    bool hasPlain = false;
    for (const auto& [k, v] : items_) {
        if (k == key) {
            plain = v;
            hasPlain = true;
        } else if (baseKey(k) == key) {
            bracketed = v;
        }
    }
    return hasPlain ? plain : bracketed;
}

QStringList QueryParams::list(const QString& key) const {
    QStringList values;
    const QString bracketed = key + QLatin1String("[]");
    for (const auto& [k, v] : items_) {
        if (k == bracketed)
            values.append(v);
    }
    if (values.isEmpty()) {
        for (const auto& [k, v] : items_) {
            if (k == key)
                values = {v};
        }
    }
    return values;
}

QByteArray QueryParams::reemit(const QStringList& skip) const {
    QStringList done;
    QByteArray query;
    const auto append = [&query](const QByteArray& key, const QString& value) {
        if (!query.isEmpty())
            query += '&';
        query += key + '=' + QUrl::toPercentEncoding(value);
    };
    for (const auto& item : items_) {
        const QString key = baseKey(item.first);
        if (skip.contains(key) || done.contains(key))
            continue;
        done.append(key);
        const QByteArray encoded = QUrl::toPercentEncoding(key);
        if (item.first.endsWith(QLatin1String("[]")) || listKeys.contains(key)) {
            for (const QString& value : list(key))
                append(encoded + "%5B%5D", value);
        } else {
            append(encoded, value(key));
        }
    }
    return query;
}

std::optional<qint64> isoMicroseconds(QStringView text) {
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("([0-9]{4})-(1[0-2]|0[1-9])-(3[01]|0[1-9]|[12][0-9])"
                       "T(2[0-3]|[01][0-9]):([0-5][0-9]):(60|[0-5][0-9])(?:\\.([0-9]+))?"
                       "(Z|([+-])(2[0-3]|[01][0-9]):([0-5][0-9]))?")));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&match](int group) {
        return match.capturedView(group).toLongLong();
    };
    const QDate month(int(number(1)), int(number(2)), 1);
    if (!month.isValid()) // Qt's calendar has no year 0
        return std::nullopt;
    const qint64 days = month.toJulianDay() + (number(3) - 1) - QDate(1970, 1, 1).toJulianDay();
    qint64 seconds = days * 86400 + number(4) * 3600 + number(5) * 60 + number(6);
    if (match.hasCaptured(9)) {
        const qint64 offset = number(10) * 3600 + number(11) * 60;
        seconds -= match.capturedView(9).front() == u'+' ? offset : -offset;
    }
    // Digits past the sixth are dropped, as the database would.
    const qint64 fraction =
        match.capturedView(7).left(6).toString().leftJustified(6, u'0').toLongLong();
    return seconds * 1000000 + fraction;
}

} // namespace velmora::sandbox
