#include "query_params.h"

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

} // namespace velmora::sandbox
