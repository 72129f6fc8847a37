#include "server_info_notifier.h"

#include "canvas_errors.h"
#include "failure_text.h"

#include <QPointer>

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
    if (self)
        Q_EMIT changed();
}

CanvasTransport::Credentials ServerInfoNotifier::credentials() const {
    if (!server() || !token())
        throw NoCredentials();
    return {*server(), *token()};
}

HeaderList ServerInfoNotifier::headers() const {
    if (!token())
        throw NoCredentials();
    return {{"Authorization", CanvasTransport::authorizationValue(*token())}};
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
    co_await m_loader->populateCourse(courseId);
    if (!self)
        co_return;
    co_await m_sync->getConfigFile(courseId, false);
    if (self)
        Q_EMIT changed();
}

QCoro::Task<> ServerInfoNotifier::getUngraded(std::string courseId) {
    QPointer<ServerInfoNotifier> self(this);
    co_await m_loader->getUngraded(std::move(courseId));
    if (self)
        Q_EMIT changed();
}

} // namespace velmora
