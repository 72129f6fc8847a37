#include "assignment.h"

namespace velmora {

Assignment Assignment::fromJson(const Json& json) {
    json::requireObject(json);
    Assignment assignment;
    assignment.id = json::textForm(json, "id");
    assignment.name = json::requiredString(json, "name");
    if (const Json* points = json::member(json, "points_possible"); points && !points->is_null()) {
        // Canvas writes a float; a whole number written without a fraction is
        // the same number and is taken as such.
        if (!points->is_number())
            throw FormatError("points_possible",
                              std::string("expected a number, got ") + points->type_name());
        assignment.pointsPossible = points->get<double>();
    }
    assignment.groupCategoryId = json::optionalTextForm(json, "group_category_id");
    return assignment;
}

Json Assignment::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["name"] = name;
    json["points_possible"] = pointsPossible;
    json["group_category_id"] = groupCategoryId ? Json(*groupCategoryId) : Json(nullptr);
    return json;
}

} // namespace velmora
