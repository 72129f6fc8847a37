#include "course/course_loader.h"

#include "canvas/records/membership.h"
#include "canvas/canvas_errors.h"
#include "canvas/canvas_session.h"
#include "canvas/course_path.h"
#include "course/list_reading.h"
#include "support/first_failure.h"

#include <QPointer>
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace velmora {

namespace {

// The groups a load files, in the order the course will hold them: the held
// ones first (replaced by the listed record where the list has them, copied
// where it no longer does, so their members are still asked), then the new
// ones. Those listed with their members (`complete`) have them; the others
// keep the held members until their membership list is read. Every record is
// new: nothing held changes before the load files it.
std::vector<GroupPtr> groupsToFile(const CourseInfo* held, std::vector<GroupPtr> listed,
                                   const std::unordered_set<std::string>& complete) {
    if (!held)
        return listed;
    IdMap<GroupPtr> order;
    for (const auto& [id, group] : held->groupsById())
        order.emplace(id, std::make_shared<Group>(*group));
    for (GroupPtr& group : listed) {
        if (const GroupPtr before = held->group(group->id); before && !complete.contains(group->id))
            group->memberIds = before->memberIds;
        order.insert_or_assign(group->id, std::move(group));
    }
    std::vector<GroupPtr> groups;
    groups.reserve(order.size());
    for (auto& [id, group] : order)
        groups.push_back(group);
    return groups;
}

// The member ids a group object of the list gives in "users", when they are
// all of its members: not when the reply has no "users" (the include was not
// let through), holds as many as Canvas gives at most, or fewer than the
// group's count of accepted members.
std::optional<std::vector<std::string>> listedMembers(const Json& element, const Group& group) {
    const Json* users = json::member(element, "users");
    if (!users || users->is_null())
        return std::nullopt;
    std::vector<std::string> ids = json::readArray(*users, "users", [](const Json& user) {
        json::requireObject(user);
        const Json* id = json::member(user, "id");
        if (!id || id->is_null())
            throw FormatError("id", "required identifier is missing");
        return json::textForm(id);
    });
    if (ids.size() >= CourseLoader::groupMemberLimit ||
        std::int64_t(ids.size()) < group.membersCount)
        return std::nullopt;
    return ids;
}

} // namespace

CourseLoader::CourseLoader(const CanvasSession& session, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_ungraded(session, m_courseInfo, m_shape) {
    connect(&m_ungraded, &UngradedLoader::progressed, this, &CourseLoader::setProgress);
}

CourseLoader::~CourseLoader() = default;

std::shared_ptr<CourseInfo> CourseLoader::courseInfo(const std::string& courseId) const {
    const auto it = m_courseInfo.find(courseId);
    return it == m_courseInfo.end() ? nullptr : it->second;
}

void CourseLoader::addCourseInfo(const Course& course) {
    if (!m_courseInfo.contains(course.id))
        m_courseInfo.emplace(course.id, std::make_shared<CourseInfo>(course.name));
}

void CourseLoader::adoptKeptUser(UserPtr user) {
    if (!m_user)
        m_user = std::move(user);
}

namespace {

UserPtr userFrom(const CanvasReply& reply) {
    const Json json = reply.json();
    if (!json.is_object())
        throw FormatError({}, std::string("expected a JSON object, got ") + json.type_name());
    return std::make_shared<const User>(User::fromJson(json));
}

} // namespace

QCoro::Task<CanvasReply> CourseLoader::getSelf() {
    QPointer<CourseLoader> self(this);
    CanvasReply reply = co_await m_session.get(QStringLiteral("/api/v1/users/self"));
    if (!self || reply.status < 200 || reply.status >= 300)
        co_return reply;
    m_user = userFrom(reply);
    m_userFromCanvas = true;
    co_return reply;
}

QCoro::Task<UserPtr> CourseLoader::readSelf(const CanvasSession& session) {
    const CanvasReply reply = co_await session.get(QStringLiteral("/api/v1/users/self"));
    if (reply.status < 200 || reply.status >= 300)
        throw HttpError::fromReply(reply);
    co_return userFrom(reply);
}

void CourseLoader::setUser(UserPtr user) {
    m_user = std::move(user);
    m_userFromCanvas = true;
}

QCoro::Task<std::vector<Course>> CourseLoader::getCourses() {
    QPointer<CourseLoader> self(this);
    // Opening a course needs the user: asked for alongside the list while
    // unknown, it spares that opening a round trip. A failure here is left
    // to requireUser, which asks again when a course is opened.
    std::optional<QCoro::Task<CanvasReply>> user;
    if (!m_userFromCanvas)
        user.emplace(getSelf());
    std::vector<Json> elements;
    std::exception_ptr failure;
    try {
        elements = co_await m_session.getPaginated(QStringLiteral("/api/v1/courses"),
                                                   perPage({}, largestPage));
    } catch (...) {
        failure = std::current_exception();
    }
    if (user) {
        try {
            co_await std::move(*user);
        } catch (const std::exception&) {
            // Asked again when a course is opened, and reported then.
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    if (!self)
        co_return {};
    std::vector<Course> courses;
    for (Course& course : readEach(elements, Course::fromJson)) {
        // By the base type, not the role's label: "Head TA" or "Co-Instructor"
        // teach as much as "TaEnrollment" does.
        if (course.hasEnrollmentType({"teacher", "ta"}))
            courses.push_back(std::move(course));
    }
    // By id text, descending, character by character: "9" before "200" before "10".
    std::stable_sort(courses.begin(), courses.end(),
                     [](const Course& a, const Course& b) { return a.id > b.id; });
    for (const Course& course : courses)
        addCourseInfo(course);
    co_return courses;
}

void CourseLoader::setProgress(const QString& text) {
    if (m_progress == text)
        return;
    m_progress = text;
    Q_EMIT progressChanged();
}

QCoro::Task<> CourseLoader::requireUser() {
    if (m_userFromCanvas)
        co_return;
    const CanvasReply reply = co_await getSelf();
    if (reply.status < 200 || reply.status >= 300)
        throw HttpError::fromReply(reply);
}

QCoro::Task<> CourseLoader::populateCourse(std::string courseId) {
    QPointer<CourseLoader> self(this);
    co_await requireUser();
    if (!self)
        co_return;
    setProgress(QStringLiteral("Loading people, groups and assignments"));

    std::vector<EnrollmentPtr> enrollments;
    std::vector<GroupPtr> listed;
    std::unordered_set<std::string> complete; // groups listed with all their members
    std::vector<AssignmentGroupPtr> assignmentGroups;
    std::vector<QCoro::Task<>> lists;

    QueryParams query;
    query.emplace_back(QStringLiteral("state"), QStringList{QStringLiteral("active")});
    query.emplace_back(QStringLiteral("include"), QStringList{QStringLiteral("group_ids")});
    lists.push_back(m_session.getPages(
        coursePath(courseId, "/enrollments"), perPage(query, m_shape.enrollmentsPerPage),
        [&enrollments](std::vector<Json>& page, const CanvasReply&) {
            readPage(page, enrollments, [](const Json& element) {
                return std::make_shared<const Enrollment>(Enrollment::fromJson(element));
            });
        }));
    // Each group's set comes with it, by name. More than one value needs the
    // brackets: Rails keeps only the last of a repeated plain key.
    QueryParams groupQuery;
    groupQuery.emplace_back(QStringLiteral("include[]"),
                            m_shape.membersWithGroups
                                ? QStringList{QStringLiteral("users"),
                                              QStringLiteral("group_category")}
                                : QStringList{QStringLiteral("group_category")});
    lists.push_back(m_session.getPages(
        coursePath(courseId, "/groups"), perPage(groupQuery, m_shape.groupsPerPage),
        [&listed, &complete](std::vector<Json>& page, const CanvasReply&) {
            readPage(page, listed, [&complete](const Json& element) {
                auto group = std::make_shared<Group>(Group::fromJson(element));
                if (auto members = listedMembers(element, *group)) {
                    group->memberIds = std::move(*members);
                    complete.insert(group->id);
                }
                return group;
            });
        }));
    query.clear();
    query.emplace_back(QStringLiteral("include"), QStringList{QStringLiteral("assignments")});
    lists.push_back(m_session.getPages(
        coursePath(courseId, "/assignment_groups"), perPage(query, m_shape.assignmentGroupsPerPage),
        [&assignmentGroups](std::vector<Json>& page, const CanvasReply&) {
            readPage(page, assignmentGroups, [](const Json& element) {
                return std::make_shared<const AssignmentGroup>(AssignmentGroup::fromJson(element));
            });
        }));

    std::vector<SectionPtr> sections;
    lists.push_back(m_session.getPages(
        coursePath(courseId, "/sections"), perPage({}, m_shape.sectionsPerPage),
        [&sections](std::vector<Json>& page, const CanvasReply&) {
            readPage(page, sections, [](const Json& element) {
                return std::make_shared<const Section>(Section::fromJson(element));
            });
        }));

    // The members the group list did not give are asked for once it is
    // whole, while the other lists are still being paged.
    std::vector<GroupPtr> groups;
    FirstFailure failure;
    try {
        co_await std::move(lists[1]);
        if (!self)
            co_return;
        groups = groupsToFile(courseInfo(courseId).get(), std::move(listed), complete);
        std::vector<GroupPtr> unread;
        for (const GroupPtr& group : groups) {
            if (!complete.contains(group->id))
                unread.push_back(group);
        }
        std::size_t read = 0;
        const auto total = unread.size();
        const auto memberships = [this, &unread, &read, total](std::size_t index) {
            return readMemberships(unread[index]).then([this, &read, total] {
                setProgress(QStringLiteral("Loading groups: %1 of %2").arg(++read).arg(total));
            });
        };
        co_await forEachIndex(unread.size(), parallelLists(m_session), memberships);
    } catch (...) {
        failure.keepCurrent();
    }
    lists.erase(lists.begin() + 1);
    co_await failure.settle(FirstFailure::awaitAll(std::move(lists)));
    if (self)
        setProgress({});
    failure.rethrow();
    if (!self)
        co_return;

    if (const auto info = courseInfo(courseId)) {
        info->fileEnrollments(enrollments);
        info->fileSections(sections);
        info->fileGroups(groups);
        info->fileAssignmentGroups(assignmentGroups);
    }
}

QCoro::Task<> CourseLoader::readMemberships(GroupPtr group) {
    QPointer<CourseLoader> self(this);
    std::vector<std::string> memberIds;
    try {
        co_await m_session.getPages(QStringLiteral("/api/v1/groups/") +
                                        QString::fromStdString(group->id) +
                                        QStringLiteral("/memberships"),
                                    perPage({}, m_shape.membershipsPerPage),
                                    [&memberIds](std::vector<Json>& page, const CanvasReply&) {
                                        readPage(page, memberIds, [](const Json& membership) {
                                            return Membership::fromJson(membership).userId;
                                        });
                                    });
    } catch (const HttpError& error) {
        // A deleted group: its members stay as they were.
        if (error.status() != 404)
            throw;
        co_return;
    }
    if (self)
        group->memberIds = std::move(memberIds);
}

QCoro::Task<> CourseLoader::getUngraded(std::string courseId, Refresh refresh) {
    return m_ungraded.getUngraded(std::move(courseId), refresh);
}

} // namespace velmora
