#include "group_grading.h"

namespace velmora {

GroupGrading GroupGrading::fromJson(const Json& json) {
    json::requireObject(json);
    return {json::textForm(json, "groupId"), json::optionalTextForm(json, "graderId"),
            ChangeStamp::read(json)};
}

Json GroupGrading::toJson() const {
    Json json = Json::object();
    json["groupId"] = groupId;
    json["graderId"] = graderId ? Json(*graderId) : Json(nullptr);
    if (stamp)
        stamp->writeTo(json);
    return json;
}

bool GroupGrading::sameValue(const GroupGrading& other) const {
    return groupId == other.groupId && graderId == other.graderId;
}

} // namespace velmora
