#include "views/course/progress_state.h"

#include "app/server_info_notifier.h"
#include "course/progress_figures.h"
#include "support/failure_text.h"

#include <QLocale>
#include <QPointer>

namespace velmora {

namespace {

QCoro::Task<> readHistory(QPointer<ProgressState> state, ServerInfoNotifier* notifier,
                          std::string courseId, std::function<void(std::optional<QString>)> done) {
    std::optional<QString> failure = co_await failureOf(notifier->getHistory(std::move(courseId)));
    if (state)
        done(std::move(failure));
}

} // namespace

ProgressState::ProgressState(QObject* parent)
    : QObject(parent) {
    followChanges(this, [this] {
        if (m_active)
            refigure();
    });
}

ProgressState::~ProgressState() = default;

void ProgressState::setCourseId(const QString& courseId) {
    if (m_courseId == courseId)
        return;
    m_courseId = courseId;
    refigure();
}

void ProgressState::setGraderId(const QString& graderId) {
    if (m_graderId == graderId)
        return;
    m_graderId = graderId;
    refigure();
}

void ProgressState::setActive(bool active) {
    if (m_active == active)
        return;
    m_active = active;
    // Hidden, the last figures stay as they were (a closing dialog shows
    // them to the end) and are worked out anew when shown again.
    if (active)
        refigure();
    else
        Q_EMIT changed();
}

QString ProgressState::title() const {
    if (m_graderId.isEmpty())
        return QStringLiteral("Ungraded work, last 28 days");
    const auto info = notifier() ? notifier()->courseInfo(m_courseId.toStdString()) : nullptr;
    const EnrollmentPtr member = info ? info->ta(m_graderId.toStdString()) : nullptr;
    const QString name = member && member->user ? QString::fromStdString(member->user->name)
                                                : m_graderId;
    return QStringLiteral("Ungraded work of %1, last 28 days").arg(name);
}

QVariantList ProgressState::counts() const {
    QVariantList out;
    for (const int count : m_counts)
        out << count;
    return out;
}

QStringList ProgressState::days() const { return m_days; }

QVariantList ProgressState::rows() const {
    QVariantList out;
    for (std::size_t day = m_counts.size(); day-- > 0;)
        out << QVariantMap{{QStringLiteral("day"), m_days.value(qsizetype(day))},
                           {QStringLiteral("count"), m_counts[day]}};
    return out;
}

void ProgressState::load() {
    if (!notifier() || m_loading || m_courseId.isEmpty())
        return;
    const auto info = notifier()->courseInfo(m_courseId.toStdString());
    if (!info || info->submissionHistory())
        return;
    m_loading = true;
    m_problem.clear();
    Q_EMIT changed();
    [[maybe_unused]] auto running = readHistory(
        this, notifier(), m_courseId.toStdString(), [this](std::optional<QString> failure) {
            m_loading = false;
            m_problem = failure ? QStringLiteral("Could not read the submissions: %1").arg(*failure)
                                : QString();
            refigure();
        });
}

void ProgressState::refigure() {
    if (!m_active) {
        Q_EMIT changed();
        return;
    }
    m_counts.clear();
    m_days.clear();
    const auto info = notifier() ? notifier()->courseInfo(m_courseId.toStdString()) : nullptr;
    if (info && info->submissionHistory()) {
        // Days as the course counts them, in its time zone.
        const ProgressFigures figures =
            ProgressFigures::of(*info, *info->submissionHistory(), QDateTime::currentDateTime(),
                                notifier()->gradeByRule(m_courseId.toStdString()).zone());
        m_counts = m_graderId.isEmpty() ? figures.course
                                        : figures.ofGrader(m_graderId.toStdString());
        const QLocale locale;
        for (const QDate& day : figures.days)
            m_days << locale.toString(day, QStringLiteral("ddd d MMM"));
    }
    Q_EMIT changed();
}

} // namespace velmora
