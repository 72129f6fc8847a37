#include "views/grading/assignment_group_mode_state.h"

#include "app/server_info_notifier.h"
#include "views/grading/assignment_page_state.h"

namespace velmora {

namespace {

QString counted(int count) {
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" assignment") : QStringLiteral(" assignments"));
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
        notifier()->sync().setGradings(m_courseId.toStdString(), gradings);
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
    notifier()->sync().undoGradings(m_courseId.toStdString(), std::move(before), m_made);
    m_made.clear();
    Q_EMIT undoChanged();
}

} // namespace velmora
