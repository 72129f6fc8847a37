#include "views/grading/assignment_group_mode_state.h"

#include "app/server_info_notifier.h"
#include "views/grading/assignment_page_state.h"

#include <algorithm>

namespace velmora {

namespace {

QString counted(int count) {
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" assignment") : QStringLiteral(" assignments"));
}

// Sets the modes of several assignments in one change and one upload, and
// gives back the entries they replaced, in the same order (an assignment that
// had none as `undefined`). An assignment whose mode only a newer version
// knows keeps it and is not given back, and so are all while changes are
// refused. The members a newer copy wrote stay with their entries.
std::vector<AssignmentGrading> setGradings(ConfigSync& sync, const std::string& courseId,
                                           std::vector<AssignmentGrading> gradings) {
    const ChangeStamp now = sync.stamp();
    std::vector<AssignmentGrading> before;
    sync.change(courseId, [&](ConfigFile& config) {
        for (AssignmentGrading& grading : gradings) {
            const std::string id = grading.assignmentId;
            const auto held = config.assignments.find(id);
            if (held != config.assignments.end() && held->second.newerGrading)
                continue;
            before.push_back(held != config.assignments.end()
                                 ? held->second
                                 : AssignmentGrading{id, Grading::undefined, std::nullopt});
            grading.stamp = now;
            if (held != config.assignments.end() && grading.unknown.empty())
                grading.unknown = held->second.unknown;
            if (held != config.assignments.end() && !grading.gradeBy)
                grading.gradeBy = held->second.gradeBy;
            config.assignments.insert_or_assign(id, std::move(grading));
        }
    });
    return before;
}

// Takes such a change back in one change: each entry of `before` returns
// where the assignment still holds what `made` gave it; one changed since
// keeps what it holds.
void undoGradings(ConfigSync& sync, const std::string& courseId,
                  std::vector<AssignmentGrading> before,
                  const std::vector<AssignmentGrading>& made) {
    const ChangeStamp now = sync.stamp();
    sync.change(courseId, [&](ConfigFile& config) {
        for (AssignmentGrading& grading : before) {
            const auto held = config.assignments.find(grading.assignmentId);
            const auto set = std::find_if(made.begin(), made.end(), [&](const auto& entry) {
                return entry.assignmentId == grading.assignmentId;
            });
            if (held == config.assignments.end() || set == made.end() ||
                held->second.grading != set->grading || held->second.graderId != set->graderId ||
                held->second.newerGrading)
                continue;
            grading.stamp = now;
            const std::string id = grading.assignmentId;
            config.assignments.insert_or_assign(id, std::move(grading));
        }
    });
}

} // namespace

AssignmentGroupModeState::AssignmentGroupModeState(QObject* parent)
    : QObject(parent) {
    followChanges(this, [this] { Q_EMIT changed(); });
}

AssignmentGroupModeState::~AssignmentGroupModeState() = default;

void AssignmentGroupModeState::setCourseId(const QString& courseId) {
    if (m_courseId == courseId)
        return;
    m_courseId = courseId;
    Q_EMIT changed();
}

void AssignmentGroupModeState::setGroupName(const QString& groupName) {
    if (m_groupName == groupName)
        return;
    m_groupName = groupName;
    Q_EMIT changed();
}

QStringList AssignmentGroupModeState::optionLabels() {
    return AssignmentPageState::optionLabels();
}

std::shared_ptr<CourseInfo> AssignmentGroupModeState::course() const {
    return notifier() ? notifier()->courseInfo(m_courseId.toStdString()) : nullptr;
}

std::vector<std::string> AssignmentGroupModeState::assignmentIds(const CourseInfo& course) const {
    std::vector<std::string> ids;
    const auto& groups = course.assignmentGroupsByName();
    if (const auto group = groups.find(m_groupName.toStdString()); group != groups.end())
        for (const AssignmentPtr& assignment : group->second->assignments)
            ids.push_back(assignment->id);
    return ids;
}

QStringList AssignmentGroupModeState::graderLabels() const {
    QStringList labels{QStringLiteral("Unassigned")};
    if (const auto info = course())
        for (const EnrollmentPtr& staff : info->staff())
            labels << (staff->user ? QString::fromStdString(staff->user->name)
                                   : QString::fromStdString(staff->userId));
    return labels;
}

int AssignmentGroupModeState::leftAlone() const {
    const auto info = course();
    if (!info)
        return 0;
    const auto& modes = info->configFile().assignments;
    int newer = 0;
    for (const std::string& id : assignmentIds(*info))
        if (const auto entry = modes.find(id); entry != modes.end() && entry->second.newerGrading)
            ++newer;
    return newer;
}

int AssignmentGroupModeState::count() const {
    const auto info = course();
    return info ? int(assignmentIds(*info).size()) - leftAlone() : 0;
}

QString AssignmentGroupModeState::leftAloneText() const {
    const int newer = leftAlone();
    if (newer == 0)
        return {};
    return counted(newer) + (newer == 1 ? QStringLiteral(" set by a newer version is left as it is.")
                                        : QStringLiteral(" set by a newer version are left as they are."));
}

QString AssignmentGroupModeState::apply(int option, int graderEntry) {
    const auto info = course();
    if (!info || option < 0 || option >= int(allGradings.size()))
        return {};
    const Grading grading = allGradings[size_t(option)];
    std::optional<std::string> graderId;
    const std::vector<EnrollmentPtr> staff = info->staff();
    if (grading == Grading::single && graderEntry > 0 && graderEntry <= int(staff.size()))
        graderId = staff[size_t(graderEntry - 1)]->userId;

    std::vector<AssignmentGrading> gradings;
    for (const std::string& id : assignmentIds(*info))
        gradings.push_back({id, grading, graderId});
    std::vector<AssignmentGrading> before =
        setGradings(notifier()->sync(), m_courseId.toStdString(), gradings);
    // Refused changes set nothing: the user has been told why.
    m_made.clear();
    for (const AssignmentGrading& replaced : before)
        for (const AssignmentGrading& set : gradings)
            if (set.assignmentId == replaced.assignmentId)
                m_made.push_back(set);
    m_undo = std::move(before);
    Q_EMIT undoChanged();
    if (m_undo.empty())
        return {};
    QString mode = optionLabels().at(option);
    if (grading == Grading::single)
        mode += QStringLiteral(" (") + graderLabels().value(graderId ? graderEntry : 0) +
                QStringLiteral(")");
    return m_groupName + QStringLiteral(": ") + counted(int(m_undo.size())) +
           QStringLiteral(" set to ") + mode;
}

void AssignmentGroupModeState::undo() {
    if (!notifier() || m_undo.empty())
        return;
    std::vector<AssignmentGrading> before = std::move(m_undo);
    m_undo.clear();
    undoGradings(notifier()->sync(), m_courseId.toStdString(), std::move(before), m_made);
    m_made.clear();
    Q_EMIT undoChanged();
}

} // namespace velmora
