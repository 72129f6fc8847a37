/*
 * Reads an entry's change stamp from its two members and writes it back as UTC text. A stamp is
 * taken whole or not at all: a missing or unusable member makes the entry unstamped instead of
 * raising an error.
 */
#include "grading/change_stamp.h"

#include "json/date_time.h"

#include <chrono>
#include <cstdio>

namespace velmora {

std::optional<ChangeStamp> ChangeStamp::read(const Json& entry) {
    const Json* at = json::member(entry, "changedAt");
    const Json* by = json::member(entry, "changedBy");
    if (!at || !by || !at->is_string() || !by->is_string())
        return std::nullopt;
    // Zoneless text would mean each copy's own local time, and copies would
    // then disagree on which change came last.
    const auto time = DateTime::parse(at->get_ref<const std::string&>());
    if (!time || !time->isUtc())
        return std::nullopt;
    return ChangeStamp{time->toEpochMicros(), by->get_ref<const std::string&>()};
}

void ChangeStamp::writeTo(Json& entry) const {
    entry["changedAt"] = changedAtText();
    entry["changedBy"] = changedBy;
}

std::string ChangeStamp::changedAtText() const {
    using namespace std::chrono;
    const sys_time<microseconds> time{microseconds(changedAtMicros)};
    // Rounds down, not toward zero, so the time of day is never negative: -1 microsecond gives
    // 1969-12-31T23:59:59.999999Z.
    const sys_days day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss clock(time - day);
    char buffer[64];
    // Text written directly in config_file.cpp must match this format; years outside 0 to 9999 are
    // formatted here for it too.
    const int n = std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02lld.%06lldZ",
                                int(date.year()), unsigned(date.month()), unsigned(date.day()),
                                int(clock.hours().count()), int(clock.minutes().count()),
                                static_cast<long long>(clock.seconds().count()),
                                static_cast<long long>(clock.subseconds().count()));
    return std::string(buffer, static_cast<std::size_t>(n));
}

} // namespace velmora
