// Opening a large course: ServerInfoNotifier::populateCourse followed by
// getUngraded, against the in-process sandbox over loopback HTTPS.
//
// The course is generated into the sandbox's data: 2,000 students, 8 staff
// (the sandbox's default teacher among them), 300 groups in two group sets
// (200 project teams of 10, 100 lab groups of 20; every student is in one of
// each), 4 assignment groups with 40 assignments (the 8 project assignments
// are group work), 20,000 submitted submissions (10 per student; those of
// project assignments carry their team) and a grading configuration file that
// uses every grading mode.
//
// Method. The sandbox runs on a thread of its own, so its work can be told
// apart from the client's. Each iteration opens the course with a fresh
// ServerInfoNotifier (own settings, data directory and keyring entry; set up
// and getCourses() run outside the measurement), so users/self is asked too.
// Reported per iteration:
//   requests        requests the sandbox received during the load
//   received_MB     reply bodies received by the client (what each reply had
//                   to read when it finished), in 10^6 bytes
//   wall_s          wall-clock time of the whole load
//   client_cpu_s    the client's own CPU time: CPU time of the whole process
//                   minus that of the sandbox's thread (the UI thread with
//                   decoding, parsing and filing, plus Qt's HTTP thread)
//   ui_cpu_s        the UI thread's part of it
//   server_cpu_s    the sandbox thread's CPU time
//   latency_ratio   wall_s / (requests x injected latency); 1.0 would mean
//                   nothing but the injected waits (only with latency)
// Run once with 0 ms and once with 20 ms injected per request. The client's
// CPU time at 0 ms must stay under 2 s.
//
// Needs a keyring: dbus-run-session -- bash tools/in_session bench/bench_course_load
#include "canvas_sandbox.h"
#include "course_info.h"
#include "seed_loader.h"
#include "sandbox_thread.h"
#include "server_info_notifier.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <map>

using velmora::CourseInfo;
using velmora::Json;
using velmora::ServerInfoNotifier;
using velmora::sandbox::CanvasSandbox;
using velmora::sandbox::RecordedRequest;
using velmora::bench::SandboxThread;
using velmora::bench::clockSeconds;
using velmora::bench::runWithSandbox;

namespace {

using Data = nlohmann::ordered_json;

constexpr qint64 courseId = 40321;
constexpr int studentCount = 2000;
constexpr int staffCount = 8; // the default teacher and 7 more
constexpr int teamCount = 200, teamSize = 10;
constexpr int labCount = 100, labSize = 20;
constexpr int assignmentCount = 40;
constexpr int submissionsPerStudent = 10;
constexpr qint64 firstStudent = 710000, firstStaff = 709000;
constexpr qint64 teamSet = 8801, labSet = 8802;
constexpr qint64 firstTeam = 880000, firstLab = 881000;
constexpr qint64 firstAssignment = 450000;

std::string isoTime(int day, int minute) {
    return QDateTime(QDate(2026, 2, 1).addDays(day), QTime(8, 0).addSecs(60 * minute), Qt::UTC)
        .toString(Qt::ISODate)
        .toStdString();
}

// The assignment groups: name, number of assignments, submission type, group work.
struct AssignmentGroupShape {
    const char* name;
    int count;
    const char* submissionType;
    bool groupWork;
    const char* grading; // the mode the configuration file gives its assignments
};
constexpr AssignmentGroupShape assignmentGroupShapes[] = {
    {"Homework", 16, "online_text_entry", false, "byStudent"},
    {"Labs", 12, "online_upload", false, "byStudent"},
    {"Projects", 8, "online_upload", true, "byGroup"},
    {"Exams", 4, "online_upload", false, "single"},
};

void addLargeCourse(Data& data) {
    const qint64 teacher = data["default_user_id"].get<qint64>();
    Data& users = data["users"];
    std::vector<qint64> staff{teacher};
    for (int i = 1; i < staffCount; ++i)
        staff.push_back(firstStaff + i);
    for (int i = 1; i < staffCount; ++i) {
        const std::string n = std::to_string(i);
        users.push_back({{"id", staff[i]},
                         {"name", "Staff Member " + n},
                         {"sortable_name", "Member " + n + ", Staff"},
                         {"short_name", "Staff " + n},
                         {"first_name", "Staff"},
                         {"last_name", "Member " + n},
                         {"created_at", isoTime(-400, i)},
                         {"login_id", "staff" + n + "@staff"},
                         {"sis_user_id", "E" + std::to_string(staff[i])}});
    }
    for (int i = 0; i < studentCount; ++i) {
        const std::string n = std::to_string(i);
        users.push_back({{"id", firstStudent + i},
                         {"name", "Student Number " + n},
                         {"sortable_name", "Number " + n + ", Student"},
                         {"short_name", "Student " + n},
                         {"first_name", "Student"},
                         {"last_name", "Number " + n},
                         {"created_at", isoTime(-200, i % 1440)},
                         {"login_id", "s" + std::to_string(firstStudent + i) + "@students"},
                         {"sis_user_id", "S" + std::to_string(firstStudent + i)}});
    }

    Data course = {{"id", courseId},
                   {"name", "Introduction to Programming 2026"},
                   {"course_code", "PROG2026"},
                   {"sis_course_id", "2026-PROG-100"},
                   {"start_at", isoTime(-30, 0)},
                   {"end_at", isoTime(90, 0)},
                   {"created_at", isoTime(-60, 0)},
                   {"time_zone", "Europe/Amsterdam"},
                   {"files_folder_id", 990001}};
    course["sections"] = Data::array({{{"id", 77001}, {"name", "Lecture"}}});

    Data enrollments = Data::array();
    qint64 enrollmentId = 9900000;
    for (int i = 0; i < staffCount; ++i)
        enrollments.push_back({{"id", enrollmentId++},
                               {"user_id", staff[i]},
                               {"role", i < 2 ? "TeacherEnrollment" : "TaEnrollment"},
                               {"enrollment_state", "active"},
                               {"course_section_id", 77001},
                               {"created_at", isoTime(-50, i)}});
    for (int i = 0; i < studentCount; ++i)
        enrollments.push_back({{"id", enrollmentId++},
                               {"user_id", firstStudent + i},
                               {"role", "StudentEnrollment"},
                               {"enrollment_state", "active"},
                               {"course_section_id", 77001},
                               {"created_at", isoTime(-45, i % 1440)}});
    course["enrollments"] = std::move(enrollments);

    course["group_categories"] = Data::array(
        {{{"id", teamSet}, {"name", "Project Teams"}, {"self_signup", nullptr}, {"role", nullptr}},
         {{"id", labSet}, {"name", "Lab Groups"}, {"self_signup", "enabled"}, {"role", nullptr}}});
    // Members spread over the groups: team t holds students t, t+200, ...;
    // lab l holds students l, l+100, ...
    Data groups = Data::array();
    qint64 membershipId = 5500000;
    auto addGroup = [&](qint64 id, qint64 category, const std::string& name, int first, int count,
                        int stride) {
        Data members = Data::array();
        for (int k = 0; k < count; ++k)
            members.push_back(
                {{"id", membershipId++}, {"user_id", firstStudent + first + k * stride}});
        groups.push_back({{"id", id},
                          {"name", name},
                          {"group_category_id", category},
                          {"created_at", isoTime(-20, first)},
                          {"members", std::move(members)}});
    };
    for (int t = 0; t < teamCount; ++t)
        addGroup(firstTeam + t, teamSet, "Team " + std::to_string(t + 1), t, teamSize, teamCount);
    for (int l = 0; l < labCount; ++l)
        addGroup(firstLab + l, labSet, "Lab " + std::to_string(l + 1), l, labSize, labCount);
    course["groups"] = std::move(groups);

    // Assignments, and the configuration file's record for each.
    Data assignmentGroups = Data::array();
    Data config = {
        {"assignments", Data::object()}, {"students", Data::object()}, {"groups", Data::object()}};
    std::vector<const AssignmentGroupShape*> shapeOf;
    qint64 assignmentId = firstAssignment;
    int position = 0;
    for (const AssignmentGroupShape& shape : assignmentGroupShapes) {
        Data assignments = Data::array();
        for (int k = 0; k < shape.count; ++k, ++assignmentId) {
            const int day = 2 + 3 * int(shapeOf.size() % 30);
            Data assignment = {{"id", assignmentId},
                               {"name", std::string(shape.name) + " " + std::to_string(k + 1)},
                               {"points_possible", 10.0},
                               {"due_at", isoTime(day, 0)},
                               {"grading_type", "points"},
                               {"submission_types", Data::array({shape.submissionType})},
                               {"position", k + 1},
                               {"created_at", isoTime(-30, k)},
                               {"description", "<p>" + std::string(shape.name) + " " +
                                                   std::to_string(k + 1) +
                                                   ". Details are on the course page.</p>"}};
            if (shape.groupWork)
                assignment["group_category_id"] = teamSet;
            assignments.push_back(std::move(assignment));
            const std::string id = std::to_string(assignmentId);
            const bool single = std::string_view(shape.grading) == "single";
            config["assignments"][id] = {
                {"assignmentId", id},
                {"grading", shape.grading},
                {"graderId", single ? Data(std::to_string(staff[k % staffCount])) : Data()}};
            shapeOf.push_back(&shape);
        }
        assignmentGroups.push_back({{"id", 66000 + position},
                                    {"name", shape.name},
                                    {"position", position + 1},
                                    {"group_weight", 25.0},
                                    {"assignments", std::move(assignments)}});
        ++position;
    }
    course["assignment_groups"] = std::move(assignmentGroups);
    for (int i = 0; i < studentCount; ++i) {
        const std::string id = std::to_string(firstStudent + i);
        config["students"][id] = {{"studentId", id},
                                  {"graderId", std::to_string(staff[i % staffCount])}};
    }
    for (int t = 0; t < teamCount; ++t) {
        const std::string id = std::to_string(firstTeam + t);
        config["groups"][id] = {{"groupId", id},
                                {"graderId", std::to_string(staff[t % staffCount])}};
    }

    // 10 submissions per student: assignments s, s+4, ..., s+36 (mod 40).
    Data submissions = Data::array();
    qint64 submissionId = 30000000;
    for (int i = 0; i < studentCount; ++i) {
        for (int k = 0; k < submissionsPerStudent; ++k) {
            const int a = (i + 4 * k) % assignmentCount;
            const AssignmentGroupShape& shape = *shapeOf[std::size_t(a)];
            Data submission = {{"id", submissionId++},
                               {"assignment_id", firstAssignment + a},
                               {"user_id", firstStudent + i},
                               {"workflow_state", "submitted"},
                               {"submitted_at", isoTime(a % 30, i % 600)},
                               {"submission_type", shape.submissionType},
                               {"attempt", 1 + (i + k) % 2}};
            if (std::string_view(shape.submissionType) == "online_text_entry")
                submission["body"] = "<p>My answer to " + std::string(shape.name) +
                                     ", a few sentences of text written by a student.</p>";
            submissions.push_back(std::move(submission));
        }
    }
    course["submissions"] = std::move(submissions);

    course["files"] = Data::array({{{"id", 3390001},
                                    {"display_name", "velmora_config.json"},
                                    {"content_type", "application/json"},
                                    {"content", config.dump()},
                                    {"created_at", isoTime(-10, 0)},
                                    {"updated_at", isoTime(-1, 0)}}});
    data["courses"].push_back(std::move(course));
}

// The sandbox on its own thread and event loop.
// The large course with what loading a seed adds (file uuids and folders).
void seed(Json& data) {
    addLargeCourse(data);
    velmora::sandbox::SeedLoader::complete(data, QDateTime::currentDateTimeUtc());
}

SandboxThread* sandboxThread = nullptr;

// Runs the task to its end; false (with a message) when it threw.
bool finish(QCoro::Task<> task, const char* what) {
    QEventLoop loop;
    bool done = false, failed = false;
    auto run = [&]() -> QCoro::Task<> {
        try {
            co_await task;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s failed: %s\n", what, error.what());
            failed = true;
        }
        done = true;
        loop.quit();
    };
    auto runner = run();
    if (!done)
        loop.exec();
    return !failed;
}

QCoro::Task<> listCourses(ServerInfoNotifier& state) {
    co_await state.getCourses();
}

// One grader's copy of the application with storage of its own.
struct Client {
    QTemporaryDir dir;
    std::unique_ptr<ServerInfoNotifier> state;

    bool open() {
        ServerInfoNotifier::Options options;
        options.keychainService =
            QStringLiteral("velmora-bench-") + QFileInfo(dir.path()).fileName();
        options.settingsFile = dir.filePath(QStringLiteral("settings.ini"));
        options.dataDirectory = dir.path();
        options.transport.caFile = sandboxThread->caFile();
        state = std::make_unique<ServerInfoNotifier>(options);
        // readPrefs() runs once the event loop does and ends with changed().
        QEventLoop restored;
        QObject::connect(state.get(), &ServerInfoNotifier::changed, &restored, &QEventLoop::quit);
        QTimer::singleShot(5000, &restored, &QEventLoop::quit);
        restored.exec();
        return finish(state->setPrefs(sandboxThread->host(), sandboxThread->token()), "setPrefs") &&
               finish(listCourses(*state), "getCourses");
    }
};

// "submissions" for /api/v1/courses/1/students/submissions, "memberships"
// for /api/v1/groups/2/memberships, and so on.
QString requestKind(const RecordedRequest& request) {
    QStringList parts = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    while (!parts.isEmpty() && parts.last().front().isDigit())
        parts.removeLast();
    return parts.isEmpty() ? request.path : parts.last();
}

QCoro::Task<> openCourse(ServerInfoNotifier& state, std::string id) {
    co_await state.populateCourse(id);
    co_await state.getUngraded(id);
}

// Checks that the load filed the whole course.
bool complete(const CourseInfo& info) {
    std::size_t members = 0;
    for (const auto& group : info.groups())
        members += group->memberIds.size();
    std::size_t queued = 0;
    for (const auto& [grader, queue] : info.ungradedByGrader())
        queued += queue->size();
    const bool ok =
        info.students().size() == std::size_t(studentCount) &&
        info.staff().size() == std::size_t(staffCount) &&
        info.groups().size() == std::size_t(teamCount + labCount) &&
        members == std::size_t(teamCount * teamSize + labCount * labSize) &&
        info.assignmentsById().size() == std::size_t(assignmentCount) &&
        info.ungradedSubmissions().size() == std::size_t(studentCount * submissionsPerStudent) &&
        queued == info.ungradedSubmissions().size() &&
        info.configFile().students.size() == std::size_t(studentCount);
    if (!ok)
        std::fprintf(stderr,
                     "incomplete load: %zu students, %zu staff, %zu groups, %zu members, "
                     "%zu assignments, %zu ungraded, %zu queued\n",
                     info.students().size(), info.staff().size(), info.groups().size(), members,
                     info.assignmentsById().size(), info.ungradedSubmissions().size(), queued);
    return ok;
}

void BM_OpenLargeCourse(benchmark::State& state) {
    const int latency = int(state.range(0));
    sandboxThread->onSandbox([latency](CanvasSandbox& s) { s.setLatency(latency); });
    clockid_t uiClock{};
    pthread_getcpuclockid(pthread_self(), &uiClock);

    double wall = 0, client = 0, ui = 0, server = 0, requests = 0, received = 0;
    std::map<QString, int> kinds; // of the last iteration
    for (auto _ : state) {
        Client grader;
        if (!grader.open()) {
            state.SkipWithError("the client could not be set up");
            return;
        }
        sandboxThread->onSandbox([](CanvasSandbox& s) { s.clearRequests(); });
        qint64 bytes = 0;
        const auto counter =
            QObject::connect(grader.state->client().findChild<QNetworkAccessManager*>(),
                             &QNetworkAccessManager::finished,
                             [&bytes](QNetworkReply* reply) { bytes += reply->bytesAvailable(); });

        const double cpu0 = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double server0 = sandboxThread->cpuSeconds();
        const double ui0 = clockSeconds(uiClock);
        const double wall0 = clockSeconds(CLOCK_MONOTONIC);

        const bool ok = finish(openCourse(*grader.state, std::to_string(courseId)), "the load");

        const double iterationWall = clockSeconds(CLOCK_MONOTONIC) - wall0;
        const double serverTime = sandboxThread->cpuSeconds() - server0;
        ui += clockSeconds(uiClock) - ui0;
        client += clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0 - serverTime;
        server += serverTime;
        wall += iterationWall;
        state.SetIterationTime(iterationWall);
        QObject::disconnect(counter);

        int count = 0;
        std::map<QString, int> byKind;
        sandboxThread->onSandbox([&count, &byKind](CanvasSandbox& s) {
            const QList<RecordedRequest> received = s.requests();
            count = int(received.size());
            for (const RecordedRequest& request : received)
                ++byKind[requestKind(request)];
        });
        requests += count;
        kinds = std::move(byKind);
        received += double(bytes);
        if (!ok || !complete(*grader.state->courseInfo(std::to_string(courseId)))) {
            state.SkipWithError("the course did not load");
            return;
        }
    }
    const double runs = double(state.iterations());
    state.counters["requests"] = requests / runs;
    state.counters["received_MB"] = received / runs / 1e6;
    state.counters["wall_s"] = wall / runs;
    state.counters["client_cpu_s"] = client / runs;
    state.counters["ui_cpu_s"] = ui / runs;
    state.counters["server_cpu_s"] = server / runs;
    if (latency > 0)
        state.counters["latency_ratio"] = wall / (requests * latency * 1e-3);
    std::printf("\nOpening the large course with %d ms latency per request (mean of %d):\n"
                "  requests %.0f, reply bodies %.2f MB, wall %.3f s\n"
                "  client CPU %.3f s (UI thread %.3f s), sandbox CPU %.3f s\n",
                latency, int(runs), requests / runs, received / runs / 1e6, wall / runs,
                client / runs, ui / runs, server / runs);
    std::printf("  requests by kind:");
    for (const auto& [kind, count] : kinds)
        std::printf(" %s %d,", qPrintable(kind), count);
    std::printf("\n");
    if (latency > 0)
        std::printf("  wall / (requests x %d ms) = %.3f\n", latency,
                    wall / (requests * latency * 1e-3));
    else
        std::printf("  client CPU %s the 2 s limit\n",
                    client / runs < 2.0 ? "is under" : "EXCEEDS");
    sandboxThread->onSandbox([](CanvasSandbox& s) { s.setLatency(0); });
}
BENCHMARK(BM_OpenLargeCourse)
    ->ArgName("latency_ms")
    ->Arg(0)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_OpenLargeCourse)
    ->ArgName("latency_ms")
    ->Arg(20)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    return velmora::bench::mainWithSandbox(argc, argv, seed, sandboxThread);
}
