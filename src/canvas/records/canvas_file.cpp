/*
 * Reads the metadata of a stored file, with a different strictness per member. The local helpers
 * separate two cases: presentString takes absence but refuses null, while nullableInteger treats
 * both as no value. Wrong types in the members checked here throw FormatError, so an empty
 * optional doesn't hide a malformed size, address or lock flag.
 */
#include "canvas/records/canvas_file.h"

namespace velmora {

namespace {

// A member that, when present, must be a string; null is a fault too.
std::optional<std::string> presentString(const Json& object, const char* key) {
    const Json* value = json::member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw FormatError(key, std::string("expected a string, got ") + value->type_name());
    return value->get_ref<const std::string&>();
}

// Absent and null give nullopt; a fraction such as 1.5 or a number in quotes throws, as neither is
// a JSON integer.
std::optional<std::int64_t> nullableInteger(const Json& object, const char* key) {
    const Json* value = json::member(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_number_integer())
        throw FormatError(key, std::string("expected an integer, got ") + value->type_name());
    // JSON integers above INT64_MAX are stored as unsigned, and converting one to int64 would make
    // it negative. 9223372036854775807 passes, 9223372036854775808 throws.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > INT64_MAX)
        throw FormatError(key, "integer out of range");
    return value->get<std::int64_t>();
}

} // namespace

CanvasFile CanvasFile::fromJson(const Json& json) {
    json::requireObject(json);
    CanvasFile file;
    const Json* id = json::member(json, "id");
    if (id && !id->is_null()) {
        // The type is checked before textForm, so an id sent as a string is refused and the stored
        // text is the integer's digits.
        if (!id->is_number_integer())
            throw FormatError("id", std::string("expected an integer, got ") + id->type_name());
        file.id = json::textForm(id);
    }
    file.filename = json::nullableString(json, "filename");
    file.displayName = json::nullableString(json, "display_name");
    file.url = presentString(json, "url");
    if (const std::optional<std::string> updatedAt = presentString(json, "updated_at")) {
        file.updatedAt = DateTime::parse(*updatedAt);
        if (!file.updatedAt)
            throw FormatError("updated_at", "not an ISO 8601 date-time");
    }
    // More lenient than updated_at above: a text that doesn't parse as a date leaves modifiedAt
    // empty and doesn't reject the file.
    if (const std::optional<std::string> modifiedAt = json::nullableString(json, "modified_at"))
        file.modifiedAt = DateTime::parse(*modifiedAt);
    file.size = nullableInteger(json, "size");
    // Read as an integer first for the type and range checks, then kept as text like the file's
    // own id.
    if (const std::optional<std::int64_t> folder = nullableInteger(json, "folder_id"))
        file.folderId = std::to_string(*folder);
    // Missing and null both leave the file unlocked.
    if (const Json* locked = json::member(json, "locked"); locked && !locked->is_null()) {
        if (!locked->is_boolean())
            throw FormatError("locked",
                              std::string("expected true or false, got ") + locked->type_name());
        file.locked = locked->get<bool>();
    }
    return file;
}

} // namespace velmora
