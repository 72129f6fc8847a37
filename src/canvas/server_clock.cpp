/*
 * Estimates how far the server's clock is ahead of the local one. observe narrows the agreed
 * window or sets a dissenting one aside, while observePast raises a floor that counts only as long
 * as no window is agreed.
 */
#include "canvas/server_clock.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

namespace velmora {

namespace {
constexpr std::int64_t secondMicros = 1'000'000;
}

ServerClock::ServerClock(LocalClock local)
    : m_local(local ? std::move(local)
                    : [] { return QDateTime::currentMSecsSinceEpoch() * std::int64_t(1000); }) {}

std::optional<std::int64_t> ServerClock::parseHttpDate(const QByteArray& text) {
    QDateTime time = QLocale::c().toDateTime(QString::fromLatin1(text.trimmed()),
                                             QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!time.isValid())
        return std::nullopt;
    // The format matches GMT as plain letters, so the zone is set here; this keeps the clock
    // reading and changes the instant it stands for.
    time.setTimeZone(QTimeZone::utc());
    return time.toMSecsSinceEpoch() * std::int64_t(1000);
}

void ServerClock::observe(const QByteArray& dateHeader) {
    const std::optional<std::int64_t> date = parseHttpDate(dateHeader);
    if (!date)
        return;
    // With a date of 100 s and a local clock at 98.4 s, the offset lies between 1.6 and 2.6 s.
    const std::int64_t local = m_local();
    // The server's clock read somewhere in [date, date + 1 s) when it answered.
    const Window seen{*date - local, *date + secondMicros - local};
    if (!m_agreed || m_agreed->overlaps(seen)) {
        // Overlap is strict, so the intersection is never empty: 1.6 to 2.6 s with 2.0 to 3.0 s
        // leaves 2.0 to 2.6 s.
        m_agreed = m_agreed ? m_agreed->within(seen) : seen;
        m_odd.reset();
    } else if (m_odd && m_odd->overlaps(seen)) {
        m_agreed = m_odd->within(seen);
        m_odd.reset();
    } else {
        m_odd = seen;
    }
}

void ServerClock::observePast(std::int64_t serverMicros) {
    const std::int64_t floor = serverMicros - m_local();
    m_floor = m_floor ? std::max(*m_floor, floor) : floor;
}

std::int64_t ServerClock::offsetMicros() const {
    if (m_agreed)
        return (m_agreed->low + m_agreed->high) / 2;
    // A local clock that runs ahead cannot be told from here.
    return m_floor ? std::max<std::int64_t>(*m_floor, 0) : 0;
}

std::int64_t ServerClock::nowMicros() const {
    return m_local() + offsetMicros();
}

} // namespace velmora
