#include "views/staff/staff_list_model.h"

#include "views/components/display_text.h"
#include "app/server_info_notifier.h"
#include "views/staff/staff_claims.h"

#include <QStringList>
#include <algorithm>

namespace velmora {

namespace {

// "N word", or the empty text when there are none.
QString countLine(int count, QLatin1String word) {
    if (count <= 0)
        return {};
    return QString::number(count) % u' ' % word;
}

} // namespace

StaffListModel::StaffListModel(QObject* parent)
    : QAbstractListModel(parent) {
    followChanges(this, [this] { sync(); });
}

StaffListModel::~StaffListModel() = default;

int StaffListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant StaffListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows[size_t(index.row())];
    switch (role) {
    case UserIdRole:
        return QString::fromStdString(row.member.user->id);
    case Qt::DisplayRole:
    case NameRole:
        return row.name;
    case IdentityRole:
        return row.identity;
    case AssignmentsRole:
        return row.assignments;
    case StudentsRole:
        return row.students;
    case GroupsRole:
        return row.groups;
    case UngradedRole:
        return row.ungraded;
    case AgeLevelRole:
        return int(row.age);
    case OverdueRole:
        return row.overdue;
    case CurrentUserRole:
        return row.current;
    case LoadSegmentsRole:
        return row.load.toVariant();
    case LoadShareRole:
        return row.loadShare;
    case LoadTextRole:
        return row.loadText;
    case SectionsRole:
        return row.sections;
    default:
        return {};
    }
}

QHash<int, QByteArray> StaffListModel::roleNames() const {
    return {{UserIdRole, "userId"},           {NameRole, "name"},
            {IdentityRole, "identity"},       {AssignmentsRole, "assignmentsLine"},
            {StudentsRole, "studentsLine"},   {GroupsRole, "groupsLine"},
            {UngradedRole, "ungradedLine"},   {AgeLevelRole, "ageLevel"},
            {CurrentUserRole, "currentUser"}, {SectionsRole, "sectionsLine"},
            {LoadSegmentsRole, "loadSegments"}, {LoadShareRole, "loadShare"},
            {LoadTextRole, "loadText"},       {OverdueRole, "overdueLine"}};
}

void StaffListModel::setCourseId(const QString& courseId) {
    if (m_courseId == courseId)
        return;
    m_courseId = courseId;
    Q_EMIT courseIdChanged();
    sync();
}

QString StaffListModel::heading() const {
    return QStringLiteral("Course Staff (") % QString::number(m_rows.size()) % u')';
}

QVariant StaffListModel::memberAt(int row) const {
    if (row < 0 || row >= rowCount())
        return {};
    return QVariant::fromValue(m_rows[size_t(row)].member);
}

std::vector<StaffListModel::Row> StaffListModel::buildRows() const {
    std::vector<Row> rows;
    if (!notifier())
        return rows;
    const std::shared_ptr<CourseInfo> course = notifier()->courseInfo(m_courseId.toStdString());
    if (!course)
        return rows;

    const auto config = std::make_shared<const ConfigFile>(course->configFile());
    const StaffClaims claims(*config);

    const std::string currentUserId = notifier()->user() ? notifier()->user()->id : std::string();
    const std::int64_t now = DateTime::nowUtc().toEpochMicros();
    // With one section, every member is in it: it is the course.
    const bool namesSections = course->sections().size() > 1;
    const GradeByRule rule = notifier()->gradeByRule(m_courseId.toStdString());

    rows.reserve(course->staffById().size());
    int longest = 0;
    for (const auto& [userId, enrollment] : course->staffById()) {
        UserPtr user = enrollment->user;
        if (!user) {
            auto placeholder = std::make_shared<User>();
            placeholder->id = enrollment->userId;
            placeholder->sisUserId = enrollment->sisUserId;
            placeholder->hasSisUserId = enrollment->sisUserId != "null";
            user = std::move(placeholder);
        }
        Row row;
        row.member = {user, config};
        row.name = QString::fromStdString(user->name);
        row.identity = withDetail(QString::fromStdString(user->shownLogin()),
                                  QString::fromStdString(user->shownSisId()));
        if (namesSections) {
            QStringList sections;
            for (const std::string& sectionId : course->sectionsOf(enrollment->userId))
                sections << QString::fromStdString(course->sectionName(sectionId));
            row.sections = sections.join(QStringLiteral(", "));
        }
        const StaffClaims::Counts counts = claims.of(user->id);
        row.assignments = countLine(counts.assignments, QLatin1String("assignments"));
        row.students = countLine(counts.students, QLatin1String("students"));
        row.groups = countLine(counts.groups, QLatin1String("groups"));
        const SubmissionQueue queue = course->ungraded(user->id);
        row.ungraded = countLine(int(queue->size()), QLatin1String("ungraded"));
        row.load = LoadBar::of(*queue, now, *config, rule);
        row.overdue = countLine(row.load.overdue(), QLatin1String("overdue"));
        row.age = row.load.oldestLevel();
        row.loadText = row.load.spoken(row.name);
        longest = std::max(longest, row.load.total);
        row.current = user->id == currentUserId;
        rows.push_back(std::move(row));
    }
    for (Row& row : rows)
        row.loadShare = row.load.share(longest);
    return rows;
}

void StaffListModel::sync() {
    std::vector<Row> next = buildRows();
    const bool sameMembers =
        next.size() == m_rows.size() &&
        std::equal(next.begin(), next.end(), m_rows.begin(), [](const Row& a, const Row& b) {
            return a.member.user->id == b.member.user->id;
        });
    if (!sameMembers) {
        const bool countChanged = next.size() != m_rows.size();
        beginResetModel();
        m_rows = std::move(next);
        endResetModel();
        if (countChanged)
            Q_EMIT staffCountChanged();
        return;
    }
    // The same members in the same order: rows stay, and so does the list's
    // scroll position.
    for (size_t i = 0; i < m_rows.size(); ++i) {
        Row& row = m_rows[i];
        Row& fresh = next[i];
        const bool shownSame =
            row.name == fresh.name && row.identity == fresh.identity &&
            row.sections == fresh.sections && row.assignments == fresh.assignments &&
            row.students == fresh.students && row.groups == fresh.groups &&
            row.ungraded == fresh.ungraded && row.overdue == fresh.overdue &&
            row.age == fresh.age && row.current == fresh.current && row.load == fresh.load &&
            row.loadShare == fresh.loadShare;
        row = std::move(fresh);
        if (!shownSame) {
            const QModelIndex changed = index(int(i));
            Q_EMIT dataChanged(changed, changed);
        }
    }
}

} // namespace velmora
