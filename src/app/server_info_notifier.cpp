#include "app/server_info_notifier.h"

#include "canvas/access_rules.h"
#include "support/local_errors.h"
#include "support/failure_text.h"
#include "support/first_failure.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace velmora {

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
          syncOptions(), this)) {
    connect(m_sync, &ConfigSync::configChanged, this, &ServerInfoNotifier::changed);
    connect(m_sync, &ConfigSync::syncStateChanged, this,
            [this](const std::string& id) { Q_EMIT syncStateChanged(QString::fromStdString(id)); });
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

namespace {

// How long after a load the course is kept: the loads of one opening all
// land in one save.
constexpr std::chrono::milliseconds cacheSaveDelay{1500};

} // namespace

CourseCache* ServerInfoNotifier::cache() {
    const std::optional<QString>& host = server();
    if (m_cache && (!host || *host != m_cacheHost)) {
        // What was kept for another Canvas host must not show for this one.
        m_cache->removeAll();
        m_cache.reset();
        m_cachedAt.clear();
        // Nothing read from the old host may be kept or shown under the new one.
        m_readAt.clear();
    }
    if (!m_cache && host) {
        m_cache = std::make_unique<CourseCache>(m_store->localPath(), *host);
        m_cacheHost = *host;
    }
    return m_cache.get();
}

bool ServerInfoNotifier::holdsData(const std::string& courseId) {
    CourseCache* kept = cache();
    if (!kept || !courseInfo(courseId))
        return false;
    return m_readAt.contains(courseId) || m_cachedAt.contains(courseId) ||
           QFileInfo::exists(kept->filePath(courseId));
}

QCoro::Task<bool> ServerInfoNotifier::openCached(std::string courseId) {
    QPointer<ServerInfoNotifier> self(this);
    CourseCache* kept = cache();
    const auto info = courseInfo(courseId);
    if (!kept || !info)
        co_return false;
    // What this run holds is at least as fresh as anything kept, and may
    // carry changes made since.
    if (const auto read = m_readAt.find(courseId); read != m_readAt.end()) {
        m_cachedAt[courseId] = read->second;
        Q_EMIT changed();
        co_return true;
    }
    if (m_cachedAt.contains(courseId)) {
        Q_EMIT changed();
        co_return true;
    }
    std::optional<CourseCache::Snapshot> snapshot;
    try {
        snapshot = co_await kept->load(courseId);
    } catch (const std::exception& error) {
        qWarning("the kept copy of course %s could not be read: %s", courseId.c_str(),
                 error.what());
    }
    if (!self)
        co_return false;
    // A load that finished meanwhile is fresher than anything kept: it shows.
    if (m_readAt.contains(courseId))
        co_return co_await openCached(courseId);
    if (!snapshot)
        co_return false;
    info->fileEnrollments(snapshot->enrollments);
    info->fileGroups(snapshot->groups);
    info->fileAssignmentGroups(snapshot->assignmentGroups);
    m_sync->fileKept(courseId, std::move(snapshot->config));
    info->setUngradedSubmissions(std::move(snapshot->ungraded));
    // Claims made now name the user the course was read as.
    if (snapshot->user)
        m_loader->adoptKeptUser(std::move(snapshot->user));
    m_cachedAt[courseId] = snapshot->savedAt;
    Q_EMIT changed();
    co_return true;
}

std::optional<QDateTime> ServerInfoNotifier::cachedAt(const std::string& courseId) const {
    const auto it = m_cachedAt.find(courseId);
    return it == m_cachedAt.end() ? std::nullopt : std::optional<QDateTime>(it->second);
}

void ServerInfoNotifier::scheduleCacheSave(const std::string& courseId) {
    if (!m_savesDue.insert(courseId).second)
        return;
    const auto delay =
        m_options.cacheSaveDelay.count() > 0 ? m_options.cacheSaveDelay : cacheSaveDelay;
    QTimer::singleShot(delay, this, [this, courseId] {
        m_savesDue.erase(courseId);
        m_work->start(saveToCache(courseId), QStringLiteral("keeping the course on this computer"));
    });
}

QCoro::Task<> ServerInfoNotifier::saveToCache(std::string courseId) {
    CourseCache* kept = cache();
    const auto info = courseInfo(courseId);
    if (!kept || !info || !m_readAt.contains(courseId))
        co_return;
    CourseCache::Snapshot snapshot;
    snapshot.savedAt = QDateTime::currentDateTimeUtc();
    snapshot.enrollments = info->staff();
    const std::vector<EnrollmentPtr> students = info->students();
    snapshot.enrollments.insert(snapshot.enrollments.end(), students.begin(), students.end());
    snapshot.groups = info->groups();
    snapshot.assignmentGroups = info->assignmentGroups();
    snapshot.config = info->configFile();
    snapshot.ungraded = info->ungradedSubmissions();
    snapshot.user = user();
    co_await kept->save(std::move(courseId), std::move(snapshot));
}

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
    cache();
    Q_EMIT changed();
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
    m_readAt[courseId] = QDateTime::currentDateTimeUtc();
    m_cachedAt.erase(courseId);
    scheduleCacheSave(courseId);
    Q_EMIT changed();
}

QCoro::Task<> ServerInfoNotifier::getUngraded(std::string courseId, CourseLoader::Refresh refresh) {
    QPointer<ServerInfoNotifier> self(this);
    co_await m_loader->getUngraded(courseId, refresh);
    if (!self)
        co_return;
    if (const auto read = m_readAt.find(courseId); read != m_readAt.end()) {
        read->second = QDateTime::currentDateTimeUtc();
        scheduleCacheSave(courseId);
    }
    Q_EMIT changed();
}

} // namespace velmora
