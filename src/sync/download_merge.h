#pragma once

#include "canvas/records/canvas_file.h"
#include "json/date_time.h"
#include "sync/config_uploads.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace velmora {

class ClaimEdits;
class ConfigLocks;
class CourseFiles;
class CourseInfo;
class PendingClaims;
class ServerClock;
struct CanvasReply;

// Brings the copies of a course's configuration file on Canvas into the one
// held here: lists every copy (this application's own in its folder, and any
// a plain writer left elsewhere), downloads those not merged yet, merges each
// in entry by entry, and locks the copies outside the locked folder. It
// remembers which copies it merged and which course's own copy cannot be
// read; the held configuration itself changes only by the merge.
class DownloadMerge : public QObject {
    Q_OBJECT
public:
    // What the merge reads of the sync that holds it.
    struct Hooks {
        // Null when the course is not known.
        std::function<std::shared_ptr<CourseInfo>(const std::string&)> course;
        // The current user's id; empty while unknown.
        std::function<std::string()> currentUser;
        // A time on the server's clock before the stamp of any change of the
        // course not yet on the server; none when that is not known.
        std::function<std::optional<std::int64_t>(const std::string&)> unsavedSince;
        // Keeps the course's configuration on disk.
        std::function<void(const std::string&)> keep;
    };

    // Everything given outlives this.
    DownloadMerge(CourseFiles& files, ConfigLocks& locks, ServerClock& clock,
                  const ConfigUploads& uploads, const PendingClaims& pending, ClaimEdits& claims,
                  Hooks hooks, QObject* parent = nullptr);

    // Merges every copy on the server in; true when this application's copy
    // lacks something held here.
    QCoro::Task<bool> fromServer(std::string courseId, bool announce);
    // Takes the file that Canvas says an upload of `revision` made as the one
    // last merged, while nothing changed here since.
    void uploaded(const std::string& courseId, ConfigUploads::Revision revision,
                  const CanvasReply& reply);

    bool unreadable(const std::string& courseId) const;
    // Why the course's own copy cannot be read; empty while it can.
    QString unreadableReason(const std::string& courseId) const;
    // The user chose to write over the unreadable copy; false when it was not.
    bool forgetUnreadable(const std::string& courseId);

Q_SIGNALS:
    void configChanged(const std::string& courseId);
    void syncStateChanged(const std::string& courseId);

private:
    enum class CopyMerge {
        unchanged,   // nothing new here
        heldChanged, // the copy brought something in
        serverLacks, // the copy lacks a value held here
        // A copy elsewhere brought something in, and lacks a value held here.
        heldChangedAndLacks,
        unreadable,  // this application's copy cannot be read
        gone,        // replaced meanwhile: the search starts again
    };
    // Merges one copy in, unless it is the one last merged; `own` for the
    // copy in this application's folder.
    QCoro::Task<CopyMerge> mergeCopy(std::string courseId, CanvasFile copy, bool own, bool announce,
                                     bool mayRetry);
    // With no file on the server: holds the changes made here that the
    // server never had, or an empty configuration. True when that leaves
    // something to upload.
    bool heldWithoutFile(const std::string& courseId, CourseInfo& info, bool announce);

    CourseFiles& m_files;
    ConfigLocks& m_locks;
    ServerClock& m_clock;
    const ConfigUploads& m_uploads;
    const PendingClaims& m_pending;
    ClaimEdits& m_claims;
    Hooks m_hooks;
    // Courses whose file on Canvas cannot be read, with the reason.
    std::unordered_map<std::string, QString> m_unreadable;
    // Per course, the copies merged: file id -> the "updated_at" merged.
    std::unordered_map<std::string, std::unordered_map<std::string, DateTime>> m_mergedFiles;
};

} // namespace velmora
