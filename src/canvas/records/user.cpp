/*
 * Converts a user between Canvas's JSON and the record. fromJson notes in two flags whether the
 * login and SIS ids were given, and toJson goes by these flags, so an id that was absent stays
 * absent after a round trip.
 */
#include "canvas/records/user.h"

namespace velmora {

User User::fromJson(const Json& json) {
    json::requireObject(json);
    User user;
    user.name = json::requiredString(json, "name");
    user.loginId = json::textForm(json, "login_id");
    user.sisUserId = json::textForm(json, "sis_user_id");
    // Asked separately, since the text form alone cannot tell an absent id from one that reads
    // "null".
    user.hasLoginId = json::optionalTextForm(json, "login_id").has_value();
    user.hasSisUserId = json::optionalTextForm(json, "sis_user_id").has_value();
    user.id = json::textForm(json, "id");
    user.email = json::stringOr(json, "email", "");
    user.sortableName = json::stringOr(json, "sortable_name", "");
    if (const Json* ids = json::member(json, "group_ids"); ids && !ids->is_null())
        user.groupIds =
            json::readArray(*ids, "group_ids", [](const Json& id) { return json::textForm(&id); });
    return user;
}

Json User::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["name"] = name;
    if (hasLoginId)
        json["login_id"] = loginId;
    if (hasSisUserId)
        json["sis_user_id"] = sisUserId;
    // fromJson reads an absent address as empty, so leaving it out here loses nothing.
    if (!email.empty())
        json["email"] = email;
    if (!sortableName.empty())
        json["sortable_name"] = sortableName;
    if (!groupIds.empty())
        json["group_ids"] = groupIds;
    return json;
}

} // namespace velmora
