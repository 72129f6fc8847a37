/*
 * Lists the courses with their favourite mark and the work waiting for the user, opens a chosen
 * course, and refreshes the waiting figures on a timer. Rows are built afresh from the notifier's
 * state, and sync() merges them into the shown ones with small model changes. Reloading, loading
 * and refreshing are coroutines, each with its own guard against overlap. After each wait they
 * check that the model still exists before touching it.
 */
#include "views/home/course_list_model.h"

#include "support/failure_text.h"
#include "app/server_info_notifier.h"
#include "views/components/age_level.h"
#include "views/staff/staff_page_state.h"

#include <QLoggingCategory>
#include <QPointer>
#include <algorithm>

namespace velmora {

namespace {

Q_LOGGING_CATEGORY(lcFigures, "velmora.home", QtWarningMsg)

std::chrono::milliseconds figuresPeriod = CourseListModel::refreshInterval;

} // namespace

// Zero or a negative interval restores the default. The period is shared by all models and read
// when a timer starts, so set it before startFigures() runs.
void CourseListModel::setRefreshIntervalForTesting(std::chrono::milliseconds interval) {
    figuresPeriod = interval.count() > 0 ? interval : refreshInterval;
}

CourseListModel::CourseListModel(QObject* parent)
    : QAbstractListModel(parent) {
    // Without a notifier nothing is connected and the list stays empty; the other methods check
    // for it as well.
    if (notifier()) {
        followChanges(this, [this] {
            sync();
            Q_EMIT signedInTextChanged();
        });
        // New credentials, new courses: the list follows at once.
        connect(notifier(), &ServerInfoNotifier::signedIn, this,
                &CourseListModel::reloadCourses);
        connect(&notifier()->loader(), &CourseLoader::progressChanged, this,
                &CourseListModel::loadingTextChanged);
        // Filled directly, without insert signals, because no view can be attached during
        // construction.
        m_rows = buildRows();
        m_figuresTimer.setTimerType(Qt::CoarseTimer);
        connect(&m_figuresTimer, &QTimer::timeout, this, &CourseListModel::refreshFigures);
        // Queued so that the first round begins from the event loop, after the constructor has
        // returned and its caller could connect to the signals.
        if (notifier()->ready())
            QMetaObject::invokeMethod(this, &CourseListModel::startFigures, Qt::QueuedConnection);
        else
            connect(notifier(), &ServerInfoNotifier::startupFinished, this,
                    &CourseListModel::startFigures);
    }
}

CourseListModel::~CourseListModel() = default;

// A flat list: rows have no children, so a valid parent has none to count.
int CourseListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CourseListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows[size_t(index.row())];
    switch (role) {
    case CourseIdRole:
        return QString::fromStdString(row.id);
    case Qt::DisplayRole:
    case NameRole:
        return row.name;
    case FavoriteRole:
        return row.favorite;
    case WaitingRole:
        return row.waiting;
    case WaitingTextRole:
        return row.waitingText;
    case AgeLevelRole:
        return row.ageLevel;
    default:
        return {};
    }
}

QHash<int, QByteArray> CourseListModel::roleNames() const {
    return {{CourseIdRole, "courseId"}, {NameRole, "name"},       {FavoriteRole, "favorite"},
            {WaitingRole, "waiting"},   {WaitingTextRole, "waitingText"}, {AgeLevelRole, "ageLevel"}};
}

QString CourseListModel::signedInText() const {
    if (!notifier() || !notifier()->server())
        return {};
    const QString host = *notifier()->server();
    if (const UserPtr& user = notifier()->user(); user && !user->name.empty())
        return QStringLiteral("Signed in as %1 on %2").arg(QString::fromStdString(user->name), host);
    return QStringLiteral("Signed in on %1").arg(host);
}

QString CourseListModel::filterLabel() const {
    return m_favoritesOnly ? QStringLiteral("Show All") : QStringLiteral("Show Favorites");
}

std::vector<CourseListModel::Row> CourseListModel::buildRows() const {
    std::vector<Row> rows;
    if (!notifier())
        return rows;
    for (const Course& course : notifier()->courses()) {
        const bool favorite = notifier()->isFavorite(course.id);
        if (m_favoritesOnly && !favorite)
            continue;
        Row row;
        row.id = course.id;
        row.name = QString::fromStdString(course.name);
        row.favorite = favorite;
        // No queue means the figure is not known, and the row keeps its default values. An empty
        // queue is a known result and reads "Nothing to grade".
        if (const std::optional<SubmissionList> queue = myQueue(*notifier(), course.id)) {
            const std::int64_t now = DateTime::nowUtc().toEpochMicros();
            row.waiting = int(queue->size());
            row.ageLevel = AgeLevel::forQueue(*queue, now);
            // The empty case must come first, since the other branch dereferences the oldest
            // submission.
            if (queue->empty())
                row.waitingText = QStringLiteral("Nothing to grade");
            else
                row.waitingText = QStringLiteral("%1 to grade · oldest %2")
                                      .arg(queue->size())
                                      .arg(StaffPageState::ageInWords(*AgeLevel::oldestOf(*queue),
                                                                      now));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Brings the shown rows in line with the new ones without a model reset. From A, B, C, D to A, X,
// D, prefix and suffix are both 1, so rows 1 to 2 are removed and X is inserted at row 1.
void CourseListModel::sync() {
    std::vector<Row> next = buildRows();
    // Rows kept at both ends stay where they are; only the middle is replaced.
    size_t prefix = 0;
    while (prefix < m_rows.size() && prefix < next.size() && m_rows[prefix].id == next[prefix].id)
        ++prefix;
    size_t suffix = 0;
    // Limited to what lies past the prefix, so that no row counts at both ends. From A to A, A the
    // prefix takes the one old row and the suffix stays 0.
    while (suffix < m_rows.size() - prefix && suffix < next.size() - prefix &&
           m_rows[m_rows.size() - 1 - suffix].id == next[next.size() - 1 - suffix].id)
        ++suffix;

    const size_t oldMiddle = m_rows.size() - prefix - suffix;
    const size_t newMiddle = next.size() - prefix - suffix;
    if (oldMiddle > 0) {
        // The model's last row is inclusive, hence the minus one; the iterators of the erase are
        // half-open.
        beginRemoveRows({}, int(prefix), int(prefix + oldMiddle - 1));
        m_rows.erase(m_rows.begin() + qsizetype(prefix),
                     m_rows.begin() + qsizetype(prefix + oldMiddle));
        endRemoveRows();
    }
    if (newMiddle > 0) {
        beginInsertRows({}, int(prefix), int(prefix + newMiddle - 1));
        m_rows.insert(m_rows.begin() + qsizetype(prefix), next.begin() + qsizetype(prefix),
                      next.begin() + qsizetype(prefix + newMiddle));
        endInsertRows();
    }
    // Both lists now have the same ids in the same order, so one index serves both. Inserted rows
    // equal their source, which leaves kept rows with new contents to announce.
    for (size_t i = 0; i < m_rows.size(); ++i) {
        Row& row = m_rows[i];
        const Row& fresh = next[i];
        if (row == fresh)
            continue;
        row = fresh;
        const QModelIndex changed = index(int(i));
        Q_EMIT dataChanged(changed, changed,
                           {NameRole, FavoriteRole, Qt::DisplayRole, WaitingRole, WaitingTextRole,
                            AgeLevelRole});
    }
}

void CourseListModel::toggleFavorite(int row) {
    if (!notifier() || row < 0 || row >= rowCount())
        return;
    const Row& shown = m_rows[size_t(row)];
    if (shown.favorite)
        notifier()->clearFavorite(shown.id);
    else {
        notifier()->setFavorite(shown.id);
        // A new favourite shows its figure without waiting for the next turn.
        refreshFigures();
    }
}

void CourseListModel::toggleFilter() {
    m_favoritesOnly = !m_favoritesOnly;
    Q_EMIT favoritesOnlyChanged();
    sync();
}

// A call during a running reload is dropped, not queued.
void CourseListModel::reloadCourses() {
    if (notifier() && !m_reloading)
        runReload();
}

QCoro::Task<> CourseListModel::runReload() {
    QPointer<CourseListModel> self(this);
    m_reloading = true;
    Q_EMIT reloadingChanged();
    const std::optional<QString> failure = co_await failureOf(notifier()->getCourses());
    if (!self)
        co_return;
    // Cleared before the failure is reported, so a handler of reloadFailed can start another
    // reload.
    m_reloading = false;
    Q_EMIT reloadingChanged();
    if (failure)
        Q_EMIT reloadFailed(QStringLiteral("Could not reload the courses: ") % *failure);
}

void CourseListModel::loadCourse(int row) {
    if (!notifier() || m_loading || row < 0 || row >= rowCount())
        return;
    // The id and name go to the coroutine by value, because the rows may be replaced while it
    // waits.
    const Row& course = m_rows[size_t(row)];
    runLoad(course.id, course.name);
}

QCoro::Task<> CourseListModel::runLoad(std::string courseId, QString name) {
    QPointer<CourseListModel> self(this);
    // Identifies this load. cancelLoad() raises the number, so a load that began as 1 finds 2
    // after its wait and ends without a signal, even if another load has started meanwhile.
    const int number = ++m_loadNumber;
    setLoading(true);
    // A course read earlier in this run, or kept from an earlier one, opens
    // at once; its page brings it up to date.
    const bool held = notifier()->holdsData(courseId);
    // courseLoadStarted is sent at most once per load: here when no data is held, or further down
    // when held data turned out not to open.
    if (!held)
        Q_EMIT courseLoadStarted();
    const bool cached = co_await notifier()->openCached(courseId);
    if (!self || number != m_loadNumber)
        co_return;
    if (cached) {
        // Loading ends before the outcome is announced, so a handler can already call loadCourse()
        // again.
        setLoading(false);
        Q_EMIT courseLoaded(QString::fromStdString(courseId), name);
        co_return;
    }
    // The kept copy could not be read.
    if (held)
        Q_EMIT courseLoadStarted();
    const std::optional<QString> failure = co_await failureOf(notifier()->populateCourse(courseId));
    if (!self || number != m_loadNumber)
        co_return;
    setLoading(false);
    if (failure)
        Q_EMIT courseLoadFailed(QStringLiteral("Could not load ") % name % QStringLiteral(": ") %
                                *failure);
    else
        Q_EMIT courseLoaded(QString::fromStdString(courseId), name);
}

// Abandons the result, not the request: the coroutine still resumes, sees the changed number and
// stops.
void CourseListModel::cancelLoad() {
    if (!m_loading)
        return;
    ++m_loadNumber;
    setLoading(false);
}

// The signed-in user's ungraded work in a course, or nothing while it cannot be told: without a
// user, without course data or an update time, or for a course that is not followed.
std::optional<SubmissionList> CourseListModel::myQueue(const ServerInfoNotifier& front,
                                                     const std::string& courseId) {
    const UserPtr& user = front.user();
    const std::shared_ptr<CourseInfo> course = front.courseInfo(courseId);
    // Lists read before the work is are no reason to say nothing waits.
    if (!user || !course || !front.updatedAt(courseId) || course->ungradedReplaced() == 0)
        return std::nullopt;
    const std::vector<std::string> followed = front.followedCourses();
    if (std::find(followed.begin(), followed.end(), courseId) == followed.end())
        return std::nullopt;
    return *course->ungraded(user->id);
}

// Runs its work once, however often it is called. If a refresh is already under way, the round
// that opens kept data first is left out and the timer takes over.
void CourseListModel::startFigures() {
    if (m_figuresStarted || !notifier())
        return;
    m_figuresStarted = true;
    m_figuresTimer.start(figuresPeriod);
    if (!m_refreshingFigures)
        runFigures(true);
}

// Used by the timer and by a new favourite. While a round is running the call does nothing, so
// slow rounds do not pile up.
void CourseListModel::refreshFigures() {
    if (notifier() && !m_refreshingFigures)
        runFigures(false);
}

QCoro::Task<> CourseListModel::runFigures(bool keptFirst) {
    QPointer<CourseListModel> self(this);
    // Set before the first wait, so that a second call arriving during the wait is turned away.
    m_refreshingFigures = true;
    // A copy, because favourites can change while the loops below are suspended; this round
    // finishes with the courses it began with.
    const std::vector<std::string> followed = notifier()->followedCourses();
    // What is kept shows before anything is asked of Canvas.
    if (keptFirst) {
        for (const std::string& id : followed) {
            if (notifier()->holdsData(id))
                co_await notifier()->openCached(id);
            // Leaving early skips the reset of m_refreshingFigures, which is gone together with
            // the model.
            if (!self)
                co_return;
        }
    }
    // One course at a time: the figures are no reason to crowd the course
    // page's own requests. A failure leaves the course's figure as it was;
    // the next turn tries again.
    for (const std::string& id : followed) {
        const std::optional<QString> failure =
            co_await failureOf(notifier()->refreshInBackground(id));
        if (!self)
            co_return;
        if (failure)
            qCInfo(lcFigures).noquote()
                << "refreshing course" << QString::fromStdString(id) << "failed:" << *failure;
    }
    m_refreshingFigures = false;
}

// Progress of the loader counts as this model's text only during its own load, since the loader
// also reports when m_loading is false.
QString CourseListModel::loadingText() const {
    return notifier() && m_loading ? notifier()->loader().progress() : QString();
}

// loadingText depends on m_loading, so both properties are announced when the flag flips, and
// neither when it stays the same.
void CourseListModel::setLoading(bool loading) {
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
    Q_EMIT loadingTextChanged();
}

} // namespace velmora
