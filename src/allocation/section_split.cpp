/*
 * Hands out a course's students section by section. `sections` and `divide` both start from
 * `rowsOf`, which joins the sections holding students with the staff enrolled in them and picks a
 * default grader for each. `divide` then lays the caller's choices over those defaults, walks the
 * students in list order and builds claims, shares and decisions in the same pass. The order of
 * the rows matters beyond display, because a row's position settles ties between sections of equal
 * size.
 */
#include "allocation/section_split.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace velmora {

namespace {

// One section's staff by role. The sets have no order of their own, so whoever picks from them
// must walk the course's staff list.
struct SectionStaff {
    std::unordered_set<std::string> tas;
    std::unordered_set<std::string> teachers;
};

// Every section a student is in, with its student count, in the order the
// rows list them.
std::vector<SectionSplit::Row> sectionsWithStudents(const CourseInfo& course) {
    // Counted in full before any row is built, since each row copies its section's total.
    std::unordered_map<std::string, int> students;
    for (const auto& [id, enrollment] : course.studentsById())
        for (const std::string& section : course.sectionsOf(id))
            ++students[section];
    std::vector<SectionSplit::Row> rows;
    std::unordered_set<std::string> listed;
    for (const SectionPtr& section : course.sections()) {
        listed.insert(section->id);
        if (const auto it = students.find(section->id); it != students.end())
            rows.push_back({section->id, section->name, it->second, std::nullopt});
    }
    // Sections the list does not name, in the order the students show them.
    for (const auto& [id, enrollment] : course.studentsById())
        for (const std::string& section : course.sectionsOf(id))
            if (listed.insert(section).second)
                rows.push_back({section, course.sectionName(section), students[section],
                                std::nullopt});
    return rows;
}

// The role is the outer loop, so every TA is tried before any teacher. With teacher T, TA A and TA
// B in staff order and A not taking part, B is returned although T comes first.
std::optional<std::string> defaultGrader(const CourseInfo& course, const SectionStaff& staff,
                                         const std::unordered_set<std::string>& takingPart) {
    for (const auto* kind : {&staff.tas, &staff.teachers})
        for (const auto& [id, member] : course.staffById())
            if (kind->contains(id) && takingPart.contains(id))
                return id;
    return std::nullopt;
}

// Student enrollments drop out at the staff check. A person enrolled in a section both as TA and
// as teacher lands in both sets and is then found as a TA.
std::unordered_map<std::string, SectionStaff> staffBySection(const CourseInfo& course) {
    std::unordered_map<std::string, SectionStaff> bySection;
    for (const EnrollmentPtr& enrollment : course.enrollments()) {
        if (!enrollment->courseSectionId || !course.staffById().contains(enrollment->userId))
            continue;
        SectionStaff& staff = bySection[*enrollment->courseSectionId];
        if (enrollment->type == "TaEnrollment")
            staff.tas.insert(enrollment->userId);
        else if (enrollment->type == "TeacherEnrollment")
            staff.teachers.insert(enrollment->userId);
    }
    return bySection;
}

// A section without enrolled staff keeps the null default it was built with.
std::vector<SectionSplit::Row> rowsOf(const CourseInfo& course,
                                      const std::unordered_set<std::string>& takingPart) {
    std::vector<SectionSplit::Row> rows = sectionsWithStudents(course);
    const auto staff = staffBySection(course);
    for (SectionSplit::Row& row : rows)
        if (const auto it = staff.find(row.id); it != staff.end())
            row.defaultGraderId = defaultGrader(course, it->second, takingPart);
    return rows;
}

} // namespace

std::vector<SectionSplit::Row> SectionSplit::sections(const CourseInfo& course,
                                                      const std::vector<std::string>& takingPart) {
    return rowsOf(course, {takingPart.begin(), takingPart.end()});
}

SectionSplit::Result SectionSplit::divide(const CourseInfo& course,
                                          const std::vector<std::string>& takingPart,
                                          const Choices& choices, Scope scope) {
    const std::unordered_set<std::string> taking(takingPart.begin(), takingPart.end());
    // A section that has a grader; `order` is its row index, kept for breaking ties.
    struct Candidate {
        std::size_t order;
        int students;
        std::string graderId;
    };
    std::unordered_map<std::string, Candidate> graded;
    const std::vector<Row> rows = rowsOf(course, taking);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::optional<std::string> grader = rows[i].defaultGraderId;
        // Three cases: no choice keeps the default, a null choice clears it, and a named person
        // replaces it only if taking part and on staff. If the default is A and the choice is B,
        // who isn't taking part, A stays.
        if (const auto choice = choices.find(rows[i].id); choice != choices.end()) {
            if (!choice->second)
                grader.reset();
            else if (taking.contains(*choice->second) &&
                     course.staffById().contains(*choice->second))
                grader = choice->second;
        }
        // Sections without a grader stay out of `graded`, so a small one can't win a student from
        // a larger one that has a grader.
        if (grader)
            graded.emplace(rows[i].id, Candidate{i, rows[i].students, *grader});
    }

    Result result;
    // Maps a grader to an index in `shares`, which stays right while the vector grows. An id in
    // `takingPart` that isn't on staff gets no share.
    std::unordered_map<std::string, std::size_t> shareOf;
    for (const auto& [id, member] : course.staffById())
        if (taking.contains(id)) {
            shareOf.emplace(id, result.shares.size());
            result.shares.push_back({id, 0, 0, 0, 0});
        }

    std::vector<WorkSplit::Entry> entries = WorkSplit::entriesOf(course, WorkSplit::Kind::students);
    // Claims and decisions are pushed as the loop runs, so this sort fixes their order.
    std::sort(entries.begin(), entries.end(), WorkSplit::listsBefore);
    for (const WorkSplit::Entry& entry : entries) {
        // Starts as the present grader, so a student who gets no new one still counts towards the
        // share of whoever holds them.
        std::optional<std::string> grader = entry.graderId;
        if (scope == Scope::all || !entry.graderId) {
            const std::vector<std::string>& sections = course.sectionsOf(entry.id);
            const Candidate* best = nullptr;
            const std::string* decidedBy = nullptr;
            for (const std::string& section : sections) {
                const auto it = graded.find(section);
                if (it == graded.end())
                    continue;
                const Candidate& candidate = it->second;
                // For a student in sections of 25, 10 and 5 where only the 5 has no grader, the 10
                // decides. `best` and `decidedBy` point into `graded`, which must not change
                // during this loop.
                if (!best || candidate.students < best->students ||
                    (candidate.students == best->students && candidate.order < best->order)) {
                    best = &candidate;
                    decidedBy = &it->first;
                }
            }
            if (best) {
                grader = best->graderId;
                // With Scope::all this also happens when the student already has this grader, so
                // the added counts include such students.
                result.claims.push_back({entry.id, best->graderId});
                // Recorded for a student in several sections even if just one of them has a
                // grader.
                if (sections.size() > 1)
                    result.decisions.push_back({entry.id, *decidedBy});
                if (const auto share = shareOf.find(best->graderId); share != shareOf.end()) {
                    ++result.shares[share->second].addedEntries;
                    result.shares[share->second].addedUngraded += entry.ungraded;
                }
            }
        }
        if (!grader)
            continue;
        // Newly given students are counted here as well: a grader who keeps 4 and is given 2 ends
        // with 6 entries, 2 of them added. A present grader who isn't taking part has no share, so
        // nothing is counted for them.
        if (const auto share = shareOf.find(*grader); share != shareOf.end()) {
            ++result.shares[share->second].entries;
            result.shares[share->second].ungraded += entry.ungraded;
        }
    }
    return result;
}

} // namespace velmora
