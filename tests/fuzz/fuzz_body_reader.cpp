// Any bytes through the reply body reader and through json::parse: both give
// the same value, down to number types and member order, or both refuse.

#include "json/json_body_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

using velmora::Json;

// Types all the way down: == takes 1 for 1.0 and an unsigned 5 for a signed
// one, and the dump text does not tell the two integers apart.
bool sameTypes(const Json& a, const Json& b) {
    if (a.type() != b.type())
        return false;
    if (a.is_object()) {
        auto y = b.begin();
        for (auto x = a.begin(); x != a.end(); ++x, ++y) {
            if (!sameTypes(*x, *y))
                return false;
        }
    } else if (a.is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!sameTypes(a[i], b[i]))
                return false;
        }
    }
    return true;
}

bool same(const Json& a, const Json& b) {
    const auto text = [](const Json& value) {
        return value.dump(-1, ' ', false, Json::error_handler_t::replace);
    };
    return a == b && text(a) == text(b) && sameTypes(a, b);
}

[[noreturn]] void differ(const char* what) {
    std::fprintf(stderr, "body reader differs from json::parse: %s\n", what);
    std::abort();
}

std::optional<Json> parsed(std::string_view text, Json (*parse)(std::string_view)) {
    try {
        return parse(text);
    } catch (const velmora::FormatError&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<Json> expected = parsed(text, velmora::json::parse);

    // The one pass alone, where it takes the text: nothing may hide behind the
    // fallback to json::parse.
    if (const std::optional<Json> read = velmora::JsonBodyReader::tryRead(text)) {
        if (!expected)
            differ("read what json::parse refuses");
        if (!same(*read, *expected))
            differ("read another value");
    }
    const std::optional<Json> read = parsed(text, velmora::JsonBodyReader::parse);
    if (read.has_value() != expected.has_value())
        differ(read ? "parse took what json::parse refuses"
                    : "parse refused what json::parse takes");
    if (read && !same(*read, *expected))
        differ("parse gave another value");
    return 0;
}
