#pragma once

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>

namespace velmora {

// The Canvas server's clock as seen from here: the local clock corrected by
// the offset that replies' "Date" headers show, so that copies on machines
// with wrong clocks still order their changes alike.
//
// A "Date" header has whole seconds, so each reply only bounds the offset to
// a one-second window; the windows of successive replies are intersected.
// A reply whose window lies outside the others' moves nothing by itself (a
// proxy's or a cache's odd header): only when the next reply agrees with it
// (a clock was set) does the estimate start afresh from the two.
//
// Without any readable "Date", the times at which Canvas says files were
// updated bound the clock from below: the server's clock is past them.
class ServerClock {
public:
    // UTC microseconds since the epoch.
    using LocalClock = std::function<std::int64_t()>;

    // Without a clock: the system's.
    explicit ServerClock(LocalClock local = {});

    // Takes the "Date" header of a reply received just now; an absent or
    // unreadable header is ignored.
    void observe(const QByteArray& dateHeader);
    // Takes a time the server's clock has passed (a file's "updated_at"
    // just read), in UTC microseconds.
    void observePast(std::int64_t serverMicros);

    // The server's time now, in UTC microseconds.
    std::int64_t nowMicros() const;
    // Server time minus local time; 0 before any reply or file time was seen.
    std::int64_t offsetMicros() const;

    // "Sun, 06 Nov 1994 08:49:37 GMT" in UTC microseconds; nullopt otherwise.
    static std::optional<std::int64_t> parseHttpDate(const QByteArray& text);

private:
    LocalClock m_local;
    struct Window {
        std::int64_t low;
        std::int64_t high;
        bool overlaps(const Window& other) const { return low < other.high && other.low < high; }
        Window within(const Window& other) const {
            return {std::max(low, other.low), std::min(high, other.high)};
        }
    };
    // The offset as the replies so far agree on it.
    std::optional<Window> m_agreed;
    // The last reply's, when it disagreed.
    std::optional<Window> m_odd;
    // The least offset the file times allow.
    std::optional<std::int64_t> m_floor;
};

} // namespace velmora
