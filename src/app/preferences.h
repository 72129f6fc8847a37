#pragma once

#include "canvas/records/course.h"

#include <map>
#include <string>
#include <vector>

namespace velmora {

// What "preferences.json" keeps between runs: the courses last listed (id and
// name only) and the ids of the user's favourite courses.
struct Preferences {
    std::vector<Course> courses;
    std::vector<std::string> favorites;
    // Per course id, how many days after the due date work is to be graded
    // by, as last chosen on this computer ("gradeByDays", when any is set).
    std::map<std::string, int> gradeByDays;
    static constexpr int defaultGradeByDays = 14;
    static constexpr int maxGradeByDays = 365;

    // Both "courses" and "favorites" must be present; throws FormatError
    // naming the key at fault.
    static Preferences fromJson(const Json& json);
    // {"courses": [{"id", "name"}...], "favorites": [...]}
    Json toJson() const;
};

} // namespace velmora
