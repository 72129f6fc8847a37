// Benchmarks of the staff panel and the grader report.
//
//   BM_StaffPanelRebuild  one rebuild of the staff panel's rows, as every
//                         change report of the application state causes, for
//                         a course with 50 staff, 5,000 students, 500 groups,
//                         100 assignments and 100,000 ungraded submissions
//                         distributed into the graders' queues. Bound: 16 ms.
//   BM_StaffPanelBars     the same rebuild with every row's queue bar read
//                         as the list shows it (segments by age, the share
//                         of the shared scale, the spoken figures), all
//                         100,000 submissions in the queues (every
//                         assignment graded by student, every student
//                         claimed), a quarter of the work past its
//                         grade-by date. Bound: 16 ms.
//   BM_ReportPdf          the grader report of 500 staff drawn as a PDF
//                         document and written to a file. Bound: 1 s.
//
// The figures and their bounds are printed after the table. Runs without a
// display (offscreen) and without a keyring: the application state is made
// from a preferences file and filled directly.
#include "views/shell/app_state.h"
#include "views/report/report_writer.h"
#include "app/server_info_notifier.h"
#include "views/staff/staff_list_model.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <string>

namespace velmora {
namespace {

constexpr int kStaff = 50;
constexpr int kStudents = 5'000;
constexpr int kGroups = 500;
constexpr int kAssignments = 100;
constexpr int kSubmissions = 100'000;
constexpr int kReportStaff = 500;
const std::string kCourseId = "4821";

std::string staffId(int s) {
    return std::to_string(190'000 + s);
}
std::string studentId(int k) {
    return std::to_string(210'000 + k);
}
std::string groupId(int g) {
    return std::to_string(7'300 + g);
}
std::string assignmentId(int a) {
    return std::to_string(45'000 + a);
}

Json person(const std::string& id, const std::string& name, const char* type) {
    return Json{
        {"user_id", id},
        {"type", type},
        {"user",
         {{"id", id}, {"name", name}, {"login_id", name + "@uni"}, {"sis_user_id", "S" + id}}}};
}

// Every grading mode in use: a fifth of the assignments each.
Grading modeOf(int a) {
    return allGradings[std::size_t(a % 5)];
}

// With `allQueued`, every submission lands in a grader's queue.
void fillCourse(CourseInfo& course, bool allQueued) {
    std::vector<Json> enrollments;
    for (int s = 0; s < kStaff; ++s)
        enrollments.push_back(person(staffId(s), "Staff Member " + std::to_string(s),
                                     s < 5 ? "TeacherEnrollment" : "TaEnrollment"));
    for (int k = 0; k < kStudents; ++k)
        enrollments.push_back(
            person(studentId(k), "Student " + std::to_string(k), "StudentEnrollment"));
    course.setEnrollments(enrollments);

    std::vector<Json> groups;
    for (int g = 0; g < kGroups; ++g)
        groups.push_back(
            {{"id", groupId(g)}, {"name", "Team " + std::to_string(g)}, {"members_count", 10}});
    course.setGroups(groups);

    Json assignments = Json::array();
    for (int a = 0; a < kAssignments; ++a)
        assignments.push_back(
            {{"id", assignmentId(a)}, {"name", "Assignment " + std::to_string(a)}});
    course.setAssignmentGroups({Json{{"name", "Work"}, {"assignments", assignments}}});

    ConfigFile config;
    const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    for (int a = 0; a < kAssignments; ++a) {
        AssignmentGrading entry{assignmentId(a), allQueued ? Grading::byStudent : modeOf(a),
                                staffId(a % kStaff)};
        // Overdue work in every bar.
        if (allQueued && a % 4 == 0)
            entry.gradeBy = std::chrono::year_month_day(today - std::chrono::days(3));
        config.assignments.insert_or_assign(assignmentId(a), std::move(entry));
    }
    // Most students and groups claimed, round robin.
    for (int k = 0; k < kStudents; ++k)
        config.students.insert_or_assign(
            studentId(k),
            StudentGrading{studentId(k),
                           k % 7 == 0 && !allQueued ? std::nullopt
                                                    : std::optional(staffId(k % kStaff))});
    for (int g = 0; g < kGroups; ++g)
        config.groups.insert_or_assign(groupId(g), GroupGrading{groupId(g), staffId(g % kStaff)});
    course.setConfigFile(std::move(config));

    std::vector<SubmissionPtr> submissions;
    submissions.reserve(kSubmissions);
    const std::int64_t now = DateTime::nowUtc().toEpochMicros();
    for (int i = 0; i < kSubmissions; ++i) {
        auto s = std::make_shared<Submission>();
        const int student = i % kStudents;
        s->id = std::to_string(9'000'000 + i);
        s->assignmentId = assignmentId((i / kStudents) % kAssignments);
        s->userId = studentId(student);
        s->workflowState = "submitted";
        // Spread over the last three weeks.
        s->submittedAt = DateTime::fromUtcMicros(now - std::int64_t(i % 1'814'400) * 1'000'000);
        s->groupId = groupId(student / 10);
        submissions.push_back(std::move(s));
    }
    course.setUngradedSubmissions(std::move(submissions));
}

std::size_t g_queued = 0;
std::size_t g_barsQueued = 0;
double g_rebuildMs = 0;
double g_barsMs = 0;
double g_reportMs = 0;

// The application state over a course filled as above, with the staff panel's
// model on it.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<ServerInfoNotifier> notifier;
    std::unique_ptr<AppState> state;
    std::unique_ptr<StaffListModel> model;

    std::size_t queued = 0;

    explicit Fixture(bool allQueued = false) {
        QDir(dir.path()).mkpath("data");
        QFile prefs(dir.path() + "/data/preferences.json");
        if (!prefs.open(QIODevice::WriteOnly))
            qFatal("cannot write the preferences file");
        prefs.write(R"({"courses":[{"id":"4821","name":"Large course"}],"favorites":[]})");
        prefs.close();
        ServerInfoNotifier::Options options;
        options.keychainService =
            QStringLiteral("VelmoraBenchStaff-%1").arg(qApp->applicationPid());
        options.settingsFile = dir.path() + "/settings.ini";
        options.dataDirectory = dir.path() + "/data";
        notifier = std::make_unique<ServerInfoNotifier>(options);
        // The course is filed as soon as the preferences are read.
        QElapsedTimer waited;
        waited.start();
        while (!notifier->courseInfo(kCourseId) && waited.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!notifier->courseInfo(kCourseId))
            qFatal("the course was not filed");
        state = std::make_unique<AppState>(notifier.get());
        fillCourse(*notifier->courseInfo(kCourseId), allQueued);
        model = std::make_unique<StaffListModel>();
        model->setCourseId(QString::fromStdString(kCourseId));
        if (model->rowCount() != kStaff)
            qFatal("the staff panel has %d rows", model->rowCount());
        for (const auto& [grader, queue] : notifier->courseInfo(kCourseId)->ungradedByGrader())
            queued += queue->size();
    }
};

void BM_StaffPanelRebuild(benchmark::State& state) {
    Fixture fixture;
    g_queued = fixture.queued;
    QElapsedTimer timer;
    std::int64_t total = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        timer.start();
        Q_EMIT fixture.notifier->changed();
        total += timer.nsecsElapsed();
        ++runs;
        benchmark::DoNotOptimize(fixture.model->rowCount());
    }
    g_rebuildMs = double(total) / double(runs) / 1e6;
    state.counters["rebuild_ms"] = g_rebuildMs;
}
BENCHMARK(BM_StaffPanelRebuild)->Unit(benchmark::kMillisecond);

void BM_StaffPanelBars(benchmark::State& state) {
    Fixture fixture(true);
    g_barsQueued = fixture.queued;
    StaffListModel& model = *fixture.model;
    QElapsedTimer timer;
    std::int64_t total = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        timer.start();
        Q_EMIT fixture.notifier->changed();
        double shares = 0;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row);
            benchmark::DoNotOptimize(index.data(StaffListModel::LoadSegmentsRole));
            benchmark::DoNotOptimize(index.data(StaffListModel::LoadTextRole));
            shares += index.data(StaffListModel::LoadShareRole).toDouble();
        }
        total += timer.nsecsElapsed();
        ++runs;
        benchmark::DoNotOptimize(shares);
    }
    g_barsMs = double(total) / double(runs) / 1e6;
    state.counters["rebuild_ms"] = g_barsMs;
}
BENCHMARK(BM_StaffPanelBars)->Unit(benchmark::kMillisecond);

void BM_ReportPdf(benchmark::State& state) {
    QStringList names;
    for (int s = 0; s < kReportStaff; ++s)
        names << QStringLiteral("Staff Member %1 of the Large Course").arg(s);
    QTemporaryDir dir;
    const QString path = dir.path() + "/foo.pdf";
    QElapsedTimer timer;
    std::int64_t total = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        timer.start();
        ReportWriter::writeFile(
            path, ReportWriter::renderPdf(QStringLiteral("Report for Course Large"), names));
        total += timer.nsecsElapsed();
        ++runs;
    }
    g_reportMs = double(total) / double(runs) / 1e6;
    state.counters["export_ms"] = g_reportMs;
}
BENCHMARK(BM_ReportPdf)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmora

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nstaff panel rebuild, 50 staff, 100,000 submissions (%zu in queues): %.2f ms "
                "(bound 16 ms) %s\n",
                velmora::g_queued, velmora::g_rebuildMs, velmora::g_rebuildMs < 16 ? "ok" : "OVER");
    std::printf("staff panel rebuild with every bar read (%zu in queues): %.2f ms (bound 16 ms) "
                "%s\n",
                velmora::g_barsQueued, velmora::g_barsMs, velmora::g_barsMs < 16 ? "ok" : "OVER");
    std::printf("report of 500 staff to PDF: %.1f ms (bound 1000 ms) %s\n", velmora::g_reportMs,
                velmora::g_reportMs < 1000 ? "ok" : "OVER");
    return 0;
}
