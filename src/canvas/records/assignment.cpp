/*
 * Reads an assignment from Canvas JSON and writes it back under the same member names. A missing
 * or null optional member leaves its default, while a number, date or flag of the wrong type
 * throws FormatError. fromJson fills a local record and returns it at the end, so a throw never
 * hands out a half-read one.
 */
#include "canvas/records/assignment.h"

#include <limits>

namespace velmora {

namespace {

// A flag that Canvas writes as true or false; missing or null gives `fallback`.
bool flag(const Json& json, const char* key, bool fallback) {
    const Json* value = json::member(json, key);
    if (!value || value->is_null())
        return fallback;
    if (!value->is_boolean())
        throw FormatError(key, std::string("expected true or false, got ") + value->type_name());
    return value->get<bool>();
}

} // namespace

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
    if (const Json* due = json::member(json, "due_at"); due && !due->is_null()) {
        if (!due->is_string())
            throw FormatError("due_at", std::string("expected a string or null, got ") +
                                            due->type_name());
        const std::string& text = due->get_ref<const std::string&>();
        assignment.dueAt = DateTime::parse(text);
        if (!assignment.dueAt)
            throw FormatError("due_at", "not an ISO 8601 date-time: \"" + text + "\"");
    }
    if (const Json* count = json::member(json, "needs_grading_count");
        count && !count->is_null()) {
        // The range is checked before the cast to int, which would otherwise cut off large values.
        // An unsigned number beyond the int64 range turns negative in the conversion, as
        // 18446744073709551615 gives -1, and is refused by the first comparison.
        if (!count->is_number_integer() || count->get<std::int64_t>() < 0 ||
            count->get<std::int64_t>() > std::numeric_limits<int>::max())
            throw FormatError("needs_grading_count", "expected a count, got " + count->dump());
        assignment.needsGradingCount = int(count->get<std::int64_t>());
    }
    assignment.anonymousGrading = flag(json, "anonymous_grading", false);
    // Must come after anonymous_grading, whose value is the fallback here. With anonymous_grading
    // true and no anonymize_students, hidesStudents() is true; an explicit false in
    // anonymize_students wins.
    assignment.anonymizeStudents = flag(json, "anonymize_students", assignment.anonymousGrading);
    // Stays empty for null, which gradedAsGroup() takes to mean individual work.
    if (const Json* category = json::member(json, "group_category_id");
        category && !category->is_null())
        assignment.groupCategoryId = json::textForm(category);
    assignment.gradeGroupStudentsIndividually =
        flag(json, "grade_group_students_individually", false);
    assignment.moderatedGrading = flag(json, "moderated_grading", false);
    return assignment;
}

Json Assignment::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["name"] = name;
    // A missing or null points_possible was read as 0.0, so it is written as 0.0 and the
    // difference is lost.
    json["points_possible"] = pointsPossible;
    // The display form reads back as the same value.
    json["due_at"] = dueAt ? Json(dueAt->toDisplayString()) : Json(nullptr);
    // Left out when unknown, so that reading it back keeps "not told" apart from a count of 0.
    if (needsGradingCount)
        json["needs_grading_count"] = *needsGradingCount;
    json["anonymous_grading"] = anonymousGrading;
    json["anonymize_students"] = anonymizeStudents;
    json["group_category_id"] = groupCategoryId ? Json(*groupCategoryId) : Json(nullptr);
    json["grade_group_students_individually"] = gradeGroupStudentsIndividually;
    json["moderated_grading"] = moderatedGrading;
    return json;
}

} // namespace velmora
