#pragma once

#include "course/course_info.h"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Divides a course's students or groups among staff in one step: how many
// entries each grader takes follows the weights, and which entries follow the
// ungraded work they bring, so that every grader ends up with a fair share of
// both. Nothing is applied here; the caller turns the claims into changes.
class WorkSplit {
public:
    enum class Kind { students, groups };
    // Which entries change hands: only those nobody grades, or every one.
    enum class Scope { unclaimed, all };

    // A student or group as the split sees it.
    struct Entry {
        std::string id;
        std::string sortName;
        std::optional<std::string> graderId; // null when nobody grades it
        int ungraded = 0;                    // submissions that would follow its claim
    };

    // A staff member taking part. A weight of 1 is a full load, 0.5 half of
    // one, 0 none. Weights count to a thousandth.
    struct Grader {
        std::string id;
        double weight = 1.0;
    };

    // The new grader of one divided entry.
    struct Claim {
        std::string entryId;
        std::string graderId;
    };

    // What one grader would hold after the split. `entries` and `ungraded`
    // count everything: the entries the split gives (`added…`) and those the
    // grader keeps outside the scope.
    struct Share {
        std::string graderId;
        int entries = 0;
        int ungraded = 0;
        int addedEntries = 0;
        int addedUngraded = 0;
    };

    struct Result {
        std::vector<Claim> claims; // the divided entries in list order
        std::vector<Share> shares; // in the order the graders were given
        std::string error;         // why nothing could be divided; empty on success

        bool ok() const { return error.empty(); }
    };

    // The course's students or groups with their claims and ungraded counts,
    // in the course's order. A student counts the ungraded submissions of the
    // assignments graded by student that are theirs, a group those of the
    // assignments graded by group that carry its id (once per assignment
    // where Canvas grades the group as one, as its grader's queue holds it). A claim by someone who
    // is no longer staff counts as none: no queue holds that work either.
    static std::vector<Entry> entriesOf(const CourseInfo& course, Kind kind);

    // Divides the entries in `scope` among `graders`. Deterministic: the
    // result depends on the entries' names, ids and workloads, not on the
    // order they come in. Fails (with `error` set and nothing else) when no
    // grader is given, one is given twice, a weight is negative, above
    // 1,000,000 or not a number, or every weight is 0.
    static Result divide(const std::vector<Entry>& entries, const std::vector<Grader>& graders,
                         Scope scope);
    // With `groupSet`, groups are divided only within that set (its id, ""
    // for the groups in no set); the others keep their graders.
    static Result divide(const CourseInfo& course, Kind kind, const std::vector<Grader>& graders,
                         Scope scope, const std::optional<std::string>& groupSet = std::nullopt);

    // List order: by sortable name, then by id (numerically for Canvas's
    // digit ids), so that equal names still come out the same every time.
    static bool listsBefore(const Entry& a, const Entry& b);
};

} // namespace velmora
