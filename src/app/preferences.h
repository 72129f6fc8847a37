#pragma once

#include "canvas/records/course.h"

#include <map>
#include <string>
#include <vector>

namespace velmora {

// What "preferences.json" keeps between runs: the courses last listed (id and
// name only), the ids of the user's favourite courses and when each course
// was last opened.
struct Preferences {
    std::vector<Course> courses;
    std::vector<std::string> favorites;
    // Course id to when its page last opened, as Canvas writes times
    // ("2026-03-01T17:45:12Z").
    std::map<std::string, std::string> opened;
    // Per course id, how many days after the due date work is to be graded
    // by, as last chosen on this computer ("gradeByDays", when any is set).
    std::map<std::string, int> gradeByDays;
    static constexpr int defaultGradeByDays = 14;
    static constexpr int maxGradeByDays = 365;

    // Both "courses" and "favorites" must be present, "opened" may be
    // missing; throws FormatError naming the key at fault.
    static Preferences fromJson(const Json& json);
    // {"courses": [{"id", "name"}...], "favorites": [...], "opened": {...}};
    // "opened" only while it holds a course.
    Json toJson() const;
};

} // namespace velmora
