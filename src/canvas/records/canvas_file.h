#pragma once

#include "json/date_time.h"
#include "json/json_fields.h"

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
    // When the content last changed; unlike "updated_at", a change of the
    // file's settings (locking it) leaves it.
    std::optional<DateTime> modifiedAt;
    std::optional<std::int64_t> size;
    // The folder that holds the file.
    std::optional<std::string> folderId;
    // Locked by its own setting ("locked"); a locked folder above it locks it too.
    bool locked = false;

    static CanvasFile fromJson(const Json& json);
};

} // namespace velmora
