#pragma once

#include "date_time.h"
#include "json_fields.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// A file stored in Canvas, as listed or searched in a course and as returned
// by its own metadata request. Every member is optional: absent and null both
// give nullopt, except that "url" and "updated_at" must be strings when
// present, so that a missing download address stays distinguishable from a
// broken one.
struct CanvasFile {
    // The integer id in decimal digits.
    std::optional<std::string> id;
    std::optional<std::string> filename;
    std::optional<std::string> displayName;
    std::optional<std::string> url;
    std::optional<DateTime> updatedAt;
    std::optional<std::int64_t> size;

    static CanvasFile fromJson(const Json& json);
};

} // namespace velmora
