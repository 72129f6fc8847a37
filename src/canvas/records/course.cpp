/*
 * Reads a course with its enrollments, writes back a shorter form, and answers which roles or
 * enrollment types those enrollments hold. As toJson leaves the enrollments out, a course read
 * back from its output answers false to both questions until enrollments are filled in.
 */
#include "canvas/records/course.h"

#include <algorithm>

namespace velmora {

Course Course::fromJson(const Json& json) {
    json::requireObject(json);
    Course course;
    course.id = json::textForm(json, "id");
    course.name = json::stringOr(json, "name", "<unknown>");
    // A zone of another type is no reason to refuse the course: its days
    // then count in the local zone.
    if (const Json* zone = json::member(json, "time_zone"); zone && zone->is_string())
        course.timeZone = zone->get<std::string>();
    if (const Json* list = json::member(json, "enrollments"); list && !list->is_null())
        course.enrollments = json::readArray(*list, "enrollments", Enrollment::fromJson);
    return course;
}

Json Course::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["name"] = name;
    // An empty zone is left out, which reads back as empty again.
    if (!timeZone.empty())
        json["time_zone"] = timeZone;
    return json;
}

// Any one enrollment matching any one role is enough. The comparison is exact, including case, and
// no enrollments or an empty list of roles gives false.
bool Course::hasRole(std::initializer_list<std::string_view> roles) const {
    return std::any_of(enrollments.begin(), enrollments.end(), [&](const Enrollment& e) {
        return std::find(roles.begin(), roles.end(), e.role) != roles.end();
    });
}

bool Course::hasEnrollmentType(std::initializer_list<std::string_view> types) const {
    return std::any_of(enrollments.begin(), enrollments.end(), [&](const Enrollment& e) {
        return std::find(types.begin(), types.end(), e.type) != types.end();
    });
}

} // namespace velmora
