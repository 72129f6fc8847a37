#include "grading/assignment_grading.h"

namespace velmora {

AssignmentGrading AssignmentGrading::fromJson(const Json& json) {
    json::requireObject(json);
    AssignmentGrading record;
    record.assignmentId = json::textForm(json, "assignmentId");
    if (const Json* grading = json::member(json, "grading"); grading && !grading->is_null()) {
        if (!grading->is_string())
            throw FormatError("grading",
                              std::string("expected a string, got ") + grading->type_name());
        const std::string& name = grading->get_ref<const std::string&>();
        if (const std::optional<Grading> known = findGrading(name))
            record.grading = *known;
        else
            record.newerGrading = name;
    }
    record.graderId = json::optionalTextForm(json, "graderId");
    record.stamp = ChangeStamp::read(json);
    record.unknown = UnknownMembers::read(json, members);
    return record;
}

Json AssignmentGrading::toJson() const {
    Json json = Json::object();
    json["assignmentId"] = assignmentId;
    json["grading"] = newerGrading ? Json(*newerGrading) : Json(gradingName(grading));
    json["graderId"] = graderId ? Json(*graderId) : Json(nullptr);
    if (stamp)
        stamp->writeTo(json);
    return unknown.placedIn(std::move(json));
}

bool AssignmentGrading::sameValue(const AssignmentGrading& other) const {
    return assignmentId == other.assignmentId && grading == other.grading &&
           graderId == other.graderId && newerGrading == other.newerGrading &&
           unknown == other.unknown;
}

} // namespace velmora
