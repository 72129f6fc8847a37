#pragma once

#include "canvas/records/user.h"

#include <optional>

namespace velmora {

// One person's enrollment in a course. `type` files it as student or staff;
// `role` tells teachers and TAs from custom roles.
struct Enrollment {
    std::string userId;
    std::string sisUserId;
    std::string type;
    // The section this enrollment places the user in; Canvas makes one
    // enrollment per user and section. None where the reply names no section.
    std::optional<std::string> courseSectionId;
    std::string courseId;
    std::string role;
    UserPtr user; // null when the reply carries no user
    std::string enrollmentState;

    static Enrollment fromJson(const Json& json);
    Json toJson() const;

    // Compares the users by value.
    bool operator==(const Enrollment& other) const;
};

using EnrollmentPtr = std::shared_ptr<const Enrollment>;

} // namespace velmora
