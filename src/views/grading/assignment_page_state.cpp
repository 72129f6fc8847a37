/*
 * Works out what the assignment grading page shows and turns its controls into writes through the
 * notifier. sync() is the one place that derives the displayed fields from the course, its
 * configuration and the clock; the constructor, both id setters and the callback given to
 * followChanges() run it. The control handlers read what the last sync() left behind, such as the
 * grader ids and the due date, so entry numbers are valid only against that build. Some handlers
 * also update the marked option or the drop-down text at once, ahead of the write.
 */
#include "views/grading/assignment_page_state.h"

#include "views/grading/assignments_tree_model.h"
#include "views/components/grade_by_text.h"
#include "app/server_info_notifier.h"

#include <QDateTime>
#include <QLocale>

namespace velmora {

namespace {

// The label is a string view, which need not end in a zero byte, so its length is passed along.
QString labelOf(Grading grading) {
    const std::string_view label = gradingLabel(grading);
    return QString::fromUtf8(label.data(), qsizetype(label.size()));
}

} // namespace

AssignmentPageState::AssignmentPageState(QObject* parent)
    : QObject(parent) {
    // The callback covers later changes only; the direct call below gives the fields their first
    // values.
    followChanges(this, [this] { sync(); });
    sync();
}

AssignmentPageState::~AssignmentPageState() = default;

void AssignmentPageState::setCourseId(const QString& courseId) {
    // Setting the same id again must not emit or rebuild, or a two-way QML binding could keep
    // triggering itself.
    if (m_courseId == courseId)
        return;
    m_courseId = courseId;
    // Goes out before the rebuild: a handler of this signal still reads the old derived fields,
    // and changed() announces the new ones.
    Q_EMIT courseChanged();
    sync();
}

void AssignmentPageState::setAssignmentId(const QString& assignmentId) {
    if (m_assignmentId == assignmentId)
        return;
    m_assignmentId = assignmentId;
    Q_EMIT courseChanged();
    sync();
}

QStringList AssignmentPageState::optionLabels() {
    QStringList labels;
    for (const Grading grading : allGradings)
        labels << labelOf(grading);
    return labels;
}

// Runs to the end even without a notifier, course or assignment, so that each derived field falls
// back to its empty form and nothing of the previous assignment's mode, dates or counts stays on
// the page.
void AssignmentPageState::sync() {
    const std::shared_ptr<CourseInfo> course =
        notifier() ? notifier()->courseInfo(m_courseId.toStdString()) : nullptr;
    const std::string assignmentId = m_assignmentId.toStdString();

    // Points into the configuration's map and is used well below this block, so it relies on
    // configFile() returning a reference and on the local course pointer staying alive. Don't keep
    // it in a member.
    const AssignmentGrading* entry = nullptr;
    if (course) {
        const auto& modes = course->configFile().assignments;
        if (const auto it = modes.find(assignmentId); it != modes.end())
            entry = &it->second;
    }
    const bool newerMode = entry && entry->newerGrading;
    // -1 equals no option's index, so no radio button is marked for a newer mode. An assignment
    // without an entry counts as Grading::undefined.
    m_grading = newerMode ? -1 : int(entry ? entry->grading : Grading::undefined);
    m_newerModeText = newerMode ? AssignmentsTreeModel::newerModeLabel() : QString();
    const AssignmentPtr assignment = course ? course->assignment(assignmentId) : nullptr;
    // Stays false while the assignment is not known, which keeps groupSetNote() quiet until there
    // is something to warn about.
    m_withoutGroupSet = assignment && !assignment->groupCategoryId;

    // No grader is "Unassigned", as the single-grader subtitle says; a staff
    // member whose user is not known goes by the user id.
    m_graderLabels = {noGraderLabel()};
    // Ids and labels are filled in step but shifted by one, as the first label has no id: three
    // staff members give four labels and three ids, and label 2 belongs to id 1. pickGrader()
    // counts on this.
    m_graderIds.clear();
    if (course)
        for (const EnrollmentPtr& staff : course->staff()) {
            m_graderLabels << QString::fromStdString(staff->user ? staff->user->name
                                                                 : staff->userId);
            m_graderIds.push_back(staff->userId);
        }

    // The initial selection: the staff member the entry names, if any.
    m_graderIndex = -1;
    // A configured grader who is no longer found among the course's staff leaves the index at -1.
    if (course && entry && entry->graderId && course->ta(*entry->graderId))
        for (size_t i = 0; i < m_graderIds.size(); ++i)
            if (m_graderIds[i] == *entry->graderId) {
                // Plus one for the "Unassigned" entry: the second staff member, i = 1, is entry 2.
                m_graderIndex = int(i) + 1;
                break;
            }
    // A new initial selection shows in the drop-down; otherwise it keeps its text.
    if (m_graderIndex != m_lastInitialIndex && m_graderIndex >= 0)
        m_graderText = m_graderLabels[m_graderIndex];
    else if (m_graderText.isEmpty())
        m_graderText = noGraderLabel();
    // Remembered so that a rebuild with the same configured grader does not overwrite the text of
    // a pick. Going from entry 2 to -1 keeps the text of entry 2; going from -1 to 3 replaces it.
    m_lastInitialIndex = m_graderIndex;
    m_dueText = dueTextFor(assignment ? assignment->dueAt : std::nullopt);
    m_dueAtMicros = assignment && assignment->dueAt
                        ? std::optional(assignment->dueAt->toEpochMicros())
                        : std::nullopt;
    const std::optional<std::chrono::year_month_day> gradeBy =
        entry ? entry->gradeBy : std::nullopt;
    m_gradeByDate =
        gradeBy ? QString::fromStdString(AssignmentGrading::dateText(*gradeBy)) : QString();
    const std::string courseKey = m_courseId.toStdString();
    // Measured against the clock at this moment, so the text and the overdue flag move on only
    // when sync() runs again.
    const GradeByRule::Standing standing =
        notifier() ? notifier()->gradeByRule(courseKey).standing(gradeBy,
                                                                 DateTime::nowUtc().toEpochMicros())
                   : GradeByRule::Standing{};
    m_gradeByText = GradeByText::forStanding(standing);
    m_overdue = standing.overdue();
    m_gradeByDays =
        notifier() ? notifier()->gradeByDays(courseKey) : Preferences::defaultGradeByDays;
    std::size_t waiting = 0;
    // The comparison adds 1 for a submission of this assignment and 0 for others.
    if (course)
        for (const SubmissionPtr& submission : course->ungradedSubmissions())
            waiting += submission->assignmentId == assignmentId;
    // badgeFor() gives an empty text for zero, so the page words that case itself.
    m_toGradeText = waiting == 0 ? QStringLiteral("Nothing to grade")
                                 : AssignmentsTreeModel::badgeFor(waiting);
    m_moderationText = assignment && assignment->moderatedGrading
                           ? AssignmentsTreeModel::moderatedLabel()
                           : QString();
    // Emitted once, after the last field is set, so that bindings never read a mix of old and new
    // values.
    Q_EMIT changed();
}

QString AssignmentPageState::dueTextFor(const std::optional<DateTime>& dueAt) {
    if (!dueAt)
        return QStringLiteral("No due date");
    // Microseconds become milliseconds by whole division: 1,500,999 gives 1,500. The day shown is
    // that of this computer's time zone, while the grade-by rule counts in the course's.
    const QDateTime local =
        QDateTime::fromMSecsSinceEpoch(dueAt->toEpochMicros() / 1000).toLocalTime();
    const QLocale locale;
    return QStringLiteral("Due ") + locale.toString(local.date(), QLocale::LongFormat) +
           QStringLiteral(" ") + locale.toString(local.time(), QLocale::ShortFormat);
}

QString AssignmentPageState::noGraderLabel() {
    return QStringLiteral("Unassigned");
}

QString AssignmentPageState::groupSetNote() const {
    if (m_grading != int(Grading::byGroup) || !m_withoutGroupSet)
        return {};
    return QStringLiteral("This assignment has no group set in Canvas: its work cannot be given "
                          "out by group. Set a group set on the assignment in Canvas, or pick "
                          "another mode.");
}

void AssignmentPageState::chooseGrading(int option) {
    // The marked option may be -1 for a newer mode; no valid option equals that, so any choice
    // then goes through and replaces the mode.
    if (option < 0 || option >= int(allGradings.size()) || option == m_grading)
        return;
    const Grading grading = allGradings[size_t(option)];
    // Marked before the write, so the button follows the click at once; the next sync() sets it
    // again from the configuration.
    m_grading = option;
    Q_EMIT changed();
    if (!notifier())
        return;
    const std::string assignmentId = m_assignmentId.toStdString();
    // A grader goes along only with the single-grader mode. It is the one picked in this object,
    // not the one the configuration names.
    notifier()->setGrading(
        m_courseId.toStdString(), assignmentId,
        {assignmentId, grading, grading == Grading::single ? m_pickedGraderId : std::nullopt});
}

// The result tells whether the text is a date, so the field can reject it. Spaces around the date
// are allowed.
bool AssignmentPageState::setGradeBy(const QString& date) {
    const std::optional<std::chrono::year_month_day> parsed =
        AssignmentGrading::parseDate(date.trimmed().toStdString());
    if (!parsed)
        return false;
    if (notifier())
        notifier()->setGradeBy(m_courseId.toStdString(), m_assignmentId.toStdString(), parsed);
    return true;
}

void AssignmentPageState::clearGradeBy() {
    // Without a date on show there is nothing to clear, and no write is made.
    if (notifier() && !m_gradeByDate.isEmpty())
        notifier()->setGradeBy(m_courseId.toStdString(), m_assignmentId.toStdString(),
                               std::nullopt);
}

void AssignmentPageState::useDefaultGradeBy() {
    if (!notifier() || !m_dueAtMicros)
        return;
    const std::string courseKey = m_courseId.toStdString();
    // Counts from the due date read by the last sync(): with 14 days, a due day of 1 March gives
    // 15 March.
    notifier()->setGradeBy(
        courseKey, m_assignmentId.toStdString(),
        notifier()->gradeByRule(courseKey).dueDatePlus(*m_dueAtMicros, m_gradeByDays));
}

// The member is not touched here; sync() reads the stored number back.
void AssignmentPageState::setGradeByDays(int days) {
    if (notifier())
        notifier()->setGradeByDays(m_courseId.toStdString(), days);
}

void AssignmentPageState::pickGrader(int entry) {
    if (entry < 0 || entry >= m_graderLabels.size())
        return;
    // Entry 0 is "Unassigned" and has no id; entry 3 takes id 2. The pick is kept, so a later
    // chooseGrading() of the single-grader mode can use it.
    m_pickedGraderId = entry == 0 ? std::nullopt : std::optional(m_graderIds[size_t(entry - 1)]);
    m_graderText = m_graderLabels[entry];
    Q_EMIT changed();
    if (!notifier())
        return;
    const std::string assignmentId = m_assignmentId.toStdString();
    // Picking a grader also switches the assignment to the single-grader mode, whichever option
    // was marked before.
    notifier()->setGrading(m_courseId.toStdString(), assignmentId,
                           {assignmentId, Grading::single, m_pickedGraderId});
}

} // namespace velmora
