#pragma once

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <optional>

namespace velmora {

// The Canvas server's clock as seen from here: the local clock corrected by
// the offset that replies' "Date" headers show, so that copies on machines
// with wrong clocks still order their changes alike.
//
// A "Date" header has whole seconds, so each reply only bounds the offset to
// a one-second window; the windows of successive replies are intersected
// (and started afresh when they no longer overlap: a clock was set).
class ServerClock {
public:
    // UTC microseconds since the epoch.
    using LocalClock = std::function<std::int64_t()>;

    // Without a clock: the system's.
    explicit ServerClock(LocalClock local = {});

    // Takes the "Date" header of a reply received just now; an absent or
    // unreadable header is ignored.
    void observe(const QByteArray& dateHeader);

    // The server's time now, in UTC microseconds.
    std::int64_t nowMicros() const;
    // Server time minus local time; 0 before any reply was seen.
    std::int64_t offsetMicros() const;

    // "Sun, 06 Nov 1994 08:49:37 GMT" in UTC microseconds; nullopt otherwise.
    static std::optional<std::int64_t> parseHttpDate(const QByteArray& text);

private:
    LocalClock m_local;
    std::optional<std::int64_t> m_low;
    std::optional<std::int64_t> m_high;
};

} // namespace velmora
