/*
 * Gathers the students whose ungraded work reaches nobody because nobody claimed them, and files
 * each under one section together with that section's grader. The work in `of` runs in stages:
 * collect the students, rank the sections, count their enrollments, then pick a home section per
 * student. It asks `graderOf` for each section it meets through a local cache. `graderOf` looks at
 * the claims already held first and turns to SectionSplit's defaults only when those name no one
 * on staff. Both read the course and keep no state between calls.
 */
#include "allocation/section_newcomers.h"

#include "allocation/section_split.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace velmora {

std::optional<std::string> SectionNewcomers::graderOf(const CourseInfo& course,
                                                      const std::string& sectionId) {
    const std::vector<EnrollmentPtr> enrollments = course.enrollments();
    const ConfigFile& config = course.configFile();
    std::unordered_map<std::string, int> held;
    for (const EnrollmentPtr& enrollment : enrollments) {
        // An enrollment without a section compares unequal to every id, so it is skipped here too.
        if (enrollment->courseSectionId != sectionId || enrollment->type != "StudentEnrollment")
            continue;
        const auto claim = config.students.find(enrollment->userId);
        if (claim != config.students.end() && claim->second.graderId)
            ++held[*claim->second.graderId];
    }
    // Staff order decides ties: the first with the most claims wins.
    std::optional<std::string> best;
    int most = 0;
    // Going through the staff rather than `held` means claims by someone no longer on staff are
    // counted but can't win. With counts 3, 5, 5 in staff order, the second is returned.
    for (const auto& [userId, member] : course.staffById()) {
        const auto count = held.find(userId);
        if (count != held.end() && count->second > most) {
            best = userId;
            most = count->second;
        }
    }
    if (best)
        return best;
    // Else the grader a split by section gives it when all staff take part.
    std::vector<std::string> everyone;
    for (const auto& [userId, member] : course.staffById())
        everyone.push_back(userId);
    for (const SectionSplit::Row& row : SectionSplit::sections(course, everyone))
        if (row.id == sectionId)
            return row.defaultGraderId;
    // SectionSplit lists only sections that hold students, so an id without a row ends here.
    return std::nullopt;
}

std::vector<SectionNewcomers::Line> SectionNewcomers::of(const CourseInfo& course) {
    // The students whose work goes to nobody because nobody claimed them.
    std::vector<std::string> unclaimed;
    std::unordered_set<std::string> seen;
    // The insert into `seen` is tested last, so only an item that passes the other conditions
    // marks its student as taken.
    for (const CourseInfo::Unassigned& item : course.unassigned())
        if (item.why == CourseInfo::NoGrader::studentUnclaimed &&
            !item.submission->userId.empty() && seen.insert(item.submission->userId).second)
            unclaimed.push_back(item.submission->userId);
    if (unclaimed.empty())
        return {};

    // The sections in list order, then those only enrollments name.
    std::vector<std::string> order;
    std::unordered_map<std::string, std::size_t> rank;
    // `order.size()` is read before the push, so a section's rank is its index in `order`. An id
    // met again keeps its first rank.
    const auto rankOf = [&](const std::string& id) {
        if (rank.try_emplace(id, order.size()).second)
            order.push_back(id);
    };
    for (const SectionPtr& section : course.sections())
        rankOf(section->id);
    const std::vector<EnrollmentPtr> enrollments = course.enrollments();
    std::unordered_map<std::string, int> size;
    std::unordered_map<std::string, std::vector<std::string>> studentSections;
    for (const EnrollmentPtr& enrollment : enrollments) {
        if (enrollment->type != "StudentEnrollment" || !enrollment->courseSectionId)
            continue;
        rankOf(*enrollment->courseSectionId);
        ++size[*enrollment->courseSectionId];
        studentSections[enrollment->userId].push_back(*enrollment->courseSectionId);
    }

    // Null answers are cached as well, so a section without a grader isn't worked out twice. The
    // returned reference stays valid because later inserts don't move a map's elements.
    std::unordered_map<std::string, std::optional<std::string>> graders;
    const auto graderFor = [&](const std::string& sectionId) -> const std::optional<std::string>& {
        auto found = graders.find(sectionId);
        if (found == graders.end())
            found = graders.emplace(sectionId, graderOf(course, sectionId)).first;
        return found->second;
    };

    // Indexed by rank, so it can be sized only once every section has been ranked.
    std::vector<Line> lines(order.size());
    for (const std::string& studentId : unclaimed) {
        const auto sections = studentSections.find(studentId);
        if (sections == studentSections.end())
            continue;
        std::optional<std::string> home;
        for (const std::string& sectionId : sections->second) {
            if (!graderFor(sectionId))
                continue;
            // With graders in all three, sections of 30, 12 and 12 students at ranks 0, 4 and 2
            // give first the 30, then the 12 at rank 4, then the 12 at rank 2.
            if (!home || size[sectionId] < size[*home] ||
                (size[sectionId] == size[*home] && rank[sectionId] < rank[*home]))
                home = sectionId;
        }
        // The list is never empty: a student gets an entry above only together with a section.
        if (!home)
            home = *std::min_element(
                sections->second.begin(), sections->second.end(),
                [&](const std::string& a, const std::string& b) { return rank[a] < rank[b]; });
        lines[rank[*home]].studentIds.push_back(studentId);
    }
    std::vector<Line> out;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (lines[i].studentIds.empty())
            continue;
        lines[i].sectionId = order[i];
        lines[i].graderId = graderFor(order[i]);
        out.push_back(std::move(lines[i]));
    }
    return out;
}

} // namespace velmora
