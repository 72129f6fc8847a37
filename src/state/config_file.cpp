/*
 * Converts the grading configuration between JSON and three maps of records keyed by id. Reading
 * and writing share one pair of templates, so the three sections have the same shape: an object
 * whose keys are the ids.
 */
#include "config_file.h"

namespace velmora {

namespace {

// An absent section is an error, while an empty object gives an empty map.
template <typename Record> IdMap<Record> readSection(const Json& json, const char* key) {
    const Json* section = json::member(json, key);
    if (!section)
        throw FormatError(key, "required object is missing");
    if (!section->is_object())
        throw FormatError(key, std::string("expected an object, got ") + section->type_name());
    IdMap<Record> map;
    map.reserve(section->size());
    for (const auto& [id, value] : section->items()) {
        try {
            map.insert_or_assign(id, Record::fromJson(value));
        } catch (const FormatError& error) {
            // The error gains the record's place: a bad record 17 among the students is reported
            // within students.17.
            throw error.within(std::string(key) + "." + id);
        }
    }
    return map;
}

template <typename Record> Json writeSection(const IdMap<Record>& map) {
    Json section = Json::object();
    // The map's keys are unique: appended as they are, without the object's
    // lookup by key, which is linear in nlohmann's ordered object.
    using Members = std::vector<std::pair<const std::string, Json>>;
    auto& members = static_cast<Members&>(section.get_ref<Json::object_t&>());
    members.reserve(map.size());
    for (const auto& [id, record] : map)
        members.emplace_back(id, record.toJson());
    return section;
}

} // namespace

ConfigFile ConfigFile::fromJson(const Json& json) {
    json::requireObject(json);
    ConfigFile file;
    file.assignments = readSection<AssignmentGrading>(json, "assignments");
    file.students = readSection<StudentGrading>(json, "students");
    file.groups = readSection<GroupGrading>(json, "groups");
    return file;
}

Json ConfigFile::toJson() const {
    Json json = Json::object();
    json["assignments"] = writeSection(assignments);
    json["students"] = writeSection(students);
    json["groups"] = writeSection(groups);
    return json;
}

std::string ConfigFile::toText() const {
    // Indent -1 puts everything on one line; the replace handler turns invalid UTF-8 into U+FFFD
    // where the default handler would throw.
    return toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace velmora
