/*
 * Works over three places that fail separately: the QSettings file, the system keyring and a JSON
 * record. load() reads the record first, then the settings, then the keyring, so a keyring failure
 * leaves the earlier two already in the members. The calls on favourites, opening times, grade-by
 * days and courses touch only m_prefs in memory and reach the disk with the next save(). Settings
 * go the other way: their setters write at once through writeSetting(), which edits a scratch copy
 * and swaps it in. m_unreadFileInPlace carries a failed move from load() to save(), so that an
 * unreadable record is moved before its place is written.
 */
#include "app/credential_store.h"

#include "support/atomic_file.h"
#include "support/local_errors.h"
#include "canvas/log_redactor.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <qt6keychain/keychain.h>
#include <unistd.h>

namespace velmora {

namespace {

// How long a write of the settings file waits for another writer to finish.
constexpr std::chrono::milliseconds settingsLockWait{5000};

// A coroutine waiting on a job's finished signal can resume, and end, while that signal is still
// being emitted. Deleting the job directly would destroy the sender under its own emission;
// deleteLater() leaves it to the event loop.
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

// Empty on success, otherwise why the file could not be moved.
QString moveAside(const QString& path) {
    const QString aside = path + QStringLiteral(".bad");
    // QFile::rename() does not overwrite, so an earlier ".bad" file has to go first. Only the
    // latest unreadable file is kept.
    QFile::remove(aside);
    QFile file(path);
    return file.rename(aside) ? QString() : file.errorString();
}

// A save cut short leaves AtomicFile's temporary file, the target's name plus
// a dot and six random characters, next to the target.
void removeInterruptedSaves(const QString& directory) {
    const QString name = QLatin1String(CredentialStore::preferencesFileName);
    // Escaped, so the dots of the file name match only dots, and anchored, so the whole entry must
    // fit. "preferences.json.aB3xY9" matches; "preferences.json.bad" has three characters after
    // the last dot and stays.
    static const QRegularExpression temporary(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(name) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    QDir dir(directory);
    for (const QString& entry :
         dir.entryList({name + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden)) {
        // The glob above lets through any six characters; this narrows them to letters and digits.
        // "preferences.json.a-b-c1" passes the first test and fails this one.
        if (temporary.match(entry).hasMatch())
            dir.remove(entry);
    }
}

} // namespace

CredentialStore::CredentialStore(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options)) {}

CredentialStore::~CredentialStore() = default;

QCoro::Task<> CredentialStore::load() {
    // A second load() starts afresh, so notices nobody took from the previous one are not reported
    // twice.
    m_notices.clear();
    m_prefs = readPreferences();

    // A key that is missing leaves m_server as it was; it is not reset to null.
    const QVariant server = openSettings()->value(QLatin1String(serverKey));
    if (server.isValid())
        m_server = server.toString();
    bool counted = false;
    // toInt() clears `counted` for a missing or non-numeric value, and the member then keeps what
    // it had. A number is taken as it stands, without a range check.
    const int requests = openSettings()->value(QLatin1String(requestsKey)).toInt(&counted);
    if (counted)
        m_requestsInFlight = requests;

    // Reset before the wait, so that the failure of an earlier load() does not outlast a
    // successful one.
    m_tokenUnreadable.reset();
    std::optional<QString> token;
    try {
        token = co_await readToken();
    } catch (const KeychainError& error) {
        // Kept as well as rethrown: the caller of load() learns of it now, and others can ask
        // tokenUnreadable() later.
        m_tokenUnreadable = error;
        throw;
    }
    // No entry in the keyring is no error: m_token is left alone and load() ends normally.
    if (token) {
        m_token = std::move(token);
        LogRedactor::setSecret(*m_token);
    }
}

Preferences CredentialStore::readPreferences() {
    m_unreadFileInPlace = false;
    QString directory;
    QString unwritable;
    try {
        directory = localPath();
        // A directory that exists but is read-only still leaves `directory` set, so the record in
        // it is read below even though the notice says that changes cannot be saved yet.
        if (!QFileInfo(directory).isWritable())
            unwritable = QStringLiteral("cannot write in the directory %1").arg(directory);
    } catch (const StorageError& error) {
        unwritable = QString::fromUtf8(error.what());
    }
    if (!unwritable.isEmpty())
        m_notices << QStringLiteral("The preferences cannot be saved (%1): changes to the course "
                                    "list and favourites are kept while Velmora runs and saved "
                                    "once the directory can be written.")
                         .arg(unwritable);
    // Empty only when localPath() threw: there is no place to read from, and the notice is already
    // recorded.
    if (directory.isEmpty())
        return {};

    removeInterruptedSaves(directory);
    const QString path = directory + QLatin1Char('/') + QLatin1String(preferencesFileName);
    QFile file(path);
    // A missing file is the ordinary first run and gives the empty record without a notice.
    if (!file.exists())
        return {};
    QString problem;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray text = file.readAll();
        file.close();
        try {
            // The try block covers both text that is not JSON and JSON that fromJson() refuses by
            // throwing; either way the file is set aside.
            return Preferences::fromJson(
                json::parse(std::string_view(text.constData(), std::size_t(text.size()))));
        } catch (const std::exception& error) {
            problem = QString::fromUtf8(error.what());
        }
    } else {
        problem = file.errorString();
    }
    setAside(path, problem);
    return {};
}

void CredentialStore::setAside(const QString& path, const QString& problem) {
    // Built for the notices only. It must stay the same name as the one moveAside() uses, or the
    // user is pointed to the wrong file.
    const QString aside = path + QStringLiteral(".bad");
    const QString notMoved = moveAside(path);
    m_unreadFileInPlace = !notMoved.isEmpty();
    if (m_unreadFileInPlace)
        m_notices << QStringLiteral("Velmora cannot read %1 (%2): the course list and favourites "
                                    "were reset. The file cannot be moved aside (%3); it is kept "
                                    "and moved to %4 before the next save.")
                         .arg(path, problem, notMoved, aside);
    else
        m_notices << QStringLiteral("Velmora cannot read %1 (%2): the course list and favourites "
                                    "were reset; the old file is kept as %3.")
                         .arg(path, problem, aside);
}

QString CredentialStore::localPath() const {
    const QString path = m_options.dataDirectory.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                             : m_options.dataDirectory;
    if (path.isEmpty())
        throw StorageError(QStringLiteral("the platform reports no application data directory"));
    // Student ids and claims are kept here: the directory is the user's only.
    AtomicFile::makePrivateDirectory(path);
    return path;
}

QString CredentialStore::localFile() const {
    // Always "/", whatever the platform's separator.
    return localPath() + QLatin1Char('/') + QLatin1String(preferencesFileName);
}

void CredentialStore::save() {
    const QString path = localFile();
    // The second try at the move that failed during load(). If the file has been removed since,
    // there is nothing to protect and the save goes on. If the move fails again, the throw comes
    // before the write and the flag stays set, so the next save tries once more.
    if (m_unreadFileInPlace && QFile::exists(path)) {
        const QString notMoved = moveAside(path);
        if (!notMoved.isEmpty())
            throw StorageError(
                QStringLiteral("cannot move the unreadable %1 aside: %2").arg(path, notMoved));
    }
    m_unreadFileInPlace = false;
    const Json record = m_prefs ? m_prefs->toJson() : Preferences{}.toJson();
    // Compact, with non-ASCII text unescaped. The `replace` handler puts U+FFFD in place of
    // invalid UTF-8; the default handler would throw, and one bad name would block every save.
    const std::string text = record.dump(-1, ' ', false, Json::error_handler_t::replace);
    AtomicFile::write(path, QByteArray::fromStdString(text));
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
    // One erase is enough for what addFavorite() adds, since it refuses an id already listed.
    if (const auto it = std::find(favorites.begin(), favorites.end(), courseId);
        it != favorites.end())
        favorites.erase(it);
}

std::optional<QDateTime> CredentialStore::openedAt(const std::string& courseId) const {
    if (!m_prefs)
        return std::nullopt;
    const auto it = m_prefs->opened.find(courseId);
    if (it == m_prefs->opened.end())
        return std::nullopt;
    QDateTime when = QDateTime::fromString(QString::fromStdString(it->second), Qt::ISODate);
    // Text that is not an ISO date counts as never opened.
    return when.isValid() ? std::optional<QDateTime>(when) : std::nullopt;
}

void CredentialStore::setOpened(const std::string& courseId, const QDateTime& when) {
    if (!m_prefs)
        m_prefs = Preferences{};
    // Stored in UTC, to the second: 14:30:05.250 at two hours ahead of UTC ends in "T12:30:05Z".
    // The "Z" makes openedAt() read it back as the same moment in whatever zone the computer is
    // then.
    m_prefs->opened[courseId] = when.toUTC().toString(Qt::ISODate).toStdString();
}

int CredentialStore::gradeByDays(const std::string& courseId) const {
    if (m_prefs)
        if (const auto it = m_prefs->gradeByDays.find(courseId); it != m_prefs->gradeByDays.end())
            return it->second;
    return Preferences::defaultGradeByDays;
}

bool CredentialStore::setGradeByDays(const std::string& courseId, int days) {
    days = std::clamp(days, 0, Preferences::maxGradeByDays);
    // Compared after the clamp, so -3 on a course already at 0 changes nothing. Choosing the
    // default for a course never set also returns false and stores no entry.
    if (gradeByDays(courseId) == days)
        return false;
    if (!m_prefs)
        m_prefs = Preferences{};
    m_prefs->gradeByDays[courseId] = days;
    return true;
}

void CredentialStore::setCourses(std::vector<Course> courses) {
    if (!m_prefs)
        m_prefs = Preferences{};
    m_prefs->courses = std::move(courses);
}

QCoro::Task<> CredentialStore::setCredentials(std::optional<QString> host,
                                              std::optional<QString> token) {
    // Both members change before anything is stored, and a later throw does not undo them: this
    // run goes on with the new values even when they could not be kept.
    m_server = host;
    m_token = token;
    if (token)
        LogRedactor::setSecret(*token);

    // The order decides what a failure leaves behind. If the settings cannot be written, the
    // keyring is not touched; if the keyring refuses, the host is already stored and the record is
    // not saved.
    if (host)
        writeServer(*host);
    if (token) {
        co_await writeToken(*token);
        // Reached only when writeToken() did not throw, so a failed store keeps the earlier
        // reason.
        m_tokenUnreadable.reset();
    }
    save();
}

std::unique_ptr<QSettings> CredentialStore::openSettings() const {
    // The default constructor finds its file from the organization and application names set on
    // QCoreApplication.
    if (m_options.settingsFile.isEmpty())
        return std::make_unique<QSettings>();
    return std::make_unique<QSettings>(m_options.settingsFile, QSettings::IniFormat);
}

void CredentialStore::setRequestsInFlight(int count) {
    // Written first: when this throws, the member still holds the previous count, in step with the
    // file.
    writeSetting(requestsKey, count, QStringLiteral("the number of requests at once"));
    m_requestsInFlight = count;
}

std::optional<QString> CredentialStore::colorScheme() const {
    const QVariant choice = openSettings()->value(QLatin1String(colorSchemeKey));
    if (!choice.isValid())
        return std::nullopt;
    return choice.toString();
}

void CredentialStore::setColorScheme(const QString& choice) {
    writeSetting(colorSchemeKey, choice, QStringLiteral("the colour scheme"));
}

bool CredentialStore::notifyNewWork() const {
    return openSettings()->value(QLatin1String(notifyKey), true).toBool();
}

void CredentialStore::setNotifyNewWork(bool on) {
    writeSetting(notifyKey, on, QStringLiteral("the choice of notifications"));
}

void CredentialStore::writeServer(const QString& host) const {
    writeSetting(serverKey, host, QStringLiteral("the Canvas host"));
}

void CredentialStore::writeSetting(const char* key, const QVariant& value,
                                   const QString& what) const {
    // Used only to learn the path and format; the change itself is never made through this object.
    const std::unique_ptr<QSettings> settings = openSettings();
    const QString path = settings->fileName();
    const QSettings::Format format = settings->format();
    // Another process may change another key of the same file meanwhile (a
    // second profile with its own data directory, or any program using
    // QSettings, which takes the same lock): the file is read, edited and
    // replaced under its lock, so that neither write loses the other's key.
    QDir().mkpath(QFileInfo(path).path());
    QLockFile lock(path + QStringLiteral(".lock"));
    // LockFailedError is the case where another holder kept the lock for the whole wait, 5000 ms,
    // which the message gives as 5 seconds. The calling thread is blocked meanwhile.
    if (!lock.tryLock(int(settingsLockWait.count())) && lock.error() == QLockFile::LockFailedError)
        throw StorageError(QStringLiteral("cannot store %1 in %2: another program has been "
                                          "writing the file for %3 seconds")
                               .arg(what, path)
                               .arg(settingsLockWait.count() / 1000));
    // Without a lock (a directory that cannot hold it) the write below
    // reports what is wrong.

    // QSettings reports success even when it could not write its file (a
    // full disk leaves an empty one), so it edits a scratch copy, which is
    // read back before a checked write puts it in place.
    const QString scratch = path + QStringLiteral(".new");
    // Runs on every way out, throws included. Declared after the lock, it is destroyed before it,
    // so the scratch file is gone before another writer can take the lock and use the same name.
    const auto removeScratch = qScopeGuard([&scratch] { QFile::remove(scratch); });
    QFile::remove(scratch);

    // A link planted at the file's place is replaced, and its target, which
    // is not this program's, is not read into the new file either.
    QFile current(path);
    QByteArray before;
    if (current.exists() && !QFileInfo(path).isSymLink()) {
        if (!current.open(QIODevice::ReadOnly))
            throw StorageError(
                QStringLiteral("cannot read %1: %2").arg(path, current.errorString()));
        before = current.readAll();
    }
    // Written even when empty: QSettings would create the scratch file
    // readable by others.
    AtomicFile::write(scratch, before);
    bool stored = false;
    {
        QSettings edit(scratch, format);
        edit.setValue(QLatin1String(key), value);
        edit.sync();
        stored = edit.status() == QSettings::NoError;
    }
    // Compared as strings because an INI file gives back text: the number 8 returns as "8" and
    // true as "true".
    stored = stored &&
             QSettings(scratch, format).value(QLatin1String(key)).toString() == value.toString();
    QFile edited(scratch);
    const QByteArray content =
        stored && edited.open(QIODevice::ReadOnly) ? edited.readAll() : QByteArray();
    // One test for three failures: the value did not arrive, the scratch file did not open, or it
    // came back empty. With a key just set, a good file has content.
    if (content.isEmpty())
        throw StorageError(QStringLiteral("cannot store %1 in %2").arg(what, path));
    // The only write to the settings file itself, so each throw above leaves the previous file in
    // place.
    AtomicFile::write(path, content);
}

QCoro::Task<std::optional<QString>> CredentialStore::readToken() {
    const std::unique_ptr<QKeychain::ReadPasswordJob, DeleteLater> job(
        new QKeychain::ReadPasswordJob(m_options.keychainService, this));
    // QtKeychain jobs delete themselves after finishing by default; here error() and textData()
    // are still read after the signal, and the unique_ptr is the owner.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(QLatin1String(tokenKey));
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    // Told apart from a failure: load() sees "no token stored" here and an exception for a keyring
    // that cannot be used.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw keychainError(*job, "read");
    co_return job->textData();
}

// `token` is taken by value so that the coroutine holds its own copy while it is suspended.
QCoro::Task<> CredentialStore::writeToken(QString token) {
    const std::unique_ptr<QKeychain::WritePasswordJob, DeleteLater> job(
        new QKeychain::WritePasswordJob(m_options.keychainService, this));
    job->setAutoDelete(false);
    // Never the plain-text fallback: without a keyring the token is not kept.
    job->setInsecureFallback(false);
    // The same service and key as in readToken(), or the next load() would not find the token.
    job->setKey(QLatin1String(tokenKey));
    job->setTextData(token);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    if (job->error() != QKeychain::NoError)
        throw keychainError(*job, "store");
}

} // namespace velmora
