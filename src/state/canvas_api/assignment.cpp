#include "assignment.h"

#include <limits>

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
    if (const Json* count = json::member(json, "needs_grading_count");
        count && !count->is_null()) {
        if (!count->is_number_integer() || count->get<std::int64_t>() < 0 ||
            count->get<std::int64_t>() > std::numeric_limits<int>::max())
            throw FormatError("needs_grading_count", "expected a count, got " + count->dump());
        assignment.needsGradingCount = int(count->get<std::int64_t>());
    }
    assignment.groupCategoryId = json::optionalTextForm(json, "group_category_id");
    return assignment;
}

Json Assignment::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["name"] = name;
    json["points_possible"] = pointsPossible;
    if (needsGradingCount)
        json["needs_grading_count"] = *needsGradingCount;
    json["group_category_id"] = groupCategoryId ? Json(*groupCategoryId) : Json(nullptr);
    return json;
}

} // namespace velmora
