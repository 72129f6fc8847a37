#pragma once

#include "canvas/canvas_reply.h"
#include "canvas/canvas_transport.h"
#include "canvas/records/course.h"
#include "canvas/records/user.h"
#include "course/course_info.h"
#include "course/list_shape.h"
#include "course/ungraded_loader.h"
#include "support/id_map.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <memory>

namespace velmora {

class CanvasSession;

// Reads courses from Canvas into one CourseInfo per known course: the user,
// the course list, a course's people, groups and assignments, and (through
// its UngradedLoader) its ungraded work. A load files its results only once every list of the step
// has been read, so a refused or unreadable page keeps the last good data
// whole. Nothing here notifies; the state object does.
//
// Independent lists are read side by side; the transport decides how many
// requests are in flight at once. Pages are read into records as they
// arrive, so a long list is never held as JSON whole.
class CourseLoader : public QObject {
    Q_OBJECT
public:
    using Refresh = UngradedLoader::Refresh;
    static constexpr int refreshesPerFull = UngradedLoader::refreshesPerFull;
    static constexpr std::chrono::seconds changesOverlap = UngradedLoader::changesOverlap;
    using ListShape = velmora::ListShape;

    // Canvas gives a group at most this many members with the group list;
    // a group listed with as many has its membership list read.
    static constexpr std::size_t groupMemberLimit = 1000;

    explicit CourseLoader(const CanvasSession& session, QObject* parent = nullptr);
    ~CourseLoader() override;

    const UserPtr& user() const { return m_user; }
    // Takes the user a course was kept as while Canvas has not said who the
    // user is (started without a connection). Canvas is still asked, as while
    // none is known, and its answer replaces it.
    void adoptKeptUser(UserPtr user);
    const IdMap<std::shared_ptr<CourseInfo>>& courseInfo() const { return m_courseInfo; }
    // Null when the course is not known.
    std::shared_ptr<CourseInfo> courseInfo(const std::string& courseId) const;
    // Files a new CourseInfo for the course unless one exists.
    void addCourseInfo(const Course& course);

    // GET users/self. A successful reply that reads as a user is stored; a
    // refused one is handed back unread for the caller to judge.
    QCoro::Task<CanvasReply> getSelf();
    // Asks for the user while none is known; a refused users/self fails with
    // HttpError.
    QCoro::Task<> requireUser();
    // GET users/self through `session` (a host and token not taken yet): the
    // user when Canvas accepts them; any other status fails with HttpError.
    static QCoro::Task<UserPtr> readSelf(const CanvasSession& session);
    // The user Canvas gave for the host and token just taken.
    void setUser(UserPtr user);
    // The courses the user teaches or assists in, sorted by id text
    // descending; each gets a CourseInfo. The user is asked for alongside
    // while none is known.
    QCoro::Task<std::vector<Course>> getCourses();
    // Enrollments, groups with their members and assignment groups, read
    // side by side, then filed together. The members come with the group
    // list; a group listed without them (a token whose developer key lets
    // no "include" through, a group at groupMemberLimit, fewer listed than
    // its count) has its membership list read. Asks for the user first while none
    // is known; a refused users/self fails with HttpError.
    QCoro::Task<> populateCourse(std::string courseId);
    // The work waiting for a grade by Canvas's rule, of active students,
    // distributed into the graders' queues; see UngradedLoader::getUngraded.
    QCoro::Task<> getUngraded(std::string courseId, Refresh refresh = Refresh::full);
    // Every handed-in submission with its times; see UngradedLoader::getHistory.
    QCoro::Task<> getHistory(std::string courseId) { return m_ungraded.getHistory(std::move(courseId)); }

    // What the load under way is doing ("Loading groups: 120 of 300"); empty
    // when none runs.
    const QString& progress() const { return m_progress; }

    const ListShape& listShape() const { return m_shape; }
    void setListShape(const ListShape& shape) { m_shape = shape; }

Q_SIGNALS:
    void progressChanged();

private:
    QCoro::Task<> readMemberships(GroupPtr group);
    void setProgress(const QString& text);

    const CanvasSession& m_session;
    UserPtr m_user;
    bool m_userFromCanvas = false; // else kept from an earlier run
    IdMap<std::shared_ptr<CourseInfo>> m_courseInfo;
    QString m_progress;
    ListShape m_shape;
    UngradedLoader m_ungraded; // after the courses and the shape it reads with
};

} // namespace velmora
