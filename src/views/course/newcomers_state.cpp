#include "views/course/newcomers_state.h"

#include "allocation/section_newcomers.h"
#include "app/server_info_notifier.h"

#include <QVariantMap>

namespace velmora {

namespace {

QString nameOf(const CourseInfo& course, const std::string& userId) {
    const EnrollmentPtr member = course.ta(userId);
    return member && member->user ? QString::fromStdString(member->user->name)
                                  : QString::fromStdString(userId);
}

QString students(std::size_t count) {
    return count == 1 ? QStringLiteral("1 student") : QStringLiteral("%1 students").arg(count);
}

} // namespace

NewcomersState::NewcomersState(QObject* parent)
    : QObject(parent) {
    followChanges(this, [this] { update(); });
}

NewcomersState::~NewcomersState() = default;

void NewcomersState::setCourseId(const QString& courseId) {
    if (m_courseId == courseId)
        return;
    m_courseId = courseId;
    m_undo.clear();
    m_made.clear();
    Q_EMIT courseChanged();
    Q_EMIT undoChanged();
    update();
}

void NewcomersState::update() {
    const auto course = notifier() ? notifier()->courseInfo(m_courseId.toStdString()) : nullptr;
    QVariantList rows;
    for (const SectionNewcomers::Line& line :
         course ? SectionNewcomers::of(*course) : std::vector<SectionNewcomers::Line>()) {
        QVariantMap row;
        row.insert(QStringLiteral("sectionId"), QString::fromStdString(line.sectionId));
        row.insert(QStringLiteral("text"),
                   QStringLiteral("%1: %2 unclaimed")
                       .arg(QString::fromStdString(course->sectionName(line.sectionId)),
                            students(line.studentIds.size())));
        row.insert(QStringLiteral("grader"),
                   line.graderId ? nameOf(*course, *line.graderId) : QString());
        rows.append(row);
    }
    if (rows == m_lines)
        return;
    m_lines = std::move(rows);
    Q_EMIT linesChanged();
}

QString NewcomersState::giveTo(const QString& sectionId) {
    const auto course = notifier() ? notifier()->courseInfo(m_courseId.toStdString()) : nullptr;
    if (!course)
        return {};
    const std::string section = sectionId.toStdString();
    std::vector<ConfigSync::Claim> claims;
    std::string grader;
    for (const SectionNewcomers::Line& line : SectionNewcomers::of(*course)) {
        if (line.sectionId != section || !line.graderId)
            continue;
        grader = *line.graderId;
        for (const std::string& student : line.studentIds)
            claims.push_back({student, grader});
    }
    if (claims.empty())
        return {};
    const QString message = QStringLiteral("Gave %1 of %2 to %3")
                                .arg(students(claims.size()),
                                     QString::fromStdString(course->sectionName(section)),
                                     nameOf(*course, grader));
    m_made = claims;
    // Meant for students nobody had claimed: one claimed meanwhile stays so.
    m_undo = notifier()->sync().setStudentClaims(m_courseId.toStdString(), std::move(claims),
                                                 ConfigSync::Claiming::ifUnchanged);
    Q_EMIT undoChanged();
    return m_undo.empty() ? QString() : message;
}

void NewcomersState::undo() {
    if (!notifier() || m_undo.empty())
        return;
    std::vector<ConfigSync::Claim> claims = std::move(m_undo);
    m_undo.clear();
    // A student given to a colleague since stays the colleague's.
    notifier()->sync().undoClaims(m_courseId.toStdString(), std::move(claims), m_made, false);
    m_made.clear();
    Q_EMIT undoChanged();
}

} // namespace velmora
