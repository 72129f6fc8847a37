#pragma once

#include "canvas_api/user.h"
#include "canvas_transport.h"
#include "config_uploads.h"
#include "course_info.h"
#include "id_map.h"
#include "preferences.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QSettings;

namespace velmora {

// The one application state object: Canvas host and token, the transport,
// the local preferences record, the current user and one CourseInfo per known
// course. Every operation that changes what screens show ends with exactly one
// `changed()`; reading, the transport and saving never notify.
class ServerInfoNotifier : public QObject {
    Q_OBJECT
public:
    // Where the state is kept. The defaults are the application's; tests
    // point every store somewhere of their own.
    struct Options {
        // Service name of the token's entry in the system keyring.
        QString keychainService = QStringLiteral("Velmora");
        // Empty: the application's QSettings. Otherwise an INI file.
        QString settingsFile;
        // Empty: QStandardPaths::AppDataLocation.
        QString dataDirectory;
        CanvasTransport::Options transport;
    };

    static constexpr const char* serverKey = "Canvas_Server";
    static constexpr const char* tokenKey = "Canvas_Token";
    static constexpr const char* preferencesFileName = "preferences.json";

    // Starts readPrefs() once the event loop runs; all fields are empty until
    // then.
    explicit ServerInfoNotifier(QObject* parent = nullptr);
    explicit ServerInfoNotifier(Options options, QObject* parent = nullptr);
    ~ServerInfoNotifier() override;

    const std::optional<QString>& token() const { return m_token; }
    const std::optional<QString>& server() const { return m_server; }
    CanvasTransport& client() { return *m_client; }
    const std::optional<Preferences>& prefs() const { return m_prefs; }
    const UserPtr& user() const { return m_user; }
    const IdMap<std::shared_ptr<CourseInfo>>& courseInfo() const { return m_courseInfo; }
    // Null when the course is not known.
    std::shared_ptr<CourseInfo> courseInfo(const std::string& courseId) const;

    // Restores the preferences record, the host name and the token, creates a
    // CourseInfo for each known course that has none, and notifies. A
    // preferences file that cannot be read counts as missing and is moved
    // aside to "preferences.json.bad".
    QCoro::Task<> readPrefs();

    // The record's course list; empty while no record is held.
    const std::vector<Course>& courses() const;

    // --- Local preferences and credentials ---

    // The application data directory (created when missing). Throws
    // StorageError when there is none.
    QString localPath() const;
    // localPath() + "/preferences.json"; nothing is opened.
    QString localFile() const;

    // Writes the record as it is at the call (the empty record when none is
    // held) to the preferences file, atomically. The write happens before the
    // call returns, so saves land in the order they were called.
    QCoro::Task<> saveCourseData();

    bool isFavorite(const std::string& courseId) const;
    // Adds the id, starts a save and notifies; does nothing for a favourite.
    void setFavorite(const std::string& courseId);
    // Removes the first occurrence of the id, starts a save, notifies.
    void clearFavorite(const std::string& courseId);

    // Takes both values at once (null included), then stores those that are
    // not null: the host in the settings, the token in the system keyring;
    // saves the record and notifies. Throws KeychainError when the keyring
    // cannot be used; the token is then stored nowhere.
    QCoro::Task<> setPrefs(std::optional<QString> host, std::optional<QString> token);

    // --- Requests; each fails with NoCredentials before sending anything
    // while host or token is missing ---

    // {"Authorization": "Bearer " + trimmed token}. Throws NoCredentials
    // without a token.
    HeaderList headers() const;
    // GET on the Canvas host, any status.
    QCoro::Task<CanvasReply> get(QString path);
    // GET on any address, any status; the token goes only to the Canvas host.
    QCoro::Task<CanvasReply> getUri(QUrl uri);
    // All elements of all pages of a Canvas list.
    QCoro::Task<std::vector<Json>> getPaginated(QString path,
                                                std::optional<QueryParams> queryParams = {});
    // multipart/form-data POST, any status, redirects not followed.
    QCoro::Task<CanvasReply> postMultipart(FormFields fields, QUrl uri,
                                           std::vector<CanvasTransport::FilePart> files = {});

    // --- Course loading ---

    // GET users/self; a reply that reads as a user is stored whatever its
    // status. The caller judges the status.
    QCoro::Task<CanvasReply> getSelf();
    // The courses the user teaches or assists in, sorted by id text
    // descending; stored in the preferences record, which is saved.
    QCoro::Task<std::vector<Course>> getCourses();
    // Enrollments, groups with their members, assignment groups, then the
    // configuration file, one request after the other.
    QCoro::Task<> populateCourse(std::string courseId);
    // The submitted, ungraded work, distributed into the graders' queues.
    QCoro::Task<> getUngraded(std::string courseId);

    // --- Grading configuration sync ---

    // Downloads the course's configuration file when the server's copy is
    // not older than the one held. While a local change is not yet
    // confirmed on the server, the local configuration is kept and the
    // upload is tried again.
    QCoro::Task<ConfigFile> getConfigFile(std::string courseId);
    // Uploads the course's configuration; while an upload of the course
    // runs, the call joins it (the running upload sends the latest state).
    QCoro::Task<> setConfigFile(std::string courseId);
    // File the record, start the upload, redistribute, notify.
    void setGrading(const std::string& assignmentId, const std::string& courseId,
                    AssignmentGrading grading);
    void setGroupGrading(const std::string& courseId, GroupGrading grading,
                         const std::string& groupId);
    void setStudentGrading(const std::string& courseId, StudentGrading grading,
                           const std::string& userId);
    // True while some local change of the course's configuration is not yet
    // on the server.
    bool hasUnsavedConfig(const std::string& courseId) const;

Q_SIGNALS:
    void changed();

private:
    CanvasTransport::Credentials credentials() const;
    std::unique_ptr<QSettings> openSettings() const;
    QCoro::Task<std::optional<QString>> readToken();
    QCoro::Task<> writeToken(QString token);
    // The record in the file, or nullopt (the file moved aside) when it
    // cannot be read.
    std::optional<Preferences> readPreferencesFile(const QString& path) const;
    // Files a new CourseInfo for the course unless one exists.
    void addCourseInfo(const Course& course);
    // After a local change of the course's configuration: upload,
    // redistribute, notify.
    void configChanged(const std::string& courseId);
    // One run of the three-step upload; gives the revision it carried.
    QCoro::Task<ConfigUploads::Revision> uploadConfig(std::string courseId);
    // True when a download must not replace the course's configuration now
    // (a local change is unconfirmed or was made since `startRevision`).
    bool keepLocalConfig(const std::string& courseId, ConfigUploads::Revision startRevision);

    Options m_options;
    std::optional<QString> m_token;
    std::optional<QString> m_server;
    CanvasTransport* m_client;
    std::optional<Preferences> m_prefs;
    UserPtr m_user;
    IdMap<std::shared_ptr<CourseInfo>> m_courseInfo;
    ConfigUploads m_uploads;
};

} // namespace velmora
