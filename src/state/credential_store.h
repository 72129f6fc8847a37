#pragma once

#include "preferences.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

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
    static constexpr const char* preferencesFileName = "preferences.json";

    explicit CredentialStore(Options options, QObject* parent = nullptr);
    ~CredentialStore() override;

    const std::optional<QString>& token() const { return m_token; }
    const std::optional<QString>& server() const { return m_server; }
    const std::optional<Preferences>& prefs() const { return m_prefs; }

    // Restores the preferences record, the host name and the token. A
    // preferences file that cannot be read counts as missing and is moved
    // aside to "preferences.json.bad". Throws KeychainError or StorageError
    // when a store cannot be read; what could be read is kept.
    QCoro::Task<> load();

    // The application data directory (created when missing). Throws
    // StorageError when there is none.
    QString localPath() const;
    // localPath() + "/preferences.json"; nothing is opened.
    QString localFile() const;

    // Writes the record as it is at the call (the empty record when none is
    // held), atomically and before returning. Throws StorageError.
    void save() const;

    bool isFavorite(const std::string& courseId) const;
    // False when nothing changed.
    bool addFavorite(const std::string& courseId);
    void removeFavorite(const std::string& courseId);
    void setCourses(std::vector<Course> courses);

    // Takes both values at once (null included), so requests use them from
    // now on, then stores those that are not null: the host in the settings,
    // the token in the system keyring; then saves the record. Throws
    // KeychainError when the keyring cannot be used (the token is then
    // stored nowhere) and StorageError when the settings cannot be written.
    QCoro::Task<> setCredentials(std::optional<QString> host, std::optional<QString> token);

private:
    std::unique_ptr<QSettings> openSettings() const;
    QCoro::Task<std::optional<QString>> readToken();
    QCoro::Task<> writeToken(QString token);
    // The record in the file, or nullopt (the file moved aside) when it
    // cannot be read.
    std::optional<Preferences> readPreferencesFile(const QString& path) const;

    Options m_options;
    std::optional<QString> m_token;
    std::optional<QString> m_server;
    std::optional<Preferences> m_prefs;
};

} // namespace velmora
