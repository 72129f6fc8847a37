#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// A point in time with microsecond precision that remembers whether it was
// given in UTC or as local wall-clock time. QDateTime stops at milliseconds,
// and Canvas time stamps are compared and shown to the microsecond.
class DateTime {
public:
    // Parses ISO 8601 text: a date (YYYY-MM-DD), optionally "T" or a blank and
    // a time (HH:MM, HH:MM:SS, with an optional fraction of any length of which
    // microseconds are kept), then optionally "Z" or an offset (+HH, +HHMM,
    // +HH:MM). With a zone the value is converted to UTC and marked UTC;
    // without one it is local time. Returns nullopt for anything else.
    static std::optional<DateTime> parse(std::string_view text);

    static DateTime fromUtcMicros(std::int64_t microsSinceEpoch);
    // Local wall-clock time, given as microseconds since 1970-01-01 00:00 of
    // that wall clock (no zone applied).
    static DateTime fromLocalMicros(std::int64_t wallClockMicros);
    static DateTime nowUtc();

    bool isUtc() const { return m_utc; }

    // Microseconds since the Unix epoch of the instant this value denotes;
    // local values are converted with the system's time zone.
    std::int64_t toEpochMicros() const;

    // The clock fields as they were given: UTC fields for a UTC value, local
    // wall-clock fields for a local one.
    std::int64_t wallClockMicros() const { return m_micros; }

    // "2024-03-01 17:45:12.000Z": date, blank, time to the millisecond, three
    // more digits when the microseconds are not zero, "Z" for a UTC value.
    // The value is shown as held, never converted.
    std::string toDisplayString() const;

    bool isAfter(const DateTime& other) const { return toEpochMicros() > other.toEpochMicros(); }
    bool isBefore(const DateTime& other) const { return toEpochMicros() < other.toEpochMicros(); }

    // Equal when the same instant with the same UTC mark.
    bool operator==(const DateTime& other) const {
        return m_utc == other.m_utc && m_micros == other.m_micros;
    }

private:
    DateTime(std::int64_t micros, bool utc)
        : m_micros(micros)
        , m_utc(utc) {}

    std::int64_t m_micros = 0; // UTC micros for UTC values, wall-clock micros otherwise
    bool m_utc = true;
};

} // namespace velmora
