/*
 * Turns the preferences into JSON and back. Reading is strict about the courses, the favourites
 * and the opened times, where a wrong shape throws and no preferences are returned, and lenient
 * about gradeByDays, where a bad entry is passed over. Writing puts out both required arrays even
 * when they are empty, since reading demands the keys.
 */
#include "app/preferences.h"

#include <cstdint>

namespace velmora {

Preferences Preferences::fromJson(const Json& json) {
    json::requireObject(json);
    const Json* courses = json::member(json, "courses");
    if (!courses)
        throw FormatError("courses", "required array is missing");
    const Json* favorites = json::member(json, "favorites");
    if (!favorites)
        throw FormatError("favorites", "required array is missing");

    Preferences prefs;
    prefs.courses = json::readArray(*courses, "courses", Course::fromJson);
    prefs.favorites = json::readArray(*favorites, "favorites", [](const Json& id) {
        if (!id.is_string())
            throw FormatError({}, std::string("expected a string, got ") + id.type_name());
        return id.get<std::string>();
    });
    // Missing and null both leave the map empty; anything else that is not an object is an error.
    if (const Json* opened = json::member(json, "opened"); opened && !opened->is_null()) {
        if (!opened->is_object())
            throw FormatError("opened", std::string("expected an object, got ") +
                                            opened->type_name());
        for (const auto& [id, when] : opened->items()) {
            if (!when.is_string())
                throw FormatError("opened", std::string("expected a string, got ") +
                                                when.type_name());
            prefs.opened[id] = when.get<std::string>();
        }
    }
    // A choice that is not a day count within reach is left out, not a
    // reason to set the whole file aside.
    if (const Json* days = json::member(json, "gradeByDays"); days && days->is_object())
        for (const auto& [courseId, value] : days->items())
            if (value.is_number_integer() && value.get<std::int64_t>() >= 0 &&
                value.get<std::int64_t>() <= maxGradeByDays)
                prefs.gradeByDays[courseId] = value.get<int>();
    // By now gradeByDays holds only whole numbers from 0 to 365: 365 is kept, while 366, -1 and
    // 14.5 are left out, which reads the same as no choice made.
    return prefs;
}

Json Preferences::toJson() const {
    Json json = Json::object();
    Json& courseList = json["courses"] = Json::array();
    for (const Course& course : courses)
        courseList.push_back(course.toJson());
    json["favorites"] = favorites;
    if (!opened.empty()) {
        Json& openedList = json["opened"] = Json::object();
        for (const auto& [id, when] : opened)
            openedList[id] = when;
    }
    // Left out when empty, as a missing key reads back as an empty map.
    if (!gradeByDays.empty())
        json["gradeByDays"] = gradeByDays;
    return json;
}

} // namespace velmora
