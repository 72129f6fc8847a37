/*
 * Converts the claim on one student to and from JSON and compares two claims by content, leaving
 * the stamp out.
 */
#include "grading/student_grading.h"

namespace velmora {

StudentGrading StudentGrading::fromJson(const Json& json) {
    json::requireObject(json);
    return {json::textForm(json, "studentId"), json::optionalTextForm(json, "graderId"),
            ChangeStamp::read(json), UnknownMembers::read(json, members)};
}

Json StudentGrading::toJson() const {
    Json json = Json::object();
    json["studentId"] = studentId;
    // An unclaimed student still gets the member, as null, so the count of known members does not
    // shift.
    json["graderId"] = graderId ? Json(*graderId) : Json(nullptr);
    if (stamp)
        stamp->writeTo(json);
    return unknown.placedIn(std::move(json));
}

bool StudentGrading::sameValue(const StudentGrading& other) const {
    return studentId == other.studentId && graderId == other.graderId && unknown == other.unknown;
}

} // namespace velmora
