#pragma once

#include "course/course_info.h"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The sections whose students nobody claimed while their ungraded work waits
// for a grader per student – students who joined after the section's
// students were given to its grader – each with that grader.
//
// A student in several sections is counted once, in the section whose
// grader a split would give them to: of their sections with a grader, the
// one with the fewest students (ties: the section list's order); with no
// grader in any, the first of their sections in that order. So the lines add
// up to the students unclaimed, and each line's "give" claims what it names.
class SectionNewcomers {
public:
    struct Line {
        std::string sectionId;
        // Each once, in the order of their first work that goes to nobody.
        std::vector<std::string> studentIds;
        // None when the section has no grader.
        std::optional<std::string> graderId;
    };

    // In the section list's order (a section the list does not name after
    // those it names); only sections with such students.
    static std::vector<Line> of(const CourseInfo& course);

    // The section's grader: the staff member who holds the most claims of
    // the section's students (ties: staff order); with none claimed, the
    // first TA enrolled in the section in staff order, else the first
    // teacher; none without.
    static std::optional<std::string> graderOf(const CourseInfo& course,
                                               const std::string& sectionId);
};

} // namespace velmora
