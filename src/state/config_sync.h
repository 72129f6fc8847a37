#pragma once

#include "config_file.h"
#include "config_uploads.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <unordered_map>

namespace velmora {

class BackgroundWork;
class CanvasSession;
class CourseInfo;

// Keeps each course's grading configuration and the copy among the course's
// files on Canvas in step: downloads the server's copy when it is newer,
// uploads local changes with Canvas's three-step upload, and never lets a
// download undo a change that is not yet confirmed on the server.
//
// Every change of a held configuration goes through change(): it files the
// change, redistributes the course's ungraded work, starts the upload and
// announces configChanged(). Nothing else edits a held configuration.
class ConfigSync : public QObject {
    Q_OBJECT
public:
    static constexpr const char* fileName = "velmora_config.json";

    // Null when the course is not known.
    using CourseLookup = std::function<std::shared_ptr<CourseInfo>(const std::string&)>;

    enum class Status { saved, saving, notSaved };
    struct SyncState {
        Status status = Status::saved;
        // Why the last upload failed, while status is notSaved.
        QString reason;
        // Local changes not yet confirmed on the server.
        int unsavedChanges = 0;
    };

    ConfigSync(const CanvasSession& session, CourseLookup courses, BackgroundWork& work,
               QObject* parent = nullptr);
    ~ConfigSync() override;

    // Downloads the course's configuration file when the server's copy is
    // not older than the one held. While a local change is not yet confirmed
    // on the server, the local configuration is kept and the upload is tried
    // again. A download that changes the held configuration redistributes
    // the course's work and, with `announce`, emits configChanged().
    //
    // A file that cannot be read as a configuration (broken JSON, an unknown
    // grading mode, wrong types) fails nothing: the held configuration
    // stays, unreadableReason() says why, changes are refused and nothing is
    // uploaded over the file until replaceUnreadable().
    QCoro::Task<ConfigFile> getConfigFile(std::string courseId, bool announce = true);
    // Uploads the course's configuration; while an upload of the course
    // runs, the call joins it (the running upload sends the latest state).
    QCoro::Task<> setConfigFile(std::string courseId);

    // The one door for changing a held configuration: `edit` runs on the
    // course's configuration; then the work is redistributed, the upload
    // starts and configChanged() is emitted. For an unknown course only
    // configChanged() is emitted.
    void change(const std::string& courseId, const std::function<void(ConfigFile&)>& edit);
    void setGrading(const std::string& courseId, const std::string& assignmentId,
                    AssignmentGrading grading);
    void setGroupGrading(const std::string& courseId, const std::string& groupId,
                         GroupGrading grading);
    void setStudentGrading(const std::string& courseId, const std::string& userId,
                           StudentGrading grading);

    // True while some local change of the course's configuration is not yet
    // on the server.
    bool hasUnsavedConfig(const std::string& courseId) const;
    SyncState syncState(const std::string& courseId) const;
    // Local changes of every course not yet on the server.
    int unsavedChanges() const;
    // Starts the upload again after a failure.
    void retry(const std::string& courseId);

    // Why the course's file on Canvas cannot be read; empty while it can.
    QString unreadableReason(const std::string& courseId) const;
    // The user chose to replace the unreadable file with the configuration
    // held here: changes are allowed again and the upload starts.
    void replaceUnreadable(const std::string& courseId);

Q_SIGNALS:
    void configChanged(const std::string& courseId);
    void syncStateChanged(const std::string& courseId);

private:
    // One run of the three-step upload; gives the revision it carried.
    QCoro::Task<ConfigUploads::Revision> uploadConfig(std::string courseId);
    // True when a download must not replace the course's configuration now
    // (a local change is unconfirmed or was made since `startRevision`).
    bool keepLocalConfig(const std::string& courseId, ConfigUploads::Revision startRevision);
    void startUpload(const std::string& courseId);

    const CanvasSession& m_session;
    CourseLookup m_courses;
    BackgroundWork& m_work;
    ConfigUploads m_uploads;
    // The reason of the last failed upload per course, until one succeeds.
    std::unordered_map<std::string, QString> m_failures;
    // Courses whose file on Canvas cannot be read, with the reason.
    std::unordered_map<std::string, QString> m_unreadable;
};

} // namespace velmora
