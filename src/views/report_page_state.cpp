#include "report_page_state.h"

#include "app_state.h"
#include "failure_text.h"
#include "report_writer.h"
#include "server_info_notifier.h"

#include <QPointer>

namespace velmora {

ReportPageState::ReportPageState(QObject* parent)
    : QObject(parent) {
    if (AppState* state = AppState::instance()) {
        m_notifier = &state->notifier();
        connect(m_notifier, &ServerInfoNotifier::changed, this, &ReportPageState::sync);
    }
    sync();
}

ReportPageState::~ReportPageState() = default;

void ReportPageState::setCourseId(const QString& courseId) {
    if (m_courseId == courseId)
        return;
    m_courseId = courseId;
    Q_EMIT courseIdChanged();
    sync();
}

QString ReportPageState::headingFor(const CourseInfo* course, const QString& courseId) {
    return QStringLiteral("Report for Course ") %
           (course ? QString::fromStdString(course->name()) : courseId);
}

QStringList ReportPageState::staffNamesOf(const CourseInfo* course) {
    QStringList names;
    if (!course)
        return names;
    names.reserve(qsizetype(course->staffById().size()));
    for (const auto& [userId, enrollment] : course->staffById())
        names << (enrollment->user ? QString::fromStdString(enrollment->user->name) : QString());
    return names;
}

void ReportPageState::sync() {
    const std::shared_ptr<CourseInfo> course =
        m_notifier ? m_notifier->courseInfo(m_courseId.toStdString()) : nullptr;
    QString heading = headingFor(course.get(), m_courseId);
    QStringList names = staffNamesOf(course.get());
    if (heading == m_heading && names == m_staffNames)
        return;
    m_heading = std::move(heading);
    m_staffNames = std::move(names);
    Q_EMIT reportChanged();
}

void ReportPageState::savePdf() {
    QString path;
    try {
        path = ReportWriter::save(m_heading, m_staffNames);
    } catch (...) {
        Q_EMIT saveFailed(QStringLiteral("Could not save the PDF: ") %
                          failureText(std::current_exception()));
        return;
    }
    Q_EMIT saved(path);
}

void ReportPageState::reload() {
    if (!m_notifier || m_reloading)
        return;
    runReload(m_courseId.toStdString());
}

QCoro::Task<> ReportPageState::runReload(std::string courseId) {
    QPointer<ReportPageState> self(this);
    setReloading(true);
    const std::optional<QString> failure = co_await failureOf(m_notifier->populateCourse(courseId));
    if (!self)
        co_return;
    setReloading(false);
    if (failure)
        Q_EMIT reloadFailed(QStringLiteral("Could not reload the course: ") % *failure);
}

void ReportPageState::setReloading(bool reloading) {
    if (m_reloading == reloading)
        return;
    m_reloading = reloading;
    Q_EMIT reloadingChanged();
}

} // namespace velmora
