#include "course/course_info.h"

#include <algorithm>
#include <unordered_map>

namespace velmora {

namespace {

template <typename Value> std::vector<Value> valuesOf(const IdMap<Value>& map) {
    std::vector<Value> values;
    values.reserve(map.size());
    for (const auto& [key, value] : map)
        values.push_back(value);
    return values;
}

template <typename Value> Value lookup(const IdMap<Value>& map, const std::string& key) {
    const auto it = map.find(key);
    return it == map.end() ? Value{} : it->second;
}

// Runs `file` on each element in order, naming the failing element's index.
template <typename File> void fileEach(const std::vector<Json>& elements, File&& file) {
    for (std::size_t i = 0; i < elements.size(); ++i) {
        try {
            file(elements[i]);
        } catch (const FormatError& error) {
            throw error.within("[" + std::to_string(i) + "]");
        }
    }
}

} // namespace

CourseInfo::CourseInfo(std::string name)
    : m_name(std::move(name)) {}

void CourseInfo::setEnrollments(const std::vector<Json>& elements) {
    fileEach(elements, [this](const Json& element) {
        fileEnrollments({std::make_shared<const Enrollment>(Enrollment::fromJson(element))});
    });
}

void CourseInfo::setGroups(const std::vector<Json>& elements) {
    fileEach(elements, [this](const Json& element) {
        fileGroups({std::make_shared<Group>(Group::fromJson(element))});
    });
}

void CourseInfo::setAssignmentGroups(const std::vector<Json>& elements) {
    fileEach(elements, [this](const Json& element) {
        fileAssignmentGroups(
            {std::make_shared<const AssignmentGroup>(AssignmentGroup::fromJson(element))});
    });
}

void CourseInfo::fileEnrollments(const std::vector<EnrollmentPtr>& enrollments) {
    for (const EnrollmentPtr& enrollment : enrollments) {
        const std::string section = enrollment->courseSectionId.value_or("");
        m_enrollmentsByUserAndSection.insert_or_assign(enrollment->userId + '\n' + section,
                                                       enrollment);
        if (!section.empty()) {
            std::vector<std::string>& sections = m_sectionsByUser[enrollment->userId];
            if (std::find(sections.begin(), sections.end(), section) == sections.end())
                sections.push_back(section);
        }
        if (enrollment->type == "StudentEnrollment")
            m_studentsById.insert_or_assign(enrollment->userId, enrollment);
        else if (enrollment->type == "TaEnrollment" || enrollment->type == "TeacherEnrollment")
            m_staffById.insert_or_assign(enrollment->userId, enrollment);
    }
}

void CourseInfo::fileSections(const std::vector<SectionPtr>& sections) {
    for (const SectionPtr& section : sections)
        m_sectionsById.insert_or_assign(section->id, section);
}

void CourseInfo::fileGroups(const std::vector<GroupPtr>& groups) {
    for (const GroupPtr& group : groups)
        m_groupsById.insert_or_assign(group->id, group);
}

void CourseInfo::fileAssignmentGroups(const std::vector<AssignmentGroupPtr>& groups) {
    for (const AssignmentGroupPtr& group : groups) {
        m_assignmentGroupsByName.insert_or_assign(group->name, group);
        for (const AssignmentPtr& assignment : group->assignments)
            m_assignmentsById.insert_or_assign(assignment->id, assignment);
    }
}

void CourseInfo::setUngradedSubmissions(std::vector<SubmissionPtr> submissions) {
    m_ungradedSubmissions = std::move(submissions);
    ++m_ungradedReplaced;
    assignUngradedSubmissions();
}

std::vector<EnrollmentPtr> CourseInfo::staff() const {
    return valuesOf(m_staffById);
}
std::vector<EnrollmentPtr> CourseInfo::students() const {
    return valuesOf(m_studentsById);
}
std::vector<GroupPtr> CourseInfo::groups() const {
    return valuesOf(m_groupsById);
}
std::vector<AssignmentGroupPtr> CourseInfo::assignmentGroups() const {
    return valuesOf(m_assignmentGroupsByName);
}

std::vector<EnrollmentPtr> CourseInfo::enrollments() const {
    return valuesOf(m_enrollmentsByUserAndSection);
}
std::vector<SectionPtr> CourseInfo::sections() const {
    return valuesOf(m_sectionsById);
}

const std::vector<std::string>& CourseInfo::sectionsOf(const std::string& userId) const {
    static const std::vector<std::string> none;
    const auto it = m_sectionsByUser.find(userId);
    return it == m_sectionsByUser.end() ? none : it->second;
}

std::string CourseInfo::sectionName(const std::string& sectionId) const {
    const SectionPtr section = lookup(m_sectionsById, sectionId);
    return section ? section->name : "Section " + sectionId;
}

EnrollmentPtr CourseInfo::ta(const std::string& userId) const {
    return lookup(m_staffById, userId);
}
EnrollmentPtr CourseInfo::student(const std::string& userId) const {
    return lookup(m_studentsById, userId);
}
std::vector<CourseInfo::GroupSet> CourseInfo::groupSets() const {
    std::vector<GroupSet> sets;
    for (const auto& [id, group] : m_groupsById) {
        const std::string setId = groupSetOf(*group);
        auto set = std::find_if(sets.begin(), sets.end(),
                                [&setId](const GroupSet& s) { return s.id == setId; });
        if (set == sets.end()) {
            sets.push_back({setId, {}, 0});
            set = sets.end() - 1;
        }
        ++set->groups;
        if (set->name.empty())
            set->name = group->categoryName;
    }
    for (GroupSet& set : sets)
        if (set.name.empty())
            set.name = set.id.empty() ? "Groups in no set" : "Group set " + set.id;
    return sets;
}

GroupPtr CourseInfo::group(const std::string& groupId) const {
    return lookup(m_groupsById, groupId);
}
AssignmentPtr CourseInfo::assignment(const std::string& assignmentId) const {
    return lookup(m_assignmentsById, assignmentId);
}

SubmissionQueue CourseInfo::ungraded(const std::string& graderId) const {
    const auto it = m_ungradedByGrader.find(graderId);
    return it == m_ungradedByGrader.end() ? std::make_shared<SubmissionList>() : it->second;
}

std::optional<std::string> CourseInfo::graderOf(const Submission& submission,
                                                 std::optional<NoGrader>& why) const {
    const auto mode = m_configFile.assignments.find(submission.assignmentId);
    if (mode == m_configFile.assignments.end()) {
        why = NoGrader::modeNotSet;
        return std::nullopt;
    }
    switch (mode->second.grading) {
    case Grading::undefined:
        why = NoGrader::modeNotSet;
        return std::nullopt;
    case Grading::autograded:
        return std::nullopt;
    case Grading::single:
        if (!mode->second.graderId)
            why = NoGrader::noSingleGrader;
        return mode->second.graderId;
    case Grading::byStudent: {
        const auto claim = m_configFile.students.find(submission.userId);
        if (claim == m_configFile.students.end() || !claim->second.graderId) {
            why = NoGrader::studentUnclaimed;
            return std::nullopt;
        }
        return claim->second.graderId;
    }
    case Grading::byGroup: {
        // Without a group set Canvas puts no submission in a group, and
        // no claim can change that.
        if (const AssignmentPtr known = assignment(submission.assignmentId);
            known && !known->groupCategoryId) {
            why = NoGrader::noGroupSet;
            return std::nullopt;
        }
        if (!submission.groupId) {
            why = NoGrader::noGroup;
            return std::nullopt;
        }
        const auto claim = m_configFile.groups.find(*submission.groupId);
        if (claim == m_configFile.groups.end() || !claim->second.graderId) {
            why = NoGrader::groupUnclaimed;
            return std::nullopt;
        }
        return claim->second.graderId;
    }
    }
    return std::nullopt;
}

void CourseInfo::assignUngradedSubmissions() {
    IdMap<SubmissionQueue> queues;
    queues.reserve(m_staffById.size());
    for (const auto& [userId, enrollment] : m_staffById)
        queues.insert({userId, std::make_shared<SubmissionList>()});

    std::vector<Unassigned> unassigned;

    // Where a group's entry stands, by list (a staff member's id; the empty
    // key: nobody's work; "*": the autograded work) and by assignment and group.
    std::unordered_map<std::string, std::size_t> groupEntries;
    SubmissionList autograded;
    // Files the submission under `list`, or makes it its group's entry there
    // when it is older than the one filed.
    const auto file = [&groupEntries](auto& list, const std::string& listKey,
                                      const std::optional<std::string>& groupKey, auto&& item,
                                      auto&& submissionOf) {
        if (!groupKey) {
            list.push_back(std::move(item));
            return;
        }
        const auto [at, added] = groupEntries.try_emplace(listKey + '\n' + *groupKey, list.size());
        if (added)
            list.push_back(std::move(item));
        else if (submissionOf(item)->submittedAt.toEpochMicros() <
                 submissionOf(list[at->second])->submittedAt.toEpochMicros())
            list[at->second] = std::move(item);
    };
    const auto plain = [](const SubmissionPtr& item) -> const SubmissionPtr& {
        return item;
    };
    const auto ofUnassigned = [](const Unassigned& item) -> const SubmissionPtr& {
        return item.submission;
    };

    for (const SubmissionPtr& submission : m_ungradedSubmissions) {
        std::optional<std::string> groupKey;
        if (const std::optional<std::string> group = gradedGroupOf(*submission))
            groupKey = submission->assignmentId + '\n' + *group;
        std::optional<NoGrader> why;
        const std::optional<std::string> grader = graderOf(*submission, why);
        const auto queue = grader ? queues.find(*grader) : queues.end();
        if (queue != queues.end())
            file(*queue->second, queue->first, groupKey, SubmissionPtr(submission), plain);
        else if (grader)
            file(unassigned, std::string(), groupKey, Unassigned{submission, NoGrader::notOnStaff},
                 ofUnassigned);
        else if (why)
            file(unassigned, std::string(), groupKey, Unassigned{submission, *why}, ofUnassigned);
        else
            file(autograded, std::string("*"), groupKey, SubmissionPtr(submission), plain);
    }
    std::size_t queued = 0;
    for (const auto& [userId, queue] : queues)
        queued += queue->size();
    m_queuedEntries = queued;
    m_autogradedEntries = autograded.size();
    m_ungradedEntries = queued + unassigned.size() + autograded.size();
    m_unassigned = std::move(unassigned);
    m_ungradedByGrader = std::move(queues);
}

std::optional<std::string> CourseInfo::gradedGroupOf(const Submission& submission) const {
    if (!submission.groupId || *submission.groupId == "null")
        return std::nullopt;
    const AssignmentPtr assignment =
        submission.assignment ? submission.assignment : this->assignment(submission.assignmentId);
    if (!assignment || !assignment->gradedAsGroup())
        return std::nullopt;
    return submission.groupId;
}

} // namespace velmora
