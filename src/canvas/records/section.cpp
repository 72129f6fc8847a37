/*
 * Converts a course section to and from JSON; toJson writes the same three members that fromJson
 * reads, with the identifiers kept as text.
 */
#include "canvas/records/section.h"

namespace velmora {

Section Section::fromJson(const Json& json) {
    json::requireObject(json);
    Section section;
    section.id = json::textForm(json, "id");
    section.name = json::requiredString(json, "name");
    section.courseId = json::textForm(json, "course_id");
    return section;
}

Json Section::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["name"] = name;
    json["course_id"] = courseId;
    return json;
}

} // namespace velmora
