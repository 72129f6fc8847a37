#pragma once

#include "json/json_fields.h"

#include <optional>
#include <string>

namespace velmora {

// One element of a group's membership list: which user belongs to which
// group. Only `userId` is required; the other members are null when the reply
// lacks them or holds null there.
struct Membership {
    std::string userId;
    std::optional<std::string> id;
    std::optional<std::string> groupId;
    std::optional<std::string> workflowState;

    static Membership fromJson(const Json& json);
};

} // namespace velmora
