#pragma once

#include "grading/assignment_grading.h"
#include "grading/group_grading.h"
#include "support/id_map.h"
#include "grading/student_grading.h"
#include "grading/unknown_members.h"

#include <array>
#include <string>
#include <string_view>

namespace velmora {

// The shared grading configuration of a course, as kept in the course's
// "velmora_config.json".
struct ConfigFile {
    IdMap<AssignmentGrading> assignments; // by assignment id
    IdMap<StudentGrading> students;       // by student user id
    IdMap<GroupGrading> groups;           // by group id
    // Top-level members of newer copies ("version"), written back as they came.
    UnknownMembers unknown;

    static constexpr std::array<std::string_view, 3> members = {"assignments", "students",
                                                                "groups"};

    // Reads the whole file or throws FormatError; never a partial configuration.
    static ConfigFile fromJson(const Json& json);
    // The file's content as downloaded: the same configuration, or the same
    // FormatError, as fromJson(JsonBodyReader::parse(text)), without the
    // document in between for the files the application writes.
    static ConfigFile fromText(std::string_view text);
    Json toJson() const;
    // The file's content: compact JSON in UTF-8, byte for byte the dump of
    // toJson() (invalid UTF-8 replaced by U+FFFD), as every copy writes it.
    std::string toText() const;

    bool operator==(const ConfigFile&) const = default;
};

} // namespace velmora
