#pragma once

#include "canvas/records/course.h"

#include <string>
#include <vector>

namespace velmora {

// What "preferences.json" keeps between runs: the courses last listed (id and
// name only) and the ids of the user's favourite courses.
struct Preferences {
    std::vector<Course> courses;
    std::vector<std::string> favorites;

    // Both "courses" and "favorites" must be present; throws FormatError
    // naming the key at fault.
    static Preferences fromJson(const Json& json);
    // {"courses": [{"id", "name"}...], "favorites": [...]}
    Json toJson() const;
};

} // namespace velmora
