#pragma once

#include "course/course_cache.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace velmora {

class BackgroundWork;
class ConfigSync;
class CourseLoader;
class CredentialStore;

// The courses kept on this computer: which courses are worth keeping (those
// read from Canvas in this run), when each is saved (once the loads of one
// opening settle), what a save holds, and what is shown from a kept copy
// before Canvas answers. One cache per Canvas host: a new host empties the
// previous one's.
class CourseKeeper : public QObject {
    Q_OBJECT
public:
    // `saveDelay` is how long after a load the course is kept; zero: a
    // second and a half, so that the loads of one opening make one save.
    CourseKeeper(CredentialStore& store, CourseLoader& loader, ConfigSync& sync,
                 BackgroundWork& work, std::chrono::milliseconds saveDelay,
                 QObject* parent = nullptr);
    ~CourseKeeper() override;

    // True when the course can be shown before anything is read from Canvas:
    // it was read in this run, its kept copy is shown already, or a copy is
    // kept on this computer (which openCached may still find unreadable).
    bool holdsData(const std::string& courseId);
    // Shows what is held for the course: the data read from Canvas in this
    // run as it is, else the kept copy shown already, else the copy last kept
    // on disk, filed now. Emits shown() and returns true when there is any.
    // A cache that cannot be read counts as none: this never throws.
    QCoro::Task<bool> openCached(std::string courseId);
    // When the data shown for the course was read, while openCached showed
    // it and no fresh load of its lists has replaced it; nullopt otherwise.
    std::optional<QDateTime> cachedAt(const std::string& courseId) const;
    // When the data shown for the course was read from Canvas: cachedAt()
    // while a kept copy shows, else when a load last brought anything of
    // it in this run; nullopt when neither.
    std::optional<QDateTime> updatedAt(const std::string& courseId) const;

    // The course's lists were read from Canvas: it is worth keeping, what
    // is shown is no longer the kept copy, and a save is due.
    void listsRead(const std::string& courseId);
    // The course's ungraded work was read: a course read in this run is
    // saved again.
    void ungradedRead(const std::string& courseId);
    // Follows the configured Canvas host: a new one empties what was kept
    // and read for the previous one.
    void followHost();

Q_SIGNALS:
    // What the screens show for a course now comes from what is held.
    void shown();

private:
    // The cache of the current Canvas host; null without one.
    CourseCache* cache();
    // Keeps the course once the loads that are under way settle: opening a
    // course reads its lists and its ungraded work one after the other.
    void scheduleSave(const std::string& courseId);
    QCoro::Task<> save(std::string courseId);

    CredentialStore& m_store;
    CourseLoader& m_loader;
    ConfigSync& m_sync;
    BackgroundWork& m_work;
    std::chrono::milliseconds m_saveDelay;
    std::unique_ptr<CourseCache> m_cache;
    QString m_cacheHost;
    // Courses read from Canvas in this run, only they worth keeping, with
    // when a load last brought anything of theirs.
    std::unordered_map<std::string, QDateTime> m_readAt;
    std::unordered_map<std::string, QDateTime> m_cachedAt;
    std::unordered_set<std::string> m_savesDue;
};

} // namespace velmora
