// Opening a large course: ServerInfoNotifier::populateCourse followed by
// getUngraded, against the in-process sandbox over HTTPS, with 0, 20 and 100
// ms added to every reply and 1 or 3 requests in flight; the same against a
// client that sends today's requests one after the other with the first
// design's page sizes (BM_OpenAgainstFirstDesign, ratios with their spread);
// opening the course again from what was kept on disk; the periodic refresh
// when nothing changed.
//
// The large course is generated into the sandbox's data: 2,000 students, 8
// staff (the sandbox's default teacher among them), 300 groups in two group
// sets (200 project teams of 10, 100 lab groups of 20; every student is in one
// of each), 4 assignment groups with 40 assignments (the 8 project
// assignments are group work), 20,000 submitted submissions (10 per student;
// those of project assignments carry their team) and a grading configuration
// file that uses every grading mode. With VELMORA_BENCH_HUGE=1 a course ten
// times as large is added (20,000 students, 2,000 groups, 200,000
// submissions) for the memory figure.
//
// Method. The sandbox runs on a thread of its own, so its work can be told
// apart from the client's. Each iteration opens the course with a fresh
// ServerInfoNotifier (own settings, data directory and keyring entry; set up
// and getCourses() run outside the measurement), so users/self is asked too.
// Reported per iteration:
//   requests          requests the sandbox received during the load
//   received_MB       reply bodies received by the client, in 10^6 bytes
//   wall_s            wall-clock time of the whole load
//   client_cpu_s      the client's own CPU time: CPU time of the whole process
//                     minus that of the sandbox's thread (the UI thread with
//                     decoding, parsing and filing, plus Qt's HTTP thread)
//   ui_cpu_s          the UI thread's part of it
//   server_cpu_s      the sandbox thread's CPU time
//   *_ms_per_page     client and UI-thread CPU per request (nearly all are
//                     list pages; a submission page holds 100 submissions)
//   longest_stall_ms  the longest time the UI thread's event loop did not turn
//   heap_peak_rise_MB the peak of the heap in use during the load, less what
//                     was in use before it (the sandbox's data)
//   latency_ratio     wall_s / (requests x injected latency)
//
// Needs a keyring: dbus-run-session -- bash tools/in_session bench/bench_course_load
#include "canvas_sandbox.h"
#include "course/course_info.h"
#include "large_course.h"
#include "sandbox_thread.h"
#include "seed_loader.h"
#include "app/server_info_notifier.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <map>
#include <thread>

using velmora::CourseInfo;
using velmora::Json;
using velmora::ServerInfoNotifier;
using velmora::bench::clockSeconds;
using velmora::bench::runWithSandbox;
using velmora::bench::SandboxThread;
using velmora::sandbox::CanvasSandbox;
using velmora::sandbox::RecordedRequest;
using namespace velmora::bench::large_course;

namespace {

bool hugeSeeded() {
    return qEnvironmentVariableIntValue("VELMORA_BENCH_HUGE") == 1;
}

// The sandbox on its own thread and event loop.
// The large course with what loading a seed adds (file uuids and folders).
void seed(Json& data) {
    addCourse(data, large);
    if (hugeSeeded())
        addCourse(data, huge);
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
    ServerInfoNotifier::Options options;
    std::unique_ptr<ServerInfoNotifier> state;

    bool open(int inFlight) {
        options.keychainService =
            QStringLiteral("velmora-bench-") + QFileInfo(dir.path()).fileName();
        options.settingsFile = dir.filePath(QStringLiteral("settings.ini"));
        options.dataDirectory = dir.path();
        options.transport.caFile = sandboxThread->caFile();
        options.transport.requestsInFlight = inFlight;
        options.cacheSaveDelay = std::chrono::milliseconds(1);
        start();
        return finish(state->setPrefs(sandboxThread->host(), sandboxThread->token()), "setPrefs") &&
               finish(listCourses(*state), "getCourses");
    }
    // A new copy on the same stores, as the next day.
    void start() {
        state.reset();
        state = std::make_unique<ServerInfoNotifier>(options);
        // readPrefs() runs once the event loop does and ends with changed().
        QEventLoop restored;
        QObject::connect(state.get(), &ServerInfoNotifier::startupFinished, &restored,
                         &QEventLoop::quit);
        QTimer::singleShot(5000, &restored, &QEventLoop::quit);
        restored.exec();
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

// What opening a course from the list does: its lists and configuration,
// then (from the course page) its ungraded work.
QCoro::Task<> openCourse(ServerInfoNotifier& state, std::string id) {
    co_await state.populateCourse(id);
    co_await state.getUngraded(id);
}

QCoro::Task<> openKept(ServerInfoNotifier& state, std::string id, bool& kept) {
    kept = co_await state.openCached(id);
}

QCoro::Task<> refreshChanges(ServerInfoNotifier& state, std::string id) {
    co_await state.getUngraded(id, velmora::CourseLoader::Refresh::changes);
}

// Checks that the load filed the whole course.
bool complete(const CourseInfo& info, const Scale& scale) {
    std::size_t members = 0;
    for (const auto& group : info.groups())
        members += group->memberIds.size();
    std::size_t queued = 0;
    for (const auto& [grader, queue] : info.ungradedByGrader())
        queued += queue->size();
    const bool ok =
        info.students().size() == std::size_t(scale.studentCount) &&
        info.staff().size() == std::size_t(scale.staffCount) &&
        info.groups().size() == std::size_t(scale.teamCount + scale.labCount) &&
        members == std::size_t(scale.teamCount * scale.teamSize + scale.labCount * scale.labSize) &&
        info.assignmentsById().size() == std::size_t(assignmentCount) &&
        info.ungradedSubmissions().size() ==
            std::size_t(scale.studentCount * scale.submissionsPerStudent) &&
        queued == info.ungradedEntries() &&
        info.configFile().students.size() == std::size_t(scale.studentCount);
    if (!ok)
        std::fprintf(stderr,
                     "incomplete load: %zu students, %zu staff, %zu groups, %zu members, "
                     "%zu assignments, %zu ungraded, %zu queued\n",
                     info.students().size(), info.staff().size(), info.groups().size(), members,
                     info.assignmentsById().size(), info.ungradedSubmissions().size(), queued);
    return ok;
}

// The longest time the UI thread's event loop could not turn while it runs:
// a timer asks to run every 2 ms and notes the largest gap between turns. A
// frame cannot be drawn during such a gap.
class StallProbe {
public:
    StallProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_last = 0;
        m_timer.start(2);
    }
    double longestMs() const { return double(m_longest) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0, m_longest = 0;
};

// The peak of the heap in use while it runs, less what was in use at the
// start: sampled every 20 ms from a thread of its own (mallinfo2 walks the
// heap's free lists under its locks: sampling more often slows the load
// itself). Its CPU time is not the client's and is left out of client_cpu_s. The sandbox's
// data is in use before the start; its own work per request is small and
// short-lived, so nearly all of the rise is the client's.
class HeapProbe {
public:
    HeapProbe()
        : m_start(inUse())
        , m_peak(m_start)
        , m_thread([this] {
            clockid_t clock{};
            pthread_getcpuclockid(pthread_self(), &clock);
            while (!m_stop.load()) {
                m_cpu.store(clockSeconds(clock));
                const std::size_t now = inUse();
                if (now > m_peak.load())
                    m_peak.store(now);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }) {}
    ~HeapProbe() { stop(); }
    void stop() {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }
    double peakRiseMB() const { return double(m_peak.load() - m_start) / 1e6; }
    double cpuSeconds() const { return m_cpu.load(); }

private:
    static std::size_t inUse() {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    }
    std::size_t m_start;
    std::atomic<std::size_t> m_peak;
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_cpu{0};
    std::thread m_thread;
};

// What one opening of a course took.
struct Opening {
    bool ok = false;
    double wall = 0, client = 0, ui = 0, server = 0, received = 0, stall = 0, heap = 0;
    int requests = 0;
    std::map<QString, int> kinds;
};

// The requests today's client sends, one after the other, with the page
// sizes of the first design: enrollment and group lists 50 a page,
// submissions 150 (the sandbox, as Canvas, serves at most 100), membership
// and assignment group lists the server's default, and every group's
// membership list read on its own.
velmora::CourseLoader::ListShape firstDesignShape() {
    velmora::CourseLoader::ListShape shape;
    shape.enrollmentsPerPage = 50;
    shape.groupsPerPage = 50;
    shape.submissionsPerPage = 150;
    shape.membershipsPerPage = 0;
    shape.assignmentGroupsPerPage = 0;
    shape.membersWithGroups = false;
    return shape;
}

// Opens the course once with a fresh client, `inFlight` requests at a time,
// asking for the lists as `shape` says.
Opening openOnce(const Scale& scale, int inFlight, const velmora::CourseLoader::ListShape& shape) {
    Opening result;
    clockid_t uiClock{};
    pthread_getcpuclockid(pthread_self(), &uiClock);
    const std::string id = std::to_string(scale.courseId);
    Client grader;
    if (!grader.open(inFlight)) {
        std::fprintf(stderr, "the client could not be set up\n");
        return result;
    }
    grader.state->loader().setListShape(shape);
    sandboxThread->onSandbox([](CanvasSandbox& s) { s.clearRequests(); });
    qint64 bytes = 0;
    const auto counter =
        QObject::connect(grader.state->client().findChild<QNetworkAccessManager*>(),
                         &QNetworkAccessManager::finished,
                         [&bytes](QNetworkReply* reply) { bytes += reply->bytesAvailable(); });

    HeapProbe heapProbe;
    StallProbe stallProbe;
    const double cpu0 = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double server0 = sandboxThread->cpuSeconds();
    const double ui0 = clockSeconds(uiClock);
    const double wall0 = clockSeconds(CLOCK_MONOTONIC);

    const bool ok = finish(openCourse(*grader.state, id), "the load");

    result.wall = clockSeconds(CLOCK_MONOTONIC) - wall0;
    result.server = sandboxThread->cpuSeconds() - server0;
    result.ui = clockSeconds(uiClock) - ui0;
    heapProbe.stop();
    result.client =
        clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0 - result.server - heapProbe.cpuSeconds();
    result.stall = stallProbe.longestMs();
    result.heap = heapProbe.peakRiseMB();
    QObject::disconnect(counter);
    result.received = double(bytes);
    sandboxThread->onSandbox([&result](CanvasSandbox& s) {
        const QList<RecordedRequest> received = s.requests();
        result.requests = int(received.size());
        for (const RecordedRequest& request : received)
            ++result.kinds[requestKind(request)];
    });
    result.ok = ok && complete(*grader.state->courseInfo(id), scale);
    return result;
}

void printKinds(const std::map<QString, int>& kinds) {
    std::printf("  requests by kind:");
    for (const auto& [kind, count] : kinds)
        std::printf(" %s %d,", qPrintable(kind), count);
    std::printf("\n");
}

// Opening the course: range(0) the latency per reply in ms, range(1) the
// requests in flight (1: one after the other), range(2) 1 for the huge course.
void BM_OpenLargeCourse(benchmark::State& state) {
    const int latency = int(state.range(0));
    const int inFlight = int(state.range(1));
    const Scale& scale = state.range(2) ? huge : large;
    if (state.range(2) && !hugeSeeded()) {
        state.SkipWithError("set VELMORA_BENCH_HUGE=1 to seed the huge course");
        return;
    }
    sandboxThread->onSandbox([latency](CanvasSandbox& s) { s.setLatency(latency); });

    double wall = 0, client = 0, ui = 0, server = 0, requests = 0, received = 0, stall = 0,
           heap = 0, submissionPages = 0;
    std::map<QString, int> kinds; // of the last iteration
    for (auto _ : state) {
        Opening opening = openOnce(scale, inFlight, {});
        state.SetIterationTime(opening.wall);
        if (!opening.ok) {
            state.SkipWithError("the course did not load");
            return;
        }
        wall += opening.wall;
        client += opening.client;
        ui += opening.ui;
        server += opening.server;
        stall = std::max(stall, opening.stall);
        heap = std::max(heap, opening.heap);
        requests += opening.requests;
        submissionPages += opening.kinds[QStringLiteral("submissions")];
        received += opening.received;
        kinds = std::move(opening.kinds);
    }
    const double runs = double(state.iterations());
    const double pages = requests / runs;
    state.counters["requests"] = pages;
    state.counters["received_MB"] = received / runs / 1e6;
    state.counters["wall_s"] = wall / runs;
    state.counters["client_cpu_s"] = client / runs;
    state.counters["ui_cpu_s"] = ui / runs;
    state.counters["server_cpu_s"] = server / runs;
    state.counters["client_ms_per_page"] = client / runs / pages * 1e3;
    state.counters["ui_ms_per_page"] = ui / runs / pages * 1e3;
    state.counters["longest_stall_ms"] = stall;
    state.counters["heap_peak_rise_MB"] = heap;
    if (latency > 0)
        state.counters["latency_ratio"] = wall / (requests * latency * 1e-3);
    std::printf("\nOpening %s (%d students) with %d ms per reply, %d in flight (mean of %d):\n"
                "  requests %.0f (%.0f submission pages), reply bodies %.2f MB, wall %.3f s\n"
                "  client CPU %.3f s (UI thread %.3f s), sandbox CPU %.3f s\n"
                "  per request: client CPU %.3f ms, UI thread %.3f ms\n"
                "  longest UI stall %.1f ms, heap peak rise %.0f MB\n",
                scale.courseId == huge.courseId ? "the huge course" : "the large course",
                scale.studentCount, latency, inFlight, int(runs), pages, submissionPages / runs,
                received / runs / 1e6, wall / runs, client / runs, ui / runs, server / runs,
                client / runs / pages * 1e3, ui / runs / pages * 1e3, stall, heap);
    printKinds(kinds);
    if (latency > 0)
        std::printf("  wall / (requests x %d ms) = %.3f\n", latency,
                    wall / (requests * latency * 1e-3));
    sandboxThread->onSandbox([](CanvasSandbox& s) { s.setLatency(0); });
}
BENCHMARK(BM_OpenLargeCourse)
    ->ArgNames({"latency_ms", "in_flight", "huge"})
    ->Args({0, 3, 0})
    ->Args({0, 1, 0})
    ->Args({20, 1, 0})
    ->Args({20, 3, 0})
    ->Args({20, 6, 0})
    ->Args({100, 1, 0})
    ->Args({100, 3, 0})
    ->Args({20, 3, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// This client against one that sends today's requests one after the other
// with the first design's page sizes (firstDesignShape), side by side: each
// iteration opens the course with both, in turn, so that both see the same
// load on a shared machine. range(0) is the latency per reply in ms. Reported:
// the ratios this / that of wall and client CPU time, the mean and the
// spread (lowest, highest) over the iterations.
void BM_OpenAgainstFirstDesign(benchmark::State& state) {
    const int latency = int(state.range(0));
    sandboxThread->onSandbox([latency](CanvasSandbox& s) { s.setLatency(latency); });
    std::vector<double> wallRatios, cpuRatios;
    Opening last, lastBaseline;
    for (auto _ : state) {
        Opening baseline = openOnce(large, 1, firstDesignShape());
        Opening opening = openOnce(large, 3, {});
        state.SetIterationTime(opening.wall);
        if (!baseline.ok || !opening.ok) {
            state.SkipWithError("the course did not load");
            return;
        }
        wallRatios.push_back(opening.wall / baseline.wall);
        cpuRatios.push_back(opening.client / baseline.client);
        std::printf("  run %zu: first design %d requests, wall %.3f s, client CPU %.3f s; "
                    "this %d requests, wall %.3f s, client CPU %.3f s; "
                    "ratios wall %.3f, CPU %.3f\n",
                    wallRatios.size(), baseline.requests, baseline.wall, baseline.client,
                    opening.requests, opening.wall, opening.client, wallRatios.back(),
                    cpuRatios.back());
        last = std::move(opening);
        lastBaseline = std::move(baseline);
    }
    const auto summary = [](const std::vector<double>& values) {
        double sum = 0;
        for (double value : values)
            sum += value;
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        return std::array<double, 3>{sum / double(values.size()), *low, *high};
    };
    const auto wall = summary(wallRatios);
    const auto cpu = summary(cpuRatios);
    state.counters["wall_ratio"] = wall[0];
    state.counters["wall_ratio_min"] = wall[1];
    state.counters["wall_ratio_max"] = wall[2];
    state.counters["cpu_ratio"] = cpu[0];
    state.counters["cpu_ratio_min"] = cpu[1];
    state.counters["cpu_ratio_max"] = cpu[2];
    state.counters["requests"] = last.requests;
    state.counters["first_design_requests"] = lastBaseline.requests;
    std::printf("\nOpening the large course at %d ms per reply, against the first design "
                "(%zu runs):\n"
                "  wall ratio %.3f (%.3f .. %.3f), client CPU ratio %.3f (%.3f .. %.3f)\n",
                latency, wallRatios.size(), wall[0], wall[1], wall[2], cpu[0], cpu[1], cpu[2]);
    std::printf("  first design, 1 in flight, %d requests\n", lastBaseline.requests);
    printKinds(lastBaseline.kinds);
    std::printf("  this client, 3 in flight, %d requests\n", last.requests);
    printKinds(last.kinds);
    sandboxThread->onSandbox([](CanvasSandbox& s) { s.setLatency(0); });
}
BENCHMARK(BM_OpenAgainstFirstDesign)
    ->ArgName("latency_ms")
    ->Arg(0)
    ->Arg(20)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// Opening a course kept from an earlier run: from the tap until its data is
// filed and announced, the moment the page can show it. The kept course is
// read from disk; Canvas is not asked.
void BM_OpenKeptCourse(benchmark::State& state) {
    const std::string id = std::to_string(large.courseId);
    Client grader;
    if (!grader.open(3) || !finish(openCourse(*grader.state, id), "the load")) {
        state.SkipWithError("the course did not load");
        return;
    }
    // The save runs on the cache's thread right after the load.
    QElapsedTimer settle;
    settle.start();
    const QString file = grader.dir.filePath(QStringLiteral("courses/%1.json").arg(large.courseId));
    while (settle.elapsed() < 10000 && QFileInfo(file).size() == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2000);
    QCoreApplication::processEvents();
    double longest = 0;
    for (auto _ : state) {
        grader.start();
        sandboxThread->onSandbox([](CanvasSandbox& s) { s.clearRequests(); });
        StallProbe probe;
        bool kept = false;
        const double wall0 = clockSeconds(CLOCK_MONOTONIC);
        finish(openKept(*grader.state, id, kept), "opening the kept course");
        const double took = clockSeconds(CLOCK_MONOTONIC) - wall0;
        state.SetIterationTime(took);
        longest = std::max(longest, probe.longestMs());
        int count = 0;
        sandboxThread->onSandbox([&count](CanvasSandbox& s) { count = int(s.requests().size()); });
        if (!kept || count != 0 || !complete(*grader.state->courseInfo(id), large)) {
            state.SkipWithError("the kept course did not open whole without Canvas");
            return;
        }
    }
    state.counters["longest_stall_ms"] = longest;
}
BENCHMARK(BM_OpenKeptCourse)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

// The periodic refresh of the ungraded work when nothing changed.
void BM_RefreshUnchanged(benchmark::State& state) {
    const int latency = int(state.range(0));
    const std::string id = std::to_string(large.courseId);
    Client grader;
    if (!grader.open(3) || !finish(openCourse(*grader.state, id), "the load")) {
        state.SkipWithError("the course did not load");
        return;
    }
    sandboxThread->onSandbox([latency](CanvasSandbox& s) { s.setLatency(latency); });
    double requests = 0;
    for (auto _ : state) {
        sandboxThread->onSandbox([](CanvasSandbox& s) { s.clearRequests(); });
        const double wall0 = clockSeconds(CLOCK_MONOTONIC);
        const bool ok = finish(refreshChanges(*grader.state, id), "the refresh");
        state.SetIterationTime(clockSeconds(CLOCK_MONOTONIC) - wall0);
        int count = 0;
        sandboxThread->onSandbox([&count](CanvasSandbox& s) { count = int(s.requests().size()); });
        requests += count;
        if (!ok || !complete(*grader.state->courseInfo(id), large)) {
            state.SkipWithError("the refresh lost work");
            return;
        }
    }
    state.counters["requests"] = requests / double(state.iterations());
    sandboxThread->onSandbox([](CanvasSandbox& s) { s.setLatency(0); });
}
BENCHMARK(BM_RefreshUnchanged)
    ->ArgName("latency_ms")
    ->Arg(20)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    return velmora::bench::mainWithSandbox(argc, argv, seed, sandboxThread);
}
