#include "sync/download_merge.h"

#include "canvas/canvas_errors.h"
#include "canvas/canvas_reply.h"
#include "canvas/course_files.h"
#include "canvas/server_clock.h"
#include "course/course_info.h"
#include "grading/config_merge.h"
#include "support/local_errors.h"
#include "sync/claim_edits.h"
#include "sync/config_locks.h"
#include "sync/config_sync.h"
#include "sync/config_uploads.h"
#include "sync/pending_claims.h"

#include <QPointer>
#include <algorithm>

namespace velmora {

DownloadMerge::DownloadMerge(CourseFiles& files, ConfigLocks& locks, ServerClock& clock,
                             const ConfigUploads& uploads, const PendingClaims& pending,
                             ClaimEdits& claims, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_files(files)
    , m_locks(locks)
    , m_clock(clock)
    , m_uploads(uploads)
    , m_pending(pending)
    , m_claims(claims)
    , m_hooks(std::move(hooks)) {}

bool DownloadMerge::unreadable(const std::string& courseId) const {
    return m_unreadable.contains(courseId);
}

QString DownloadMerge::unreadableReason(const std::string& courseId) const {
    const auto it = m_unreadable.find(courseId);
    return it == m_unreadable.end() ? QString() : it->second;
}

bool DownloadMerge::forgetUnreadable(const std::string& courseId) {
    return m_unreadable.erase(courseId) > 0;
}

void DownloadMerge::uploaded(const std::string& courseId, ConfigUploads::Revision revision,
                             const CanvasReply& reply) {
    // Canvas answers with the new file. While nothing changed here since the
    // upload was serialised, the server's copy is the held one: the next
    // reload need not download it again.
    const auto info = m_hooks.course(courseId);
    if (!info)
        return;
    try {
        const CanvasFile file = CanvasFile::fromJson(reply.json());
        // Where this application's copy is, when it could not have its folder.
        m_locks.uploaded(courseId, file.folderId);
        if (!file.id || !file.updatedAt || m_uploads.revision(courseId) != revision)
            return;
        m_clock.observePast(file.updatedAt->toEpochMicros());
        info->setConfigUpdatedAt(*file.updatedAt);
        m_mergedFiles[courseId].insert_or_assign(*file.id, *file.updatedAt);
    } catch (const std::exception&) {
        // Not the file: the next reload downloads it once.
    }
}

QCoro::Task<bool> DownloadMerge::fromServer(std::string courseId, bool announce) {
    QPointer<DownloadMerge> self(this);
    const auto info = m_hooks.course(courseId);
    if (!info)
        throw UnknownCourse(courseId);

    // Which copy is this application's own: the one in the course's folder.
    if (!m_locks.lookedUp(courseId)) {
        co_await m_locks.lookUp(courseId);
        if (!self)
            co_return false;
    }

    // Another copy may replace a file between the search, the metadata and
    // the download; Canvas gives the new file a new id and the old one
    // answers 404, so the lookup starts again (a few times at most).
    constexpr int attempts = 3;
    for (int attempt = 1;; ++attempt) {
        // Every file of exactly that name: this application's copy in its
        // folder, and those that copies writing the plain way left elsewhere
        // (in the root folder).
        const std::vector<CanvasFile> copies =
            co_await m_files.search(courseId, QStringLiteral("velmora"),
                                     QStringLiteral("application/json"), ConfigSync::fileName);
        if (!self)
            co_return false;
        // Without a readable "Date", the times Canvas gives bound its clock.
        for (const CanvasFile& copy : copies)
            if (copy.updatedAt)
                m_clock.observePast(copy.updatedAt->toEpochMicros());
        // No file: none was made yet, or somebody deleted it to start the
        // course afresh. Only changes made here that never reached the
        // server go on; all else is gone with the file.
        if (copies.empty())
            co_return heldWithoutFile(courseId, *info, announce);
        const std::optional<std::string> ownFolder = m_locks.ownFolder(courseId);
        // Copies that are gone are forgotten.
        auto& merged = m_mergedFiles[courseId];
        std::erase_if(merged, [&](const auto& entry) {
            return std::none_of(copies.begin(), copies.end(),
                                [&](const CanvasFile& copy) { return *copy.id == entry.first; });
        });

        bool ownFound = false;
        bool serverLacks = false;
        // Whether the copies elsewhere, together, lack a value held here.
        bool othersLack = false;
        bool ownUnreadable = false;
        bool again = false;
        for (const CanvasFile& copy : copies) {
            const bool own = ownFolder && copy.folderId == ownFolder;
            ownFound = ownFound || own;
            const CopyMerge result =
                co_await mergeCopy(courseId, copy, own, announce, attempt < attempts);
            if (!self)
                co_return false;
            if (result == CopyMerge::gone) {
                again = true;
                break;
            }
            ownUnreadable = ownUnreadable || (own && result == CopyMerge::unreadable);
            if (own) {
                serverLacks = serverLacks || result == CopyMerge::serverLacks;
            } else {
                // What a copy elsewhere brought in is not in this application's copy yet.
                serverLacks = serverLacks || result == CopyMerge::heldChanged ||
                              result == CopyMerge::heldChangedAndLacks;
                othersLack = othersLack || result == CopyMerge::serverLacks ||
                             result == CopyMerge::heldChangedAndLacks;
            }
        }
        if (again)
            continue;

        const auto relocked = co_await m_locks.lockOthers(courseId, copies);
        if (!self)
            co_return false;
        // Locking gave those files a new time; their content is the one merged.
        for (const auto& [id, time] : relocked)
            if (const auto known = merged.find(id); known != merged.end())
                known->second = time;
        if (ownUnreadable)
            co_return false;
        // No copy of this application's yet: one is made for a change made
        // here, or for a value the copies elsewhere lack, never for stamps alone.
        if (!ownFound)
            co_return othersLack || m_uploads.unconfirmed(courseId);
        co_return serverLacks;
    }
}

QCoro::Task<DownloadMerge::CopyMerge> DownloadMerge::mergeCopy(std::string courseId,
                                                               CanvasFile copy, bool own,
                                                               bool announce, bool mayRetry) {
    QPointer<DownloadMerge> self(this);
    const auto info = m_hooks.course(courseId);
    if (!info)
        throw UnknownCourse(courseId);
    const std::string id = *copy.id;
    auto& merged = m_mergedFiles[courseId];

    // The copy last merged: nothing new to merge. Whether the server lacks
    // something was settled then, unless changes came since. (A replaced file
    // has a new id even when its time is the same to the second.)
    if (const auto known = merged.find(id); known != merged.end() && copy.updatedAt &&
                                            known->second == *copy.updatedAt &&
                                            !(own && m_unreadable.contains(courseId)))
        co_return own&& m_uploads.unconfirmed(courseId) ? CopyMerge::serverLacks
                                                        : CopyMerge::unchanged;

    const std::optional<CanvasFile> meta =
        co_await m_files.metadata(id, QString::fromLatin1(ConfigSync::fileName), mayRetry);
    if (!self)
        co_return CopyMerge::unchanged;
    if (!meta)
        co_return CopyMerge::gone;
    const std::optional<QByteArray> content =
        co_await m_files.download(QUrl(QString::fromStdString(*meta->url)), mayRetry);
    if (!self)
        co_return CopyMerge::unchanged;
    if (!content)
        co_return CopyMerge::gone;
    const DateTime serverTime = *meta->updatedAt;
    m_clock.observePast(serverTime.toEpochMicros());
    if (!info->configUpdatedAt() || serverTime.isAfter(*info->configUpdatedAt()))
        info->setConfigUpdatedAt(serverTime);
    // Unstamped entries count as changed when the content was: locking a
    // copy makes it newer, not what it holds.
    const DateTime contentTime = meta->modifiedAt.value_or(serverTime);

    ConfigFile server;
    try {
        server = ConfigFile::fromText(
            std::string_view(content->constData(), std::size_t(content->size())));
    } catch (const FormatError& error) {
        if (!own) {
            // A copy this application never writes over: what it holds is
            // lost to the merge, and it blocks nothing.
            merged.insert_or_assign(id, serverTime);
            co_return CopyMerge::unchanged;
        }
        // Somebody else's file, or a newer format: it must not block the
        // course, nor be overwritten without the user's word.
        const QString reason = QString::fromUtf8(error.what());
        if (m_unreadable[courseId] != reason) {
            m_unreadable[courseId] = reason;
            Q_EMIT syncStateChanged(courseId);
            if (announce)
                Q_EMIT configChanged(courseId);
        }
        co_return CopyMerge::unreadable;
    }
    merged.insert_or_assign(id, serverTime);
    const bool wasUnreadable = own && m_unreadable.erase(courseId) > 0;
    if (wasUnreadable)
        Q_EMIT syncStateChanged(courseId);

    ConfigMerge::Result merge =
        ConfigMerge::mergeDownload(info->configFile(), server, contentTime.toEpochMicros(),
                                   m_hooks.currentUser(), m_pending.of(courseId));
    const bool heldChanged = merge.heldChanged;
    if (merge.heldChanged) {
        info->setConfigFile(std::move(merge.merged));
        info->assignUngradedSubmissions();
        m_hooks.keep(courseId);
        m_claims.announceTakeovers(*info, merge.takeovers);
        m_claims.announceWithdrawn(courseId, *info, merge.withdrawn);
    }
    if ((heldChanged || wasUnreadable) && announce)
        Q_EMIT configChanged(courseId);
    if (merge.serverLacks)
        co_return heldChanged && !own ? CopyMerge::heldChangedAndLacks : CopyMerge::serverLacks;
    co_return heldChanged ? CopyMerge::heldChanged : CopyMerge::unchanged;
}

bool DownloadMerge::heldWithoutFile(const std::string& courseId, CourseInfo& info, bool announce) {
    const ConfigFile& held = info.configFile();
    ConfigFile left;
    if (m_uploads.unconfirmed(courseId)) {
        const std::optional<std::int64_t> since = m_hooks.unsavedSince(courseId);
        // Changes restored from this computer: which of them are new is not known.
        left = since ? ConfigMerge::changesSince(held, m_hooks.currentUser(), *since) : held;
    }
    m_mergedFiles.erase(courseId);
    const bool wasUnreadable = m_unreadable.erase(courseId) > 0;
    const bool changed = !(left == held);
    if (changed) {
        info.setConfigFile(std::move(left));
        info.assignUngradedSubmissions();
        m_hooks.keep(courseId);
    }
    if (wasUnreadable)
        Q_EMIT syncStateChanged(courseId);
    if ((changed || wasUnreadable) && announce)
        Q_EMIT configChanged(courseId);
    const ConfigFile& now = info.configFile();
    return !now.assignments.empty() || !now.students.empty() || !now.groups.empty() ||
           !now.unknown.empty();
}

} // namespace velmora
