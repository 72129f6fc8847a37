/*
 * Follows a paged list one link header at a time and guards against leaving the host, looping and
 * growing without bound. The checks in advance() come before the changes to its state, so after a
 * throw current() is still the page last accepted.
 */
#include "canvas/page_trail.h"

#include "canvas/access_rules.h"
#include "canvas/link_header.h"
#include "canvas/log_redactor.h"
#include "json/format_error.h"

#include <optional>
#include <string>

namespace velmora {

PageTrail::PageTrail(QUrl first, QString canvasHost, int maxPages)
    : m_current(std::move(first))
    , m_host(std::move(canvasHost))
    , m_maxPages(maxPages) {
    // The first page counts as read, so a link back to it is refused as a loop.
    m_visited.insert(m_current.toString(QUrl::FullyEncoded));
}

bool PageTrail::advance(const QByteArray& linkHeader) {
    const std::optional<QUrl> next = LinkHeader::nextPage(linkHeader, m_current);
    if (!next)
        return false;
    const auto shown = [&next] { return LogRedactor::redactedUrl(*next).toStdString(); };
    if (!AccessRules::isCanvasHost(*next, m_host))
        throw FormatError("link", "next page is not on the Canvas host over https: " + shown());
    if (m_visited.contains(next->toString(QUrl::FullyEncoded)))
        throw FormatError("link", "the server's paging is broken: the next page " + shown() +
                                      " was already read");
    // m_pages starts at 1 for the first page: with a limit of 3, two advances succeed and a third
    // next page throws.
    if (m_pages >= m_maxPages)
        throw FormatError("link",
                          "the list is longer than " + std::to_string(m_maxPages) + " pages");
    m_current = *next;
    ++m_pages;
    m_visited.insert(m_current.toString(QUrl::FullyEncoded));
    return true;
}

} // namespace velmora
