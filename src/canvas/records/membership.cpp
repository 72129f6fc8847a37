/*
 * Reads one entry of a group's membership list.
 */
#include "canvas/records/membership.h"

namespace velmora {

Membership Membership::fromJson(const Json& json) {
    json::requireObject(json);
    Membership membership;
    const Json* userId = json::member(json, "user_id");
    // Without a user the entry links nobody to the group, so a missing or null user_id throws,
    // while the identifiers below may be absent.
    if (!userId || userId->is_null())
        throw FormatError("user_id", "required identifier is missing");
    membership.userId = json::textForm(userId);
    membership.id = json::optionalTextForm(json, "id");
    membership.groupId = json::optionalTextForm(json, "group_id");
    membership.workflowState = json::optionalTextForm(json, "workflow_state");
    return membership;
}

} // namespace velmora
