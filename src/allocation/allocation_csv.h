#pragma once

#include "course/course_info.h"
#include "support/csv_table.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Who grades which student or group, as a spreadsheet: written for staff to
// edit in any spreadsheet program and read back. Students have the columns
// name, login, SIS id, section, grader name, grader login; groups name,
// grader name, grader login. A student's sections ("Lab A; Lab B") are there
// to read: an import passes over them, and reads a file without them (as
// earlier copies wrote it) the same. The files are CsvTable's: CSV as in RFC 4180, UTF-8 with a
// byte order mark, a field a spreadsheet would run as a formula written
// after an apostrophe that reading takes off again.
class AllocationCsv {
public:
    // Entry id (student user id or group id) → grader id, null for unclaimed.
    using Claims = IdMap<std::optional<std::string>>;

    // A file that is not a CSV table of the expected shape (see CsvTable), or
    // whose first row is not the header.
    using FileError = CsvTable::FileError;

    // A row that names a student (or group) and a grader of the course.
    struct Row {
        int line = 0; // where the row starts in the file, from 1
        std::string entryId;
        std::optional<std::string> graderId; // null: the file leaves it unclaimed
    };

    // A row that cannot be applied, and why, in words for the user.
    struct Problem {
        enum class Kind { unmatched, ambiguous } kind;
        int line = 0;
        std::string why;
    };

    struct Import {
        std::vector<Row> rows;         // in file order
        std::vector<Problem> problems; // in file order
    };

    // Every student (or group) of the course in list order (name, then id),
    // with the grader of `claims`, or of the course's configuration. A claim
    // by someone who is no longer staff is written as unclaimed: no queue
    // holds that work, and the file has no way to name the person.
    static std::string exportStudents(const CourseInfo& course);
    static std::string exportStudents(const CourseInfo& course, const Claims& claims);
    static std::string exportGroups(const CourseInfo& course);
    static std::string exportGroups(const CourseInfo& course, const Claims& claims);

    // Reads a file back against the course, changing nothing. A student is
    // found by login or SIS id; with both, the row names the one student both
    // lead to (students may share a login; an SIS id tells them apart, else
    // the name among those who share it). Only a row with neither is matched
    // by name alone, and only when that name is unique in the course. A group
    // is found by its name, unique in the course. The grader is found among
    // staff by login, else by a name unique among staff; a row with neither
    // is unclaimed.
    // An identifier the course shows for nobody (Canvas hides logins from
    // some roles) is passed over. Students or groups the file leaves out are
    // not in the result. Throws FileError for a malformed file.
    static Import importStudents(const CourseInfo& course, std::string_view text);
    static Import importGroups(const CourseInfo& course, std::string_view text);
};

} // namespace velmora
