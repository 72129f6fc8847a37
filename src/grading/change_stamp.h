#pragma once

#include "json/json_fields.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// When and by whom an entry of the shared configuration was last changed.
// Stored as the members "changedAt" and "changedBy" after an entry's own
// members, which readers that do not know them ignore.
struct ChangeStamp {
    std::int64_t changedAtMicros = 0; // UTC microseconds since the epoch
    std::string changedBy;            // the changing user's id, "" when not known

    // The entry's stamp, or nullopt when either member is missing, is not a
    // string, or "changedAt" is not a date and time with a zone.
    static std::optional<ChangeStamp> read(const Json& entry);
    // Appends "changedAt" then "changedBy" to the entry object.
    void writeTo(Json& entry) const;
    // "2026-12-16T10:20:30.123456Z": always six fraction digits, UTC.
    std::string changedAtText() const;

    // Later means a greater time, then a greater changedBy as plain text.
    auto operator<=>(const ChangeStamp&) const = default;
    bool operator==(const ChangeStamp&) const = default;
};

} // namespace velmora
