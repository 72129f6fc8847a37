/*
 * Converts an enrollment between Canvas JSON and a record whose identifiers are all text. The
 * user, when the reply includes one, is read as a nested record and held by shared pointer. The
 * section and the user are optional and are left out of the written JSON when unset, so they read
 * back as unset.
 */
#include "canvas/records/enrollment.h"

namespace velmora {

Enrollment Enrollment::fromJson(const Json& json) {
    json::requireObject(json);
    Enrollment enrollment;
    enrollment.userId = json::textForm(json, "user_id");
    enrollment.sisUserId = json::textForm(json, "sis_user_id");
    enrollment.type = json::textForm(json, "type");
    enrollment.courseSectionId = json::optionalTextForm(json, "course_section_id");
    enrollment.courseId = json::textForm(json, "course_id");
    enrollment.role = json::textForm(json, "role");
    // Absent and null both leave the pointer null, so code using the user must test it first.
    if (const Json* user = json::member(json, "user"); user && !user->is_null())
        enrollment.user =
            std::make_shared<const User>(json::readNested(*user, "user", User::fromJson));
    enrollment.enrollmentState = json::textForm(json, "enrollment_state");
    return enrollment;
}

Json Enrollment::toJson() const {
    Json json = Json::object();
    json["user_id"] = userId;
    json["sis_user_id"] = sisUserId;
    json["type"] = type;
    if (courseSectionId)
        json["course_section_id"] = *courseSectionId;
    json["course_id"] = courseId;
    json["role"] = role;
    if (user)
        json["user"] = user->toJson();
    json["enrollment_state"] = enrollmentState;
    return json;
}

bool Enrollment::operator==(const Enrollment& other) const {
    // Two users compare by value. If either pointer is null the pointers themselves are compared,
    // which is true only when both are null; this also avoids dereferencing a null one.
    const bool sameUser = user && other.user ? *user == *other.user : user == other.user;
    return sameUser && userId == other.userId && sisUserId == other.sisUserId &&
           type == other.type && courseSectionId == other.courseSectionId &&
           courseId == other.courseId && role == other.role &&
           enrollmentState == other.enrollmentState;
}

} // namespace velmora
