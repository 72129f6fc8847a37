/*
 * Lays out the assignments panel as a flat list of rows, each group followed by its assignments
 * one level deeper. build() counts the waiting work once for the whole course, then fills each
 * assignment row with its subtitle and badge. The label functions are static and shared with the
 * assignment page, so a change of wording here shows there too.
 */
#include "views/grading/assignments_tree_model.h"

#include "course/course_info.h"

#include <unordered_map>

namespace velmora {

AssignmentsTreeModel::AssignmentsTreeModel(QObject* parent)
    : TreeListModel(parent) {}

AssignmentsTreeModel::~AssignmentsTreeModel() = default;

QString AssignmentsTreeModel::headingFor(int count) const {
    return QStringLiteral("Assignment Groups (") + QString::number(count) + QStringLiteral(")");
}

// Joins up to two parts: the mode from the configuration entry and the moderation mark. Either may
// be missing, and without both the subtitle is empty.
QString AssignmentsTreeModel::subtitleFor(const CourseInfo& course,
                                          const std::string& assignmentId) {
    QString subtitle;
    const IdMap<AssignmentGrading>& modes = course.configFile().assignments;
    // The newer mode is tested first, because the entry's grading value does not describe such a
    // mode and its label would mislead.
    if (const auto entry = modes.find(assignmentId);
        entry != modes.end() && entry->second.newerGrading) {
        subtitle = newerModeLabel();
    } else if (entry != modes.end()) {
        const std::string_view label = gradingLabel(entry->second.grading);
        subtitle = QString::fromUtf8(label.data(), qsizetype(label.size()));
        if (entry->second.grading == Grading::single) {
            // No stored grader, no matching staff member and a member without a user all read
            // "unassigned". The page's drop-down differs: it lists a member without a user by id.
            const EnrollmentPtr grader = course.ta(entry->second.graderId.value_or(std::string()));
            const QString name = grader && grader->user ? QString::fromStdString(grader->user->name)
                                                        : QStringLiteral("unassigned");
            subtitle += QStringLiteral(" (") + name + QStringLiteral(")");
        }
    }
    // Moderation comes from the assignment, not the configuration, so it shows without an entry
    // too. The separator is added only when a mode precedes it.
    if (const AssignmentPtr assignment = course.assignment(assignmentId);
        assignment && assignment->moderatedGrading)
        subtitle = subtitle.isEmpty() ? moderatedLabel()
                                      : subtitle + QStringLiteral(" · ") + moderatedLabel();
    return subtitle;
}

QString AssignmentsTreeModel::badgeFor(std::size_t waiting) {
    return waiting == 0 ? QString() : QString::number(waiting) + QStringLiteral(" to grade");
}

QString AssignmentsTreeModel::moderatedLabel() {
    return QStringLiteral("Moderated");
}

QString AssignmentsTreeModel::newerModeLabel() {
    return QStringLiteral("Set by a newer version");
}

int AssignmentsTreeModel::build(const CourseInfo* course, std::vector<Node>& nodes) const {
    if (!course)
        return 0;
    // One pass over the submissions spares a scan of them for each assignment. A missing key
    // starts at 0, so the first submission makes it 1.
    std::unordered_map<std::string, std::size_t> waiting;
    for (const SubmissionPtr& submission : course->ungradedSubmissions())
        ++waiting[submission->assignmentId];
    const IdMap<AssignmentGroupPtr>& groups = course->assignmentGroupsByName();
    for (const auto& [name, group] : groups) {
        Node node;
        node.key = QString::fromStdString(name);
        node.kind = QStringLiteral("group");
        node.text = node.key;
        // The group goes in before its assignments: the order of rows together with their depth is
        // what makes the tree.
        nodes.push_back(node);
        for (const AssignmentPtr& assignment : group->assignments) {
            Node child;
            child.key = QString::fromStdString(assignment->id);
            child.kind = QStringLiteral("assignment");
            child.text = QString::fromStdString(assignment->name);
            child.detail = subtitleFor(*course, assignment->id);
            // Assignments with no waiting work have no key in the map, and their badge stays
            // empty.
            if (const auto count = waiting.find(assignment->id); count != waiting.end())
                child.badge = badgeFor(count->second);
            child.targetId = child.key;
            child.depth = 1;
            nodes.push_back(std::move(child));
        }
    }
    // The number of groups, not of rows: 3 groups with 10 assignments add 13 nodes and return 3.
    return int(groups.size());
}

} // namespace velmora
