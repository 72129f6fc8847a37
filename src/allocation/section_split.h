#pragma once

#include "allocation/work_split.h"
#include "course/course_info.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Divides a course's students by section: each section goes whole to one
// grader, and its students become that grader's student claims. Nothing is
// applied here; the caller turns the claims into one change.
//
// The rule:
// - A section's grader is the one chosen for it; else the first TA in staff
//   order enrolled in the section; else the first teacher enrolled in it;
//   else nobody. Only staff taking part count: a choice of someone not taking
//   part counts as no choice, and a default who is not taking part gives way
//   to the next default, so such a section may end with nobody.
// - "Nobody" chosen for a section gives it no grader.
// - A student in several sections goes to the grader of the section with
//   the fewest students among those that have a grader; of equal sections,
//   the one listed first.
// - Students whose sections have no grader, or who are in no section, keep
//   what they hold; so do claimed students when only unclaimed ones change
//   hands.
class SectionSplit {
public:
    using Scope = WorkSplit::Scope;
    using Claim = WorkSplit::Claim;
    // `entries` are the students a grader holds after the split, `added…`
    // what the split gives; ungraded work counts as WorkSplit::entriesOf does.
    using Share = WorkSplit::Share;

    // A section that holds students, as the dialog lists it.
    struct Row {
        std::string id;
        std::string name;
        int students = 0;
        std::optional<std::string> defaultGraderId; // null: nobody by default
    };

    // The grader chosen for a section: a staff id, or null for nobody. A
    // section without a choice takes its default.
    using Choices = std::map<std::string, std::optional<std::string>>;

    // A student in several sections and the section that decided their grader.
    struct Decision {
        std::string studentId;
        std::string sectionId;
    };

    struct Result {
        std::vector<Claim> claims;       // in the students' list order
        std::vector<Share> shares;       // one per grader taking part, in staff order
        std::vector<Decision> decisions; // students in several sections given a grader, list order
    };

    // The sections holding students: those of the section list in its order,
    // then any a student is enrolled in that the list does not name. A
    // section holding only staff is left out.
    static std::vector<Row> sections(const CourseInfo& course,
                                     const std::vector<std::string>& takingPart);

    // `takingPart` are the ids of the staff who may grade a section.
    static Result divide(const CourseInfo& course, const std::vector<std::string>& takingPart,
                         const Choices& choices, Scope scope);
};

} // namespace velmora
