#include "app/course_keeper.h"

#include "app/credential_store.h"
#include "course/course_info.h"
#include "course/course_loader.h"
#include "support/background_work.h"
#include "sync/config_sync.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace velmora {

namespace {

// How long after a load the course is kept: the loads of one opening all
// land in one save.
constexpr std::chrono::milliseconds defaultSaveDelay{1500};

} // namespace

CourseKeeper::CourseKeeper(CredentialStore& store, CourseLoader& loader, ConfigSync& sync,
                           BackgroundWork& work, std::chrono::milliseconds saveDelay,
                           QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_loader(loader)
    , m_sync(sync)
    , m_work(work)
    , m_saveDelay(saveDelay.count() > 0 ? saveDelay : defaultSaveDelay) {}

CourseKeeper::~CourseKeeper() = default;

CourseCache* CourseKeeper::cache() {
    const std::optional<QString>& host = m_store.server();
    if (m_cache && (!host || *host != m_cacheHost)) {
        // What was kept for another Canvas host must not show for this one.
        m_cache->removeAll();
        m_cache.reset();
        m_cachedAt.clear();
        // Nothing read from the old host may be kept or shown under the new one.
        m_readAt.clear();
    }
    if (!m_cache && host) {
        m_cache = std::make_unique<CourseCache>(m_store.localPath(), *host);
        m_cacheHost = *host;
    }
    return m_cache.get();
}

void CourseKeeper::followHost() {
    cache();
}

bool CourseKeeper::holdsData(const std::string& courseId) {
    CourseCache* kept = cache();
    if (!kept || !m_loader.courseInfo(courseId))
        return false;
    return m_readAt.contains(courseId) || m_cachedAt.contains(courseId) ||
           QFileInfo::exists(kept->filePath(courseId));
}

QCoro::Task<bool> CourseKeeper::openCached(std::string courseId) {
    QPointer<CourseKeeper> self(this);
    CourseCache* kept = cache();
    const auto info = m_loader.courseInfo(courseId);
    if (!kept || !info)
        co_return false;
    // What this run holds is at least as fresh as anything kept, and may
    // carry changes made since.
    if (const auto read = m_readAt.find(courseId); read != m_readAt.end()) {
        m_cachedAt[courseId] = read->second;
        Q_EMIT shown();
        co_return true;
    }
    if (m_cachedAt.contains(courseId)) {
        Q_EMIT shown();
        co_return true;
    }
    std::optional<CourseCache::Snapshot> snapshot;
    try {
        snapshot = co_await kept->load(courseId);
    } catch (const std::exception& error) {
        qWarning("the kept copy of course %s could not be read: %s", courseId.c_str(),
                 error.what());
    }
    if (!self)
        co_return false;
    // A load that finished meanwhile is fresher than anything kept: it shows.
    if (m_readAt.contains(courseId))
        co_return co_await openCached(courseId);
    if (!snapshot)
        co_return false;
    info->fileEnrollments(snapshot->enrollments);
    info->fileSections(snapshot->sections);
    info->fileGroups(snapshot->groups);
    info->fileAssignmentGroups(snapshot->assignmentGroups);
    m_sync.fileKept(courseId, std::move(snapshot->config));
    // A copy kept before the work was read shows none, rather than "none".
    if (snapshot->ungradedRead)
        info->setUngradedSubmissions(std::move(snapshot->ungraded));
    // Claims made now name the user the course was read as.
    if (snapshot->user)
        m_loader.adoptKeptUser(std::move(snapshot->user));
    m_cachedAt[courseId] = snapshot->savedAt;
    Q_EMIT shown();
    co_return true;
}

std::optional<QDateTime> CourseKeeper::cachedAt(const std::string& courseId) const {
    const auto it = m_cachedAt.find(courseId);
    return it == m_cachedAt.end() ? std::nullopt : std::optional<QDateTime>(it->second);
}

std::optional<QDateTime> CourseKeeper::updatedAt(const std::string& courseId) const {
    if (std::optional<QDateTime> kept = cachedAt(courseId))
        return kept;
    const auto it = m_readAt.find(courseId);
    return it == m_readAt.end() ? std::nullopt : std::optional<QDateTime>(it->second);
}

void CourseKeeper::listsRead(const std::string& courseId) {
    m_readAt[courseId] = QDateTime::currentDateTimeUtc();
    m_cachedAt.erase(courseId);
    scheduleSave(courseId);
}

void CourseKeeper::ungradedRead(const std::string& courseId) {
    if (const auto read = m_readAt.find(courseId); read != m_readAt.end()) {
        read->second = QDateTime::currentDateTimeUtc();
        scheduleSave(courseId);
    }
}

void CourseKeeper::scheduleSave(const std::string& courseId) {
    if (!m_savesDue.insert(courseId).second)
        return;
    QTimer::singleShot(m_saveDelay, this, [this, courseId] {
        m_savesDue.erase(courseId);
        m_work.start(save(courseId), QStringLiteral("keeping the course on this computer"));
    });
}

QCoro::Task<> CourseKeeper::save(std::string courseId) {
    CourseCache* kept = cache();
    const auto info = m_loader.courseInfo(courseId);
    if (!kept || !info || !m_readAt.contains(courseId))
        co_return;
    CourseCache::Snapshot snapshot;
    snapshot.savedAt = QDateTime::currentDateTimeUtc();
    snapshot.enrollments = info->enrollments();
    snapshot.sections = info->sections();
    snapshot.groups = info->groups();
    snapshot.assignmentGroups = info->assignmentGroups();
    snapshot.config = info->configFile();
    snapshot.ungraded = info->ungradedSubmissions();
    snapshot.ungradedRead = info->ungradedReplaced() > 0;
    snapshot.user = m_loader.user();
    co_await kept->save(std::move(courseId), std::move(snapshot));
}

} // namespace velmora
