/*
 * Parses, converts and prints date-times held as a microsecond count and a flag that says whether
 * the count is UTC. Without the flag the count is a wall-clock reading laid out as if it were UTC,
 * and only toEpochMicros applies the computer's time zone to it. parse walks the text once through
 * Cursor and gives nullopt at the first part that does not fit. Printing turns the day number back
 * into a date with civilFromDays.
 */
#include "json/date_time.h"

#include <QDateTime>
#include <chrono>
#include <cstdio>

namespace velmora {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March here, which puts the leap day at the end: January and February
    // belong to the year before.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: -1 gives
    // era -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, y is 1969, era 4, yoe 369 and doy 306, so doe is 135080 and the sum 584388 +
    // 135080 - 719468 is 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// The inverse of daysFromCivil: day 0 gives doe 135080, yoe 369, doy 306 and mp 10, which is
// January 1, and the year goes from 1969 to 1970 because m <= 2.
Civil civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

bool isLeap(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned daysInMonth(std::int64_t y, unsigned m) {
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

class Cursor {
public:
    explicit Cursor(std::string_view text)
        : m_text(text) {}

    bool atEnd() const { return m_pos == m_text.size(); }
    // The '\0' at the end matches no character the parser looks for, so callers need no separate
    // end check.
    char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }
    bool take(char c) {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }
    // Exactly `count` decimal digits.
    bool digits(int count, int& out) {
        out = 0;
        // A failure leaves the digits read so far consumed; parse gives up at that point, so
        // nothing has to be rewound.
        for (int i = 0; i < count; ++i) {
            const char c = peek();
            if (c < '0' || c > '9')
                return false;
            out = out * 10 + (c - '0');
            ++m_pos;
        }
        return true;
    }
    bool isDigit() const { return peek() >= '0' && peek() <= '9'; }
    // Does not check for the end: call it only after peek has shown a character.
    void advance() { ++m_pos; }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

} // namespace

std::optional<DateTime> DateTime::parse(std::string_view text) {
    Cursor in(text);
    int year = 0, month = 0, day = 0;
    if (!in.digits(4, year) || !in.take('-') || !in.digits(2, month) || !in.take('-') ||
        !in.digits(2, day))
        return std::nullopt;
    // The month is checked first because daysInMonth uses it as an array index.
    if (month < 1 || month > 12 || day < 1 ||
        static_cast<unsigned>(day) > daysInMonth(year, static_cast<unsigned>(month)))
        return std::nullopt;

    int hour = 0, minute = 0, second = 0;
    std::int64_t micros = 0;
    bool utc = false;
    std::int64_t offsetMinutes = 0;

    // A date alone is accepted and stands for midnight, without the UTC flag.
    if (in.take('T') || in.take(' ')) {
        if (!in.digits(2, hour) || !in.take(':') || !in.digits(2, minute))
            return std::nullopt;
        if (in.take(':')) {
            if (!in.digits(2, second))
                return std::nullopt;
            if (in.take('.') || in.take(',')) {
                if (!in.isDigit())
                    return std::nullopt;
                // Each digit is worth a tenth of the one before: ".5" adds 500000. From the
                // seventh digit on the scale is 0, so further digits are read but dropped, not
                // rounded.
                std::int64_t scale = 100'000;
                while (in.isDigit()) {
                    micros += (in.peek() - '0') * scale;
                    scale /= 10;
                    in.advance();
                }
            }
        }
        if (hour > 24 || minute > 59 || second > 59)
            return std::nullopt;
        // 24:00:00 is allowed as the end of the day; the sum below turns it into midnight of the
        // next one.
        if (hour == 24 && (minute != 0 || second != 0 || micros != 0))
            return std::nullopt;

        if (in.take('Z') || in.take('z')) {
            utc = true;
        } else if (in.peek() == '+' || in.peek() == '-') {
            const bool negative = in.peek() == '-';
            in.advance();
            int offHour = 0, offMinute = 0;
            if (!in.digits(2, offHour))
                return std::nullopt;
            // Takes "+05:30", "+0530" and "+05", the last with zero minutes.
            if (in.take(':')) {
                if (!in.digits(2, offMinute))
                    return std::nullopt;
            } else if (in.isDigit() && !in.digits(2, offMinute)) {
                return std::nullopt;
            }
            if (offHour > 23 || offMinute > 59)
                return std::nullopt;
            utc = true;
            offsetMinutes = (negative ? -1 : 1) * (offHour * 60 + offMinute);
        }
    }
    if (!in.atEnd())
        return std::nullopt;

    std::int64_t value =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) *
            kMicrosPerDay +
        ((hour * 60 + minute) * 60 + second) * kMicrosPerSecond + micros;
    // The offset is how far the local reading is ahead of UTC, so it is subtracted: 12:00+02:00
    // becomes 10:00 UTC.
    value -= offsetMinutes * 60 * kMicrosPerSecond;
    return DateTime(value, utc);
}

DateTime DateTime::fromUtcMicros(std::int64_t microsSinceEpoch) {
    return DateTime(microsSinceEpoch, true);
}

DateTime DateTime::fromLocalMicros(std::int64_t wallClockMicros) {
    return DateTime(wallClockMicros, false);
}

DateTime DateTime::nowUtc() {
    using namespace std::chrono;
    return DateTime(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count(),
                    true);
}

std::int64_t DateTime::toEpochMicros() const {
    if (m_utc)
        return m_micros;
    // Split off the sub-millisecond part, which QDateTime cannot hold.
    std::int64_t millis = m_micros / 1000;
    std::int64_t rest = m_micros % 1000;
    // Before 1970 the remainder is negative, so it borrows a millisecond: -1 becomes millisecond
    // -1 and rest 999.
    if (rest < 0) {
        rest += 1000;
        --millis;
    }
    // Reading the count as UTC only recovers its date and time fields; the next line takes those
    // same fields as local time, which is where the zone's offset comes in.
    const QDateTime wall = QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC);
    const QDateTime local(wall.date(), wall.time(), Qt::LocalTime);
    return local.toMSecsSinceEpoch() * 1000 + rest;
}

std::string DateTime::toDisplayString() const {
    std::int64_t days = m_micros / kMicrosPerDay;
    std::int64_t inDay = m_micros % kMicrosPerDay;
    // The time of day must not be negative: a count of -1 becomes the last microsecond of day -1.
    if (inDay < 0) {
        inDay += kMicrosPerDay;
        --days;
    }
    const Civil date = civilFromDays(days);
    const auto seconds = inDay / kMicrosPerSecond;
    const auto fraction = inDay % kMicrosPerSecond;
    char buffer[64];
    int n = std::snprintf(
        buffer, sizeof buffer, "%04lld-%02u-%02u %02lld:%02lld:%02lld.%03lld",
        static_cast<long long>(date.year), date.month, date.day,
        static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
        static_cast<long long>(seconds % 60), static_cast<long long>(fraction / 1000));
    std::string text(buffer, static_cast<std::size_t>(n));
    // Microseconds follow the milliseconds only when there are some: 120000 prints ".120" and
    // 123456 prints ".123456".
    if (fraction % 1000 != 0) {
        n = std::snprintf(buffer, sizeof buffer, "%03lld", static_cast<long long>(fraction % 1000));
        text.append(buffer, static_cast<std::size_t>(n));
    }
    if (m_utc)
        text += 'Z';
    return text;
}

} // namespace velmora
