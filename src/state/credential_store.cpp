#include "credential_store.h"

#include "canvas_errors.h"
#include "log_redactor.h"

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

Q_LOGGING_CATEGORY(lcStore, "velmora.store", QtWarningMsg)

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

KeychainError keychainError(const QKeychain::Job& job, const char* action) {
    // Most failures here mean no Secret Service answers on the session bus;
    // QtKeychain reports those as OtherError with the D-Bus message.
    return KeychainError(job.error(),
                         QStringLiteral("cannot %1 the Canvas token: the system keyring (Secret "
                                        "Service) is not available or refused: %2")
                             .arg(QLatin1String(action), job.errorString()));
}

void writeFileAtomically(const QString& path, const QByteArray& content) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw StorageError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

} // namespace

CredentialStore::CredentialStore(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options)) {}

CredentialStore::~CredentialStore() = default;

QCoro::Task<> CredentialStore::load() {
    const QString file = localFile();
    if (QFile::exists(file))
        m_prefs = readPreferencesFile(file).value_or(Preferences{});
    else
        m_prefs = Preferences{};

    const QVariant server = openSettings()->value(QLatin1String(serverKey));
    if (server.isValid())
        m_server = server.toString();

    if (std::optional<QString> token = co_await readToken()) {
        m_token = std::move(token);
        LogRedactor::setSecret(*m_token);
    }
}

std::optional<Preferences> CredentialStore::readPreferencesFile(const QString& path) const {
    QString problem;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray text = file.readAll();
        file.close();
        try {
            return Preferences::fromJson(
                json::parse(std::string_view(text.constData(), std::size_t(text.size()))));
        } catch (const std::exception& error) {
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
    qCWarning(lcStore).noquote() << "cannot read" << path << "(" << problem << ");"
                                 << (moved ? "moved to " + aside : QStringLiteral("left in place"));
    return std::nullopt;
}

QString CredentialStore::localPath() const {
    const QString path = m_options.dataDirectory.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                             : m_options.dataDirectory;
    if (path.isEmpty())
        throw StorageError(QStringLiteral("the platform reports no application data directory"));
    if (!QDir().mkpath(path))
        throw StorageError(QStringLiteral("cannot create the directory %1").arg(path));
    return path;
}

QString CredentialStore::localFile() const {
    // Always "/", whatever the platform's separator.
    return localPath() + QLatin1Char('/') + QLatin1String(preferencesFileName);
}

void CredentialStore::save() const {
    const Json record = m_prefs ? m_prefs->toJson() : Preferences{}.toJson();
    const std::string text = record.dump(-1, ' ', false, Json::error_handler_t::replace);
    writeFileAtomically(localFile(), QByteArray::fromStdString(text));
}

bool CredentialStore::isFavorite(const std::string& courseId) const {
    return m_prefs && std::find(m_prefs->favorites.begin(), m_prefs->favorites.end(), courseId) !=
                          m_prefs->favorites.end();
}

bool CredentialStore::addFavorite(const std::string& courseId) {
    if (isFavorite(courseId))
        return false;
    if (m_prefs)
        m_prefs->favorites.push_back(courseId);
    return true;
}

void CredentialStore::removeFavorite(const std::string& courseId) {
    if (!m_prefs)
        return;
    auto& favorites = m_prefs->favorites;
    if (const auto it = std::find(favorites.begin(), favorites.end(), courseId);
        it != favorites.end())
        favorites.erase(it);
}

void CredentialStore::setCourses(std::vector<Course> courses) {
    if (!m_prefs)
        m_prefs = Preferences{};
    m_prefs->courses = std::move(courses);
}

QCoro::Task<> CredentialStore::setCredentials(std::optional<QString> host,
                                              std::optional<QString> token) {
    m_server = host;
    m_token = token;
    if (token)
        LogRedactor::setSecret(*token);

    if (host) {
        const std::unique_ptr<QSettings> settings = openSettings();
        settings->setValue(QLatin1String(serverKey), *host);
        settings->sync();
        if (settings->status() != QSettings::NoError)
            throw StorageError(
                QStringLiteral("cannot store the Canvas host in %1").arg(settings->fileName()));
    }
    if (token)
        co_await writeToken(*token);
    save();
}

std::unique_ptr<QSettings> CredentialStore::openSettings() const {
    if (m_options.settingsFile.isEmpty())
        return std::make_unique<QSettings>();
    return std::make_unique<QSettings>(m_options.settingsFile, QSettings::IniFormat);
}

QCoro::Task<std::optional<QString>> CredentialStore::readToken() {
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

QCoro::Task<> CredentialStore::writeToken(QString token) {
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

} // namespace velmora
