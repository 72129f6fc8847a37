// Paging 10,000 submissions (100 pages of 100) from the in-process sandbox
// over loopback HTTPS through CanvasTransport::getPaginated.
//
// What is measured. The client's share is the time per page the client
// spends working, outside waiting for the network, divided by the total
// wall-clock time per page:
//   client share = client CPU time per page / wall-clock time per page
// The client's CPU time is that of every thread of the client: the UI
// thread (setting up each request, Qt's handling of the reply, reading the
// body, decoding and JSON parsing, the coroutine and collecting the elements)
// and Qt's HTTP thread (socket reads, TLS, HTTP). The sandbox runs on a thread
// of its own, so the client's CPU time is the CPU time of the whole process
// minus that of the sandbox's thread (pthread_getcpuclockid). The wall-clock
// time runs from the first request to the last element handed back; freeing
// the elements afterwards is their owner's work and is not counted. The warm
// connection and certificate check are made before the measurement.
//
// Reported per iteration:
//   requests_per_s   pages fetched per second of wall-clock time
//   wall_ms/page     wall-clock time per page
//   client_ms/page   the client's CPU time per page
//   ui_ms/page       the UI thread's part of it
//   http_ms/page     the rest of it: Qt's HTTP thread
//   server_ms/page   the sandbox thread's CPU time per page
//   client_share_%   client CPU / wall-clock time (target: under 20 %)
//   client_of_cpu_%  client CPU / (client CPU + sandbox CPU). Other processes
//                    on the machine stretch the wall-clock time but not the
//                    CPU times, which lowers client_share_%; this figure does
//                    not depend on them and is about what client_share_% is
//                    on an idle machine, where client and sandbox take turns.
//                    Compare the two before trusting client_share_%.
//   ui_share_%       the UI thread's CPU / wall-clock time: the share when Qt's
//                    HTTP thread (socket reads, TLS) is counted as the network
//                    rather than as the client. Shown for comparison only; the
//                    target above is for client_share_%.
#include "canvas/canvas_transport.h"
#include "sandbox_thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <benchmark/benchmark.h>
#include <cstdio>

using velmora::CanvasAddress;
using velmora::CanvasTransport;
using velmora::Json;
using velmora::QueryParams;
using velmora::bench::clockSeconds;
using velmora::bench::runWithSandbox;
using velmora::bench::SandboxThread;

namespace {

constexpr int totalSubmissions = 10'000;
constexpr int perPage = 100;
constexpr qint64 courseId = 31207;

double processCpu() {
    return clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

// Exactly 10,000 submitted submissions in one course.
void seed(Json& data) {
    Json& course = [&]() -> Json& {
        for (Json& c : data["courses"])
            if (c["id"] == courseId)
                return c;
        qFatal("the seed has no course %lld", courseId);
    }();
    std::vector<qint64> students;
    for (const Json& enrollment : course["enrollments"])
        if (enrollment["role"] == "StudentEnrollment" && enrollment["enrollment_state"] == "active")
            students.push_back(enrollment["user_id"].get<qint64>());
    std::vector<qint64> assignments;
    for (const Json& group : course["assignment_groups"])
        for (const Json& assignment : group["assignments"])
            assignments.push_back(assignment["id"].get<qint64>());
    Json submissions = Json::array();
    for (int i = 0; i < totalSubmissions; ++i) {
        submissions.push_back({{"id", 900000 + i},
                               {"assignment_id", assignments[i % assignments.size()]},
                               {"user_id", students[(i / assignments.size()) % students.size()]},
                               {"workflow_state", "submitted"},
                               {"submitted_at", "2026-02-10T09:15:00Z"},
                               {"submission_type", "online_text_entry"},
                               {"attempt", 1},
                               {"body", "<p>An answer of a realistic length, a sentence or "
                                        "two of text written by a student.</p>"}});
    }
    course["submissions"] = std::move(submissions);
}

SandboxThread* sandboxThread = nullptr;

std::vector<Json> fetchAll(CanvasTransport& transport, const QUrl& url,
                           const CanvasTransport::Credentials& login) {
    QEventLoop loop;
    std::vector<Json> result;
    bool failed = false;
    auto run = [&]() -> QCoro::Task<> {
        try {
            result = co_await transport.getPaginated(url, login);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "paging failed: %s\n", error.what());
            failed = true;
        }
        loop.quit();
    };
    auto task = run();
    if (!task.isReady())
        loop.exec();
    if (failed)
        result.clear();
    return result;
}

void BM_PageSubmissions(benchmark::State& state) {
    CanvasTransport transport(CanvasTransport::Options{sandboxThread->caFile(), {}});
    const CanvasTransport::Credentials login{sandboxThread->host(), sandboxThread->token()};
    const QUrl url = CanvasAddress::url(
        login.host, QStringLiteral("/api/v1/courses/%1/students/submissions").arg(courseId),
        QueryParams{{"student_ids", QStringList{"all"}},
                    {"include", QStringList{"group"}},
                    {"workflow_state", QString("submitted")},
                    {"per_page", QString::number(perPage)}});
    // Warm connection and certificate check out of the measurement.
    fetchAll(transport, url, login);

    const int pages = totalSubmissions / perPage;
    double wall = 0, client = 0, ui = 0, server = 0;
    clockid_t mainClock{};
    pthread_getcpuclockid(pthread_self(), &mainClock);
    for (auto _ : state) {
        const double cpu0 = processCpu();
        const double server0 = sandboxThread->cpuSeconds();
        const double main0 = clockSeconds(mainClock);
        const double wall0 = clockSeconds(CLOCK_MONOTONIC);

        const std::vector<Json> all = fetchAll(transport, url, login);

        const double wall1 = clockSeconds(CLOCK_MONOTONIC);
        const double serverTime = sandboxThread->cpuSeconds() - server0;
        client += (processCpu() - cpu0) - serverTime;
        server += serverTime;
        ui += clockSeconds(mainClock) - main0;
        wall += wall1 - wall0;
        if (all.size() != std::size_t(totalSubmissions)) {
            std::fprintf(stderr, "got %zu submissions\n", all.size());
            state.SkipWithError("wrong number of submissions");
            return;
        }
        benchmark::DoNotOptimize(all.data());
    }
    const double runs = double(state.iterations());
    const double msPerPage = 1e3 / (pages * runs);
    state.counters["requests_per_s"] = pages * runs / wall;
    state.counters["wall_ms/page"] = wall * msPerPage;
    state.counters["client_ms/page"] = client * msPerPage;
    state.counters["ui_ms/page"] = ui * msPerPage;
    state.counters["http_ms/page"] = (client - ui) * msPerPage;
    state.counters["server_ms/page"] = server * msPerPage;
    state.counters["client_share_%"] = 100.0 * client / wall;
    state.counters["client_of_cpu_%"] = 100.0 * client / (client + server);
    state.counters["ui_share_%"] = 100.0 * ui / wall;
    std::printf("\nPaging %d submissions, %d pages of %d (mean of %d runs):\n"
                "  %.1f pages/s, wall %.3f ms/page\n"
                "  client CPU %.3f ms/page (UI thread %.3f, HTTP thread %.3f), sandbox CPU %.3f "
                "ms/page\n"
                "  client share %.1f %% of wall-clock time (target: under 20 %%); "
                "client CPU / (client + sandbox CPU) %.1f %%\n"
                "  UI thread alone %.1f %% of wall-clock time\n",
                totalSubmissions, pages, perPage, int(runs), pages * runs / wall, wall * msPerPage,
                client * msPerPage, ui * msPerPage, (client - ui) * msPerPage, server * msPerPage,
                100.0 * client / wall, 100.0 * client / (client + server), 100.0 * ui / wall);
}
BENCHMARK(BM_PageSubmissions)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    return velmora::bench::mainWithSandbox(argc, argv, seed, sandboxThread);
}
