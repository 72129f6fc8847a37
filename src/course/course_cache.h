#pragma once

#include "canvas/records/assignment_group.h"
#include "canvas/records/enrollment.h"
#include "canvas/records/group.h"
#include "canvas/records/section.h"
#include "canvas/records/submission.h"
#include "canvas/records/user.h"
#include "grading/config_file.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QThreadPool;

namespace velmora {

// The last data loaded for each course, kept on disk so that opening a
// course shows it at once while the fresh data loads. One JSON file per
// course in the "courses" folder of the data directory, readable by the user
// only. It holds what Canvas sent and the grading configuration, never the
// token or anything else from the keyring or the settings.
//
// The work runs on one worker thread of the cache's own, in the order it was
// asked for, so that a load after a save reads what that save wrote and two
// saves of a course never finish in the wrong order. Destroying the cache
// waits for work already asked for.
class CourseCache {
public:
    static constexpr int formatVersion = 1;

    struct Snapshot {
        QDateTime savedAt;                      // UTC, when the data was loaded; must be valid
        // Staff and students, one per person and section, in listed order.
        std::vector<EnrollmentPtr> enrollments;
        std::vector<SectionPtr> sections;
        std::vector<GroupPtr> groups;           // with memberIds, in order
        std::vector<AssignmentGroupPtr> assignmentGroups;
        ConfigFile config;
        std::vector<SubmissionPtr> ungraded; // in order
        // False when the course was kept before its ungraded work was read:
        // then `ungraded` is empty and says nothing of the work.
        bool ungradedRead = true;
        // The user the data was read as: the one this copy acts as when the
        // course opens from here, before Canvas answers. Null when not known.
        UserPtr user;
    };

    // `directory` is the application's data directory; `host` the Canvas
    // host the data comes from, written into each file and checked on load.
    CourseCache(QString directory, QString host);
    ~CourseCache();
    CourseCache(const CourseCache&) = delete;
    CourseCache& operator=(const CourseCache&) = delete;

    // Replaces the course's file as a whole. The groups are copied before
    // this returns (the model goes on changing them); the other records are
    // immutable and read on the worker thread. Throws StorageError.
    QCoro::Task<> save(std::string courseId, Snapshot snapshot);
    // nullopt when there is no file or it cannot be read. A file that cannot
    // be parsed, has another format version or came from another host is
    // removed as well, to be written anew by the next save. Never throws for
    // bad content.
    QCoro::Task<std::optional<Snapshot>> load(std::string courseId);
    // Removes every cached course, as when the Canvas host changes. Saves
    // already asked for may still write afterwards; their files name the old
    // host, so a cache for the new one drops them on load.
    void removeAll();

    // The file a course is kept in.
    QString filePath(const std::string& courseId) const;

private:
    QString m_folder;
    std::string m_host;
    std::unique_ptr<QThreadPool> m_pool;
};

} // namespace velmora
