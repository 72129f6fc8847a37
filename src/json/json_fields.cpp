/*
 * Turns JSON text into a Json and takes checked values out of it, reporting a wrong shape as a
 * FormatError. The readers look a key up with member(), whose null pointer stands for an absent
 * key, and then decide whether absent or null is an error, a fallback or nullopt.
 */
#include "json/json_fields.h"

namespace velmora::json {

Json parse(std::string_view text) {
    // Brackets outside strings give the depth; the parser itself would
    // recurse on deep input before any limit of ours could act.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Depth 512 still passes; the 513th open bracket throws before Json::parse runs.
            if (++depth > maxNesting)
                throw FormatError({}, "JSON nested deeper than " + std::to_string(maxNesting) +
                                          " levels");
        } else if (c == ']' || c == '}') {
            // A stray closer can take this below zero; Json::parse then refuses the text there or
            // earlier.
            --depth;
        }
    }
    try {
        return Json::parse(text);
    } catch (const Json::exception& error) {
        throw FormatError({}, std::string("not JSON: ") + error.what());
    }
}

const Json* member(const Json& object, const char* key) {
    // On a value that is not an object, find() also gives end(), so the key counts as absent.
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

void requireObject(const Json& value) {
    if (!value.is_object())
        throw FormatError({}, std::string("expected an object, got ") + value.type_name());
}

std::string textForm(const Json* value) {
    if (!value || value->is_null())
        return "null";
    switch (value->type()) {
    case Json::value_t::string:
        return value->get_ref<const std::string&>();
    case Json::value_t::number_integer:
        return std::to_string(value->get<std::int64_t>());
    // The library parses non-negative integers as unsigned; reading them as such keeps the digits
    // of values above the int64 maximum.
    case Json::value_t::number_unsigned:
        return std::to_string(value->get<std::uint64_t>());
    case Json::value_t::array:
        return "[array]";
    case Json::value_t::object:
        return "[object]";
    default:
        // Floats and booleans end here; 1.5 gives "1.5".
        return value->dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

std::optional<std::string> optionalTextForm(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    return textForm(value);
}

std::string requiredString(const Json& object, const char* key) {
    return requiredString(member(object, key), key);
}

std::string requiredString(const Json* value, const char* key) {
    if (!value)
        throw FormatError(key, "required string is missing");
    // A JSON null fails here, not above, and is reported as "got null".
    if (!value->is_string())
        throw FormatError(key, std::string("expected a string, got ") + value->type_name());
    return value->get_ref<const std::string&>();
}

std::string stringOr(const Json& object, const char* key, const char* fallback) {
    const Json* value = member(object, key);
    if (!value || value->is_null())
        return fallback;
    // The fallback covers absent and null only: a number here throws.
    if (!value->is_string())
        throw FormatError(key, std::string("expected a string, got ") + value->type_name());
    return value->get_ref<const std::string&>();
}

std::optional<std::string> nullableString(const Json& object, const char* key) {
    return nullableString(member(object, key), key);
}

std::optional<std::string> nullableString(const Json* value, const char* key) {
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        throw FormatError(key, std::string("expected a string or null, got ") + value->type_name());
    return value->get_ref<const std::string&>();
}

} // namespace velmora::json
