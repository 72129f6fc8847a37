#include "views/course/recent_changes.h"

#include "app/server_info_notifier.h"
#include "course/course_info.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>

namespace velmora {

namespace {

struct Change {
    ChangeStamp stamp;
    QString what;
};

QString nameOf(const EnrollmentPtr& person, const std::string& id) {
    return person && person->user ? QString::fromStdString(person->user->name)
                                  : QString::fromStdString(id);
}

QString claimText(const QString& entry, const CourseInfo& info,
                  const std::optional<std::string>& graderId) {
    return graderId ? QStringLiteral("%1 claimed by %2").arg(entry, nameOf(info.ta(*graderId), *graderId))
                    : QStringLiteral("%1 released").arg(entry);
}

QString assignmentText(const CourseInfo& info, const AssignmentGrading& grading) {
    const AssignmentPtr assignment = info.assignment(grading.assignmentId);
    const QString name = assignment ? QString::fromStdString(assignment->name)
                                    : QString::fromStdString(grading.assignmentId);
    if (grading.newerGrading)
        return QStringLiteral("%1: set by a newer version").arg(name);
    QString mode = QString::fromUtf8(gradingLabel(grading.grading));
    if (grading.grading == Grading::single && grading.graderId)
        mode += QStringLiteral(" (%1)").arg(nameOf(info.ta(*grading.graderId), *grading.graderId));
    return QStringLiteral("%1: %2").arg(name, mode);
}

} // namespace

RecentChanges::RecentChanges(QObject* parent)
    : QObject(parent) {
    followChanges(this, [this] { Q_EMIT changed(); });
}

RecentChanges::~RecentChanges() = default;

void RecentChanges::setCourseId(const QString& courseId) {
    if (m_courseId == courseId)
        return;
    m_courseId = courseId;
    Q_EMIT changed();
}

QVariantList RecentChanges::entries() const {
    const auto info = notifier() ? notifier()->courseInfo(m_courseId.toStdString()) : nullptr;
    if (!info)
        return {};
    const ConfigFile& config = info->configFile();
    std::vector<Change> changes;
    // An entry the file carries without a stamp names nobody (the merge
    // dates it at the file's time): it is no one's recent change.
    const auto stamped = [](const std::optional<ChangeStamp>& stamp) {
        return stamp && !stamp->changedBy.empty();
    };
    for (const auto& [id, grading] : config.assignments)
        if (stamped(grading.stamp))
            changes.push_back({*grading.stamp, assignmentText(*info, grading)});
    for (const auto& [id, grading] : config.students)
        if (stamped(grading.stamp))
            changes.push_back(
                {*grading.stamp, claimText(nameOf(info->student(id), id), *info, grading.graderId)});
    for (const auto& [id, grading] : config.groups)
        if (stamped(grading.stamp)) {
            const GroupPtr group = info->group(id);
            changes.push_back({*grading.stamp,
                               claimText(group ? QString::fromStdString(group->name)
                                               : QString::fromStdString(id),
                                         *info, grading.graderId)});
        }
    const auto newest = changes.begin() + std::min<std::ptrdiff_t>(limit, std::ssize(changes));
    std::partial_sort(changes.begin(), newest, changes.end(),
                      [](const Change& a, const Change& b) { return a.stamp > b.stamp; });
    QVariantList rows;
    const QLocale locale;
    for (auto change = changes.begin(); change != newest; ++change) {
        const QDateTime when =
            QDateTime::fromMSecsSinceEpoch(change->stamp.changedAtMicros / 1000, Qt::UTC)
                .toLocalTime();
        const std::string& by = change->stamp.changedBy;
        rows.append(QVariantMap{
            {QStringLiteral("what"), change->what},
            {QStringLiteral("who"), nameOf(info->ta(by), by)},
            {QStringLiteral("when"), locale.toString(when, QLocale::ShortFormat)},
        });
    }
    return rows;
}

} // namespace velmora
