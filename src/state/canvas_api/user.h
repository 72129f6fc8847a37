#pragma once

#include "json_fields.h"

#include <memory>
#include <string>
#include <vector>

namespace velmora {

// A Canvas user: the owner of the token, or the person nested in an
// enrollment or a submission.
struct User {
    std::string name;
    std::string loginId;
    std::string sisUserId;
    std::string id;
    std::string email;
    std::vector<std::string> groupIds;

    static User fromJson(const Json& json);
};

using UserPtr = std::shared_ptr<const User>;

} // namespace velmora
