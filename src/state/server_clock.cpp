#include "server_clock.h"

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
    time.setTimeZone(QTimeZone::utc());
    return time.toMSecsSinceEpoch() * std::int64_t(1000);
}

void ServerClock::observe(const QByteArray& dateHeader) {
    const std::optional<std::int64_t> date = parseHttpDate(dateHeader);
    if (!date)
        return;
    const std::int64_t local = m_local();
    // The server's clock read somewhere in [date, date + 1 s) when it answered.
    const std::int64_t low = *date - local;
    const std::int64_t high = *date + secondMicros - local;
    if (!m_low || low >= *m_high || high <= *m_low) {
        m_low = low;
        m_high = high;
        return;
    }
    m_low = std::max(*m_low, low);
    m_high = std::min(*m_high, high);
}

std::int64_t ServerClock::offsetMicros() const {
    return m_low ? (*m_low + *m_high) / 2 : 0;
}

std::int64_t ServerClock::nowMicros() const {
    return m_local() + offsetMicros();
}

} // namespace velmora
