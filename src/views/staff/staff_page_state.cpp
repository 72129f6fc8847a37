#include "views/staff/staff_page_state.h"

#include "course/course_info.h"
#include "views/components/display_text.h"
#include "views/components/grade_by_text.h"
#include "app/server_info_notifier.h"

#include <QDesktopServices>
#include <QUrlQuery>
#include <algorithm>

namespace velmora {

namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// The rows of one section of claims: the graded entries that name `graderId`,
// in the configuration's order, each shown by `name` of its id.
template <typename Map, typename Name>
QStringList claimed(const Map& claims, const std::string& graderId, Name&& name) {
    QStringList rows;
    for (const auto& [id, claim] : claims)
        if (claim.graderId == graderId)
            rows << name(id);
    return rows;
}

// A query value as QUrlQuery keeps it, with "+" encoded too: servers read a
// plain "+" in a query as a blank.
QString queryValue(const QString& value) {
    return QString(value).replace(u'%', QStringLiteral("%25")).replace(u'+', QStringLiteral("%2B"));
}

} // namespace

StaffPageState::StaffPageState(QObject* parent)
    : QAbstractListModel(parent) {
    followChanges(this, [this] {
        sync();
        syncClaims();
    });
}

StaffPageState::~StaffPageState() = default;

int StaffPageState::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant StaffPageState::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case AssignmentNameRole:
        return row.assignmentName;
    case SubmittedAtRole:
        return row.submittedAt;
    case AgeRole:
        return ageInWords(row.submission->submittedAt.toEpochMicros(),
                          DateTime::nowUtc().toEpochMicros());
    case AssignmentIdRole:
        return text(row.submission->assignmentId);
    case StudentIdRole:
        return row.hidden ? QString() : text(row.submission->userId);
    case AnonymousIdRole:
        return row.hidden ? text(row.submission->anonymousId.value_or(std::string())) : QString();
    case GradeByRole:
        return GradeByText::forStanding(
            m_rule.standing(row.gradeBy, DateTime::nowUtc().toEpochMicros()));
    case OverdueRole:
        return m_rule.standing(row.gradeBy, DateTime::nowUtc().toEpochMicros()).overdue();
    default:
        return {};
    }
}

QHash<int, QByteArray> StaffPageState::roleNames() const {
    return {{TitleRole, "title"},
            {AssignmentNameRole, "assignmentName"},
            {SubmittedAtRole, "submittedAt"},
            {AgeRole, "age"},
            {AssignmentIdRole, "assignmentId"},
            {StudentIdRole, "studentId"},
            {AnonymousIdRole, "anonymousId"},
            {GradeByRole, "gradeBy"},
            {OverdueRole, "overdue"}};
}

void StaffPageState::setCourseId(const QString& courseId) {
    if (m_courseId == courseId)
        return;
    m_courseId = courseId;
    Q_EMIT pageChanged();
    sync();
    syncClaims();
}

void StaffPageState::setMember(const QVariant& member) {
    setMember(member.value<StaffMember>());
}

void StaffPageState::setMember(const StaffMember& member) {
    m_member = member;
    Q_EMIT pageChanged();
    sync();
    syncClaims();
}

QString StaffPageState::title() const {
    return m_member.user ? text(m_member.user->name) : QString();
}

namespace {

QUrl speedGraderAddress(const QString& host, const QString& courseId, const QString& assignmentId,
                        const QString& key, const QString& value) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setAuthority(host);
    url.setPath(QStringLiteral("/courses/") %
                    QString::fromLatin1(QUrl::toPercentEncoding(courseId)) %
                    QStringLiteral("/gradebook/speed_grader"),
                QUrl::TolerantMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("assignment_id"), queryValue(assignmentId));
    query.addQueryItem(key, queryValue(value));
    url.setQuery(query);
    return url;
}

AssignmentPtr assignmentOf(const CourseInfo* course, const Submission& submission) {
    if (submission.assignment)
        return submission.assignment;
    return course ? course->assignment(submission.assignmentId) : nullptr;
}

} // namespace

QUrl StaffPageState::speedGraderUrl(const QString& host, const QString& courseId,
                                    const QString& assignmentId, const QString& studentId) {
    return speedGraderAddress(host, courseId, assignmentId, QStringLiteral("student_id"),
                              studentId);
}

QUrl StaffPageState::anonymousSpeedGraderUrl(const QString& host, const QString& courseId,
                                             const QString& assignmentId,
                                             const QString& anonymousId) {
    return speedGraderAddress(host, courseId, assignmentId, QStringLiteral("anonymous_id"),
                              anonymousId);
}

bool StaffPageState::hidesStudent(const CourseInfo* course, const Submission& submission) {
    const AssignmentPtr assignment = assignmentOf(course, submission);
    return assignment && assignment->hidesStudents();
}

QUrl StaffPageState::speedGraderUrlFor(const QString& host, const QString& courseId,
                                       const CourseInfo* course, const Submission& submission) {
    const QString assignmentId = text(submission.assignmentId);
    if (!hidesStudent(course, submission))
        return speedGraderUrl(host, courseId, assignmentId, text(submission.userId));
    // Given a student it cannot place, SpeedGrader would open another one.
    if (!submission.anonymousId || submission.anonymousId->empty())
        return {};
    return anonymousSpeedGraderUrl(host, courseId, assignmentId, text(*submission.anonymousId));
}

QString StaffPageState::whoseWork(const CourseInfo* course, const Submission& submission) {
    if (hidesStudent(course, submission))
        return withDetail(QStringLiteral("Anonymous student"),
                          text(submission.anonymousId.value_or(std::string())));
    if (course) {
        if (const std::optional<std::string> group = course->gradedGroupOf(submission)) {
            const GroupPtr known = course->group(*group);
            return known ? text(known->name) : QStringLiteral("Group %1").arg(text(*group));
        }
    }
    if (submission.user)
        return text(submission.user->name);
    if (const EnrollmentPtr student = course ? course->student(submission.userId) : nullptr;
        student && student->user)
        return withDetail(text(student->user->name), text(student->user->shownLogin()));
    // Known nowhere: the user id is all there is to show.
    return text(submission.userId);
}

void StaffPageState::openInSpeedGrader(int row) const {
    if (!notifier() || row < 0 || row >= rowCount() || !notifier()->server())
        return;
    const Submission& submission = *m_rows[size_t(row)].submission;
    const QUrl url =
        speedGraderUrlFor(*notifier()->server(), m_courseId,
                          notifier()->courseInfo(m_courseId.toStdString()).get(), submission);
    if (url.isValid() && !url.isEmpty())
        QDesktopServices::openUrl(url);
}

std::vector<StaffPageState::Row> StaffPageState::buildRows() const {
    std::vector<Row> rows;
    if (!notifier() || !m_member.user)
        return rows;
    const std::shared_ptr<CourseInfo> course = notifier()->courseInfo(m_courseId.toStdString());
    if (!course)
        return rows;

    SubmissionList queue = *course->ungraded(m_member.user->id);
    std::stable_sort(queue.begin(), queue.end(),
                     [](const SubmissionPtr& a, const SubmissionPtr& b) {
                         return a->submittedAt.toEpochMicros() < b->submittedAt.toEpochMicros();
                     });
    rows.reserve(queue.size());
    for (SubmissionPtr& submission : queue) {
        Row row;
        row.title = whoseWork(course.get(), *submission);
        row.hidden = hidesStudent(course.get(), *submission);
        if (submission->assignment)
            row.assignmentName = text(submission->assignment->name);
        else if (const AssignmentPtr assignment = course->assignment(submission->assignmentId))
            row.assignmentName = text(assignment->name);
        row.submittedAt = text(submission->submittedAt.toDisplayString());
        const auto& entries = course->configFile().assignments;
        if (const auto entry = entries.find(submission->assignmentId); entry != entries.end())
            row.gradeBy = entry->second.gradeBy;
        row.submission = std::move(submission);
        rows.push_back(std::move(row));
    }
    return rows;
}

QString StaffPageState::totalText() const {
    return QStringLiteral("%1 ungraded").arg(m_rows.size());
}

QString StaffPageState::ageInWords(std::int64_t submittedMicros, std::int64_t nowMicros) {
    constexpr std::int64_t minute = 60'000'000;
    constexpr std::int64_t hour = 60 * minute;
    constexpr std::int64_t day = 24 * hour;
    const std::int64_t age = nowMicros - submittedMicros;
    const auto ago = [](std::int64_t count, const char* unit) {
        return count == 1 ? QStringLiteral("1 %1 ago").arg(QLatin1String(unit))
                          : QStringLiteral("%1 %2s ago").arg(count).arg(QLatin1String(unit));
    };
    if (age < minute)
        return QStringLiteral("just now");
    if (age < hour)
        return ago(age / minute, "minute");
    if (age < day)
        return ago(age / hour, "hour");
    if (age < 2 * day)
        return QStringLiteral("yesterday");
    return ago(age / day, "day");
}

void StaffPageState::sync() {
    m_rule = notifier() ? notifier()->gradeByRule(m_courseId.toStdString()) : GradeByRule();
    std::vector<Row> next = buildRows();
    const bool sameSubmissions =
        next.size() == m_rows.size() &&
        std::equal(next.begin(), next.end(), m_rows.begin(),
                   [](const Row& a, const Row& b) { return a.submission == b.submission; });
    if (!sameSubmissions) {
        beginResetModel();
        m_rows = std::move(next);
        endResetModel();
        Q_EMIT totalChanged();
        return;
    }
    for (size_t i = 0; i < m_rows.size(); ++i) {
        Row& row = m_rows[i];
        if (row.title == next[i].title && row.assignmentName == next[i].assignmentName &&
            row.gradeBy == next[i].gradeBy)
            continue;
        row = std::move(next[i]);
        const QModelIndex changed = index(int(i));
        Q_EMIT dataChanged(changed, changed);
    }
}

void StaffPageState::syncClaims() {
    QStringList assignments, students, groups;
    if (m_member.configFile && m_member.user) {
        const std::shared_ptr<CourseInfo> course =
            notifier() ? notifier()->courseInfo(m_courseId.toStdString()) : nullptr;
        const std::string& graderId = m_member.user->id;
        const ConfigFile& config = *m_member.configFile;
        assignments = claimed(config.assignments, graderId, [&](const std::string& id) {
            const AssignmentPtr assignment = course ? course->assignment(id) : nullptr;
            return assignment ? text(assignment->name) : QString();
        });
        students = claimed(config.students, graderId, [&](const std::string& id) {
            const EnrollmentPtr student = course ? course->student(id) : nullptr;
            return student && student->user ? text(student->user->name) : QString();
        });
        groups = claimed(config.groups, graderId, [&](const std::string& id) {
            const GroupPtr group = course ? course->group(id) : nullptr;
            return group ? text(group->name) : QString();
        });
    }
    if (assignments == m_claimedAssignments && students == m_claimedStudents &&
        groups == m_claimedGroups)
        return;
    m_claimedAssignments = assignments;
    m_claimedStudents = students;
    m_claimedGroups = groups;
    Q_EMIT claimsChanged();
}

} // namespace velmora
