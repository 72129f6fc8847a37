#include "app/server_info_notifier.h"

#include "canvas/access_rules.h"
#include "canvas/canvas_errors.h"
#include "support/local_errors.h"
#include "support/failure_text.h"
#include "support/first_failure.h"

#include <QLoggingCategory>
#include <QPointer>

namespace velmora {

namespace {
Q_LOGGING_CATEGORY(lcStatus, "velmora.work", QtWarningMsg)
}

ServerInfoNotifier::ServerInfoNotifier(QObject* parent)
    : ServerInfoNotifier(Options{}, parent) {}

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
                                              m_options.cacheSaveDelay)) {
    connect(m_keeper.get(), &CourseKeeper::shown, this, &ServerInfoNotifier::changed);
    connect(m_sync, &ConfigSync::configChanged, this, &ServerInfoNotifier::changed);
    connect(m_sync, &ConfigSync::syncStateChanged, this, [this](const std::string& id) {
        // An upload that reached Canvas says the server answers again.
        const bool saved = m_sync->syncState(id).status == ConfigSync::Status::saved;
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

ConfigSync::Options ServerInfoNotifier::syncOptions() {
    ConfigSync::Options options;
    options.currentUser = [this] {
        return user() ? user()->id : std::string();
    };
    options.dataDirectory = [this] {
        return m_store->localPath();
    };
    if (m_options.configCheckDelay.count() > 0)
        options.checkDelay = m_options.configCheckDelay;
    options.localClock = m_options.localClock;
    return options;
}

const std::vector<Course>& ServerInfoNotifier::courses() const {
    static const std::vector<Course> none;
    return prefs() ? prefs()->courses : none;
}

QCoro::Task<> ServerInfoNotifier::readPrefs() {
    QPointer<ServerInfoNotifier> self(this);
    std::exception_ptr error;
    try {
        co_await m_store->load();
    } catch (...) {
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
    m_keeper->followHost();
    Q_EMIT changed();
}

QString ServerInfoNotifier::courseProblem(const std::string& courseId) const {
    const auto it = m_courseProblems.find(courseId);
    if (it == m_courseProblems.end())
        return {};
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
    const QString before = courseProblem(courseId);
    auto& failing = m_courseProblems[courseId];
    if (error) {
        const QString text = BackgroundWork::messageFor(what, error);
        // The same failure again is no news: it stays where it was.
        if (failing.value(kind).text != text) {
            qCWarning(lcStatus).noquote() << text;
            failing.insert(kind, {++m_failureCount, text});
        }
    } else {
        failing.remove(kind);
        if (kind == QLatin1String("course"))
            failing.remove(QStringLiteral("config"));
    }
    if (failing.isEmpty())
        m_courseProblems.erase(courseId);
    if (courseProblem(courseId) != before)
        Q_EMIT courseProblemChanged(QString::fromStdString(courseId));
}

void ServerInfoNotifier::clearCourseProblem(const std::string& courseId) {
    if (m_courseProblems.erase(courseId))
        Q_EMIT courseProblemChanged(QString::fromStdString(courseId));
}

QCoro::Task<> ServerInfoNotifier::signIn(QString host, QString token) {
    QPointer<ServerInfoNotifier> self(this);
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
    co_await failure.settle(m_loader->populateCourse(courseId));
    co_await failure.settle(std::move(config));
    failure.rethrow();
    if (!self)
        co_return;
    m_keeper->listsRead(courseId);
    Q_EMIT changed();
}

QCoro::Task<> ServerInfoNotifier::getUngraded(std::string courseId, CourseLoader::Refresh refresh) {
    QPointer<ServerInfoNotifier> self(this);
    co_await m_loader->getUngraded(courseId, refresh);
    if (!self)
        co_return;
    m_keeper->ungradedRead(courseId);
    Q_EMIT changed();
}

} // namespace velmora
