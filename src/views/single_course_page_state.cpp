#include "single_course_page_state.h"

#include "app_state.h"
#include "server_info_notifier.h"

namespace velmora {

namespace {

std::chrono::milliseconds configPeriod = SingleCoursePageState::configInterval;
std::chrono::milliseconds ungradedPeriod = SingleCoursePageState::ungradedInterval;

// A reload that fails is tried again at the next tick; nothing is shown.
template <typename T> QCoro::Task<> quietly(QCoro::Task<T> task) {
    try {
        co_await task;
    } catch (...) {
    }
}

} // namespace

SingleCoursePageState::SingleCoursePageState(QObject* parent)
    : QObject(parent) {
    if (AppState* state = AppState::instance())
        m_notifier = &state->notifier();
    m_configTimer.setTimerType(Qt::CoarseTimer);
    m_ungradedTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_configTimer, &QTimer::timeout, this, &SingleCoursePageState::reloadConfig);
    connect(&m_ungradedTimer, &QTimer::timeout, this, &SingleCoursePageState::reloadUngraded);
}

// The timers stop with the object.
SingleCoursePageState::~SingleCoursePageState() = default;

void SingleCoursePageState::setCourseId(const QString& courseId) {
    if (m_courseId == courseId)
        return;
    m_courseId = courseId;
    Q_EMIT courseChanged();
}

void SingleCoursePageState::setName(const QString& name) {
    if (m_name == name)
        return;
    m_name = name;
    Q_EMIT courseChanged();
}

QString SingleCoursePageState::titleFor(const QString& name, const QString& courseId) {
    return name % QStringLiteral(" (") % courseId % QStringLiteral(")");
}

QSizeF SingleCoursePageState::cellSizeFor(QSizeF window) {
    if (window.width() <= 0 || window.height() <= 0)
        return {0, 0};
    const qreal width = window.width() / 2;
    const qreal ratio = 1.1 * window.width() / window.height();
    return {width, width / ratio};
}

void SingleCoursePageState::initState() {
    if (m_started || m_disposed)
        return;
    m_started = true;
    reloadConfig();
    reloadUngraded();
    m_configTimer.start(configPeriod);
    m_ungradedTimer.start(ungradedPeriod);
    Q_EMIT reloadingChanged();
}

void SingleCoursePageState::dispose() {
    if (m_disposed)
        return;
    m_disposed = true;
    const bool wasReloading = reloading();
    m_configTimer.stop();
    m_ungradedTimer.stop();
    if (wasReloading)
        Q_EMIT reloadingChanged();
}

void SingleCoursePageState::setReloadIntervalsForTesting(std::chrono::milliseconds config,
                                                         std::chrono::milliseconds ungraded) {
    configPeriod = config.count() > 0 ? config : configInterval;
    ungradedPeriod = ungraded.count() > 0 ? ungraded : ungradedInterval;
}

void SingleCoursePageState::reloadConfig() {
    if (m_notifier)
        quietly(m_notifier->getConfigFile(m_courseId.toStdString()));
}

void SingleCoursePageState::reloadUngraded() {
    if (m_notifier)
        quietly(m_notifier->getUngraded(m_courseId.toStdString()));
}

} // namespace velmora
