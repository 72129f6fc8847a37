#pragma once

#include "canvas/records/enrollment.h"

#include <string_view>

namespace velmora {

// A course from the course list, or read back from the preferences file
// (then without enrollments).
struct Course {
    std::string id;
    std::string name;
    std::vector<Enrollment> enrollments;
    // The course's time zone as Canvas names it ("Europe/Amsterdam"); empty
    // when Canvas gave none. Calendar days of the course count in it.
    std::string timeZone = {};

    static Course fromJson(const Json& json);
    // {"id": ..., "name": ...} and "time_zone" when known; the enrollments
    // are not written.
    Json toJson() const;

    // True when one of the enrollments has a `role` equal to one of `roles`.
    bool hasRole(std::initializer_list<std::string_view> roles) const;
    // True when one of the enrollments has a `type` equal to one of `types`.
    // In the course list Canvas writes the base type of the role ("teacher",
    // "ta", "student", "observer", "designer"), so a custom role counts as the
    // role it is built on.
    bool hasEnrollmentType(std::initializer_list<std::string_view> types) const;
};

using CoursePtr = std::shared_ptr<const Course>;

} // namespace velmora
