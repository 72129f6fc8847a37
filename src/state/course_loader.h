#pragma once

#include "canvas_api/course.h"
#include "canvas_api/user.h"
#include "canvas_reply.h"
#include "course_info.h"
#include "id_map.h"

#include <QCoroTask>
#include <QObject>
#include <memory>

namespace velmora {

class CanvasSession;

// Reads courses from Canvas into one CourseInfo per known course: the user,
// the course list, a course's people, groups and assignments, and its
// ungraded work. A load files its results only once every list of the step
// has been read, so a refused or unreadable page keeps the last good data
// whole. Nothing here notifies; the state object does.
class CourseLoader : public QObject {
    Q_OBJECT
public:
    explicit CourseLoader(const CanvasSession& session, QObject* parent = nullptr);
    ~CourseLoader() override;

    const UserPtr& user() const { return m_user; }
    const IdMap<std::shared_ptr<CourseInfo>>& courseInfo() const { return m_courseInfo; }
    // Null when the course is not known.
    std::shared_ptr<CourseInfo> courseInfo(const std::string& courseId) const;
    // Files a new CourseInfo for the course unless one exists.
    void addCourseInfo(const Course& course);

    // GET users/self. A successful reply that reads as a user is stored; a
    // refused one is handed back unread for the caller to judge.
    QCoro::Task<CanvasReply> getSelf();
    // The courses the user teaches or assists in, sorted by id text
    // descending; each gets a CourseInfo.
    QCoro::Task<std::vector<Course>> getCourses();
    // Enrollments, groups with their members and assignment groups, one
    // request after the other, then filed together. Asks for the user first
    // while none is known; a refused users/self fails with HttpError.
    QCoro::Task<> populateCourse(std::string courseId);
    // The submitted, ungraded work, distributed into the graders' queues.
    QCoro::Task<> getUngraded(std::string courseId);

private:
    const CanvasSession& m_session;
    UserPtr m_user;
    IdMap<std::shared_ptr<CourseInfo>> m_courseInfo;
};

} // namespace velmora
