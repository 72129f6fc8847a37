#pragma once

#include "canvas/records/course.h"
#include "canvas/records/user.h"
#include "canvas/canvas_reply.h"
#include "canvas/canvas_transport.h"
#include "course/course_info.h"
#include "support/id_map.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <memory>
#include <unordered_map>

namespace velmora {

class CanvasSession;

// Reads courses from Canvas into one CourseInfo per known course: the user,
// the course list, a course's people, groups and assignments, and its
// ungraded work. A load files its results only once every list of the step
// has been read, so a refused or unreadable page keeps the last good data
// whole. Nothing here notifies; the state object does.
//
// Independent lists are read side by side; the transport decides how many
// requests are in flight at once. Pages are read into records as they
// arrive, so a long list is never held as JSON whole.
class CourseLoader : public QObject {
    Q_OBJECT
public:
    // How getUngraded reads the list: all of it, or only what was submitted
    // or graded since the last read (merged into what is held).
    enum class Refresh { full, changes };
    // A periodic refresh reads the whole list every this many times, which
    // also drops work whose student left the course.
    static constexpr int refreshesPerFull = 10;
    // Changes are asked for from this long before the last read began: the
    // server's clock has whole seconds, and a change may land while a list
    // is being paged.
    static constexpr std::chrono::seconds changesOverlap{120};

    // What one read of a submission list gave: the work waiting for a grade,
    // read whole, and the ids of the rest.
    struct SubmissionRead {
        std::vector<SubmissionPtr> waiting;
        std::vector<std::string> settled;
    };
    // The assignments listed, with Canvas's count of the work waiting in each
    // where the reply gives one.
    struct ListedAssignments {
        std::vector<std::string> ids;
        std::unordered_map<std::string, int> waiting;
    };

    // How the lists are asked for. The defaults take the fewest requests;
    // another shape only serves to compare with clients that ask otherwise.
    struct ListShape {
        // Elements asked for a page, by list; zero leaves the page size to
        // the server.
        int enrollmentsPerPage = 100;
        int groupsPerPage = 100;
        int membershipsPerPage = 100;
        int assignmentGroupsPerPage = 100;
        int submissionsPerPage = 100;
        // The group list is asked for each group's members; false reads
        // every group's membership list instead.
        bool membersWithGroups = true;
    };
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
    // distributed into the graders' queues.
    // A full read asks for each assignment's work on its own, side by side:
    // the held assignments' at once, while the assignments are listed afresh
    // (work of one added since is read too, of one gone dropped). Refresh::changes reads only
    // what changed since the last read, with the assignment list, whose
    // counts of waiting work tell which assignments to read again whole;
    // except every refreshesPerFull-th time and when no full read is held yet.
    QCoro::Task<> getUngraded(std::string courseId, Refresh refresh = Refresh::full);

    // What the load under way is doing ("Loading groups: 120 of 300"); empty
    // when none runs.
    const QString& progress() const { return m_progress; }

    const ListShape& listShape() const { return m_shape; }
    void setListShape(const ListShape& shape) { m_shape = shape; }

Q_SIGNALS:
    void progressChanged();

private:
    // Where a course's ungraded list was last read from.
    struct UngradedMark {
        std::int64_t serverMicros = 0; // when the last read began, by the server's clock
        int refreshes = 0;             // reads of changes since the last full one
    };

    QCoro::Task<> readMemberships(GroupPtr group);
    QCoro::Task<> readSubmissions(QString path, QueryParams query,
                                  std::shared_ptr<SubmissionRead> into,
                                  std::shared_ptr<std::optional<std::int64_t>> began);
    // The open work of the `open` assignments, then the graded work still
    // waiting of those among `checked` for which Canvas counts more than was
    // found.
    QCoro::Task<> readAssignmentsWork(std::string courseId, std::vector<std::string> open,
                                      std::vector<std::string> checked,
                                      const ListedAssignments& listed,
                                      std::shared_ptr<SubmissionRead> into,
                                      std::shared_ptr<std::optional<std::int64_t>> began);
    QCoro::Task<> getAllUngraded(std::string courseId);
    QCoro::Task<> getUngradedChanges(std::string courseId, UngradedMark mark);
    // Gives the work of assignments that hide their students the anonymous
    // id SpeedGrader knows it by. Canvas lists it only when asked with
    // "anonymize_user_id" (which also leaves out the user id), so that work
    // is asked for once more; the first list keeps the user ids the claims
    // need.
    QCoro::Task<> addAnonymousIds(std::string courseId, std::vector<SubmissionPtr>& list);
    void setProgress(const QString& text);
    // Lists walked side by side: twice as many as the transport lets through
    // at once, so that while one list's page is read into records another's
    // request is ready to take the freed place.
    int parallelLists() const;

    const CanvasSession& m_session;
    UserPtr m_user;
    bool m_userFromCanvas = false; // else kept from an earlier run
    IdMap<std::shared_ptr<CourseInfo>> m_courseInfo;
    std::unordered_map<std::string, UngradedMark> m_ungradedMarks;
    QString m_progress;
    ListShape m_shape;
};

} // namespace velmora
