#include "pager.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>

namespace velmora::sandbox {

namespace {

constexpr auto base64url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

std::optional<qint64> bookmarkId(const QString& page) {
    if (!page.startsWith(QLatin1String("bookmark:")))
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(
        page.mid(9).toLatin1(), base64url | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QByteArray& text = *decoded;
    const auto json =
        nlohmann::json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (!json.is_array() || json.size() != 1 || !json[0].is_number_integer())
        return std::nullopt;
    return json[0].get<qint64>();
}

void addLink(QByteArray& link, const QByteArray& url, const char* rel) {
    if (!link.isEmpty())
        link += ',';
    link += '<' + url + ">; rel=\"" + rel + '"';
}

} // namespace

Pager::Pager(const QueryParams& params, const QString& baseUrl)
    : params_(params)
    , base_(baseUrl.toUtf8())
    , query_(params.reemit({"page", "per_page", "access_token"})) {
    bool ok = false;
    const int requested = params.value("per_page").toInt(&ok);
    if (ok && requested > 0)
        perPage_ = std::min(requested, maxPerPage);
}

QByteArray Pager::bookmarkFor(qint64 id) {
    return "bookmark:" +
           QByteArray::fromStdString(nlohmann::json::array({id}).dump()).toBase64(base64url);
}

QByteArray Pager::url(const QByteArray& page) const {
    QByteArray url = base_ + '?' + query_;
    if (!query_.isEmpty())
        url += '&';
    return url + "page=" + page + "&per_page=" + QByteArray::number(perPage_);
}

Pager::Page Pager::numbered(std::size_t total) const {
    const std::size_t per = std::size_t(perPage_);
    const std::size_t last = std::max<std::size_t>(1, (total + per - 1) / per);
    bool ok = false;
    std::size_t page = std::size_t(std::max(1, params_.value("page").toInt(&ok)));
    if (!ok)
        page = 1;
    Page result;
    result.begin = std::min(total, (page - 1) * per);
    result.end = std::min(total, result.begin + per);
    addLink(result.link, url(QByteArray::number(qulonglong(page))), "current");
    if (page < last)
        addLink(result.link, url(QByteArray::number(qulonglong(page + 1))), "next");
    if (page > 1)
        addLink(result.link, url(QByteArray::number(qulonglong(page - 1))), "prev");
    addLink(result.link, url("1"), "first");
    addLink(result.link, url(QByteArray::number(qulonglong(last))), "last");
    return result;
}

std::optional<qint64> Pager::bookmarkedAfter() const {
    return bookmarkId(params_.value("page"));
}

Pager::Page Pager::bookmarked(const std::vector<qint64>& sortedIds) const {
    const QString page = params_.value("page");
    const auto after = bookmarkId(page);
    Page result;
    result.begin = after
                       ? std::size_t(std::upper_bound(sortedIds.begin(), sortedIds.end(), *after) -
                                     sortedIds.begin())
                       : 0;
    result.end = std::min(sortedIds.size(), result.begin + std::size_t(perPage_));
    const QByteArray current = url(after ? page.toLatin1() : QByteArrayLiteral("first"));
    addLink(result.link, current, "current");
    if (result.end < sortedIds.size())
        addLink(result.link, url(bookmarkFor(sortedIds[result.end - 1])), "next");
    addLink(result.link, url("first"), "first");
    if (result.end >= sortedIds.size())
        addLink(result.link, current, "last");
    return result;
}

} // namespace velmora::sandbox
