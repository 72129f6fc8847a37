/*
 * Fetches Canvas lists through the session and turns their JSON into the records a CourseInfo
 * holds. The loads are coroutines of one shape: await a request, check through a QPointer that the
 * loader survived the wait, parse the reply into new records, and file them at the end. A course
 * has to be in m_courseInfo, put there by getCourses() or addCourseInfo(), for populateCourse()
 * and getUngraded() to keep anything: both drop their results for an unknown one. populateCourse()
 * also builds on the groups already held, so their members survive when Canvas no longer has the
 * group.
 */
#include "course_loader.h"

#include "canvas_api/membership.h"
#include "canvas_errors.h"
#include "canvas_session.h"

#include <QPointer>

namespace velmora {

namespace {

// The tail brings its own leading slash: "42" and "/groups" give "/api/v1/courses/42/groups".
QString coursePath(const std::string& courseId, const char* tail) {
    return QStringLiteral("/api/v1/courses/") + QString::fromStdString(courseId) +
           QLatin1String(tail);
}

// Every element read with `read`, a failure naming the element's index.
template <typename Read> auto readEach(const std::vector<Json>& elements, Read&& read) {
    // The call inside decltype is never evaluated, so front() does no harm on an empty list, which
    // simply gives an empty vector.
    std::vector<decltype(read(elements.front()))> records;
    records.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i)
        records.push_back(
            json::readNested(elements[i], ("[" + std::to_string(i) + "]").c_str(), read));
    return records;
}

// The groups a load files, in the order the course will hold them: the held
// ones first (replaced by the listed record where the list has them, copied
// where it no longer does, so their members are still asked), then the new
// ones. Each keeps the held members until its membership list is read. Every
// record is new: nothing held changes before the load files it.
std::vector<GroupPtr> groupsToFile(const CourseInfo* held, std::vector<GroupPtr> listed) {
    // On the first load there is nothing to merge with, so the groups keep the order of Canvas's
    // list.
    if (!held)
        return listed;
    // Held groups 1 and 2 with 2 and 3 listed give 1 as a copy, 2 as the listed record with the
    // held members, and 3 as listed.
    IdMap<GroupPtr> order;
    // A copy of the Group itself, not of the pointer: populateCourse() overwrites memberIds in the
    // result, and a shared record would change the held course in the middle of a load.
    for (const auto& [id, group] : held->groupsById())
        order.emplace(id, std::make_shared<Group>(*group));
    for (GroupPtr& group : listed) {
        // These ids are what remains when the membership request answers 404.
        if (const GroupPtr before = held->group(group->id))
            group->memberIds = before->memberIds;
        order.insert_or_assign(group->id, std::move(group));
    }
    std::vector<GroupPtr> groups;
    groups.reserve(order.size());
    for (auto& [id, group] : order)
        groups.push_back(group);
    return groups;
}

// Canvas serves at most 100 elements a page: the fewest requests.
constexpr const char* largestPage = "100";

// Takes the query by value, so the caller's own list does not gain a per_page entry.
QueryParams perPage(QueryParams query, const char* size) {
    query.emplace_back(QStringLiteral("per_page"), QString::fromLatin1(size));
    return query;
}

} // namespace

CourseLoader::CourseLoader(const CanvasSession& session, QObject* parent)
    : QObject(parent)
    , m_session(session) {}

CourseLoader::~CourseLoader() = default;

std::shared_ptr<CourseInfo> CourseLoader::courseInfo(const std::string& courseId) const {
    const auto it = m_courseInfo.find(courseId);
    return it == m_courseInfo.end() ? nullptr : it->second;
}

// A course that is listed again keeps its CourseInfo with everything loaded into it, and also the
// name it was first filed under.
void CourseLoader::addCourseInfo(const Course& course) {
    if (!m_courseInfo.contains(course.id))
        m_courseInfo.emplace(course.id, std::make_shared<CourseInfo>(course.name));
}

QCoro::Task<CanvasReply> CourseLoader::getSelf() {
    QPointer<CourseLoader> self(this);
    CanvasReply reply = co_await m_session.get(QStringLiteral("/api/v1/users/self"));
    // The reply lives in the coroutine's frame, so it can still be returned when the loader is
    // gone; m_user must not be touched then.
    if (!self || reply.status < 200 || reply.status >= 300)
        co_return reply;
    const Json json = reply.json();
    if (!json.is_object())
        throw FormatError({}, std::string("expected a JSON object, got ") + json.type_name());
    // Assigned only after the record has been read, so a reply that fails to parse leaves the
    // earlier user in place.
    m_user = std::make_shared<const User>(User::fromJson(json));
    co_return reply;
}

QCoro::Task<std::vector<Course>> CourseLoader::getCourses() {
    QPointer<CourseLoader> self(this);
    const std::vector<Json> elements = co_await m_session.getPaginated(
        QStringLiteral("/api/v1/courses"), perPage({}, largestPage));
    if (!self)
        co_return {};
    std::vector<Course> courses;
    // The loop runs over a temporary vector that nobody else sees, so the courses can be moved out
    // of it.
    for (Course& course : readEach(elements, Course::fromJson)) {
        if (course.hasRole({"TeacherEnrollment", "TaEnrollment"}))
            courses.push_back(std::move(course));
    }
    // By id text, descending, character by character: "9" before "200" before "10".
    std::stable_sort(courses.begin(), courses.end(),
                     [](const Course& a, const Course& b) { return a.id > b.id; });
    // Adds only: a course that has dropped out of the list keeps its CourseInfo.
    for (const Course& course : courses)
        addCourseInfo(course);
    co_return courses;
}

// The id is taken by value because the coroutine still needs it after its first wait, when a
// caller's string may be gone.
QCoro::Task<> CourseLoader::populateCourse(std::string courseId) {
    QPointer<CourseLoader> self(this);
    if (!m_user) {
        const CanvasReply reply = co_await getSelf();
        if (!self)
            co_return;
        // getSelf() returns a refused reply instead of throwing, so the status has to be judged
        // here before the load goes on without a user.
        if (reply.status < 200 || reply.status >= 300)
            throw HttpError::fromReply(reply);
    }

    QueryParams query;
    query.emplace_back(QStringLiteral("state"), QStringList{QStringLiteral("active")});
    query.emplace_back(QStringLiteral("include"), QStringList{QStringLiteral("group_ids")});
    const std::vector<Json> enrollmentList = co_await m_session.getPaginated(
        coursePath(courseId, "/enrollments"), perPage(query, largestPage));
    if (!self)
        co_return;
    const auto enrollments = readEach(enrollmentList, [](const Json& element) {
        return std::make_shared<const Enrollment>(Enrollment::fromJson(element));
    });

    const std::vector<Json> groupList =
        co_await m_session.getPaginated(coursePath(courseId, "/groups"), perPage({}, largestPage));
    if (!self)
        co_return;
    // Reads the held groups without changing them; the result is a separate set that is completed
    // below and filed at the end.
    const std::vector<GroupPtr> groups =
        groupsToFile(courseInfo(courseId).get(), readEach(groupList, [](const Json& element) {
                         return std::make_shared<Group>(Group::fromJson(element));
                     }));

    // The membership lists are asked one after the other. Any failure but a 404 leaves the
    // function here, before anything has been filed.
    for (const GroupPtr& group : groups) {
        std::vector<Json> memberships;
        try {
            memberships = co_await m_session.getPaginated(QStringLiteral("/api/v1/groups/") +
                                                              QString::fromStdString(group->id) +
                                                              QStringLiteral("/memberships"),
                                                          perPage({}, largestPage));
        } catch (const HttpError& error) {
            // A deleted group: its members stay as they were.
            if (error.status() != 404)
                throw;
            // The handler needs its own check: the loop would otherwise go on to the next request
            // through m_session of a destroyed loader.
            if (!self)
                co_return;
            continue;
        }
        if (!self)
            co_return;
        // Replaces the ids carried over from the held group, so people who left the group
        // disappear. An empty list empties the group.
        group->memberIds = readEach(memberships, [](const Json& membership) {
            return Membership::fromJson(membership).userId;
        });
    }

    // The variable is reused, so the enrollment filters must go first or they would be sent with
    // this request too.
    query.clear();
    query.emplace_back(QStringLiteral("include"), QStringList{QStringLiteral("assignments")});
    const std::vector<Json> assignmentGroupList = co_await m_session.getPaginated(
        coursePath(courseId, "/assignment_groups"), perPage(query, largestPage));
    if (!self)
        co_return;
    const auto assignmentGroups = readEach(assignmentGroupList, [](const Json& element) {
        return std::make_shared<const AssignmentGroup>(AssignmentGroup::fromJson(element));
    });

    // The course is looked up again now that the waits are over. No co_await stands between the
    // three calls, so no other coroutine on this thread can run while only some of the lists are
    // filed.
    if (const auto info = courseInfo(courseId)) {
        info->fileEnrollments(enrollments);
        info->fileGroups(groups);
        info->fileAssignmentGroups(assignmentGroups);
    }
}

QCoro::Task<> CourseLoader::getUngraded(std::string courseId) {
    QPointer<CourseLoader> self(this);
    QueryParams query;
    query.emplace_back(QStringLiteral("student_ids"), QStringList{QStringLiteral("all")});
    query.emplace_back(QStringLiteral("include"), QStringList{QStringLiteral("group")});
    query.emplace_back(QStringLiteral("workflow_state"), QStringLiteral("submitted"));
    const std::vector<Json> elements = co_await m_session.getPaginated(
        coursePath(courseId, "/students/submissions"), perPage(query, largestPage));
    if (!self)
        co_return;
    // The vector's element type follows the lambda's return type, hence the explicit
    // SubmissionPtr. One unreadable submission throws here, before the course's present work is
    // touched.
    std::vector<SubmissionPtr> submissions = readEach(elements, [](const Json& element) {
        return SubmissionPtr(std::make_shared<const Submission>(Submission::fromJson(element)));
    });
    if (const auto info = courseInfo(courseId))
        info->setUngradedSubmissions(std::move(submissions));
}

} // namespace velmora
