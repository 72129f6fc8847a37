#include "student_grading.h"

namespace velmora {

StudentGrading StudentGrading::fromJson(const Json& json) {
    json::requireObject(json);
    return {json::textForm(json, "studentId"), json::optionalTextForm(json, "graderId")};
}

Json StudentGrading::toJson() const {
    Json json = Json::object();
    json["studentId"] = studentId;
    json["graderId"] = graderId ? Json(*graderId) : Json(nullptr);
    return json;
}

} // namespace velmora
