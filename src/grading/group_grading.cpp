/*
 * Converts the claim on one group to and from JSON and compares two claims by content.
 */
#include "grading/group_grading.h"

namespace velmora {

GroupGrading GroupGrading::fromJson(const Json& json) {
    json::requireObject(json);
    return {json::textForm(json, "groupId"), json::optionalTextForm(json, "graderId"),
            ChangeStamp::read(json), UnknownMembers::read(json, members)};
}

Json GroupGrading::toJson() const {
    Json json = Json::object();
    json["groupId"] = groupId;
    json["graderId"] = graderId ? Json(*graderId) : Json(nullptr);
    if (stamp)
        stamp->writeTo(json);
    // Comes last because placedIn counts the known members already in the object, the stamp's
    // included, to find each place.
    return unknown.placedIn(std::move(json));
}

bool GroupGrading::sameValue(const GroupGrading& other) const {
    return groupId == other.groupId && graderId == other.graderId && unknown == other.unknown;
}

} // namespace velmora
