#include "views/report/report_figures.h"

#include "views/components/age_level.h"
#include "views/components/grade_by_text.h"
#include "course/course_info.h"
#include "views/staff/staff_claims.h"
#include "views/staff/staff_page_state.h"

#include <QDateTime>
#include <algorithm>

namespace velmora {

namespace {

// The age of the oldest submission in words and its date on this computer's
// calendar, in the locale's short form: "5 days ago (28/12/2026)"; "none"
// when there is none.
QString oldestText(const std::optional<std::int64_t>& oldestMicros, std::int64_t nowMicros,
                   const QLocale& locale) {
    if (!oldestMicros)
        return QStringLiteral("none");
    const QDate date = QDateTime::fromMSecsSinceEpoch(*oldestMicros / 1000).toLocalTime().date();
    return QStringLiteral("%1 (%2)").arg(StaffPageState::ageInWords(*oldestMicros, nowMicros),
                                         locale.toString(date, QLocale::ShortFormat));
}

// "Overdue: N" and a line for each of the queue's overdue work, longest
// overdue first; nothing when none is.
QStringList overdueLines(const CourseInfo& course, const SubmissionList& queue,
                         std::int64_t nowMicros, const GradeByRule& rule) {
    if (rule.overdueCount(queue, course.configFile(), nowMicros) == 0)
        return {};
    std::vector<std::pair<int, const Submission*>> overdue;
    const auto& entries = course.configFile().assignments;
    for (const SubmissionPtr& submission : queue) {
        const auto entry = entries.find(submission->assignmentId);
        if (entry == entries.end())
            continue;
        const GradeByRule::Standing standing = rule.standing(&entry->second, nowMicros);
        if (standing.overdue())
            overdue.emplace_back(standing.daysOverdue, submission.get());
    }
    std::stable_sort(overdue.begin(), overdue.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList lines{QStringLiteral("Overdue: %1").arg(overdue.size())};
    for (const auto& [days, submission] : overdue) {
        const AssignmentPtr assignment = course.assignment(submission->assignmentId);
        lines << QStringLiteral("%1: %2 · %3")
                     .arg(GradeByText::overdueBy(days),
                          StaffPageState::whoseWork(&course, *submission),
                          assignment ? QString::fromStdString(assignment->name)
                                     : QString::fromStdString(submission->assignmentId));
    }
    return lines;
}

} // namespace

ReportFigures ReportFigures::of(const CourseInfo* course, std::int64_t nowMicros,
                                const QLocale& locale, const GradeByRule& rule) {
    ReportFigures figures;
    if (!course)
        return figures;

    const StaffClaims claims(course->configFile());
    figures.staff.reserve(qsizetype(course->staffById().size()));
    figures.chart.reserve(qsizetype(course->staffById().size()));
    // Queues are filed under the key of the staff enrollment.
    for (const auto& [userId, enrollment] : course->staffById()) {
        const StaffClaims::Counts counts = claims.of(userId);
        const SubmissionQueue queue = course->ungraded(userId);
        const QString name =
            enrollment->user ? QString::fromStdString(enrollment->user->name) : QString();
        figures.chart.append(
            {name, LoadBar::of(*queue, nowMicros, course->configFile(), rule)});
        figures.staff.append(
            {name,
             QStringList{QStringLiteral("Students claimed: %1 · Groups claimed: %2 · "
                                        "Single-grader assignments: %3")
                             .arg(counts.students)
                             .arg(counts.groups)
                             .arg(counts.singleAssignments),
                         QStringLiteral("Ungraded in queue: %1 · Oldest: %2")
                             .arg(queue->size())
                             .arg(oldestText(AgeLevel::oldestOf(*queue), nowMicros, locale))} +
                 overdueLines(*course, *queue, nowMicros, rule)});
    }

    // The summary closes the list of staff: a course without staff has a
    // report of its heading alone.
    if (figures.staff.isEmpty())
        return figures;
    // Nobody's work, the staff queues (the members' lines above) and the
    // autograded work add up to the ungraded submissions.
    const SubmissionList& ungraded = course->ungradedSubmissions();
    figures.summary = ReportWriter::Entry{
        QStringLiteral("Course Summary"),
        {QStringLiteral("Ungraded submissions: %1").arg(course->ungradedEntries()),
         QStringLiteral("Going to nobody: %1").arg(course->unassigned().size()),
         QStringLiteral("In staff queues: %1").arg(course->queuedEntries()),
         QStringLiteral("Autograded: %1").arg(course->autogradedEntries()),
         QStringLiteral("Oldest ungraded: %1")
             .arg(oldestText(AgeLevel::oldestOf(ungraded), nowMicros, locale))}};
    return figures;
}

QList<ReportWriter::Entry> ReportFigures::entries() const {
    QList<ReportWriter::Entry> all = staff;
    if (summary)
        all.append(*summary);
    return all;
}

} // namespace velmora
