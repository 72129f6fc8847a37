#pragma once

#include "canvas/records/assignment_group.h"
#include "canvas/records/enrollment.h"
#include "canvas/records/group.h"
#include "canvas/records/section.h"
#include "canvas/records/submission.h"
#include "grading/config_file.h"
#include "support/id_map.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace velmora {

class SubmissionHistory;

using SubmissionList = std::vector<SubmissionPtr>;
// A grader's queue. Shared so that a screen holding a queue keeps a valid
// list after the next distribution replaces it.
using SubmissionQueue = std::shared_ptr<SubmissionList>;

// Everything known about one course: people, groups, assignments, ungraded
// work with every grader's queue, and the grading configuration. Entries are
// added or replaced, never removed, and keep the order in which they were
// first filed.
class CourseInfo {
public:
    explicit CourseInfo(std::string name);

    const std::string& name() const { return m_name; }

    // Setters take the decoded elements of the server's list replies. Each
    // element is read and filed before the next is read, so an unreadable
    // element throws FormatError with the earlier ones already filed.
    void setEnrollments(const std::vector<Json>& elements);
    void setGroups(const std::vector<Json>& elements);
    void setAssignmentGroups(const std::vector<Json>& elements);
    // The same for records already read: filing them cannot fail.
    void fileEnrollments(const std::vector<EnrollmentPtr>& enrollments);
    void fileGroups(const std::vector<GroupPtr>& groups);
    void fileAssignmentGroups(const std::vector<AssignmentGroupPtr>& groups);
    // The course's sections as the section list gives them.
    void fileSections(const std::vector<SectionPtr>& sections);
    // Replaces the ungraded submissions and redistributes them.
    void setUngradedSubmissions(std::vector<SubmissionPtr> submissions);

    // Fresh lists of the map values in map order.
    std::vector<EnrollmentPtr> staff() const;
    std::vector<EnrollmentPtr> students() const;
    std::vector<GroupPtr> groups() const;
    std::vector<AssignmentGroupPtr> assignmentGroups() const;

    // Every enrollment filed, one per person and section (Canvas makes one
    // for each section a person is in), in the order first filed.
    std::vector<EnrollmentPtr> enrollments() const;
    // The sections in the section list's order.
    std::vector<SectionPtr> sections() const;
    // The ids of the sections the person is enrolled in (as student or
    // staff), in the order their enrollments were first filed; a section the
    // section list does not name is among them too.
    const std::vector<std::string>& sectionsOf(const std::string& userId) const;
    // The section's name; for a section the list does not name, one made
    // from its id.
    std::string sectionName(const std::string& sectionId) const;

    // Null when nothing is filed under the id.
    EnrollmentPtr ta(const std::string& userId) const;
    EnrollmentPtr student(const std::string& userId) const;
    GroupPtr group(const std::string& groupId) const;
    AssignmentPtr assignment(const std::string& assignmentId) const;
    // The grader's stored queue; for an id without a queue a new empty list
    // that is not stored.
    SubmissionQueue ungraded(const std::string& graderId) const;

    // Sorts the ungraded submissions into one queue per staff member by the
    // grading mode of each submission's assignment and the claims. The work
    // of an assignment graded once per group is one entry per group in a
    // queue (and among nobody's work): its oldest member submission.
    void assignUngradedSubmissions();
    // The group whose members' work is graded as one, for a submission of an
    // assignment graded once per group; null otherwise.
    std::optional<std::string> gradedGroupOf(const Submission& submission) const;

    // The sets the groups belong to, in the order their first group was
    // filed: the set's id ("" for groups outside any set), its name (Canvas's,
    // else one made from the id) and how many groups it holds.
    struct GroupSet {
        std::string id;
        std::string name;
        int groups = 0;
    };
    std::vector<GroupSet> groupSets() const;
    static std::string groupSetOf(const Group& group) { return group.categoryId.value_or(""); }

    const ConfigFile& configFile() const { return m_configFile; }
    // Replaces the configuration whole. The application changes it only
    // through ConfigSync, which also uploads and redistributes.
    void setConfigFile(ConfigFile file) { m_configFile = std::move(file); }

    const std::optional<DateTime>& configUpdatedAt() const { return m_configUpdatedAt; }
    void setConfigUpdatedAt(std::optional<DateTime> time) { m_configUpdatedAt = time; }

    const IdMap<EnrollmentPtr>& studentsById() const { return m_studentsById; }
    const IdMap<GroupPtr>& groupsById() const { return m_groupsById; }
    const IdMap<EnrollmentPtr>& staffById() const { return m_staffById; }
    const IdMap<AssignmentGroupPtr>& assignmentGroupsByName() const {
        return m_assignmentGroupsByName;
    }
    const IdMap<AssignmentPtr>& assignmentsById() const { return m_assignmentsById; }
    const SubmissionList& ungradedSubmissions() const { return m_ungradedSubmissions; }
    // Counts the replacements of the ungraded submissions.
    std::uint64_t ungradedReplaced() const { return m_ungradedReplaced; }
    const IdMap<SubmissionQueue>& ungradedByGrader() const { return m_ungradedByGrader; }
    // The ungraded work of the last distribution as the screens count it: a
    // group graded as one counts once in each list that holds it. The sum of
    // every staff queue, nobody's work and the autograded work, so that the
    // figures the screens show of these add up to it.
    std::size_t ungradedEntries() const { return m_ungradedEntries; }
    // The entries of the last distribution in staff queues, all together.
    std::size_t queuedEntries() const { return m_queuedEntries; }
    // The entries of the last distribution that no person grades.
    std::size_t autogradedEntries() const { return m_autogradedEntries; }

    // Why an ungraded submission goes to nobody's queue.
    enum class NoGrader {
        modeNotSet,       // its assignment has no grading mode
        noSingleGrader,   // one grader, but none chosen
        studentUnclaimed, // a grader per student; nobody claimed the student
        groupUnclaimed,   // a grader per group; nobody claimed the group
        noGroup,          // a grader per group, but the student is in none
        notOnStaff,       // claimed by someone who is not (or no longer) on the staff
        noGroupSet,       // a grader per group, but the assignment has no group set in Canvas
    };
    struct Unassigned {
        SubmissionPtr submission;
        NoGrader why;
    };
    // The ungraded work of the last distribution that went to nobody, in
    // list order. Autograded work is not counted: no person grades it.
    const std::vector<Unassigned>& unassigned() const { return m_unassigned; }
    // Whose queue the submission goes to by its assignment's mode and the
    // claims; nullopt when it goes to nobody's, with `why` set unless nobody
    // is meant to grade it (autograded work). The id may name someone no
    // longer on the staff.
    std::optional<std::string> graderOf(const Submission& submission,
                                        std::optional<NoGrader>& why) const;

    // Every handed-in submission of the course with its times, graded or
    // not; null until it is first read.
    const std::shared_ptr<const SubmissionHistory>& submissionHistory() const {
        return m_submissionHistory;
    }
    void setSubmissionHistory(std::shared_ptr<const SubmissionHistory> history) {
        m_submissionHistory = std::move(history);
    }

private:
    friend class ConfigSync;
    // For the one place that changes a held configuration in place.
    ConfigFile& editableConfigFile() { return m_configFile; }

    std::string m_name;
    IdMap<EnrollmentPtr> m_studentsById;
    IdMap<GroupPtr> m_groupsById;
    IdMap<EnrollmentPtr> m_staffById;
    IdMap<AssignmentGroupPtr> m_assignmentGroupsByName;
    IdMap<AssignmentPtr> m_assignmentsById;
    // Keyed by user id, a line break and the section id ("" for none).
    IdMap<EnrollmentPtr> m_enrollmentsByUserAndSection;
    std::unordered_map<std::string, std::vector<std::string>> m_sectionsByUser;
    IdMap<SectionPtr> m_sectionsById;
    SubmissionList m_ungradedSubmissions;
    std::uint64_t m_ungradedReplaced = 0;
    IdMap<SubmissionQueue> m_ungradedByGrader;
    std::vector<Unassigned> m_unassigned;
    std::size_t m_ungradedEntries = 0;
    std::size_t m_queuedEntries = 0;
    std::size_t m_autogradedEntries = 0;
    ConfigFile m_configFile;
    std::optional<DateTime> m_configUpdatedAt;
    std::shared_ptr<const SubmissionHistory> m_submissionHistory;
};

} // namespace velmora
