#pragma once

// The fuzzer's bytes as JSON, the way the application reads any text it is
// given; nothing for bytes that are not JSON or are nested too deep, which
// are refused before any reader sees them.

#include "json/json_fields.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora::fuzz {

inline std::optional<Json> parseInput(const std::uint8_t* data, std::size_t size) {
    try {
        return json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

} // namespace velmora::fuzz
