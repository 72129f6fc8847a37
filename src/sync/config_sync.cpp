/*
 * Runs every edit of a held configuration through change(), which records it for undo, counts it
 * in m_uploads, stores it on disk and starts setConfigFile(). That coroutine repeats
 * uploadConfig(), which merges the server's copy before it sends, until no change is unconfirmed;
 * a delayed checkArrival() then downloads again and resends if something is missing. m_uploads
 * lets one upload per course run at a time, and downloads, checks and edits ask it instead of
 * starting a second. The coroutines hold a QPointer to this object and test it after a co_await
 * before touching members, since the object can be destroyed while they are suspended.
 */
#include "sync/config_sync.h"

#include "canvas/canvas_errors.h"
#include "support/local_errors.h"
#include "canvas/canvas_reply.h"
#include "canvas/canvas_session.h"
#include "canvas/course_files.h"
#include "sync/config_locks.h"
#include "course/course_info.h"
#include "support/background_work.h"
#include "sync/download_merge.h"

#include <QPointer>
#include <QRandomGenerator>
#include <type_traits>
#include <QTimer>
#include <algorithm>

namespace velmora {

namespace {

const QString savingWhat = QStringLiteral("saving the grading configuration to Canvas");

// Offline, a course opens from what was kept before the user was kept with
// it; a change then would name nobody.
const QString userUnknown =
    QStringLiteral("Grading changes wait until Canvas has said which user you are: connect "
                   "to Canvas and reload the course");

// The upload after a download and the arrival check of one course share this key; course "42"
// gives "upload:42".
QString uploadKey(const std::string& courseId) {
    return QStringLiteral("upload:") + QString::fromStdString(courseId);
}

// Bounds the doubling in checkArrival(). The random spread is applied after this bound, so a wait
// at the cap lies between 40 and 80 seconds.
constexpr std::chrono::milliseconds longestCheckDelay{60'000};

} // namespace

// Default options have no currentUser function, so mayChange() refuses every change of a known
// course made through this object.
ConfigSync::ConfigSync(const CanvasSession& session, CourseLookup courses, BackgroundWork& work,
                       QObject* parent)
    : ConfigSync(session, std::move(courses), work, Options{}, parent) {}

// Members are initialised in the order the header declares them, and some depend on it: m_clock
// and m_kept read m_options because `options` has been moved from, and m_merge dereferences
// m_files and m_locks. Moving a declaration can break this without any change here.
ConfigSync::ConfigSync(const CanvasSession& session, CourseLookup courses, BackgroundWork& work,
                       Options options, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_courses(std::move(courses))
    , m_work(work)
    , m_options(std::move(options))
    , m_clock(m_options.localClock)
    , m_files(new CourseFiles(
          m_session, [this](const CanvasReply& reply) { observe(reply); }, this))
    , m_locks(new ConfigLocks(*m_files, this))
    , m_claims(m_pending, m_uploads, m_work,
               {.course = m_courses,
                .stamp = [this] { return stamp(); },
                .change = [this](const std::string& courseId,
                                 const std::function<void(ConfigFile&)>& edit) {
                    // Claims take the same way as other edits, so they too are checked by
                    // mayChange(), recorded, kept on disk and uploaded.
                    change(courseId, edit);
                },
                .offerTakeover = [this](const std::string& courseId, bool group,
                                        const std::string& entryId, const QString& message) {
                    Q_EMIT takeoverOffered(courseId, group, entryId, message);
                }})
    , m_merge(new DownloadMerge(
          *m_files, *m_locks, m_clock, m_uploads, m_pending, m_claims,
          {.course = m_courses,
           .currentUser = [this] { return stamp().changedBy; },
           .unsavedSince = [this](const std::string& courseId) -> std::optional<std::int64_t> {
               const auto since = m_unsavedSince.find(courseId);
               if (since == m_unsavedSince.end())
                   return std::nullopt;
               return since->second;
           },
           .keep = [this](const std::string& courseId) { keep(courseId); }},
          this))
    , m_kept(std::make_unique<KeptConfigs>(m_options.dataDirectory, m_work)) {
    // Whether students can reach the file counts as part of the sync state, so listeners need only
    // one signal for both.
    connect(m_locks, &ConfigLocks::exposureChanged, this, &ConfigSync::syncStateChanged);
    connect(m_merge, &DownloadMerge::syncStateChanged, this, &ConfigSync::syncStateChanged);
    connect(m_merge, &DownloadMerge::configChanged, this, &ConfigSync::configChanged);
}

// Members are destroyed before the QObject base deletes the children m_files, m_locks and m_merge,
// so the destructors of those must not call back into this object.
ConfigSync::~ConfigSync() = default;

QString ConfigSync::openToStudents(const std::string& courseId) const {
    return m_locks->exposure(courseId);
}

// The server's Date header is what keeps m_clock, and so the stamps that decide merges, on the
// server's time.
void ConfigSync::observe(const CanvasReply& reply) {
    m_clock.observe(reply.header("date"));
}

// The user is empty while unknown. Edits must therefore pass mayChange() before a stamp made here
// is stored, as change() sees to.
ChangeStamp ConfigSync::stamp() const {
    return {m_clock.nowMicros(), m_options.currentUser ? m_options.currentUser() : std::string()};
}

// This announces the reason for a refusal, so call it when the user tries to change something, not
// merely to query the state. The unreadable file is tested first, and one message at most is
// shown.
bool ConfigSync::mayChange(const std::string& courseId) {
    if (m_merge->unreadable(courseId)) {
        m_work.announce(QStringLiteral("Grading changes are disabled: the shared grading "
                                       "configuration on Canvas cannot be read (%1)")
                            .arg(m_merge->unreadableReason(courseId)));
        return false;
    }
    if (!m_options.currentUser || m_options.currentUser().empty()) {
        m_work.announce(userUnknown);
        return false;
    }
    return true;
}

// The held configuration is returned as an explicit copy: QCoro's co_return
// moves from a non-const lvalue.
QCoro::Task<ConfigFile> ConfigSync::getConfigFile(std::string courseId, bool announce) {
    QPointer<ConfigSync> self(this);
    // The shared pointer keeps the course alive through the download, even if the lookup no longer
    // finds it afterwards.
    const auto info = m_courses(courseId);
    if (!info)
        throw UnknownCourse(courseId);
    const bool serverLacks = co_await m_merge->fromServer(courseId, announce);
    if (!self)
        co_return ConfigFile{};
    // When the server's copy is unreadable and lacks something, neither branch runs: nothing is
    // sent over the file and no change is marked as saved.
    if (serverLacks && !m_merge->unreadable(courseId)) {
        // The running upload sends the merged state in its next round; a
        // failed one is tried again, its failure shown as a lasting state.
        if (m_uploads.running(courseId))
            m_uploads.changed(courseId);
        else
            m_work.startPeriodic(setConfigFile(courseId), uploadKey(courseId), savingWhat);
    } else if (!serverLacks) {
        settled(courseId);
    }
    co_return ConfigFile(info->configFile());
}

// Returns quietly for an unknown course, an unreadable file or an upload already under way. A
// failed upload is noted in m_failures and thrown on to the caller.
QCoro::Task<> ConfigSync::setConfigFile(std::string courseId) {
    if (!m_courses(courseId) || m_merge->unreadable(courseId))
        co_return;
    // From here the course counts as running, and each way out with this object still alive has to
    // call stopped(). Otherwise later calls would return here and nothing would be sent any more.
    if (!m_uploads.start(courseId))
        co_return; // the running upload picks up the latest configuration
    QPointer<ConfigSync> self(this);
    Q_EMIT syncStateChanged(courseId);
    try {
        // The body runs once even when nothing is unconfirmed. Say a round carries revision 7 and
        // a change is filed while it is sent: confirming 7 leaves the newer change open, and
        // another round follows.
        do {
            const ConfigUploads::Revision revision = co_await uploadConfig(courseId);
            if (!self)
                co_return;
            m_uploads.confirmed(courseId, revision);
            m_pending.landed(courseId, revision);
        } while (m_uploads.unconfirmed(courseId));
    } catch (...) {
        // The changes stay unconfirmed and m_unsavedSince stays set, so a later upload still
        // carries them. The reason is stored before the signal because syncState() reads it.
        if (self) {
            m_uploads.stopped(courseId);
            m_failures[courseId] = BackgroundWork::messageFor({}, std::current_exception());
            Q_EMIT syncStateChanged(courseId);
        }
        throw;
    }
    // Nothing suspends between the loop's last test and this call, so no change can be filed in
    // the gap and be left to an upload that has already finished.
    m_uploads.stopped(courseId);
    m_failures.erase(courseId);
    m_unsavedSince.erase(courseId);
    // Written again because the copy on disk is still marked as having unsaved changes; without
    // this the next start would upload it once more.
    keep(courseId);
    scheduleCheck(courseId);
    Q_EMIT syncStateChanged(courseId);
}

// Gives back 0 when this object or the course is gone, otherwise the revision whose text was sent.
// The steps before the serialising may take long, and changes made during them still go along.
QCoro::Task<ConfigUploads::Revision> ConfigSync::uploadConfig(std::string courseId) {
    QPointer<ConfigSync> self(this);
    // What other copies saved since the last download goes into this upload.
    co_await m_merge->fromServer(courseId, true);
    if (!self)
        co_return ConfigUploads::Revision{0};

    // Into the course's locked folder, so that students can never download
    // it; where that is refused, where the plain way puts it.
    const std::optional<std::string> folder = co_await m_locks->lockedFolder(courseId);
    if (!self)
        co_return ConfigUploads::Revision{0};

    UploadTicket ticket = co_await m_files->announce(courseId, QString::fromLatin1(fileName),
                                                     QStringLiteral("application/json"), folder);
    if (!self)
        co_return ConfigUploads::Revision{0};

    // No co_await may come between reading the revision and building the text: both must describe
    // the same state, or a change could be confirmed that was not sent.
    const auto info = m_courses(courseId);
    if (!info)
        co_return ConfigUploads::Revision{0};
    // Serialised now, after the first reply: this carries every change made
    // up to this point.
    const ConfigUploads::Revision revision = m_uploads.revision(courseId);
    // A named part: GCC 12 destroys a braced temporary in a co_await twice.
    CanvasTransport::FilePart part{{},
                                   QString::fromLatin1(fileName),
                                   "application/json; charset=utf-8",
                                   QByteArray::fromStdString(info->configFile().toText())};
    const CanvasReply uploaded = co_await m_files->upload(std::move(ticket), std::move(part));
    if (!self)
        co_return ConfigUploads::Revision{0};
    m_merge->uploaded(courseId, revision, uploaded);
    co_return revision;
}

void ConfigSync::scheduleCheck(const std::string& courseId) {
    // try_emplace leaves a delay lengthened by earlier misses in place; only a course without an
    // entry starts from checkDelay.
    auto delay = m_checkDelays.try_emplace(courseId, m_options.checkDelay).first->second;
    // A third either way, so that copies that uploaded together do not check together.
    const auto spread = delay.count() / 3;
    // With the default 3000 ms the spread is 1000, bounded(2001) gives 0 to 2000, and the wait is
    // 2000 to 4000 ms.
    const auto jittered = std::chrono::milliseconds(
        delay.count() - spread + QRandomGenerator::global()->bounded(qint64(2 * spread + 1)));
    // With `this` as its context the timer does not fire once this object is gone. Earlier timers
    // are not cancelled, so several checks of a course can come due.
    QTimer::singleShot(jittered, this, [this, courseId] {
        m_work.startPeriodic(checkArrival(courseId), uploadKey(courseId), savingWhat);
    });
}

QCoro::Task<> ConfigSync::checkArrival(std::string courseId) {
    QPointer<ConfigSync> self(this);
    // A running upload schedules its own check when it succeeds, so this one can be dropped.
    if (!m_courses(courseId) || m_uploads.running(courseId) || m_merge->unreadable(courseId))
        co_return;
    const bool serverLacks = co_await m_merge->fromServer(courseId, true);
    if (!self)
        co_return;
    if (!serverLacks) {
        // Without an entry, the next upload's check starts from checkDelay again.
        m_checkDelays.erase(courseId);
        settled(courseId);
        co_return;
    }
    // Another copy's upload replaced ours: send the merge again, and check
    // again later, a little later each time.
    auto& delay = m_checkDelays.try_emplace(courseId, m_options.checkDelay).first->second;
    // Doubled before the upload below, whose success schedules the next check with this value.
    // From 3000 ms repeated misses give 6, 12, 24 and 48 seconds, then 60.
    delay = std::min(delay * 2, longestCheckDelay);
    // Counting a change makes the course unsaved again. If an upload began during the download
    // above, it sees this and sends another round; otherwise one is started here.
    m_uploads.changed(courseId);
    if (!m_uploads.running(courseId))
        co_await setConfigFile(courseId);
}

// Does the bookkeeping of a successful upload when a download shows that none is needed. Call it
// directly after the download's result, without a co_await between: it confirms the newest
// revision, so a change filed in the gap would pass as saved without being sent.
void ConfigSync::settled(const std::string& courseId) {
    // The server's copy holds everything held here (an upload whose reply
    // was lost may have arrived all the same).
    if (m_uploads.running(courseId) ||
        (!m_uploads.unconfirmed(courseId) && !m_failures.contains(courseId)))
        return;
    m_uploads.confirmed(courseId, m_uploads.revision(courseId));
    m_pending.landed(courseId, m_uploads.revision(courseId));
    m_failures.erase(courseId);
    m_unsavedSince.erase(courseId);
    keep(courseId);
    Q_EMIT syncStateChanged(courseId);
}

// Calling this for each change is cheap, as setConfigFile() returns at once while the course's
// upload runs.
void ConfigSync::startUpload(const std::string& courseId) {
    m_work.start(setConfigFile(courseId), savingWhat);
}

// The edit runs before this returns, or not at all when mayChange() refuses, so callers may
// capture locals by reference.
void ConfigSync::change(const std::string& courseId, const std::function<void(ConfigFile&)>& edit) {
    const auto info = m_courses(courseId);
    // Every change is stamped with the user it is made by.
    if (info && !mayChange(courseId))
        return;
    if (info) {
        // Stamps of this change were taken just now, in the same call, on
        // the same clock: only the local clock's own steps lie between.
        constexpr std::int64_t slackMicros = 50'000;
        // A lower bound for the stamps inside `edit`, which callers take shortly before this call:
        // a clock at 10,000,000 gives 9,950,000.
        const std::int64_t since = m_clock.nowMicros() - slackMicros;
        const auto [first, added] = m_unsavedSince.try_emplace(courseId, since);
        // The clock can be set back between two changes. If 9,950,000 is held and a later change
        // gives 9,700,000, the smaller one is kept, so the bound still lies before both stamps.
        if (!added)
            first->second = std::min(first->second, since);
        // A full copy, because `edit` alters the held configuration in place and the history needs
        // both states.
        const ConfigFile before = info->configFile();
        edit(info->editableConfigFile());
        m_history.record(courseId, before, info->configFile());
        // Must come before keep(), which stores whether changes are unconfirmed. The other way
        // round, a run that ended before the upload finished would leave a copy marked as saved,
        // and the next start would not send it.
        m_uploads.changed(courseId);
        keep(courseId);
        info->assignUngradedSubmissions();
        startUpload(courseId);
        Q_EMIT syncStateChanged(courseId);
    }
    Q_EMIT configChanged(courseId);
}

namespace {

// Puts `record`, stamped now, in place of the course's entry `id`; a record
// that replaces a held one keeps the members a newer copy put there, and an
// assignment's mode set anew keeps its grade-by date.
template <typename Record>
void replaceEntry(ConfigSync& sync, const std::string& courseId,
                  IdMap<Record> ConfigFile::*entries, const std::string& id, Record record) {
    // Replaces any stamp the caller put into the record.
    record.stamp = sync.stamp();
    sync.change(courseId, [&](ConfigFile& config) {
        IdMap<Record>& held = config.*entries;
        if (const auto it = held.find(id); it != held.end()) {
            // Members the caller filled in are taken as they are; the held ones are used only when
            // the record brings none.
            if (record.unknown.empty())
                record.unknown = it->second.unknown;
            // A missing date means "not given" here, so this path cannot clear one; setGradeBy()
            // does that.
            if constexpr (std::is_same_v<Record, AssignmentGrading>)
                if (!record.gradeBy)
                    record.gradeBy = it->second.gradeBy;
        }
        // The record is moved out, so this edit may run only once.
        held.insert_or_assign(id, std::move(record));
    });
}

} // namespace

void ConfigSync::setGrading(const std::string& courseId, const std::string& assignmentId,
                            AssignmentGrading grading) {
    replaceEntry(*this, courseId, &ConfigFile::assignments, assignmentId, std::move(grading));
}

void ConfigSync::setGradeBy(const std::string& courseId, const std::string& assignmentId,
                            std::optional<std::chrono::year_month_day> date) {
    const ChangeStamp now = stamp();
    change(courseId, [&](ConfigFile& config) {
        const auto held = config.assignments.find(assignmentId);
        AssignmentGrading entry =
            held != config.assignments.end()
                ? held->second
                : AssignmentGrading{assignmentId, Grading::undefined, std::nullopt};
        // An equal date leaves the old stamp. A fresh one would let this whole entry win over a
        // change a colleague made in the meantime.
        if (entry.gradeBy == date)
            return;
        entry.gradeBy = date;
        entry.stamp = now;
        config.assignments.insert_or_assign(assignmentId, std::move(entry));
    });
}

void ConfigSync::setGroupGrading(const std::string& courseId, const std::string& groupId,
                                 GroupGrading grading) {
    replaceEntry(*this, courseId, &ConfigFile::groups, groupId, std::move(grading));
}

std::vector<ConfigSync::Claim> ConfigSync::setStudentClaims(const std::string& courseId,
                                                            std::vector<Claim> claims,
                                                            Claiming claiming) {
    // The flag tells students (false) from groups (true), here and in setGroupClaims().
    return m_claims.set(courseId, claims, false, claiming);
}

std::vector<ConfigSync::Claim> ConfigSync::setGroupClaims(const std::string& courseId,
                                                          std::vector<Claim> claims,
                                                          Claiming claiming) {
    return m_claims.set(courseId, claims, true, claiming);
}

std::vector<ConfigSync::Claim> ConfigSync::undoClaims(const std::string& courseId,
                                                      std::vector<Claim> before,
                                                      const std::vector<Claim>& made,
                                                      bool groups) {
    return m_claims.undo(courseId, std::move(before), made, groups);
}

void ConfigSync::setStudentGrading(const std::string& courseId, const std::string& userId,
                                   StudentGrading grading) {
    replaceEntry(*this, courseId, &ConfigFile::students, userId, std::move(grading));
}

QString ConfigSync::undo(const std::string& courseId) {
    return replay(courseId, ChangeHistory::Direction::undo);
}

QString ConfigSync::redo(const std::string& courseId) {
    return replay(courseId, ChangeHistory::Direction::redo);
}

// The replayed edit goes through change() with a stamp of now, so the restored value is newer than
// the one it takes back and wins when other copies merge it.
QString ConfigSync::replay(const std::string& courseId, ChangeHistory::Direction direction) {
    // Claims given back as by the snack bar's Undo: one a colleague made
    // meanwhile keeps its place.
    const auto setClaims = [&](ConfigFile& config, const std::vector<std::string>& ids,
                               const std::vector<std::optional<std::string>>& graders,
                               bool groups) {
        std::vector<Claim> claims;
        claims.reserve(ids.size());
        // Both lists run in parallel, so `graders` needs an entry for each id; an empty one
        // releases the claim.
        for (std::size_t i = 0; i < ids.size(); ++i)
            claims.push_back({ids[i], graders[i]});
        m_claims.apply(courseId, config, claims, groups, Claiming::ifUnchanged, stamp());
    };
    // The functions passed here refer to locals of this call, so the history must use them before
    // it returns and must not store them.
    return m_history.replay(
        courseId, direction,
        [&](const std::function<void(ConfigFile&)>& edit) { change(courseId, edit); }, stamp(),
        setClaims);
}

// Writes nothing for an unknown course. The flag stored with the copy is what restoreKept() later
// reads as `unsaved`.
void ConfigSync::keep(const std::string& courseId) {
    if (const auto info = m_courses(courseId))
        m_kept->keep(courseId, m_uploads.unconfirmed(courseId), info->configFile());
}

void ConfigSync::restoreKept() {
    auto kept = m_kept->read([this](const std::string& courseId) { return !!m_courses(courseId); });
    for (KeptConfigs::Kept& copy : kept) {
        // Merged in before the upload starts, so that the upload carries what was kept.
        fileKept(copy.courseId, copy.config);
        if (copy.unsaved) {
            // The count of unconfirmed changes does not outlast a run. Counting one here makes the
            // state show unsaved work and lets settled() clear it if the server turns out to hold
            // everything.
            m_uploads.changed(copy.courseId);
            m_work.start(setConfigFile(copy.courseId), savingWhat);
        }
    }
}

// Goes past change(), so no undo step is recorded and no revision counted; a caller with unsaved
// changes counts one itself, as restoreKept() does.
void ConfigSync::fileKept(const std::string& courseId, const ConfigFile& kept) {
    const auto info = m_courses(courseId);
    if (!info)
        return;
    ConfigMerge::Result merge = ConfigMerge::mergeKept(info->configFile(), kept);
    info->setConfigFile(std::move(merge.merged));
}

bool ConfigSync::hasUnsavedConfig(const std::string& courseId) const {
    return m_uploads.unconfirmed(courseId);
}

// The order of the tests matters: m_failures keeps its entry while a retry runs, so a running
// upload has to be tested first to show as saving. Changes that wait with neither an upload nor a
// failure show as saving too.
ConfigSync::SyncState ConfigSync::syncState(const std::string& courseId) const {
    SyncState state;
    state.unsavedChanges = int(m_uploads.unconfirmedCount(courseId));
    if (m_uploads.running(courseId)) {
        state.status = Status::saving;
    } else if (const auto failure = m_failures.find(courseId); failure != m_failures.end()) {
        state.status = Status::notSaved;
        state.reason = failure->second;
    } else if (state.unsavedChanges > 0) {
        state.status = Status::saving;
    }
    return state;
}

int ConfigSync::unsavedChanges() const {
    return int(m_uploads.unconfirmedCount());
}

QString ConfigSync::unreadableReason(const std::string& courseId) const {
    return m_merge->unreadableReason(courseId);
}

void ConfigSync::replaceUnreadable(const std::string& courseId) {
    // Has to come first, since setConfigFile() returns without sending while the file counts as
    // unreadable.
    if (!m_merge->forgetUnreadable(courseId))
        return;
    m_uploads.changed(courseId);
    startUpload(courseId);
    Q_EMIT syncStateChanged(courseId);
    Q_EMIT configChanged(courseId);
}

void ConfigSync::retry(const std::string& courseId) {
    if (!m_uploads.running(courseId))
        startUpload(courseId);
}

} // namespace velmora
