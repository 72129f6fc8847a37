/*
 * Joins the transport, the credential store, the course loader, the configuration sync and the
 * notifications behind one object and turns their results into signals. A queued start loads the
 * preferences and ends with startupFinished(); later coroutines read courses, their lists,
 * configuration and ungraded work, and emit changed() once the results are in place. Each
 * coroutine that uses the object after a co_await holds a QPointer to it and leaves if the object
 * is gone. Reads of ungraded work also feed the announcement of new work and the search for people
 * not yet known.
 */
#include "app/server_info_notifier.h"

#include "app/desktop_notifications.h"
#include "app/new_work_notices.h"
#include "canvas/access_rules.h"
#include "canvas/canvas_errors.h"
#include "support/local_errors.h"
#include "support/failure_text.h"
#include "support/first_failure.h"

#include <QCoroSignal>
#include <QLoggingCategory>
#include <QPointer>

namespace velmora {

namespace {
Q_LOGGING_CATEGORY(lcStatus, "velmora.work", QtWarningMsg)
}

ServerInfoNotifier::ServerInfoNotifier(QObject* parent)
    : ServerInfoNotifier(Options{}, parent) {}

// The session gets a callback instead of values, because the host and token are loaded only later,
// by readPrefs(), and can change through setPrefs().
ServerInfoNotifier::ServerInfoNotifier(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_client(new CanvasTransport(m_options.transport, this))
    , m_work(new BackgroundWork(this))
    , m_store(new CredentialStore(m_options, this))
    , m_session(*m_client, [this] { return credentials(); })
    , m_loader(new CourseLoader(m_session, this))
    , m_sync(new ConfigSync(
          m_session, [this](const std::string& id) { return m_loader->courseInfo(id); }, *m_work,
          syncOptions(), this))
    , m_keeper(std::make_unique<CourseKeeper>(*m_store, *m_loader, *m_sync, *m_work,
                                              m_options.cacheSaveDelay))
    , m_newWork(std::make_unique<NewWorkNotices>([this]() -> QString {
        return m_store->localPath() + QLatin1Char('/') +
               QLatin1String(NewWorkNotices::fileName);
    }))
    , m_notifications(new DesktopNotifications(this)) {
    connect(m_notifications, &DesktopNotifications::activated, this,
            &ServerInfoNotifier::myQueueAsked);
    connect(m_keeper.get(), &CourseKeeper::shown, this, &ServerInfoNotifier::changed);
    connect(m_sync, &ConfigSync::configChanged, this, &ServerInfoNotifier::changed);
    connect(m_sync, &ConfigSync::syncStateChanged, this, [this](const std::string& id) {
        // An upload that reached Canvas says the server answers again.
        const bool saved = m_sync->syncState(id).status == ConfigSync::Status::saved;
        // The set holds the courses whose last reported state was not saved, so problems are
        // cleared on the change to saved and not at each further report of it.
        if (saved && m_notSaved.erase(id))
            clearCourseProblem(id);
        else if (!saved)
            m_notSaved.insert(id);
        Q_EMIT syncStateChanged(QString::fromStdString(id));
    });
    connect(m_sync, &ConfigSync::takeoverOffered, this,
            [this](const std::string& courseId, bool group, const std::string& entryId,
                   const QString& message) {
                Q_EMIT takeoverOffered(QString::fromStdString(courseId), group,
                                       QString::fromStdString(entryId), message);
            });
    // Nobody waits for the load: its end is announced by startupFinished(),
    // its failure by startupError().
    QMetaObject::invokeMethod(
        this, [this] { m_work->start(readPrefs(), QStringLiteral("starting up")); },
        Qt::QueuedConnection);
}

ServerInfoNotifier::~ServerInfoNotifier() = default;

// Called from the constructor's initialiser list, so m_options must be initialised by then. The
// user is not known that early and is therefore given as a callback.
ConfigSync::Options ServerInfoNotifier::syncOptions() {
    ConfigSync::Options options;
    options.currentUser = [this] {
        return user() ? user()->id : std::string();
    };
    options.dataDirectory = [this] {
        return m_store->localPath();
    };
    // A delay of zero or less leaves the default of ConfigSync in place.
    if (m_options.configCheckDelay.count() > 0)
        options.checkDelay = m_options.configCheckDelay;
    options.localClock = m_options.localClock;
    return options;
}

const std::vector<Course>& ServerInfoNotifier::courses() const {
    // The result is a reference, so the empty list used when there are no preferences has to
    // outlive the call.
    static const std::vector<Course> none;
    return prefs() ? prefs()->courses : none;
}

QCoro::Task<> ServerInfoNotifier::readPrefs() {
    QPointer<ServerInfoNotifier> self(this);
    std::exception_ptr error;
    try {
        co_await m_store->load();
    } catch (...) {
        // Held back so that the steps below still run and startupFinished() is emitted even when
        // the load failed.
        error = std::current_exception();
    }
    if (!self)
        co_return;
    for (const Course& course : courses())
        m_loader->addCourseInfo(course);
    if (const std::optional<int> requests = m_store->requestsInFlight())
        m_client->setRequestsInFlight(*requests);
    // Changes that never reached Canvas before the last run ended go out now.
    if (!error)
        m_sync->restoreKept();
    // The error text and the ready flag are set before the signals, so that a slot called by them
    // sees the finished state.
    m_startupError = error ? failureText(error) : QString();
    m_ready = true;
    for (const QString& notice : m_store->takeNotices())
        m_work->report(QString(), std::make_exception_ptr(StorageError(notice)));
    Q_EMIT changed();
    Q_EMIT startupFinished();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> ServerInfoNotifier::saveCourseData() {
    // The coroutine around this plain call turns an exception from it into a failed task for
    // m_work, instead of one thrown at whoever changed a preference.
    m_store->save();
    co_return;
}

void ServerInfoNotifier::startSave() {
    m_work->start(saveCourseData(), QStringLiteral("saving the preferences"));
}

void ServerInfoNotifier::setFavorite(const std::string& courseId) {
    if (!m_store->addFavorite(courseId))
        return;
    startSave();
    Q_EMIT changed();
}

void ServerInfoNotifier::setGradeByDays(const std::string& courseId, int days) {
    if (!m_store->setGradeByDays(courseId, days))
        return;
    startSave();
    Q_EMIT changed();
}

GradeByRule ServerInfoNotifier::gradeByRule(const std::string& courseId) const {
    // The time zone comes from the course as last listed; a course that is not in the list gets
    // the default rule.
    for (const Course& course : courses())
        if (course.id == courseId)
            return GradeByRule(course.timeZone);
    return GradeByRule();
}

void ServerInfoNotifier::clearFavorite(const std::string& courseId) {
    m_store->removeFavorite(courseId);
    startSave();
    Q_EMIT changed();
}

QCoro::Task<> ServerInfoNotifier::setPrefs(std::optional<QString> host,
                                           std::optional<QString> token) {
    QPointer<ServerInfoNotifier> self(this);
    co_await m_store->setCredentials(std::move(host), std::move(token));
    if (!self)
        co_return;
    // Comes after the store has finished and before changed(), so that listeners find the keeper
    // already told.
    m_keeper->followHost();
    Q_EMIT changed();
}

bool ServerInfoNotifier::notifyNewWork() const {
    // A choice made in this run wins over the stored one, so it holds for the run whatever becomes
    // of the store.
    return m_notifyNewWork.value_or(m_store->notifyNewWork());
}

void ServerInfoNotifier::setNotifyNewWork(bool on) {
    m_notifyNewWork = on;
    m_store->setNotifyNewWork(on);
}

QCoro::Task<bool> ServerInfoNotifier::openCached(std::string courseId) {
    QPointer<ServerInfoNotifier> self(this);
    const bool shown = co_await m_keeper->openCached(courseId);
    // The copy becomes the comparison only if ungradedReplaced() is above 0. An empty list
    // recorded for work not filled in would make the whole queue look new at the next read.
    if (!self || !shown)
        co_return shown;
    // What a kept copy shows is no news; the next read is compared with it.
    if (const std::shared_ptr<CourseInfo> info = courseInfo(courseId);
        info && info->ungradedReplaced() > 0)
        m_newWork->shown(courseId, info->ungradedSubmissions());
    co_return shown;
}

void ServerInfoNotifier::announceNewWork(const std::string& courseId) {
    const std::shared_ptr<CourseInfo> info = courseInfo(courseId);
    if (!info)
        return;
    // Read before the user is known, the course's work is what the next
    // read is compared with.
    const SubmissionQueue queue =
        user() ? info->ungraded(user()->id) : std::make_shared<SubmissionList>();
    const QString text = m_newWork->read(courseId, QString::fromStdString(info->name()),
                                         info->ungradedSubmissions(), *queue);
    // Switched off, the work is taken note of all the same: switching on
    // again tells of nothing that came meanwhile.
    if (!text.isEmpty() && notifyNewWork())
        m_notifications->show(text, QStringLiteral("Open my queue"));
}

QString ServerInfoNotifier::courseProblem(const std::string& courseId) const {
    const auto it = m_courseProblems.find(courseId);
    if (it == m_courseProblems.end())
        return {};
    // Each kind of work keeps its own failure, and the highest order wins. With "course" at 3 and
    // "config" at 5 the "config" text is returned; once that is removed, the "course" text shows
    // again.
    const CourseProblem* newest = nullptr;
    for (const CourseProblem& problem : it->second)
        if (!newest || problem.order > newest->order)
            newest = &problem;
    return newest ? newest->text : QString();
}

bool ServerInfoNotifier::courseWorkFailing(const std::string& courseId, const QString& kind) const {
    const auto it = m_courseProblems.find(courseId);
    return it != m_courseProblems.end() && it->second.contains(kind);
}

void ServerInfoNotifier::courseWorkEnded(const std::string& courseId, const QString& kind,
                                         const QString& what, std::exception_ptr error) {
    // The text shown is compared before and after, so an older failure that comes to an end behind
    // a newer one sends no signal.
    const QString before = courseProblem(courseId);
    // This adds an empty entry for a course without problems; it is erased again below if nothing
    // failed.
    auto& failing = m_courseProblems[courseId];
    if (error) {
        const QString text = BackgroundWork::messageFor(what, error);
        // The same failure again is no news: it stays where it was.
        if (failing.value(kind).text != text) {
            qCWarning(lcStatus).noquote() << text;
            // A new text takes the next number and so becomes the one shown: with the count at 4
            // it gets order 5.
            failing.insert(kind, {++m_failureCount, text});
        }
    } else {
        // Reading a whole course includes its configuration, as populateCourse() does, so a
        // success of "course" settles a "config" failure too.
        failing.remove(kind);
        if (kind == QLatin1String("course"))
            failing.remove(QStringLiteral("config"));
    }
    // The reference failing points into the map and must not be used after this erase.
    if (failing.isEmpty())
        m_courseProblems.erase(courseId);
    if (courseProblem(courseId) != before)
        Q_EMIT courseProblemChanged(QString::fromStdString(courseId));
}

void ServerInfoNotifier::clearCourseProblem(const std::string& courseId) {
    // Drops the failures of every kind at once, and signals only if there were any.
    if (m_courseProblems.erase(courseId))
        Q_EMIT courseProblemChanged(QString::fromStdString(courseId));
}

QCoro::Task<> ServerInfoNotifier::signIn(QString host, QString token) {
    QPointer<ServerInfoNotifier> self(this);
    // The new host and token are tried in a session of their own. If readSelf() throws, the
    // coroutine ends before setPrefs(), and the stored credentials stay as they were.
    const CanvasSession trial(*m_client, [host, token] {
        return CanvasTransport::Credentials{host, token};
    });
    UserPtr user = co_await CourseLoader::readSelf(trial);
    if (!self)
        co_return;
    co_await setPrefs(host, token);
    if (!self)
        co_return;
    m_loader->setUser(std::move(user));
    Q_EMIT changed();
    Q_EMIT signedIn();
}

void ServerInfoNotifier::setRequestsInFlight(int count) {
    m_client->setRequestsInFlight(count);
    // The limit is read back from the gate instead of storing count, so that what is kept is the
    // value in force.
    m_store->setRequestsInFlight(m_client->gate().limit());
}

void ServerInfoNotifier::requireToken() const {
    if (token())
        return;
    // A token that the keyring could not give is not "unset": saying so
    // would send the user to settings that cannot be stored either.
    if (const std::optional<KeychainError>& unreadable = m_store->tokenUnreadable())
        throw *unreadable;
    throw NoCredentials();
}

CanvasTransport::Credentials ServerInfoNotifier::credentials() const {
    // Throws when there is no token, which is what allows the dereference below; the host needs
    // its own check.
    requireToken();
    if (!server())
        throw NoCredentials();
    return {*server(), *token()};
}

HeaderList ServerInfoNotifier::headers() const {
    requireToken();
    return {{"Authorization", AccessRules::authorizationValue(*token())}};
}

QCoro::Task<std::vector<Course>> ServerInfoNotifier::getCourses() {
    QPointer<ServerInfoNotifier> self(this);
    std::vector<Course> courses = co_await m_loader->getCourses();
    if (!self)
        co_return {};
    // Stored before changed() is emitted, so that courses() already gives the new list. A read
    // that throws never gets here and leaves the old list.
    m_store->setCourses(courses);
    startSave();
    Q_EMIT changed();
    co_return courses;
}

QCoro::Task<> ServerInfoNotifier::populateCourse(std::string courseId) {
    QPointer<ServerInfoNotifier> self(this);
    // Merging the configuration tells the user's own claims from others'.
    co_await m_loader->requireUser();
    if (!self)
        co_return;
    // The configuration is looked up while the lists are read; both are
    // awaited whatever happens, so neither outlives the load.
    QCoro::Task<ConfigFile> config = m_sync->getConfigFile(courseId, false);
    FirstFailure failure;
    // While the course is marked, readListsForNewcomers() starts no further read of its lists.
    m_readingLists.insert(courseId);
    co_await failure.settle(m_loader->populateCourse(courseId));
    co_await failure.settle(std::move(config));
    if (!self)
        co_return;
    // Unmarked before the rethrow, as a mark left by a failed read would hold off later reads for
    // newcomers.
    m_readingLists.erase(courseId);
    // Both results are in by now. A failure of either ends the load here, before the keeper is
    // told that the lists were read.
    failure.rethrow();
    m_keeper->listsRead(courseId);
    Q_EMIT changed();
}

void ServerInfoNotifier::readListsForNewcomers(const std::string& courseId) {
    const std::shared_ptr<CourseInfo> info = courseInfo(courseId);
    // Lists shown from a kept copy or still being read are read anew anyway.
    if (!info || m_readingLists.contains(courseId) || m_keeper->cachedAt(courseId) ||
        !m_keeper->updatedAt(courseId))
        return;
    // Ids asked for once stay in this set, so somebody still missing after the lists were read
    // again does not set off another read at every refresh.
    std::unordered_set<std::string>& asked = m_newcomersAsked[courseId];
    // The loop goes on after the first unknown person, so that one read covers them all. With work
    // from users 5, 6 and 6 and only 5 known, 6 is noted once and one read starts; the next call
    // finds 6 noted and starts none.
    bool unknown = false;
    for (const SubmissionPtr& submission : info->ungradedSubmissions())
        if (!submission->userId.empty() && submission->userId != "null" &&
            !info->student(submission->userId) &&
            asked.insert(submission->userId).second)
            unknown = true;
    if (unknown)
        m_work->start(readListsAgain(courseId), QStringLiteral("reading the course's people"));
}

QCoro::Task<> ServerInfoNotifier::readListsAgain(std::string courseId) {
    QPointer<ServerInfoNotifier> self(this);
    // Unlike populateCourse(), this reads the lists without the configuration, but it sets the
    // same mark around the read.
    m_readingLists.insert(courseId);
    std::exception_ptr error;
    try {
        co_await m_loader->populateCourse(courseId);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    m_readingLists.erase(courseId);
    if (error)
        std::rethrow_exception(error);
    m_keeper->listsRead(courseId);
    Q_EMIT changed();
}

void ServerInfoNotifier::courseOpened(const std::string& courseId) {
    // Counted, not flagged: with a course opened twice and closed once the count is 1, and the
    // course still has a page open.
    ++m_openPages[courseId];
    m_store->setOpened(courseId, QDateTime::currentDateTimeUtc());
    startSave();
}

void ServerInfoNotifier::courseClosed(const std::string& courseId) {
    const auto it = m_openPages.find(courseId);
    // A close without a matching open is ignored, and a count that reaches 0 takes its entry out.
    if (it != m_openPages.end() && --it->second <= 0)
        m_openPages.erase(it);
}

std::vector<std::string> ServerInfoNotifier::followedCourses() const {
    const QDateTime since = QDateTime::currentDateTimeUtc().addDays(-recentDays);
    std::vector<std::string> ids;
    // Favourites are followed however long ago they were opened, other courses only if opened
    // within recentDays. A favourite missing from the course list is not followed.
    for (const Course& course : courses()) {
        const std::optional<QDateTime> opened = openedAt(course.id);
        if (isFavorite(course.id) || (opened && *opened >= since))
            ids.push_back(course.id);
    }
    return ids;
}

QCoro::Task<> ServerInfoNotifier::refreshInBackground(std::string courseId) {
    QPointer<ServerInfoNotifier> self(this);
    // An open page does its own reading. The check is repeated after each wait, because a page can
    // open in the meantime.
    if (pageOpen(courseId) || !courseInfo(courseId))
        co_return;
    // False both when holdsData() says no and when openCached() shows nothing; either way the
    // course is read whole below.
    const bool shown = holdsData(courseId) && co_await openCached(courseId);
    if (!self || pageOpen(courseId))
        co_return;
    // A kept copy is read anew whole, as its page does; the configuration
    // comes with it. A course read in this run needs its claims only.
    if (!shown || cachedAt(courseId))
        co_await populateCourse(courseId);
    else
        co_await getConfigFile(courseId);
    // A page opened meanwhile reads the work itself.
    if (!self || pageOpen(courseId))
        co_return;
    co_await getUngraded(courseId, CourseLoader::Refresh::changes);
}

QCoro::Task<> ServerInfoNotifier::getUngraded(std::string courseId, CourseLoader::Refresh refresh) {
    QPointer<ServerInfoNotifier> self(this);
    const QString id = QString::fromStdString(courseId);
    // Reads of one course take turns. The signal also comes for other courses, and another waiter
    // may have gone first, so the set is looked at again after each wake-up.
    while (m_readingUngraded.contains(courseId)) {
        co_await qCoro(this, &ServerInfoNotifier::ungradedReadEnded);
        if (!self)
            co_return;
    }
    m_readingUngraded.insert(courseId);
    std::exception_ptr error;
    try {
        co_await m_loader->getUngraded(courseId, refresh);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    // Unmarked and signalled before the rethrow, so that a failed read still lets those waiting go
    // on.
    m_readingUngraded.erase(courseId);
    Q_EMIT ungradedReadEnded(id);
    if (error)
        std::rethrow_exception(error);
    // Only a read that succeeded gets here, so a failed one announces nothing and leaves the
    // comparison for the next read as it was.
    m_keeper->ungradedRead(courseId);
    announceNewWork(courseId);
    readListsForNewcomers(courseId);
    Q_EMIT changed();
}

QCoro::Task<> ServerInfoNotifier::getHistory(std::string courseId) {
    QPointer<ServerInfoNotifier> self(this);
    // An exception leaves from here to the caller, and changed() is then not emitted.
    co_await m_loader->getHistory(std::move(courseId));
    if (self)
        Q_EMIT changed();
}

} // namespace velmora
