#include "views/course/single_course_page_state.h"

#include "app/server_info_notifier.h"
#include "views/staff/staff_page_state.h"

#include <QStringBuilder>

namespace velmora {

namespace {

std::chrono::milliseconds configPeriod = SingleCoursePageState::configInterval;
std::chrono::milliseconds ungradedPeriod = SingleCoursePageState::ungradedInterval;

} // namespace

SingleCoursePageState::SingleCoursePageState(QObject* parent)
    : QObject(parent) {
    if (notifier()) {
        connect(notifier(), &ServerInfoNotifier::syncStateChanged, this,
                [this](const QString& courseId) {
                    if (courseId == m_courseId)
                        Q_EMIT syncChanged();
                });
        connect(notifier(), &ServerInfoNotifier::courseProblemChanged, this,
                [this](const QString& courseId) {
                    if (courseId == m_courseId)
                        Q_EMIT reloadProblemChanged();
                });
        connect(notifier(), &ServerInfoNotifier::changed, this,
                &SingleCoursePageState::cachedChanged);
        connect(notifier(), &ServerInfoNotifier::changed, this,
                &SingleCoursePageState::workChanged);
    }
    m_configTimer.setTimerType(Qt::CoarseTimer);
    m_ungradedTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_configTimer, &QTimer::timeout, this, &SingleCoursePageState::configTick);
    // The age in words moves on.
    connect(&m_configTimer, &QTimer::timeout, this, &SingleCoursePageState::cachedChanged);
    // Between full reads, the timer asks only for what changed.
    connect(&m_ungradedTimer, &QTimer::timeout, this,
            [this] { reloadUngraded(CourseLoader::Refresh::changes); });
}

// The timers stop with the object.
SingleCoursePageState::~SingleCoursePageState() = default;

void SingleCoursePageState::setCourseId(const QString& courseId) {
    if (m_courseId == courseId)
        return;
    m_courseId = courseId;
    m_shownProblem.reset();
    m_shownExposure.reset();
    m_shownNobodys.reset();
    Q_EMIT courseChanged();
    Q_EMIT syncChanged();
    Q_EMIT reloadProblemChanged();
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
    if (notifier())
        notifier()->courseOpened(m_courseId.toStdString());
    // Held or kept data is brought up to date at once; reading the course
    // anew brings the configuration too.
    if (notifier() && notifier()->cachedAt(m_courseId.toStdString()))
        refreshCourse();
    else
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
    if (m_started && notifier())
        notifier()->courseClosed(m_courseId.toStdString());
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

// A reload that fails is tried again at the next tick; the failure shows
// once, as the course's problem, until a reload succeeds.
void SingleCoursePageState::reloadConfig() {
    if (!notifier() || m_configRunning)
        return;
    const std::string id = m_courseId.toStdString();
    notifier()->startCourseWork(id, QStringLiteral("config"),
                                whileRunning(this, &SingleCoursePageState::m_configRunning,
                                             notifier()->getConfigFile(id)),
                                QStringLiteral("reloading the grading configuration"));
}

// While the page still shows a kept copy (its reading anew failed), each
// tick tries that again; it brings the configuration too. Failed ungraded
// work is read again at each tick as well, so that its failure does not
// outlast the server's by minutes.
void SingleCoursePageState::configTick() {
    if (!notifier())
        return;
    const std::string id = m_courseId.toStdString();
    if (notifier()->cachedAt(id))
        refreshCourse();
    else
        reloadConfig();
    if (notifier()->courseWorkFailing(id, QStringLiteral("ungraded")))
        reloadUngraded(CourseLoader::Refresh::changes);
}

void SingleCoursePageState::refreshCourse() {
    if (!notifier() || m_courseRunning)
        return;
    const std::string id = m_courseId.toStdString();
    notifier()->startCourseWork(id, QStringLiteral("course"),
                                whileRunning(this, &SingleCoursePageState::m_courseRunning,
                                             notifier()->populateCourse(id)),
                                QStringLiteral("bringing the course up to date"));
    Q_EMIT cachedChanged();
}

QString SingleCoursePageState::cachedText() const {
    if (!notifier())
        return {};
    const std::optional<QDateTime> read = notifier()->updatedAt(m_courseId.toStdString());
    if (!read)
        return {};
    return QStringLiteral("Updated ") +
           StaffPageState::ageInWords(read->toMSecsSinceEpoch() * 1000,
                                      QDateTime::currentMSecsSinceEpoch() * 1000);
}

QString SingleCoursePageState::steady(const QString& fresh, std::optional<QString>& shown) const {
    if (!shown || !anyRunning() || fresh.isEmpty() == shown->isEmpty())
        shown = fresh;
    return *shown;
}

QString SingleCoursePageState::nobodysWorkText() const {
    const auto course = notifier() ? notifier()->courseInfo(m_courseId.toStdString()) : nullptr;
    const std::size_t count = course ? course->unassigned().size() : 0;
    if (count == 0)
        return steady({}, m_shownNobodys);
    SubmissionList nobodys;
    nobodys.reserve(count);
    for (const CourseInfo::Unassigned& item : course->unassigned())
        nobodys.push_back(item.submission);
    const std::size_t overdue =
        notifier()
            ->gradeByRule(m_courseId.toStdString())
            .overdueCount(nobodys, course->configFile(), DateTime::nowUtc().toEpochMicros());
    QString text = count == 1 ? QStringLiteral("1 ungraded submission goes to nobody")
                              : QStringLiteral("%1 ungraded submissions go to nobody").arg(count);
    if (overdue > 0)
        text += count == 1 ? QStringLiteral(", overdue")
                           : QStringLiteral(", %1 of them overdue").arg(overdue);
    return steady(text, m_shownNobodys);
}

QStringList SingleCoursePageState::nobodysWork() const {
    const auto course = notifier() ? notifier()->courseInfo(m_courseId.toStdString()) : nullptr;
    if (!course)
        return {};
    QStringList lines;
    for (const CourseInfo::Unassigned& item : course->unassigned()) {
        const Submission& submission = *item.submission;
        const EnrollmentPtr student = course->student(submission.userId);
        const AssignmentPtr assignment = course->assignment(submission.assignmentId);
        QString who;
        if (StaffPageState::hidesStudent(course.get(), submission) ||
            course->gradedGroupOf(submission))
            who = StaffPageState::whoseWork(course.get(), submission);
        else
            who = student && student->user
                      ? QString::fromStdString(student->user->name)
                      : QStringLiteral("Student %1").arg(QString::fromStdString(submission.userId));
        const QString what = assignment ? QString::fromStdString(assignment->name)
                                        : QStringLiteral("Assignment %1")
                                              .arg(QString::fromStdString(submission.assignmentId));
        QString why;
        switch (item.why) {
        case CourseInfo::NoGrader::modeNotSet:
            why = QStringLiteral("no grading mode set");
            break;
        case CourseInfo::NoGrader::noSingleGrader:
            why = QStringLiteral("no grader chosen");
            break;
        case CourseInfo::NoGrader::studentUnclaimed:
            why = QStringLiteral("student not claimed");
            break;
        case CourseInfo::NoGrader::groupUnclaimed:
            why = QStringLiteral("group not claimed");
            break;
        case CourseInfo::NoGrader::noGroup:
            why = QStringLiteral("student in no group");
            break;
        case CourseInfo::NoGrader::notOnStaff:
            why = QStringLiteral("claimed by someone not on the staff");
            break;
        case CourseInfo::NoGrader::noGroupSet:
            why = QStringLiteral("no group set in Canvas");
            break;
        }
        lines << who % QStringLiteral(" — ") % what % QStringLiteral(": ") % why;
    }
    return lines;
}

void SingleCoursePageState::reloadUngraded(CourseLoader::Refresh refresh) {
    if (!notifier() || m_ungradedRunning)
        return;
    const std::string id = m_courseId.toStdString();
    notifier()->startCourseWork(id, QStringLiteral("ungraded"),
                                whileRunning(this, &SingleCoursePageState::m_ungradedRunning,
                                             notifier()->getUngraded(id, refresh)),
                                QStringLiteral("reloading the ungraded submissions"));
}

template <typename T>
QCoro::Task<> SingleCoursePageState::whileRunning(QPointer<SingleCoursePageState> self,
                                                  bool SingleCoursePageState::*running,
                                                  QCoro::Task<T> task) {
    self.data()->*running = true;
    std::exception_ptr error;
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    if (self) {
        self.data()->*running = false;
        Q_EMIT self->cachedChanged();
        // The notices held while the reloads ran say what holds now.
        if (!self->anyRunning()) {
            Q_EMIT self->syncChanged();
            Q_EMIT self->workChanged();
        }
    }
    if (error)
        std::rethrow_exception(error);
}

QString SingleCoursePageState::syncText() const {
    if (!notifier())
        return {};
    const ConfigSync::SyncState state = notifier()->sync().syncState(m_courseId.toStdString());
    switch (state.status) {
    case ConfigSync::Status::saved:
        return QStringLiteral("Saved to Canvas");
    case ConfigSync::Status::saving:
        return QStringLiteral("Saving to Canvas…");
    case ConfigSync::Status::notSaved:
        return QStringLiteral("Not saved to Canvas: ") + state.reason;
    }
    return {};
}

bool SingleCoursePageState::syncFailed() const {
    return notifier() && notifier()->sync().syncState(m_courseId.toStdString()).status ==
                             ConfigSync::Status::notSaved;
}

QString SingleCoursePageState::reloadProblem() const {
    return notifier() ? notifier()->courseProblem(m_courseId.toStdString()) : QString();
}

QString SingleCoursePageState::configProblem() const {
    return steady(notifier() ? notifier()->sync().unreadableReason(m_courseId.toStdString())
                             : QString(),
                  m_shownProblem);
}

QString SingleCoursePageState::exposureText() const {
    const QString reason =
        notifier() ? notifier()->sync().openToStudents(m_courseId.toStdString()) : QString();
    return steady(reason.isEmpty()
                      ? QString()
                      : QStringLiteral("Students can download the grading configuration: ") + reason,
                  m_shownExposure);
}

QString SingleCoursePageState::replaceWarning() const {
    std::size_t entries = 0;
    if (notifier()) {
        if (const auto course = notifier()->courseInfo(m_courseId.toStdString())) {
            const ConfigFile& config = course->configFile();
            entries = config.assignments.size() + config.students.size() + config.groups.size();
        }
    }
    return QStringLiteral("The file %1 on Canvas cannot be read, so whatever it holds — every "
                          "grading mode and claim any grader saved there — will be lost and "
                          "replaced by the configuration this copy holds (%2 entries).")
        .arg(QLatin1String(ConfigSync::fileName))
        .arg(entries);
}

void SingleCoursePageState::replaceConfig() {
    if (notifier())
        notifier()->sync().replaceUnreadable(m_courseId.toStdString());
}

void SingleCoursePageState::reloadNow() {
    if (notifier() && notifier()->cachedAt(m_courseId.toStdString()))
        refreshCourse();
    reloadConfig();
    reloadUngraded();
}

void SingleCoursePageState::retrySync() {
    if (notifier())
        notifier()->sync().retry(m_courseId.toStdString());
}

} // namespace velmora
