/*
 * Reads a student group and the set it belongs to, and writes it back in the nested form that
 * Canvas uses. The set's id comes from group_category_id alone; the nested group_category object
 * supplies just the name.
 */
#include "canvas/records/group.h"

namespace velmora {

Group Group::fromJson(const Json& json) {
    json::requireObject(json);
    Group group;
    group.name = json::requiredString(json, "name");
    group.id = json::textForm(json, "id");
    const Json* count = json::member(json, "members_count");
    if (!count)
        throw FormatError("members_count", "required integer is missing");
    // Null is refused here as well, since it is not an integer.
    if (!count->is_number_integer())
        throw FormatError("members_count",
                          std::string("expected an integer, got ") + count->type_name());
    // Checked before the conversion to int64, where an unsigned value above INT64_MAX would turn
    // negative.
    if (count->is_number_unsigned() && count->get<std::uint64_t>() > INT64_MAX)
        throw FormatError("members_count", "integer out of range");
    group.membersCount = count->get<std::int64_t>();
    group.categoryId = json::optionalTextForm(json, "group_category_id");
    // The name is extra information: a group_category that is missing, null or not an object
    // leaves it empty and the group is still accepted.
    if (const Json* category = json::member(json, "group_category");
        category && category->is_object())
        group.categoryName = json::stringOr(*category, "name", "");
    return group;
}

Json Group::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["name"] = name;
    json["members_count"] = membersCount;
    json["group_category_id"] = categoryId ? Json(*categoryId) : Json(nullptr);
    // Written only when there is a name to keep. The id repeated inside it is not read back by
    // fromJson.
    if (!categoryName.empty())
        json["group_category"] = Json{{"id", categoryId ? Json(*categoryId) : Json(nullptr)},
                                      {"name", categoryName}};
    return json;
}

} // namespace velmora
