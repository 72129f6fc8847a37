/*
 * Gathers the submissions that wait for the user in the followed courses into one flat list,
 * oldest first, and serves it to a view. A change of the application state runs sync(), which
 * builds the rows anew and then either refreshes the ages alone or resets the whole model. What
 * counts as the user's queue is decided by CourseListModel::myQueue, so this list has no rule of
 * its own for it. The total and the SpeedGrader links are worked out from the stored rows when
 * asked for.
 */
#include "views/home/my_queue_model.h"

#include "app/server_info_notifier.h"
#include "views/home/course_list_model.h"
#include "views/staff/staff_page_state.h"

#include <QDesktopServices>
#include <QUrl>
#include <algorithm>

namespace velmora {

namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

} // namespace

MyQueueModel::MyQueueModel(QObject* parent)
    : QAbstractListModel(parent) {
    // Without a notifier nothing is followed and the list stays empty. The first rows are set
    // without reset signals, as no view can be attached during construction.
    if (notifier()) {
        followChanges(this, [this] { sync(); });
        m_rows = buildRows();
    }
}

MyQueueModel::~MyQueueModel() = default;

int MyQueueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MyQueueModel::data(const QModelIndex& index, int role) const {
    // Refuses a row past the end as well as an invalid index, which keeps the unchecked access to
    // m_rows below in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case CourseIdRole:
        return text(row.courseId);
    case CourseNameRole:
        return row.courseName;
    case AssignmentNameRole:
        return row.assignmentName;
    case SubmittedAtRole:
        return text(row.submission->submittedAt.toDisplayString());
    case AgeRole:
        // Worked out at each call and not kept in the row, so the words change with the clock
        // while the row itself stays equal.
        return StaffPageState::ageInWords(row.submission->submittedAt.toEpochMicros(),
                                          DateTime::nowUtc().toEpochMicros());
    default:
        return {};
    }
}

QHash<int, QByteArray> MyQueueModel::roleNames() const {
    return {{TitleRole, "title"},
            {CourseIdRole, "courseId"},
            {CourseNameRole, "courseName"},
            {AssignmentNameRole, "assignmentName"},
            {SubmittedAtRole, "submittedAt"},
            {AgeRole, "age"}};
}

std::vector<MyQueueModel::Row> MyQueueModel::buildRows() const {
    std::vector<Row> rows;
    if (!notifier())
        return rows;
    for (const Course& known : notifier()->courses()) {
        const std::optional<SubmissionList> queue = CourseListModel::myQueue(*notifier(), known.id);
        const std::shared_ptr<CourseInfo> course = notifier()->courseInfo(known.id);
        // An unknown queue adds no rows, just as an empty one does. The course must be there too,
        // since the assignment lookup below goes through it.
        if (!queue || !course)
            continue;
        for (const SubmissionPtr& submission : *queue) {
            Row row;
            row.courseId = known.id;
            row.submission = submission;
            row.title = StaffPageState::whoseWork(course.get(), *submission);
            row.courseName = text(known.name);
            // The assignment that came with the submission goes first, then the course's own by
            // id; the name stays empty when neither is there.
            if (submission->assignment)
                row.assignmentName = text(submission->assignment->name);
            else if (const AssignmentPtr assignment = course->assignment(submission->assignmentId))
                row.assignmentName = text(assignment->name);
            rows.push_back(std::move(row));
        }
    }
    // Rows arrive course by course, and the stable sort keeps that order for equal times: times 5
    // and 9 in one course, 5 and 7 in the next, come out as 5 (first), 5 (second), 7, 9.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.submission->submittedAt.toEpochMicros() <
               b.submission->submittedAt.toEpochMicros();
    });
    return rows;
}

void MyQueueModel::sync() {
    std::vector<Row> next = buildRows();
    // Given both ends, std::equal also finds lists of different length unequal. Submissions are
    // compared as pointers, so a record replaced by a new object resets the list even if its texts
    // are the same.
    const bool same = std::equal(m_rows.begin(), m_rows.end(), next.begin(), next.end(),
                                 [](const Row& a, const Row& b) {
                                     return a.submission == b.submission && a.title == b.title &&
                                            a.courseName == b.courseName &&
                                            a.assignmentName == b.assignmentName;
                                 });
    if (same) {
        // The ages in words move on.
        if (!m_rows.empty())
            Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {AgeRole});
        return;
    }
    beginResetModel();
    m_rows = std::move(next);
    endResetModel();
    // Sent after the reset, so that a handler reading totalText() finds the new rows.
    Q_EMIT totalChanged();
}

QString MyQueueModel::totalText() const {
    if (m_rows.empty())
        return QStringLiteral("Nothing to grade");
    // Collects each course id once: rows from courses A, B and A give "3 to grade in 2 courses".
    std::vector<std::string> courses;
    for (const Row& row : m_rows)
        if (std::find(courses.begin(), courses.end(), row.courseId) == courses.end())
            courses.push_back(row.courseId);
    return courses.size() == 1
               ? QStringLiteral("%1 to grade in 1 course").arg(m_rows.size())
               : QStringLiteral("%1 to grade in %2 courses").arg(m_rows.size()).arg(courses.size());
}

QUrl MyQueueModel::speedGraderUrl(int row) const {
    // The row comes from the caller and may be out of date after a reset, so it is checked against
    // the present rows.
    if (!notifier() || !notifier()->server() || row < 0 || row >= rowCount())
        return {};
    const Row& shown = m_rows[size_t(row)];
    return StaffPageState::speedGraderUrlFor(*notifier()->server(), text(shown.courseId),
                                             notifier()->courseInfo(shown.courseId).get(),
                                             *shown.submission);
}

void MyQueueModel::openInSpeedGrader(int row) const {
    const QUrl url = speedGraderUrl(row);
    if (url.isValid() && !url.isEmpty())
        QDesktopServices::openUrl(url);
}

} // namespace velmora
