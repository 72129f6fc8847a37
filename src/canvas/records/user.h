#pragma once

#include "json/json_fields.h"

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
    // "Last, First" as Canvas sorts people; empty where Canvas gave none.
    std::string sortableName;
    std::vector<std::string> groupIds;
    // Canvas leaves "login_id" and "sis_user_id" out (or null) where the
    // viewer may not see them; their text forms are then "null".
    bool hasLoginId = false;
    bool hasSisUserId = false;

    // The login and the SIS id as shown: empty where Canvas gave none.
    std::string shownLogin() const { return hasLoginId ? loginId : std::string(); }
    std::string shownSisId() const { return hasSisUserId ? sisUserId : std::string(); }

    static User fromJson(const Json& json);
    // The members fromJson reads, under Canvas's names; a login or SIS id that
    // Canvas did not give stays out.
    Json toJson() const;

    bool operator==(const User&) const = default;
};

using UserPtr = std::shared_ptr<const User>;

} // namespace velmora
