/*
 * Runs the course loader against a sandbox Canvas server in the same process and checks what the
 * course holds afterwards. A test changes the server's data or queues failures for chosen paths,
 * then loads through a SandboxCopy: know() gives the course record, populateCourse fills it, and
 * getUngraded and getHistory build on that. The usual yardstick is a second, fresh copy reading
 * the same server, or a snapshot taken before the change. The server is shared by all tests and
 * set back to its seed data before each one.
 */
#include "await_task.h"
#include "canvas/canvas_errors.h"
#include "course/progress_figures.h"
#include "support/failure_text.h"
#include "held_data.h"
#include "sandbox_copy.h"

#include <QtTest>
#include <algorithm>
#include <map>
#include <set>

using namespace velmora;
using sandbox::CanvasSandbox;
using sandbox::Failure;
using test::awaitTask;
using test::heldData;
using test::SandboxCopy;

namespace {

// Several tests reach this course as the first one in the server's data, and some check that id
// before they change anything.
constexpr const char* bigCourse = "31207";

QStringList ids(const std::vector<Json>& elements) {
    QStringList out;
    for (const Json& element : elements)
        out << QString::fromStdString(json::textForm(element, "id"));
    return out;
}

// The ungraded work as held, with what a queue reads of each.
QStringList ungradedWork(const CourseInfo& info) {
    // One line per submission, fields parted by spaces and "-" for a missing group or anonymous
    // id, so every line has the same number of fields. The time is in microseconds, which keeps
    // differences below a second visible.
    QStringList out;
    for (const SubmissionPtr& submission : info.ungradedSubmissions())
        out << QString::fromStdString(submission->id + " " + submission->userId + " " +
                                      submission->assignmentId + " " + submission->workflowState +
                                      " " + submission->groupId.value_or("-") + " " +
                                      submission->anonymousId.value_or("-")) +
                   " " + QString::number(submission->submittedAt.toEpochMicros());
    return out;
}

// How much work is held for each assignment, and how much Canvas counts:
// the assignments as the course read them last.
std::map<std::string, int> waitingByAssignment(const CourseInfo& info) {
    // Every known assignment starts at 0, so those without work appear too and the map can be
    // compared whole with canvasCounts(). Work for an assignment the course does not know would
    // add a key and break the equality.
    std::map<std::string, int> counts;
    for (const auto& [id, assignment] : info.assignmentsById())
        counts[id] = 0;
    for (const SubmissionPtr& submission : info.ungradedSubmissions())
        ++counts[submission->assignmentId];
    return counts;
}

std::map<std::string, int> canvasCounts(const CourseInfo& info) {
    // An assignment without a count gives -1, which no number of held submissions can equal, so a
    // missing count shows up as a difference.
    std::map<std::string, int> counts;
    for (const auto& [id, assignment] : info.assignmentsById())
        counts[id] = assignment->needsGradingCount.value_or(-1);
    return counts;
}

// Counts requests whose path ends in the given text. An empty parameter counts them all; otherwise
// the query must name it, whatever its value.
int requestsWith(const CanvasSandbox& server, const QString& path, const QString& parameter) {
    int count = 0;
    for (const auto& request : server.requests())
        count += request.path.endsWith(path) &&
                 (parameter.isEmpty() || request.query.hasQueryItem(parameter));
    return count;
}

} // namespace

// Qt Test calls initTestCase once and init before each test function and each of its data rows.
class TestCourseLoader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void refusedPageKeepsLastGoodData_data();
    void refusedPageKeepsLastGoodData();
    void deletedGroupKeepsItsMembers();
    void membersAreTheMembershipLists_data();
    void membersAreTheMembershipLists();
    void refusedTokenSaysSo_data();
    void refusedTokenSaysSo();
    void sideBySideStoresWhatOneAtATimeStores();
    void throttledListsAreWaitedOut();
    void changesMatchAFullRead();
    void fullReadAsksForHeldAssignmentsAtOnce();
    void fullReadFollowsTheAssignmentsAsTheyAreNow();
    void hiddenWorkGetsItsAnonymousIds();
    void historyFollowsTheRefreshes_data();
    void historyFollowsTheRefreshes();

private:
    // One server for the whole run. Tests edit its data freely, since init loads the seed again.
    CanvasSandbox m_server;
};

void TestCourseLoader::initTestCase() {
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
}

// Failures queued but not used by the test before would otherwise hit this one, and its requests
// would be counted here.
void TestCourseLoader::init() {
    QVERIFY(m_server.loadData(CanvasSandbox::defaultSeedFile()));
    m_server.clearFailures();
    m_server.clearRequests();
}

// Each row breaks one request of a second load. The path is a pattern for the request path, and
// skip lets that many matching requests through first: with 4, the fifth membership list fails.
void TestCourseLoader::refusedPageKeepsLastGoodData_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<int>("skip"); // matching requests answered normally first

    QTest::newRow("second enrollment page") << "/enrollments$" << Failure::serverError() << 1;
    QTest::newRow("group list") << "/courses/\\d+/groups$"
                                << Failure::withStatus(403, R"({"errors":[]})") << 0;
    QTest::newRow("membership of the fifth group")
        << "/memberships$" << Failure::serverError() << 4;
    QTest::newRow("membership broken JSON") << "/memberships$" << Failure::brokenJsonBody() << 7;
    // Only a 404 on a membership list is taken as a deleted group, see
    // deletedGroupKeepsItsMembers. A 403 there must fail the load.
    QTest::newRow("membership gone (not a deleted group)")
        << "/groups/\\d+/memberships$" << Failure::withStatus(403, "{}") << 2;
    QTest::newRow("assignment groups") << "/assignment_groups$" << Failure::droppedMidBody() << 0;
    // On these lists a 404 is a failure like any other, not an empty result.
    QTest::newRow("404 on enrollments") << "/enrollments$" << Failure::notFound() << 0;
    QTest::newRow("404 on assignment groups") << "/assignment_groups$" << Failure::notFound() << 0;
}

void TestCourseLoader::refusedPageKeepsLastGoodData() {
    QFETCH(QString, path);
    QFETCH(Failure, failure);
    QFETCH(int, skip);

    SandboxCopy copy(m_server, m_server.token(), std::chrono::seconds(5));
    // Faults of the membership lists, read on their own.
    if (path.contains("memberships"))
        copy.loader.setListShape({.membersWithGroups = false});
    // know() comes before the load and returns the record that the loads fill, so info shows each
    // later state too.
    const auto info = copy.know(bigCourse);
    awaitTask(copy.loader.populateCourse(bigCourse));
    const QStringList before = heldData(*info);
    // The pattern matches only groups with at least one member, so the snapshot is known to hold
    // members that a bad load could lose.
    QVERIFY(before.filter(QRegularExpression("^group \\d+: \\d+")).size() == 20);

    // The second load sees changed data, then fails part-way.
    auto& course = m_server.data()["courses"][0];
    QCOMPARE(std::to_string(course["id"].get<long long>()), std::string(bigCourse));
    // Empties all groups on the server. If the failing load stored even part of what it read, the
    // comparison with the snapshot would show it.
    for (auto& group : course["groups"])
        group["members"] = nlohmann::ordered_json::array();
    // Pages of 50: a second enrollment page exists.
    if (skip > 0)
        m_server.failNext(path, Failure::delayed(0), skip);
    // Failures for one path are used in the order queued. The undelayed answers above take the
    // first skip requests, and this one takes the next.
    m_server.failNext(path, failure);
    QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(copy.loader.populateCourse(bigCourse)));
    // The load stores all or nothing: lists that were read before the failure must not show.
    QCOMPARE(heldData(*info), before);

    // Nothing held is lost for good: the next load reads the new data.
    awaitTask(copy.loader.populateCourse(bigCourse));
    // The failure is used up, so this load succeeds. The pattern now wants all 20 groups with
    // nothing after the colon.
    QVERIFY(heldData(*info).filter(QRegularExpression("^group \\d+: $")).size() == 20);
}

void TestCourseLoader::deletedGroupKeepsItsMembers() {
    SandboxCopy copy(m_server, m_server.token());
    // Has the membership lists read one by one. With members inside the group list there would be
    // no separate request to answer with a 404.
    copy.loader.setListShape({.membersWithGroups = false});
    const auto info = copy.know(bigCourse);
    awaitTask(copy.loader.populateCourse(bigCourse));
    const GroupPtr listed = info->groups().at(3);
    // A copy of the ids, so the comparison does not depend on what the next load does to the
    // group's record.
    const auto before = listed->memberIds;
    QVERIFY(!before.empty());

    // Deleted between the group list and its membership list.
    m_server.failNext("/groups/" + QString::fromStdString(listed->id) + "/memberships$",
                      Failure::notFound());
    // Must not throw: a 404 on one group's membership list does not fail the load.
    awaitTask(copy.loader.populateCourse(bigCourse));
    // The group was still in the group list, so it stays among the 20 with the members known from
    // the load before.
    QCOMPARE(info->group(listed->id)->memberIds, before);
    QCOMPARE(info->groups().size(), std::size_t(20));
}

// The loader takes members from the group list where it can and reads a group's own membership
// list where it cannot. The second column says how many groups need that.
void TestCourseLoader::membersAreTheMembershipLists_data() {
    QTest::addColumn<QString>("change");
    // Groups whose membership list the load reads; -1: those holding the gone user.
    QTest::addColumn<int>("membershipLists");
    QTest::newRow("members with the group list") << "none" << 0;
    QTest::newRow("invited and deleted memberships") << "states" << 0;
    QTest::newRow("token letting no include through") << "no includes" << 20;
    // Only one group is filled up to the limit. A member list of exactly that length cannot show
    // whether more members follow, so its own list is read.
    QTest::newRow("group at the member limit") << "limit" << 1;
    QTest::newRow("member whose user is gone") << "user gone" << -1;
}

// Changes the server as the row says, loads, then checks two things: how many membership lists
// were read, and that each group's members match what the server's own membership list gives.
void TestCourseLoader::membersAreTheMembershipLists() {
    QFETCH(QString, change);
    QFETCH(int, membershipLists);
    auto& data = m_server.data();
    Json* course = nullptr;
    for (auto& candidate : data["courses"]) {
        if (std::to_string(candidate["id"].get<long long>()) == bigCourse)
            course = &candidate;
    }
    QVERIFY(course);
    // This reference stays valid through the changes below: they add to the users and to this
    // member list, but not to the courses or groups around it.
    Json& members = (*course)["groups"][2]["members"];
    if (change == "states") {
        members[0]["workflow_state"] = "invited";
        members[1]["workflow_state"] = "deleted";
    } else if (change == "user gone") {
        const Json gone = members[0]["user_id"];
        for (auto& user : data["users"]) {
            if (user["id"] == gone)
                user["workflow_state"] = "deleted";
        }
        // Replaces the row's -1. The sum counts the memberships of the gone user, which equals the
        // number of groups as long as a user is in a group only once.
        membershipLists = 0;
        for (const auto& group : (*course)["groups"]) {
            membershipLists += std::count_if(
                group["members"].begin(), group["members"].end(),
                [&gone](const Json& member) { return member["user_id"] == gone; });
        }
        QVERIFY(membershipLists > 0);
    } else if (change == "limit") {
        // Exactly groupMemberLimit members, each with a user record of its own: a member whose
        // user is missing would be a different case, the one of the "user gone" row.
        members = Json::array();
        for (int k = 0; k < int(CourseLoader::groupMemberLimit); ++k) {
            data["users"].push_back({{"id", 8800000 + k}, {"name", "Member " + std::to_string(k)}});
            members.push_back({{"id", 9900000 + k}, {"user_id", 8800000 + k}});
        }
    }

    SandboxCopy copy(m_server, m_server.token());
    if (change == "no includes") {
        // The group list as a scoped token without "Allow Include Parameters"
        // gets it: the groups without their members.
        const auto plain = awaitTask(
            copy.session.getPaginated(QString("/api/v1/courses/") + bigCourse + "/groups",
                                      {{QStringLiteral("per_page"), QStringLiteral("100")}}));
        // The loader's own request is answered with the list fetched without includes. The failure
        // queue serves here to put in a prepared reply with status 200.
        m_server.failNext("/courses/\\d+/groups$",
                          Failure::withStatus(200, QByteArray::fromStdString(Json(plain).dump())));
    }
    const auto info = copy.know(bigCourse);
    // Drops the requests made so far, so only those of the load are counted.
    m_server.clearRequests();
    awaitTask(copy.loader.populateCourse(bigCourse));
    // A set of paths, so a membership list that spans several pages counts once.
    std::set<QString> asked;
    for (const auto& request : m_server.requests()) {
        if (request.path.endsWith(u"/memberships"))
            asked.insert(request.path);
    }
    QCOMPARE(int(asked.size()), membershipLists);
    QCOMPARE(info->groups().size(), std::size_t(20));
    for (const GroupPtr& group : info->groups()) {
        // Asked after the count was taken, so these requests do not add to it.
        const auto listed = awaitTask(copy.session.getPaginated(
            QString("/api/v1/groups/") + QString::fromStdString(group->id) + "/memberships",
            {{QStringLiteral("per_page"), QStringLiteral("100")}}));
        std::vector<std::string> expected;
        for (const Json& membership : listed)
            expected.push_back(json::textForm(membership, "user_id"));
        std::vector<std::string> held = group->memberIds;
        // Both sides are sorted because the order of members is not part of the rule.
        std::sort(expected.begin(), expected.end());
        std::sort(held.begin(), held.end());
        QCOMPARE(held, expected);
    }
    if (change == "limit")
        QCOMPARE(info->groups()[2]->memberIds.size(), CourseLoader::groupMemberLimit);
}

// Two places where a token can be refused: the request for the user and one of the course's lists.
void TestCourseLoader::refusedTokenSaysSo_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("users/self") << "/users/self$";
    QTest::newRow("enrollments") << "/enrollments$";
}

void TestCourseLoader::refusedTokenSaysSo() {
    QFETCH(QString, path);
    SandboxCopy copy(m_server, m_server.token());
    copy.know(bigCourse);
    m_server.failNext(path, Failure::invalidToken());
    // Caught by hand because isTokenRefused and failureText work on an exception_ptr, whatever
    // type was thrown.
    std::exception_ptr error;
    try {
        awaitTask(copy.loader.populateCourse(bigCourse));
    } catch (...) {
        error = std::current_exception();
    }
    QVERIFY(error);
    QVERIFY(isTokenRefused(error));
    // Never a record-reading error such as "name: required string is missing".
    QCOMPARE(failureText(error), QString::fromLatin1(tokenRefusedText));
    // If the refusal hits the request for the user, the loader must not be left with a user.
    if (path.contains("self"))
        QVERIFY(!copy.loader.user());
}

// Loads the same course with one request at a time and with six, and wants the same data in the
// same order. The order of the answers must not decide the order of what is stored.
void TestCourseLoader::sideBySideStoresWhatOneAtATimeStores() {
    SandboxCopy single(m_server, m_server.token());
    single.transport.setRequestsInFlight(1);
    const auto one = single.know(bigCourse);
    awaitTask(single.loader.populateCourse(bigCourse));
    awaitTask(single.loader.getUngraded(bigCourse));

    // Answers come back in another order than asked: the first lists are slow.
    m_server.clearRequests();
    // The failures are queued only after the single copy has finished, so just the parallel load
    // meets them.
    m_server.failNext("/groups$", Failure::delayed(150), 1);
    m_server.failNext("/enrollments$", Failure::delayed(100), 1);
    m_server.failNext("/students/submissions$", Failure::delayed(150), 2);
    SandboxCopy parallel(m_server, m_server.token());
    parallel.transport.setRequestsInFlight(6);
    const auto six = parallel.know(bigCourse);
    QStringList progress;
    // progressChanged carries no text here, so the slot reads progress() at each signal and the
    // list keeps every step.
    connect(&parallel.loader, &CourseLoader::progressChanged, this,
            [&] { progress << parallel.loader.progress(); });
    awaitTask(parallel.loader.populateCourse(bigCourse));
    awaitTask(parallel.loader.getUngraded(bigCourse));
    QCOMPARE(heldData(*six), heldData(*one));
    QCOMPARE(ungradedWork(*six), ungradedWork(*one));
    // The seed course has 16 assignments, and the last step must be reported before the text is
    // cleared.
    QVERIFY(progress.contains("Loading ungraded submissions: 16 of 16 assignments"));
    QVERIFY(parallel.loader.progress().isEmpty());

    // The same work, in the same order, as the list read in one go.
    QueryParams query;
    // This query asks for all students' work in one list. It also holds graded work, so
    // needsGrading picks out what is waiting before the ids are compared.
    query.emplace_back("student_ids", QStringList{"all"});
    query.emplace_back("enrollment_state", QString("active"));
    query.emplace_back("state_based_on_date", QString("false"));
    const auto whole = awaitTask(single.session.getPaginated(
        QString("/api/v1/courses/") + bigCourse + "/students/submissions", query));
    std::vector<Json> waiting;
    std::copy_if(whole.begin(), whole.end(), std::back_inserter(waiting),
                 [](const Json& element) { return Submission::needsGrading(element); });
    QStringList held;
    for (const SubmissionPtr& submission : six->ungradedSubmissions())
        held << QString::fromStdString(submission->id);
    QCOMPARE(held, ids(waiting));
    // Keeps the comparison above from passing with two empty lists.
    QVERIFY(!held.isEmpty());
}

// Refusals for too many requests, in both forms the sandbox gives, must be waited out and tried
// again. The last path is refused three times in a row, so one retry is not enough.
void TestCourseLoader::throttledListsAreWaitedOut() {
    SandboxCopy copy(m_server, m_server.token());
    const auto info = copy.know(bigCourse);
    m_server.failNext("/groups$", Failure::tooManyRequests(), 1);
    m_server.failNext("/enrollments$", Failure::rateLimited(), 1);
    m_server.failNext("/students/submissions$", Failure::tooManyRequests(), 3);
    awaitTask(copy.loader.populateCourse(bigCourse));
    awaitTask(copy.loader.getUngraded(bigCourse));
    // An undisturbed copy gives the reference. It starts after the throttled one has finished, so
    // the queued refusals are not meant for it.
    SandboxCopy calm(m_server, m_server.token());
    const auto reference = calm.know(bigCourse);
    awaitTask(calm.loader.populateCourse(bigCourse));
    awaitTask(calm.loader.getUngraded(bigCourse));
    QCOMPARE(heldData(*info), heldData(*reference));
}

// Between refreshes, work is submitted, graded, and submitted again on the
// server, at random; reading only the changes holds what a full read holds.
void TestCourseLoader::changesMatchAFullRead() {
    SandboxCopy changes(m_server, m_server.token());
    const auto held = changes.know(bigCourse);
    awaitTask(changes.loader.populateCourse(bigCourse));
    // A refresh by changes needs this full read as its starting point.
    awaitTask(changes.loader.getUngraded(bigCourse));

    // Nothing changed: two small lists and the assignments, nothing else.
    m_server.clearRequests();
    awaitTask(changes.loader.getUngraded(bigCourse, CourseLoader::Refresh::changes));
    // The three requests are the work submitted since, the work graded since, and the assignment
    // groups.
    QCOMPARE(m_server.requests().size(), qsizetype(3));
    QCOMPARE(requestsWith(m_server, "/students/submissions", "submitted_since"), 1);
    QCOMPARE(requestsWith(m_server, "/students/submissions", "graded_since"), 1);
    QCOMPARE(requestsWith(m_server, "/assignment_groups", {}), 1);

    auto& course = m_server.data()["courses"][0];
    QCOMPARE(std::to_string(course["id"].get<long long>()), std::string(bigCourse));
    auto& submissions = course["submissions"];
    std::vector<long long> students;
    for (const auto& enrollment : course["enrollments"])
        if (enrollment["role"] == "StudentEnrollment")
            students.push_back(enrollment["user_id"].get<long long>());
    std::vector<long long> assignments;
    for (const auto& group : course["assignment_groups"])
        for (const auto& assignment : group["assignments"])
            assignments.push_back(assignment["id"].get<long long>());
    // A fixed seed gives the same sequence of random numbers on every run, so a failing round can
    // be repeated. Only the times differ.
    QRandomGenerator random(20261216);
    long long nextId = 9900000;
    int fullReads = 0;
    // Runs from 1 to refreshesPerFull + 1. With the refresh above that makes refreshesPerFull + 2
    // refreshes after the first full read, so the rounds pass the one full read expected at the
    // end.
    for (int round = 1; round < CourseLoader::refreshesPerFull + 2; ++round) {
        // Milliseconds are kept because the rounds follow each other quickly. All changes of one
        // round share this time.
        const std::string now =
            QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
        for (int change = 0; change < 16; ++change) {
            // Nine outcomes: 0 adds a submission, 1 to 7 are the cases below, and 8 falls to the
            // default.
            const int what = random.bounded(9);
            if (what == 0) {
                submissions.push_back(
                    {{"id", nextId++},
                     {"assignment_id", assignments[random.bounded(int(assignments.size()))]},
                     {"user_id", students[random.bounded(int(students.size()))]},
                     {"workflow_state", random.bounded(4) == 0 ? "pending_review" : "submitted"},
                     {"submitted_at", now},
                     {"submission_type", "online_upload"},
                     {"attempt", 1}});
                continue;
            }
            // Taken only after the branch that appends has left the loop step, since push_back may
            // move the elements and leave a reference dangling.
            auto& submission = submissions[random.bounded(int(submissions.size()))];
            switch (what) {
            case 1: // graded
                submission["workflow_state"] = "graded";
                submission["graded_at"] = now;
                submission["score"] = 7.0;
                submission["grade"] = "7";
                submission["grade_matches_current_submission"] = true;
                break;
            // A state of "graded" does not settle it: with grade_matches_current_submission false
            // the grade belongs to an earlier attempt.
            case 2: // handed in again, graded or not
                submission["workflow_state"] = random.bounded(2) ? "graded" : "submitted";
                submission["submitted_at"] = now;
                submission["submission_type"] = "online_upload";
                submission["grade_matches_current_submission"] = false;
                break;
            case 3: // excused
                submission["workflow_state"] = "graded";
                submission["excused"] = true;
                submission["score"] = nullptr;
                submission["graded_at"] = now;
                break;
            case 4: // the grade taken away
                submission["score"] = nullptr;
                submission["grade"] = nullptr;
                submission["graded_at"] = now;
                break;
            // Neither the submitted nor the graded list reports this, as both go by time. Of the
            // three requests only the assignments, with their counts of waiting work, can show it.
            case 5: // no longer handed in: neither time changes
                submission["workflow_state"] = "unsubmitted";
                submission["submission_type"] = nullptr;
                break;
            case 6: // the excuse lifted, without a new time
                submission["excused"] = false;
                break;
            // The submission is left alone and only the enrollment switches between active and
            // inactive, so the student's waiting work goes or returns without any change of its
            // own.
            case 7: { // the student leaves the course, or comes back
                auto& enrollments = course["enrollments"];
                auto& enrollment = enrollments[random.bounded(int(enrollments.size()))];
                if (enrollment["role"] == "StudentEnrollment")
                    enrollment["enrollment_state"] =
                        enrollment["enrollment_state"] == "active" ? "inactive" : "active";
                break;
            }
            default: // a quiz's essay waits for a person
                submission["workflow_state"] = "pending_review";
                submission["submitted_at"] = now;
                submission["submission_type"] = "online_quiz";
                break;
            }
        }
        m_server.clearRequests();
        awaitTask(changes.loader.getUngraded(bigCourse, CourseLoader::Refresh::changes));
        // A full read names no submitted_since, so its absence marks this refresh as one. The
        // comparison adds 1 or 0.
        fullReads += requestsWith(m_server, "/students/submissions", "submitted_since") == 0;

        // A new copy in every round reads everything from the start, so it owes nothing to earlier
        // refreshes.
        SandboxCopy full(m_server, m_server.token());
        const auto fresh = full.know(bigCourse);
        awaitTask(full.loader.populateCourse(bigCourse));
        awaitTask(full.loader.getUngraded(bigCourse));
        QCOMPARE(ungradedWork(*held), ungradedWork(*fresh));
        // Counts what the refreshed course holds against what Canvas says is waiting. The held
        // side takes its assignments from its own last read, so a stale list would show as well.
        QCOMPARE(waitingByAssignment(*held), canvasCounts(*fresh));
    }
    // The tenth refresh after a full read reads everything.
    QCOMPARE(fullReads, 1);
}

// The work of the assignments held is asked for while the assignment list is
// read; a list that never comes fails the read, and nothing is filed.
void TestCourseLoader::fullReadAsksForHeldAssignmentsAtOnce() {
    // The assignment list below never answers, and the read has to end in TimeoutError, so this
    // copy is built with a short 1500 ms.
    SandboxCopy copy(m_server, m_server.token(), std::chrono::milliseconds(1500));
    const auto info = copy.know(bigCourse);
    awaitTask(copy.loader.populateCourse(bigCourse));
    awaitTask(copy.loader.getUngraded(bigCourse));
    const QStringList before = ungradedWork(*info);
    QVERIFY(!before.isEmpty());

    // With everything graded on the server, the submission lists now bring no waiting work. If
    // they were filed despite the failure, the held work would vanish.
    for (auto& submission : m_server.data()["courses"][0]["submissions"])
        submission["workflow_state"] = "graded";
    m_server.clearRequests();
    m_server.failNext("/assignment_groups$", Failure::hanging());
    // A QCoro task starts running when it is called, so the requests go out before anything awaits
    // it.
    QCoro::Task<> reading = copy.loader.getUngraded(bigCourse);
    // Spins the event loop until at least three work lists have been asked for. The assignment
    // list is still unanswered then, so the ids can only come from the assignments already held.
    QTRY_VERIFY(requestsWith(m_server, "/students/submissions", "assignment_ids") >= 3);
    QCOMPARE(requestsWith(m_server, "/assignment_groups", {}), 1);
    // The task can only be moved, and awaiting it here lets its exception come out.
    QVERIFY_THROWS_EXCEPTION(TimeoutError, awaitTask(std::move(reading)));
    QCOMPARE(ungradedWork(*info), before);
    // The progress text must be cleared on failure too, or it would go on showing a read that has
    // ended.
    QVERIFY(copy.loader.progress().isEmpty());
}

// An assignment added after the course was read has its work read; one
// deleted since has its work dropped, though the server still answers for it.
void TestCourseLoader::fullReadFollowsTheAssignmentsAsTheyAreNow() {
    SandboxCopy copy(m_server, m_server.token());
    const auto info = copy.know(bigCourse);
    awaitTask(copy.loader.populateCourse(bigCourse));
    awaitTask(copy.loader.getUngraded(bigCourse));

    auto& course = m_server.data()["courses"][0];
    QCOMPARE(std::to_string(course["id"].get<long long>()), std::string(bigCourse));
    QVERIFY(!info->ungradedSubmissions().empty());
    // Picks an assignment that is known to have waiting work, so that dropping it makes a visible
    // difference.
    const long long gone = std::stoll(info->ungradedSubmissions().front()->assignmentId);
    auto& assignments = course["assignment_groups"][0]["assignments"];
    // A copy, not a reference, so changing its id and name leaves the assignment it is modelled on
    // as it was.
    auto added = assignments[0];
    added["id"] = 7700001;
    added["name"] = "Homework 9: Added late";
    assignments.push_back(added);
    // Takes the assignment out of the list but leaves its submissions in the server's data. The
    // loader has to drop that work by itself.
    for (auto& group : course["assignment_groups"]) {
        auto& list = group["assignments"];
        for (auto it = list.begin(); it != list.end();)
            it = (*it)["id"].get<long long>() == gone ? list.erase(it) : it + 1;
    }
    // The new work needs a student whose enrollment is active, as work of inactive students is not
    // among the waiting work. The last one found is used.
    long long student = 0;
    for (const auto& enrollment : course["enrollments"])
        if (enrollment["role"] == "StudentEnrollment" && enrollment["enrollment_state"] == "active")
            student = enrollment["user_id"].get<long long>();
    course["submissions"].push_back({{"id", 9900001},
                                     {"assignment_id", 7700001},
                                     {"user_id", student},
                                     {"workflow_state", "submitted"},
                                     {"submitted_at", "2026-12-01T10:00:00Z"},
                                     {"submission_type", "online_upload"},
                                     {"attempt", 1}});
    // The spaces around the id make it match a whole field, so a longer id that contains these
    // digits does not count.
    const auto workOf = [](const QStringList& work, long long assignment) {
        return work.filter(QRegularExpression(" " + QString::number(assignment) + " ")).size();
    };
    // The server has changed but the course has not been read again, so the work is still held.
    // This makes the 0 below mean something.
    QVERIFY(workOf(ungradedWork(*info), gone) > 0);

    awaitTask(copy.loader.getUngraded(bigCourse));
    const QStringList held = ungradedWork(*info);
    QCOMPARE(workOf(held, gone), 0);
    QCOMPARE(workOf(held, 7700001), 1);
    SandboxCopy fresh(m_server, m_server.token());
    const auto reference = fresh.know(bigCourse);
    awaitTask(fresh.loader.populateCourse(bigCourse));
    awaitTask(fresh.loader.getUngraded(bigCourse));
    QCOMPARE(held, ungradedWork(*reference));
}

// The history is read once, a list per assignment, and kept by the
// refreshes: work graded on the server leaves today's figure, whichever way
// the refresh reads.
void TestCourseLoader::historyFollowsTheRefreshes_data() {
    // Chooses how the refresh after the grading reads; both ways must give the same figures.
    QTest::addColumn<bool>("full");
    QTest::newRow("changes") << false;
    QTest::newRow("whole list") << true;
}

void TestCourseLoader::historyFollowsTheRefreshes() {
    QFETCH(bool, full);
    SandboxCopy copy(m_server, m_server.token());
    const auto info = copy.know(bigCourse);
    awaitTask(copy.loader.populateCourse(bigCourse));
    awaitTask(copy.loader.getUngraded(bigCourse));
    m_server.clearRequests();
    awaitTask(copy.loader.getHistory(bigCourse));
    QVERIFY(info->submissionHistory());
    std::set<QString> asked;
    for (const auto& request : m_server.requests()) {
        // Reading the history needs only submission lists; the assignments are taken from the
        // course as held.
        QVERIFY2(request.path.endsWith("/students/submissions"), qPrintable(request.path));
        // Later pages follow the Link header, which need not name it again.
        if (request.query.hasQueryItem("assignment_ids"))
            asked.insert(request.query.queryItemValue("assignment_ids"));
    }
    // As many distinct values of assignment_ids as there are assignments: each one gets its list,
    // also one without work.
    QCOMPARE(asked.size(), info->assignmentsById().size());

    // Works the figures out anew from the course's current history at each call, so the calls
    // before and after the refresh can be compared.
    const auto figures = [&info] {
        return ProgressFigures::of(*info, *info->submissionHistory(), QDateTime::currentDateTime(),
                                   QTimeZone::systemTimeZone());
    };
    const ProgressFigures before = figures();
    // The last figure is today's and must agree with the count of waiting entries that the course
    // gives by itself.
    QCOMPARE(std::size_t(before.course.back()), info->ungradedEntries());

    // Work of one student alone, graded now on the server.
    SubmissionPtr graded;
    // Only work without a graded group will do: it makes one entry of its own, so grading it
    // lowers the figure by exactly 1.
    for (const SubmissionPtr& submission : info->ungradedSubmissions())
        if (!info->gradedGroupOf(*submission)) {
            graded = submission;
            break;
        }
    QVERIFY(graded);
    const std::string now =
        QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    // Sets the fields of a finished grade, with the present time in graded_at so that a refresh by
    // changes can find it.
    for (auto& submission : m_server.data()["courses"][0]["submissions"])
        if (json::textForm(submission, "id") == graded->id) {
            submission["workflow_state"] = "graded";
            submission["graded_at"] = now;
            submission["score"] = 7.0;
            submission["grade"] = "7";
            submission["grade_matches_current_submission"] = true;
        }
    awaitTask(copy.loader.getUngraded(bigCourse, full ? CourseLoader::Refresh::full
                                                      : CourseLoader::Refresh::changes));
    const ProgressFigures after = figures();
    // The history is not read again in between. The refresh itself has to carry the grading into
    // it.
    QCOMPARE(after.course.back(), before.course.back() - 1);
    QCOMPARE(std::size_t(after.course.back()), info->ungradedEntries());
    // The days before keep their figures.
    QCOMPARE(after.course[after.course.size() - 2], before.course[before.course.size() - 2]);
}

// The last test is defined below this line. That works because its slot is declared in the class
// above.
QTEST_GUILESS_MAIN(TestCourseLoader)
// Work of an assignment that hides its students carries the anonymous id
// Canvas names it by, asked for once more with anonymize_user_id; other work
// carries none, and a refresh with nothing new asks nothing more.
void TestCourseLoader::hiddenWorkGetsItsAnonymousIds() {
    SandboxCopy copy(m_server, m_server.token());
    const auto info = copy.know(bigCourse);
    awaitTask(copy.loader.populateCourse(bigCourse));
    // Cleared after the course is loaded, so the requests looked at below are those of the
    // ungraded read.
    m_server.clearRequests();
    awaitTask(copy.loader.getUngraded(bigCourse));

    std::map<std::string, std::string> stored; // submission id -> anonymous id
    for (const auto& submission : m_server.data()["courses"][0]["submissions"])
        stored[std::to_string(submission["id"].get<long long>())] = submission["anonymous_id"];
    std::set<std::string> hiddenAssignments;
    int hidden = 0;
    for (const SubmissionPtr& submission : info->ungradedSubmissions()) {
        const AssignmentPtr assignment = info->assignment(submission->assignmentId);
        QVERIFY(assignment);
        if (!assignment->hidesStudents()) {
            QVERIFY(!submission->anonymousId);
            continue;
        }
        ++hidden;
        hiddenAssignments.insert(submission->assignmentId);
        // The server's own record is the reference. at() throws if a held submission is not among
        // the server's, so a wrong id cannot pass unseen.
        QCOMPARE(submission->anonymousId, std::optional(stored.at(submission->id)));
        QVERIFY(submission->userId != "null"); // the claims still see the student
    }
    // Guards on the seed data: there must be hidden work at all, and all of it in one assignment,
    // as the check of the requests below expects a single list.
    QVERIFY(hidden >= 3);
    QCOMPARE(hiddenAssignments.size(), std::size_t(1));

    // Collects the assignments asked for with anonymize_user_id. The parameter is read with and
    // without brackets, so either spelling is found.
    QStringList anonymized;
    for (const auto& request : m_server.requests())
        if (request.query.hasQueryItem("anonymize_user_id"))
            anonymized << request.query.allQueryItemValues("assignment_ids[]").join(',') +
                              request.query.allQueryItemValues("assignment_ids").join(',');
    anonymized.removeDuplicates(); // one list, perhaps of several pages
    QCOMPARE(anonymized, QStringList{QString::fromStdString(*hiddenAssignments.begin())});

    // The ids must survive a refresh without being asked for again: no such request is made, and
    // as many submissions carry one as before.
    m_server.clearRequests();
    awaitTask(copy.loader.getUngraded(bigCourse, CourseLoader::Refresh::changes));
    QCOMPARE(requestsWith(m_server, "/students/submissions", "anonymize_user_id"), 0);
    QCOMPARE(std::count_if(info->ungradedSubmissions().begin(), info->ungradedSubmissions().end(),
                           [](const SubmissionPtr& s) { return bool(s->anonymousId); }),
             hidden);
}

#include "tst_course_loader.moc"
