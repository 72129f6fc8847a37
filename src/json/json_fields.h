#pragma once

// Small readers shared by the records' fromJson functions. Each takes the
// object being read and a member name, and throws FormatError naming that
// member when the value has the wrong type.

#include "json/format_error.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

using Json = nlohmann::ordered_json;

namespace json {

// Deeper JSON than any Canvas reply or configuration file has; parsing and
// printing values nested deeper would exhaust the stack.
inline constexpr int maxNesting = 512;

// Parses JSON text, refusing text nested deeper than maxNesting with a
// FormatError. Throws FormatError for text that is not JSON.
Json parse(std::string_view text);

// The member, or nullptr when the key is absent.
const Json* member(const Json& object, const char* key);

// Fails unless `value` is a JSON object (the records read nothing else).
void requireObject(const Json& value);

// The text form of a value: a string unchanged, an integer as its decimal
// digits, absent or null as "null"; other numbers and booleans as their JSON
// text, and an array or object as "[array]" or "[object]".
std::string textForm(const Json* value);
inline std::string textForm(const Json& object, const char* key) {
    return textForm(member(object, key));
}

// Absent or null gives nullopt, anything else its text form.
std::optional<std::string> optionalTextForm(const Json& object, const char* key);

// A string member that must be present and not null.
std::string requiredString(const Json& object, const char* key);
// The same for a member already looked up (null when absent), named `key`.
std::string requiredString(const Json* value, const char* key);

// A string member; absent or null gives `fallback`.
std::string stringOr(const Json& object, const char* key, const char* fallback);

// A member that, when the key is present, must be a string or null.
std::optional<std::string> nullableString(const Json& object, const char* key);
std::optional<std::string> nullableString(const Json* value, const char* key);

// Reads the elements of an array member with `read`, naming the failing
// element ("assignments[3].name") when one cannot be read.
template <typename Read> auto readArray(const Json& array, const char* key, Read&& read) {
    using Element = decltype(read(array));
    if (!array.is_array())
        throw FormatError(key, "expected an array");
    std::vector<Element> result;
    result.reserve(array.size());
    std::size_t index = 0;
    for (const Json& element : array) {
        try {
            result.push_back(read(element));
        } catch (const FormatError& error) {
            throw error.within(std::string(key) + "[" + std::to_string(index) + "]");
        }
        ++index;
    }
    return result;
}

// Reads a nested object member with `read`, naming it in a failure.
template <typename Read> auto readNested(const Json& value, const char* key, Read&& read) {
    try {
        return read(value);
    } catch (const FormatError& error) {
        throw error.within(key);
    }
}

} // namespace json
} // namespace velmora
