#pragma once

#include "support/local_errors.h"
#include "app/preferences.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

class QSettings;

namespace velmora {

// Where the application keeps what outlives a run: the Canvas host in the
// settings, the token in the system keyring (Secret Service, never a
// plain-text fallback) and the preferences record in "preferences.json" in
// the data directory. Nothing here notifies; the state object does.
class CredentialStore : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Service name of the token's entry in the system keyring.
        QString keychainService = QStringLiteral("Velmora");
        // Empty: the application's QSettings. Otherwise an INI file.
        QString settingsFile;
        // Empty: QStandardPaths::AppDataLocation.
        QString dataDirectory;
    };

    static constexpr const char* serverKey = "Canvas_Server";
    static constexpr const char* tokenKey = "Canvas_Token";
    static constexpr const char* requestsKey = "Requests_In_Flight";
    static constexpr const char* colorSchemeKey = "Color_Scheme";
    static constexpr const char* notifyKey = "Notify_New_Work";
    static constexpr const char* preferencesFileName = "preferences.json";

    explicit CredentialStore(Options options, QObject* parent = nullptr);
    ~CredentialStore() override;

    const std::optional<QString>& token() const { return m_token; }
    // Why the last load() could not read the token from the keyring; nullopt
    // when it could (stored or not) and once a token has been stored since.
    const std::optional<KeychainError>& tokenUnreadable() const { return m_tokenUnreadable; }
    const std::optional<QString>& server() const { return m_server; }
    // How many requests may be in flight to Canvas at once, as last chosen;
    // nullopt while never chosen.
    std::optional<int> requestsInFlight() const { return m_requestsInFlight; }
    // Keeps the choice in the settings. Throws StorageError.
    void setRequestsInFlight(int count);
    // The colour scheme last chosen, as stored (not checked), read from the
    // settings at the call: the look is wanted before load() has run.
    // nullopt while never chosen.
    std::optional<QString> colorScheme() const;
    // Keeps the choice in the settings. Throws StorageError.
    void setColorScheme(const QString& choice);
    // Whether new work in the user's queues is announced on the desktop, read
    // from the settings at the call; true while never chosen.
    bool notifyNewWork() const;
    // Keeps the choice in the settings. Throws StorageError.
    void setNotifyNewWork(bool on);
    const std::optional<Preferences>& prefs() const { return m_prefs; }

    // Restores the preferences record, the host name and the token, and
    // removes temporary files left by a save that was cut short. A
    // preferences file that cannot be read counts as missing and is moved
    // aside to "preferences.json.bad"; that, and a data directory that cannot
    // be written, become notices. Throws KeychainError when the keyring
    // cannot be read; what could be read is kept.
    QCoro::Task<> load();

    // What the last load() found that the user should hear of once, as
    // sentences; cleared by the call.
    QStringList takeNotices() { return std::exchange(m_notices, {}); }

    // The application data directory (created when missing). Throws
    // StorageError when there is none.
    QString localPath() const;
    // localPath() + "/preferences.json"; nothing is opened.
    QString localFile() const;

    // Writes the record as it is at the call (the empty record when none is
    // held), atomically and before returning. Throws StorageError, and then
    // the file on disk is the previous one. An unreadable file that load()
    // could not move aside is moved now; it is never overwritten.
    void save();

    bool isFavorite(const std::string& courseId) const;
    // False when nothing changed.
    bool addFavorite(const std::string& courseId);
    void removeFavorite(const std::string& courseId);
    // When the course's page last opened; nullopt when never (or unreadable).
    std::optional<QDateTime> openedAt(const std::string& courseId) const;
    // Records that the course's page opened at `when`; saving is the caller's.
    void setOpened(const std::string& courseId, const QDateTime& when);
    void setCourses(std::vector<Course> courses);
    // The course's days from the due date to the grade-by date, as last
    // chosen here; Preferences::defaultGradeByDays while never chosen.
    int gradeByDays(const std::string& courseId) const;
    // False when nothing changed; the count is kept within 0 and
    // Preferences::maxGradeByDays.
    bool setGradeByDays(const std::string& courseId, int days);

    // Takes both values at once (null included), so requests use them from
    // now on, then stores those that are not null: the host in the settings,
    // the token in the system keyring; then saves the record. Throws
    // KeychainError when the keyring cannot be used (the token is then
    // stored nowhere) and StorageError when the settings cannot be written
    // (the settings file is then the previous one).
    QCoro::Task<> setCredentials(std::optional<QString> host, std::optional<QString> token);

private:
    std::unique_ptr<QSettings> openSettings() const;
    void writeServer(const QString& host) const;
    // Changes one value of the settings file and checks that it arrived;
    // `what` names it in the error. Other processes writing the file
    // meanwhile lose nothing: the change is made under the file's lock.
    void writeSetting(const char* key, const QVariant& value, const QString& what) const;
    QCoro::Task<std::optional<QString>> readToken();
    QCoro::Task<> writeToken(QString token);
    // The record in the data directory; the empty one when there is none or
    // it cannot be read. Records the notices.
    Preferences readPreferences();
    // Moves an unreadable file out of the way of the next save and says so
    // in a notice.
    void setAside(const QString& path, const QString& problem);

    Options m_options;
    std::optional<QString> m_token;
    std::optional<KeychainError> m_tokenUnreadable;
    std::optional<QString> m_server;
    std::optional<int> m_requestsInFlight;
    std::optional<Preferences> m_prefs;
    QStringList m_notices;
    // An unreadable preferences file is still where the next save would write.
    bool m_unreadFileInPlace = false;
};

} // namespace velmora
