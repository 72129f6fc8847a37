#include "server_info_notifier.h"

#include "canvas_errors.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <qt6keychain/keychain.h>

namespace velmora {

namespace {

Q_LOGGING_CATEGORY(lcState, "velmora.state", QtWarningMsg)

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

KeychainError keychainError(const QKeychain::Job& job, const char* action)
{
    if (job.error() == QKeychain::NoBackendAvailable)
        return KeychainError(job.error(),
                             QStringLiteral("cannot %1 the Canvas token: no system keyring "
                                            "(Secret Service) is available (%2)")
                                 .arg(QLatin1String(action), job.errorString()));
    return KeychainError(job.error(),
                         QStringLiteral("cannot %1 the Canvas token in the system keyring: %2")
                             .arg(QLatin1String(action), job.errorString()));
}

void writeFileAtomically(const QString& path, const QByteArray& content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw StorageError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

} // namespace

ServerInfoNotifier::ServerInfoNotifier(QObject* parent)
    : ServerInfoNotifier(Options{}, parent)
{
}

ServerInfoNotifier::ServerInfoNotifier(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_client(new CanvasTransport(m_options.transport, this))
{
    // Nobody waits for the load; its end is announced by changed().
    QMetaObject::invokeMethod(this, [this] { readPrefs(); }, Qt::QueuedConnection);
}

ServerInfoNotifier::~ServerInfoNotifier() = default;

std::shared_ptr<CourseInfo> ServerInfoNotifier::courseInfo(const std::string& courseId) const
{
    const auto it = m_courseInfo.find(courseId);
    return it == m_courseInfo.end() ? nullptr : it->second;
}

const std::vector<Course>& ServerInfoNotifier::courses() const
{
    static const std::vector<Course> none;
    return m_prefs ? m_prefs->courses : none;
}

void ServerInfoNotifier::addCourseInfo(const Course& course)
{
    if (!m_courseInfo.contains(course.id))
        m_courseInfo.emplace(course.id, std::make_shared<CourseInfo>(course.name));
}

QCoro::Task<> ServerInfoNotifier::readPrefs()
{
    const QString file = localFile();
    if (QFile::exists(file)) {
        m_prefs = readPreferencesFile(file).value_or(Preferences{});
        for (const Course& course : m_prefs->courses)
            addCourseInfo(course);
    } else {
        m_prefs = Preferences{};
    }

    const QVariant server = openSettings()->value(QLatin1String(serverKey));
    if (server.isValid())
        m_server = server.toString();

    if (std::optional<QString> token = co_await readToken())
        m_token = std::move(token);

    Q_EMIT changed();
}

std::optional<Preferences> ServerInfoNotifier::readPreferencesFile(const QString& path) const
{
    QString problem;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray text = file.readAll();
        file.close();
        try {
            return Preferences::fromJson(Json::parse(text.cbegin(), text.cend()));
        } catch (const Json::exception& error) {
            problem = QString::fromUtf8(error.what());
        } catch (const FormatError& error) {
            problem = QString::fromUtf8(error.what());
        }
    } else {
        problem = file.errorString();
    }

    // Keep the unreadable file for inspection instead of overwriting it with
    // the next save.
    const QString aside = path + QStringLiteral(".bad");
    QFile::remove(aside);
    const bool moved = QFile::rename(path, aside);
    qCWarning(lcState).noquote() << "cannot read" << path << "(" << problem << ");"
                                 << (moved ? "moved to " + aside : QStringLiteral("left in place"));
    return std::nullopt;
}

QString ServerInfoNotifier::localPath() const
{
    const QString path = m_options.dataDirectory.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                             : m_options.dataDirectory;
    if (path.isEmpty())
        throw StorageError(QStringLiteral("the platform reports no application data directory"));
    if (!QDir().mkpath(path))
        throw StorageError(QStringLiteral("cannot create the directory %1").arg(path));
    return path;
}

QString ServerInfoNotifier::localFile() const
{
    // Always "/", whatever the platform's separator.
    return localPath() + QLatin1Char('/') + QLatin1String(preferencesFileName);
}

QCoro::Task<> ServerInfoNotifier::saveCourseData()
{
    // Serialised and written synchronously: overlapping saves cannot reorder,
    // and the last call's record is what the file holds.
    const Json record = m_prefs ? m_prefs->toJson() : Preferences{}.toJson();
    const std::string text = record.dump(-1, ' ', false, Json::error_handler_t::replace);
    writeFileAtomically(localFile(), QByteArray::fromStdString(text));
    co_return;
}

bool ServerInfoNotifier::isFavorite(const std::string& courseId) const
{
    return m_prefs && std::find(m_prefs->favorites.begin(), m_prefs->favorites.end(), courseId)
                          != m_prefs->favorites.end();
}

void ServerInfoNotifier::setFavorite(const std::string& courseId)
{
    if (isFavorite(courseId))
        return;
    if (m_prefs)
        m_prefs->favorites.push_back(courseId);
    saveCourseData();
    Q_EMIT changed();
}

void ServerInfoNotifier::clearFavorite(const std::string& courseId)
{
    if (m_prefs) {
        auto& favorites = m_prefs->favorites;
        if (const auto it = std::find(favorites.begin(), favorites.end(), courseId);
            it != favorites.end())
            favorites.erase(it);
    }
    saveCourseData();
    Q_EMIT changed();
}

QCoro::Task<> ServerInfoNotifier::setPrefs(std::optional<QString> host,
                                           std::optional<QString> token)
{
    // Requests started from here on use the new values, even before they are
    // stored.
    m_server = host;
    m_token = token;

    if (host) {
        const std::unique_ptr<QSettings> settings = openSettings();
        settings->setValue(QLatin1String(serverKey), *host);
        settings->sync();
        if (settings->status() != QSettings::NoError)
            throw StorageError(QStringLiteral("cannot store the Canvas host in %1")
                                   .arg(settings->fileName()));
    }
    if (token)
        co_await writeToken(*token);
    co_await saveCourseData();
    Q_EMIT changed();
}

std::unique_ptr<QSettings> ServerInfoNotifier::openSettings() const
{
    if (m_options.settingsFile.isEmpty())
        return std::make_unique<QSettings>();
    return std::make_unique<QSettings>(m_options.settingsFile, QSettings::IniFormat);
}

QCoro::Task<std::optional<QString>> ServerInfoNotifier::readToken()
{
    const std::unique_ptr<QKeychain::ReadPasswordJob, DeleteLater> job(
        new QKeychain::ReadPasswordJob(m_options.keychainService, this));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(QLatin1String(tokenKey));
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw keychainError(*job, "read");
    co_return job->textData();
}

QCoro::Task<> ServerInfoNotifier::writeToken(QString token)
{
    const std::unique_ptr<QKeychain::WritePasswordJob, DeleteLater> job(
        new QKeychain::WritePasswordJob(m_options.keychainService, this));
    job->setAutoDelete(false);
    // Never the plain-text fallback: without a keyring the token is not kept.
    job->setInsecureFallback(false);
    job->setKey(QLatin1String(tokenKey));
    job->setTextData(token);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    if (job->error() != QKeychain::NoError)
        throw keychainError(*job, "store");
}

CanvasTransport::Credentials ServerInfoNotifier::credentials() const
{
    if (!m_server || !m_token)
        throw NoCredentials();
    return {*m_server, *m_token};
}

HeaderList ServerInfoNotifier::headers() const
{
    if (!m_token)
        throw NoCredentials();
    return {{"Authorization", CanvasTransport::authorizationValue(*m_token)}};
}

QCoro::Task<CanvasReply> ServerInfoNotifier::get(QString path)
{
    const CanvasTransport::Credentials login = credentials();
    co_return co_await m_client->get(CanvasTransport::serverUrl(login.host, path), login);
}

QCoro::Task<CanvasReply> ServerInfoNotifier::getUri(QUrl uri)
{
    const CanvasTransport::Credentials login = credentials();
    co_return co_await m_client->get(std::move(uri), login);
}

QCoro::Task<std::vector<Json>> ServerInfoNotifier::getPaginated(QString path,
                                                               std::optional<QueryParams> queryParams)
{
    const CanvasTransport::Credentials login = credentials();
    const QUrl first = CanvasTransport::serverUrl(login.host, path, queryParams.value_or(QueryParams{}));
    co_return co_await m_client->getPaginated(first, login);
}

QCoro::Task<CanvasReply> ServerInfoNotifier::postMultipart(FormFields fields, QUrl uri,
                                                           std::vector<CanvasTransport::FilePart> files)
{
    const CanvasTransport::Credentials login = credentials();
    co_return co_await m_client->postMultipart(std::move(uri), std::move(fields), std::move(files),
                                               login);
}

} // namespace velmora
