#include "course/course_loader.h"

#include "canvas/records/membership.h"
#include "canvas/canvas_errors.h"
#include "canvas/canvas_session.h"
#include "canvas/course_path.h"
#include "canvas/server_clock.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QPointer>
#include <QtConcurrentRun>
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace velmora {

namespace {

// Every element of one page read with `read` and appended to `records`; a
// failure names the element's index in the whole list.
template <typename Record, typename Read>
void readPage(const std::vector<Json>& elements, std::vector<Record>& records, Read&& read) {
    records.reserve(records.size() + elements.size());
    for (const Json& element : elements) {
        // Built piece by piece: "[" + std::to_string(n) + "]" trips GCC 12's
        // -Wrestrict false positive in optimised builds.
        std::string label(1, '[');
        label += std::to_string(records.size());
        label += ']';
        records.push_back(json::readNested(element, label.c_str(), read));
    }
}

// Every element read with `read`, a failure naming the element's index.
template <typename Read> auto readEach(const std::vector<Json>& elements, Read&& read) {
    std::vector<decltype(read(elements.front()))> records;
    readPage(elements, records, read);
    return records;
}

// Runs job(0) .. job(count - 1), at most `workers` at a time. After a
// failure no further job starts; the first failure is rethrown once the
// running ones have ended, so none outlives what it fills.
QCoro::Task<> forEachIndex(std::size_t count, int workers,
                           std::function<QCoro::Task<>(std::size_t)> job) {
    struct Shared {
        std::size_t next = 0;
        std::exception_ptr error;
    };
    const auto shared = std::make_shared<Shared>();
    const auto work = [](std::shared_ptr<Shared> state, std::size_t count,
                         const std::function<QCoro::Task<>(std::size_t)>* job) -> QCoro::Task<> {
        while (!state->error && state->next < count) {
            const std::size_t index = state->next++;
            try {
                co_await (*job)(index);
            } catch (...) {
                if (!state->error)
                    state->error = std::current_exception();
            }
        }
    };
    std::vector<QCoro::Task<>> running;
    for (std::size_t i = 0; i < std::min(count, std::size_t(std::max(workers, 1))); ++i)
        running.push_back(work(shared, count, &job));
    for (QCoro::Task<>& task : running)
        co_await std::move(task);
    if (shared->error)
        std::rethrow_exception(shared->error);
}

// Awaits every task (all are under way already), then rethrows the first
// failure.
QCoro::Task<> together(std::vector<QCoro::Task<>> tasks) {
    std::exception_ptr error;
    for (QCoro::Task<>& task : tasks) {
        try {
            co_await std::move(task);
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
    }
    if (error)
        std::rethrow_exception(error);
}

// Numeric ids in numeric order; the whole list's order when read in one go.
bool byId(const SubmissionPtr& a, const SubmissionPtr& b) {
    if (a->id.size() != b->id.size())
        return a->id.size() < b->id.size();
    return a->id < b->id;
}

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

// Canvas serves at most 100 elements a page: the fewest requests.
constexpr const char* largestPage = "100";

QueryParams perPage(QueryParams query, const char* size) {
    query.emplace_back(QStringLiteral("per_page"), QString::fromLatin1(size));
    return query;
}

// `size` elements a page; zero asks for the server's default.
QueryParams perPage(QueryParams query, int size) {
    if (size > 0)
        query.emplace_back(QStringLiteral("per_page"), QString::number(size));
    return query;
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
    , m_session(session) {}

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

QCoro::Task<CanvasReply> CourseLoader::getSelf() {
    QPointer<CourseLoader> self(this);
    CanvasReply reply = co_await m_session.get(QStringLiteral("/api/v1/users/self"));
    if (!self || reply.status < 200 || reply.status >= 300)
        co_return reply;
    const Json json = reply.json();
    if (!json.is_object())
        throw FormatError({}, std::string("expected a JSON object, got ") + json.type_name());
    m_user = std::make_shared<const User>(User::fromJson(json));
    m_userFromCanvas = true;
    co_return reply;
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

int CourseLoader::parallelLists() const {
    return 2 * m_session.transport().gate().limit();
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
    QueryParams groupQuery;
    if (m_shape.membersWithGroups)
        groupQuery.emplace_back(QStringLiteral("include"), QStringList{QStringLiteral("users")});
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

    // The members the group list did not give are asked for once it is
    // whole, while the other lists are still being paged.
    std::vector<GroupPtr> groups;
    std::exception_ptr failure;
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
        co_await forEachIndex(unread.size(), parallelLists(), memberships);
    } catch (...) {
        failure = std::current_exception();
    }
    lists.erase(lists.begin() + 1);
    try {
        co_await together(std::move(lists));
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (self)
        setProgress({});
    if (failure)
        std::rethrow_exception(failure);
    if (!self)
        co_return;

    if (const auto info = courseInfo(courseId)) {
        info->fileEnrollments(enrollments);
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
    const auto mark = m_ungradedMarks.find(courseId);
    if (refresh == Refresh::changes && mark != m_ungradedMarks.end() &&
        mark->second.refreshes < refreshesPerFull - 1)
        co_await getUngradedChanges(std::move(courseId), mark->second);
    else
        co_await getAllUngraded(std::move(courseId));
}

QCoro::Task<> CourseLoader::readSubmissions(QString path, QueryParams query,
                                            std::shared_ptr<SubmissionRead> into,
                                            std::shared_ptr<std::optional<std::int64_t>> began) {
    co_await m_session.getPages(
        std::move(path), std::move(query),
        [&into, &began](std::vector<Json>& page, const CanvasReply& reply) {
            if (!*began)
                *began = ServerClock::parseHttpDate(reply.header("date"));
            into->waiting.reserve(into->waiting.size() + page.size());
            for (const Json& element : page) {
                std::string label(1, '[');
                label += std::to_string(into->waiting.size() + into->settled.size());
                label += ']';
                json::readNested(element, label.c_str(), [&into](const Json& json) {
                    if (Submission::needsGrading(json))
                        into->waiting.push_back(
                            std::make_shared<const Submission>(Submission::fromJson(json)));
                    else
                        into->settled.push_back(json::textForm(json, "id"));
                    return true;
                });
            }
        });
}

namespace {

// Work of students whose enrollment is active, as Canvas counts it.
QueryParams ungradedQuery() {
    QueryParams query;
    query.emplace_back(QStringLiteral("student_ids"), QStringList{QStringLiteral("all")});
    query.emplace_back(QStringLiteral("include"), QStringList{QStringLiteral("group")});
    query.emplace_back(QStringLiteral("enrollment_state"), QStringLiteral("active"));
    query.emplace_back(QStringLiteral("state_based_on_date"), QStringLiteral("false"));
    return query;
}

// The states in which work may wait for a grade. Graded work waits only when
// its score was taken away or it was handed in again, which is rare: it is
// asked for apart, and only where Canvas's count says some waits.
enum class States { open, graded };

QueryParams assignmentWork(const std::string& assignmentId, States states, int pageSize) {
    QueryParams query = ungradedQuery();
    query.emplace_back(QStringLiteral("assignment_ids"),
                       QStringList{QString::fromStdString(assignmentId)});
    // With brackets: Rails keeps only the last of a plain key sent twice.
    if (states == States::open)
        query.emplace_back(QStringLiteral("workflow_state[]"),
                           QStringList{QStringLiteral("submitted"),
                                       QStringLiteral("pending_review")});
    else
        query.emplace_back(QStringLiteral("workflow_state"), QStringLiteral("graded"));
    return perPage(std::move(query), pageSize);
}

void readListed(const std::vector<Json>& page, CourseLoader::ListedAssignments& into) {
    for (const AssignmentGroup& group : readEach(page, AssignmentGroup::fromJson)) {
        for (const AssignmentPtr& assignment : group.assignments) {
            into.ids.push_back(assignment->id);
            if (assignment->needsGradingCount)
                into.waiting.emplace(assignment->id, *assignment->needsGradingCount);
        }
    }
}

std::unordered_map<std::string, int> countByAssignment(const std::vector<SubmissionPtr>& work) {
    std::unordered_map<std::string, int> counts;
    for (const SubmissionPtr& submission : work)
        ++counts[submission->assignmentId];
    return counts;
}

// The assignments for which Canvas counts more waiting work than `work` holds.
std::vector<std::string> shortOf(const std::vector<SubmissionPtr>& work,
                                 const CourseLoader::ListedAssignments& listed,
                                 const std::vector<std::string>& checked) {
    const auto found = countByAssignment(work);
    std::vector<std::string> ids;
    for (const std::string& id : checked) {
        const auto count = listed.waiting.find(id);
        const auto held = found.find(id);
        if (count != listed.waiting.end() &&
            count->second > (held == found.end() ? 0 : held->second))
            ids.push_back(id);
    }
    return ids;
}

// The assignments whose waiting work, as held, differs in number from
// Canvas's count: something changed that the changes lists do not show
// (work no longer handed in, a student gone from the course).
std::vector<std::string> differingFrom(const std::vector<SubmissionPtr>& work,
                                       const CourseLoader::ListedAssignments& listed) {
    const auto found = countByAssignment(work);
    std::vector<std::string> ids;
    for (const std::string& id : listed.ids) {
        const auto count = listed.waiting.find(id);
        const auto held = found.find(id);
        if (count != listed.waiting.end() &&
            count->second != (held == found.end() ? 0 : held->second))
            ids.push_back(id);
    }
    return ids;
}

// In id order, each submission once, only of the assignments listed.
std::vector<SubmissionPtr> tidied(std::vector<SubmissionPtr> list,
                                  const std::unordered_set<std::string>& current) {
    std::erase_if(list, [&current](const SubmissionPtr& submission) {
        return !current.contains(submission->assignmentId);
    });
    std::stable_sort(list.begin(), list.end(), byId);
    list.erase(std::unique(list.begin(), list.end(),
                           [](const SubmissionPtr& a, const SubmissionPtr& b) {
                               return a->id == b->id;
                           }),
               list.end());
    return list;
}

// The held ungraded work with the changes read since, each list in the order
// read: work that waits comes in (or stays, as read now); the rest goes.
std::vector<SubmissionPtr> withChanges(const std::vector<SubmissionPtr>& held,
                                       const std::vector<const CourseLoader::SubmissionRead*>& changes,
                                       const std::unordered_set<std::string>& current) {
    std::unordered_map<std::string, SubmissionPtr> kept;
    kept.reserve(held.size());
    for (const SubmissionPtr& submission : held)
        kept.emplace(submission->id, submission);
    for (const CourseLoader::SubmissionRead* changed : changes) {
        for (const std::string& id : changed->settled)
            kept.erase(id);
        for (const SubmissionPtr& submission : changed->waiting)
            kept.insert_or_assign(submission->id, submission);
    }
    std::vector<SubmissionPtr> list;
    list.reserve(kept.size());
    for (auto& [id, submission] : kept)
        list.push_back(std::move(submission));
    return tidied(std::move(list), current);
}

// `work` with the work of the assignments read again replaced by what was read.
std::vector<SubmissionPtr> withAssignmentsRead(std::vector<SubmissionPtr> work,
                                               const std::vector<std::string>& assignments,
                                               const std::vector<SubmissionPtr>& read,
                                               const std::unordered_set<std::string>& current) {
    const std::unordered_set<std::string> again(assignments.begin(), assignments.end());
    std::erase_if(work, [&again](const SubmissionPtr& submission) {
        return again.contains(submission->assignmentId);
    });
    work.insert(work.end(), read.begin(), read.end());
    return tidied(std::move(work), current);
}

} // namespace

QCoro::Task<> CourseLoader::readAssignmentsWork(std::string courseId,
                                                std::vector<std::string> open,
                                                std::vector<std::string> checked,
                                                const ListedAssignments& listed,
                                                std::shared_ptr<SubmissionRead> into,
                                                std::shared_ptr<std::optional<std::int64_t>> began) {
    const QString path = coursePath(courseId, "/students/submissions");
    co_await forEachIndex(open.size(), parallelLists(), [&](std::size_t index) {
        return readSubmissions(
            path, assignmentWork(open[index], States::open, m_shape.submissionsPerPage), into,
            began);
    });
    const std::vector<std::string> graded = shortOf(into->waiting, listed, checked);
    co_await forEachIndex(graded.size(), parallelLists(), [&](std::size_t index) {
        return readSubmissions(
            path, assignmentWork(graded[index], States::graded, m_shape.submissionsPerPage), into,
            began);
    });
}

QCoro::Task<> CourseLoader::getAllUngraded(std::string courseId) {
    QPointer<CourseLoader> self(this);
    const auto began = std::make_shared<std::optional<std::int64_t>>();
    // The work of the assignments the course holds is asked for at once,
    // while the assignment list is read afresh: work for one added since the
    // course was read is asked for once the list is in, and work for one
    // gone since is dropped. A course not read yet waits for the list.
    std::vector<std::string> assignmentIds;
    if (const auto info = courseInfo(courseId)) {
        for (const AssignmentGroupPtr& group : info->assignmentGroups()) {
            for (const AssignmentPtr& assignment : group->assignments)
                assignmentIds.push_back(assignment->id);
        }
    }
    const std::size_t held = assignmentIds.size();
    ListedAssignments listed;
    QueryParams listQuery;
    listQuery.emplace_back(QStringLiteral("include"), QStringList{QStringLiteral("assignments")});
    QCoro::Task<> listing =
        m_session.getPages(coursePath(courseId, "/assignment_groups"),
                           perPage(listQuery, m_shape.assignmentGroupsPerPage),
                           [&listed, &began](std::vector<Json>& page, const CanvasReply& reply) {
                               if (!*began)
                                   *began = ServerClock::parseHttpDate(reply.header("date"));
                               readListed(page, listed);
                           });

    // Bookmarked pages can only be walked one after the other: each
    // assignment's list is walked on its own, side by side.
    const auto submissions = std::make_shared<SubmissionRead>();
    const QString path = coursePath(courseId, "/students/submissions");
    std::size_t read = 0;
    std::size_t total = held;
    const auto readOne = [&](std::size_t index) {
        return readSubmissions(
                   path,
                   assignmentWork(assignmentIds[index], States::open, m_shape.submissionsPerPage),
                   submissions, began)
            .then([&] {
                if (self)
                    setProgress(QStringLiteral("Loading ungraded submissions: %1 of %2 assignments")
                                    .arg(++read)
                                    .arg(total));
            });
    };
    std::exception_ptr failure;
    try {
        co_await forEachIndex(held, parallelLists(), readOne);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await std::move(listing);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    const std::unordered_set<std::string> current(listed.ids.begin(), listed.ids.end());
    if (self && !failure) {
        const std::unordered_set<std::string> asked(assignmentIds.begin(), assignmentIds.end());
        for (const std::string& id : listed.ids) {
            if (!asked.contains(id))
                assignmentIds.push_back(id);
        }
        total = assignmentIds.size();
        try {
            co_await forEachIndex(total - held, parallelLists(),
                                  [&](std::size_t index) { return readOne(held + index); });
            if (self)
                co_await readAssignmentsWork(courseId, {}, listed.ids, listed, submissions, began);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!self)
        co_return;
    setProgress({});
    if (failure)
        std::rethrow_exception(failure);

    // Sorting the work of a very large course would stall the window: it is
    // done on a worker. Submissions are immutable; only the list moves.
    // A named lambda, not a temporary within the co_await: GCC 12 destroys
    // such temporaries twice.
    auto sort = [list = std::move(submissions->waiting), current]() mutable {
        return tidied(std::move(list), current);
    };
    std::vector<SubmissionPtr> sorted = co_await QtConcurrent::run(std::move(sort));
    if (!self)
        co_return;
    co_await addAnonymousIds(courseId, sorted);
    if (!self)
        co_return;
    if (const auto info = courseInfo(courseId)) {
        info->setUngradedSubmissions(std::move(sorted));
        if (*began)
            m_ungradedMarks[courseId] = {**began, 0};
        else
            m_ungradedMarks.erase(courseId);
    }
}

QCoro::Task<> CourseLoader::getUngradedChanges(std::string courseId, UngradedMark mark) {
    QPointer<CourseLoader> self(this);
    const QString since =
        QDateTime::fromMSecsSinceEpoch(
            mark.serverMicros / 1000 -
                std::chrono::duration_cast<std::chrono::milliseconds>(changesOverlap).count(),
            Qt::UTC)
            .toString(Qt::ISODate);
    const auto began = std::make_shared<std::optional<std::int64_t>>();
    const auto submitted = std::make_shared<SubmissionRead>();
    const auto graded = std::make_shared<SubmissionRead>();
    const QString path = coursePath(courseId, "/students/submissions");
    QueryParams submittedQuery = ungradedQuery();
    submittedQuery.emplace_back(QStringLiteral("submitted_since"), since);
    QueryParams gradedQuery = ungradedQuery();
    gradedQuery.emplace_back(QStringLiteral("graded_since"), since);
    // The assignments with Canvas's counts, read alongside: they tell which
    // assignments changed in ways the two lists cannot show.
    ListedAssignments listed;
    QueryParams listQuery;
    listQuery.emplace_back(QStringLiteral("include"), QStringList{QStringLiteral("assignments")});
    std::vector<QCoro::Task<>> lists;
    lists.push_back(readSubmissions(
        path, perPage(std::move(submittedQuery), m_shape.submissionsPerPage), submitted, began));
    lists.push_back(readSubmissions(
        path, perPage(std::move(gradedQuery), m_shape.submissionsPerPage), graded, began));
    lists.push_back(m_session.getPages(
        coursePath(courseId, "/assignment_groups"),
        perPage(listQuery, m_shape.assignmentGroupsPerPage),
        [&listed](std::vector<Json>& page, const CanvasReply&) { readListed(page, listed); }));
    co_await together(std::move(lists));
    if (!self)
        co_return;
    auto info = courseInfo(courseId);
    if (!info)
        co_return;
    const std::unordered_set<std::string> current(listed.ids.begin(), listed.ids.end());

    // Merged on a worker, as above. Should the course's work be replaced
    // meanwhile, the changes are merged into that instead, here.
    const std::uint64_t replaced = info->ungradedReplaced();
    auto merge = [held = info->ungradedSubmissions(), submitted, graded, current] {
        return withChanges(held, {submitted.get(), graded.get()}, current);
    };
    std::vector<SubmissionPtr> merged = co_await QtConcurrent::run(std::move(merge));
    if (!self || courseInfo(courseId) != info)
        co_return;

    const std::vector<std::string> again = differingFrom(merged, listed);
    const auto reread = std::make_shared<SubmissionRead>();
    if (!again.empty()) {
        co_await readAssignmentsWork(courseId, again, again, listed, reread, began);
        if (!self || courseInfo(courseId) != info)
            co_return;
        auto replace = [merged = std::move(merged), again, reread, current]() mutable {
            return withAssignmentsRead(std::move(merged), again, reread->waiting, current);
        };
        merged = co_await QtConcurrent::run(std::move(replace));
        if (!self || courseInfo(courseId) != info)
            co_return;
    }
    if (info->ungradedReplaced() != replaced)
        merged = withAssignmentsRead(
            withChanges(info->ungradedSubmissions(), {submitted.get(), graded.get()}, current),
            again, reread->waiting, current);
    const std::uint64_t named = info->ungradedReplaced();
    co_await addAnonymousIds(courseId, merged);
    if (!self || courseInfo(courseId) != info)
        co_return;
    // Replaced while the anonymous ids were asked for: merged into that
    // instead; work still without its id gets it at the next refresh.
    if (info->ungradedReplaced() != named)
        merged = withAssignmentsRead(
            withChanges(info->ungradedSubmissions(), {submitted.get(), graded.get()}, current),
            again, reread->waiting, current);
    info->setUngradedSubmissions(std::move(merged));
    // A read without a server time keeps the earlier mark: asking from
    // there again only repeats work.
    UngradedMark next = mark;
    ++next.refreshes;
    if (*began)
        next.serverMicros = **began;
    m_ungradedMarks[courseId] = next;
}

QCoro::Task<> CourseLoader::addAnonymousIds(std::string courseId,
                                            std::vector<SubmissionPtr>& list) {
    QPointer<CourseLoader> self(this);
    const auto info = courseInfo(courseId);
    if (!info)
        co_return;
    std::unordered_set<std::string> hidden;
    for (const SubmissionPtr& submission : list) {
        if (submission->anonymousId || hidden.contains(submission->assignmentId))
            continue;
        if (const AssignmentPtr assignment = info->assignment(submission->assignmentId);
            assignment && assignment->hidesStudents())
            hidden.insert(submission->assignmentId);
    }
    if (hidden.empty())
        co_return;
    QueryParams query;
    query.emplace_back(QStringLiteral("student_ids"), QStringList{QStringLiteral("all")});
    QStringList assignmentIds;
    for (const std::string& id : hidden)
        assignmentIds << QString::fromStdString(id);
    assignmentIds.sort();
    // With brackets: Rails keeps only the last of a plain key sent twice.
    query.emplace_back(QStringLiteral("assignment_ids[]"), assignmentIds);
    query.emplace_back(QStringLiteral("workflow_state[]"),
                       QStringList{QStringLiteral("submitted"), QStringLiteral("pending_review"),
                                   QStringLiteral("graded")});
    query.emplace_back(QStringLiteral("enrollment_state"), QStringLiteral("active"));
    query.emplace_back(QStringLiteral("state_based_on_date"), QStringLiteral("false"));
    query.emplace_back(QStringLiteral("anonymize_user_id"), QStringLiteral("true"));
    std::unordered_map<std::string, std::string> anonymousIds;
    co_await m_session.getPages(
        coursePath(courseId, "/students/submissions"),
        perPage(std::move(query), m_shape.submissionsPerPage),
        [&anonymousIds](std::vector<Json>& page, const CanvasReply&) {
            for (std::size_t i = 0; i < page.size(); ++i) {
                try {
                    json::requireObject(page[i]);
                    const Json* anonymous = json::member(page[i], "anonymous_id");
                    if (anonymous && !anonymous->is_null())
                        anonymousIds.insert_or_assign(json::textForm(page[i], "id"),
                                                      json::textForm(anonymous));
                } catch (const FormatError& error) {
                    std::string label(1, '[');
                    label += std::to_string(i);
                    label += ']';
                    throw error.within(label);
                }
            }
        });
    if (!self)
        co_return;
    for (SubmissionPtr& submission : list) {
        if (submission->anonymousId || !hidden.contains(submission->assignmentId))
            continue;
        const auto found = anonymousIds.find(submission->id);
        if (found == anonymousIds.end())
            continue;
        auto named = std::make_shared<Submission>(*submission);
        named->anonymousId = found->second;
        submission = std::move(named);
    }
}

} // namespace velmora
