#pragma once

#include "canvas/records/canvas_file.h"
#include "grading/config_file.h"
#include "sync/change_history.h"
#include "sync/claim_edits.h"
#include "sync/config_locks.h"
#include "grading/config_merge.h"
#include "sync/config_uploads.h"
#include "sync/kept_configs.h"
#include "sync/pending_claims.h"
#include "canvas/server_clock.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace velmora {

class BackgroundWork;
class CanvasSession;
class CourseFiles;
class CourseInfo;
class DownloadMerge;
struct CanvasReply;

// Keeps each course's grading configuration and the copy among the course's
// files on Canvas in step, with every other copy of the application that
// shares it. Canvas has no compare-and-swap on files, so copies converge by
// merging: every entry carries when (on the server's clock) and by whom it
// was last changed, and per entry the later change wins. A download merges
// the server's copy into the one held here, never replaces it; an upload
// merges the server's latest copy in right before sending, and a check a few
// seconds later makes sure the server's copy holds everything known here.
//
// Every change of a held configuration goes through change(): it files the
// change, keeps it on disk, redistributes the course's ungraded work, starts
// the upload and announces configChanged(). Nothing else edits a held
// configuration.
class ConfigSync : public QObject {
    Q_OBJECT
public:
    static constexpr const char* fileName = "velmora_config.json";
    // The course folder, locked and hidden, that holds this application's
    // copy of the file, out of students' reach.
    static constexpr const char* folderName = ConfigLocks::folderName;

    // Null when the course is not known.
    using CourseLookup = std::function<std::shared_ptr<CourseInfo>(const std::string&)>;

    struct Options {
        // The current user's id; empty while unknown.
        std::function<std::string()> currentUser;
        // Where held configurations are kept between runs; none kept without.
        std::function<QString()> dataDirectory;
        // How long after an upload its arrival is checked (give or take a
        // third, so copies do not check in step); doubled after each miss.
        std::chrono::milliseconds checkDelay{3000};
        // The local clock (tests set one that is off).
        ServerClock::LocalClock localClock;
    };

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
    ConfigSync(const CanvasSession& session, CourseLookup courses, BackgroundWork& work,
               Options options, QObject* parent = nullptr);
    ~ConfigSync() override;

    // Downloads the course's configuration file unless the server's copy is
    // the one last merged, and merges it into the held configuration. A merge
    // that changes the held configuration redistributes the course's work
    // and, with `announce`, emits configChanged(); when the server's copy
    // lacks a value held here (stamps alone do not count), the merged
    // configuration is uploaded.
    //
    // With no file on Canvas (none yet, or deleted to start afresh), the
    // course holds an empty configuration, or only the changes made here
    // that never reached the server, which are then uploaded.
    //
    // A file that cannot be read as a configuration (broken JSON, wrong
    // types) fails nothing: the held configuration
    // stays, unreadableReason() says why, changes are refused and nothing is
    // uploaded over the file until replaceUnreadable().
    QCoro::Task<ConfigFile> getConfigFile(std::string courseId, bool announce = true);
    // Uploads the course's configuration; while an upload of the course
    // runs, the call joins it (the running upload sends the latest state).
    QCoro::Task<> setConfigFile(std::string courseId);

    // The one door for changing a held configuration: `edit` runs on the
    // course's configuration and stamps what it changes (see stamp()); then
    // the configuration is kept on disk, the work is redistributed, the
    // upload starts and configChanged() is emitted. For an unknown course
    // only configChanged() is emitted.
    void change(const std::string& courseId, const std::function<void(ConfigFile&)>& edit);
    void setGrading(const std::string& courseId, const std::string& assignmentId,
                    AssignmentGrading grading);
    // Sets or clears the assignment's grade-by date, its other members as
    // they are held (an assignment without an entry gets one with no mode).
    void setGradeBy(const std::string& courseId, const std::string& assignmentId,
                    std::optional<std::chrono::year_month_day> date);
    void setGroupGrading(const std::string& courseId, const std::string& groupId,
                         GroupGrading grading);
    // A student's or group's claim: the grader, or none (released); and
    // what a claim means to do when another user changed its entry on the
    // server after the claim this copy showed (see ClaimEdits).
    using Claim = ClaimEdits::Claim;
    using Claiming = ClaimEdits::Claiming;
    // Claims or releases many students (or groups) in one change and one
    // upload. Gives back the claims as they were, in the same order, so that
    // passing them here again undoes the change (itself a change like any
    // other). While changes are refused the user is told so, as by change(),
    // and nothing is given back. Each claim remembers the claim it replaced
    // until its upload has landed.
    std::vector<Claim> setStudentClaims(const std::string& courseId, std::vector<Claim> claims,
                                        Claiming claiming = Claiming::anyway);
    std::vector<Claim> setGroupClaims(const std::string& courseId, std::vector<Claim> claims,
                                      Claiming claiming = Claiming::anyway);
    // Takes back a change of claims: `before` as the change gave it back,
    // `made` the claims it was given. An entry that no longer holds the claim
    // made (changed here since, or left to a colleague who changed it
    // meanwhile) keeps what it holds, and so does one the server shows
    // changed by someone else before this undo lands.
    std::vector<Claim> undoClaims(const std::string& courseId, std::vector<Claim> before,
                                  const std::vector<Claim>& made, bool groups);
    void setStudentGrading(const std::string& courseId, const std::string& userId,
                           StudentGrading grading);
    // Undoes this run's latest change of the course that is not undone
    // yet, or redoes the latest undone one (see ChangeHistory), as one
    // change; gives back what the user is told, empty when changes are
    // refused (and the user told why).
    QString undo(const std::string& courseId);
    QString redo(const std::string& courseId);
    bool canUndo(const std::string& courseId) const { return m_history.canUndo(courseId); }
    bool canRedo(const std::string& courseId) const { return m_history.canRedo(courseId); }
    // Now on the server's clock, by the current user.
    ChangeStamp stamp() const;
    // True when the course's configuration may be changed now; otherwise
    // tells the user why, as change() does: the file on Canvas cannot be
    // read, or this copy does not know which user it acts as.
    bool mayChange(const std::string& courseId);

    // True while some local change of the course's configuration is not yet
    // on the server.
    bool hasUnsavedConfig(const std::string& courseId) const;
    SyncState syncState(const std::string& courseId) const;
    // Local changes of every course not yet on the server.
    int unsavedChanges() const;
    // Starts the upload again after a failure.
    void retry(const std::string& courseId);

    // Why students can download the course's grading configuration (the
    // rights to make or lock its folder, or to lock a copy written
    // elsewhere, were refused: Canvas's message); empty while every copy
    // known is locked for them.
    QString openToStudents(const std::string& courseId) const;

    // Why the course's file on Canvas cannot be read; empty while it can.
    QString unreadableReason(const std::string& courseId) const;
    // The user chose to replace the unreadable file with the configuration
    // held here: changes are allowed again and the upload starts.
    void replaceUnreadable(const std::string& courseId);

    // Restores the configurations kept on disk into the known courses;
    // those with changes that never reached the server are uploaded (after
    // merging the server's copy). Call once the credentials are known.
    void restoreKept();
    // Merges a configuration kept on this computer (an older copy of the
    // course's file) into the held one; each entry's stamp decides. Nothing
    // is uploaded and nothing notifies.
    void fileKept(const std::string& courseId, const ConfigFile& kept);

    const ServerClock& clock() const { return m_clock; }

Q_SIGNALS:
    void configChanged(const std::string& courseId);
    void syncStateChanged(const std::string& courseId);
    // A claim of the user's gave way to a colleague's claim made meanwhile:
    // `message` says so ("Emil Fischer was claimed by Pedro Silva a moment
    // ago"); claiming the entry again takes it over.
    void takeoverOffered(const std::string& courseId, bool group, const std::string& entryId,
                         const QString& message);

private:
    // One run of the three-step upload; gives the revision it carried.
    QCoro::Task<ConfigUploads::Revision> uploadConfig(std::string courseId);
    // A check that the server's copy holds everything held here; uploads
    // again while it does not.
    QCoro::Task<> checkArrival(std::string courseId);
    void scheduleCheck(const std::string& courseId);
    void startUpload(const std::string& courseId);
    QString replay(const std::string& courseId, ChangeHistory::Direction direction);
    // Marks every change of the course as on the server.
    void settled(const std::string& courseId);
    void observe(const CanvasReply& reply);
    // Keeps the course's configuration on disk with whether it has changes
    // the server lacks.
    void keep(const std::string& courseId);

    const CanvasSession& m_session;
    CourseLookup m_courses;
    BackgroundWork& m_work;
    Options m_options;
    ServerClock m_clock;
    ConfigUploads m_uploads;
    // The reason of the last failed upload per course, until one succeeds.
    std::unordered_map<std::string, QString> m_failures;
    // Canvas's file steps; a child.
    CourseFiles* m_files;
    // The locked folder, and the locks of copies elsewhere; a child.
    ConfigLocks* m_locks;
    // Per course with unsaved changes, a time on the server's clock before
    // the stamp of any of them.
    std::unordered_map<std::string, std::int64_t> m_unsavedSince;
    // Per course, claims made here that the server does not hold yet.
    PendingClaims m_pending;
    // Claims, their undo and what the user is told when one gives way.
    ClaimEdits m_claims;
    // This run's changes per course, for undo and redo.
    ChangeHistory m_history;
    // The delay of each course's next arrival check.
    std::unordered_map<std::string, std::chrono::milliseconds> m_checkDelays;
    // The download's merge of the server's copies, and what it remembers of
    // them; a child.
    DownloadMerge* m_merge;
    // The copies kept on this computer; gone first, it waits for the writes
    // under way.
    std::unique_ptr<KeptConfigs> m_kept;
};

} // namespace velmora
