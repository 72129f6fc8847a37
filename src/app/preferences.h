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

    // Both "courses" and "favorites" must be present, "opened" may be
    // missing; throws FormatError naming the key at fault.
    static Preferences fromJson(const Json& json);
    // {"courses": [{"id", "name"}...], "favorites": [...], "opened": {...}};
    // "opened" only while it holds a course.
    Json toJson() const;
};

} // namespace velmora
