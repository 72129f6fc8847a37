#include "group_grading.h"

namespace velmora {

GroupGrading GroupGrading::fromJson(const Json& json) {
    json::requireObject(json);
    return {json::textForm(json, "groupId"), json::optionalTextForm(json, "graderId")};
}

Json GroupGrading::toJson() const {
    Json json = Json::object();
    json["groupId"] = groupId;
    json["graderId"] = graderId ? Json(*graderId) : Json(nullptr);
    return json;
}

} // namespace velmora
