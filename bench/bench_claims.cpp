// Several copies of the application claiming students in one course at once,
// against the sandbox on its own thread with latency on every reply: how many
// claims are lost (none may be), how long after the last claim every copy and
// the server agree, and how many requests each claim costs.
//
// Five copies (five staff members' tokens), forty claims each at random
// moments over ten seconds, every copy reloading the configuration at random
// intervals of one to three seconds, the product's arrival check after each
// upload. Agreement: every copy holds exactly the server's file and has
// nothing left to send.

#include "support/background_work.h"
#include "canvas/canvas_session.h"
#include "canvas/canvas_transport.h"
#include "sync/config_sync.h"
#include "course/course_loader.h"
#include "sandbox_thread.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>
#include <memory>

using namespace velmora;
using velmora::bench::SandboxThread;

namespace {

constexpr const char* courseId = "31207";
constexpr int copyCount = 5;
constexpr int claimsPerCopy = 40;
const char* const staffIds[copyCount] = {"50412", "50417", "50419", "50424", "50429"};

SandboxThread* sandboxThread = nullptr;

struct Copy {
    std::string userId;
    CanvasTransport transport;
    CanvasSession session;
    CourseLoader loader;
    BackgroundWork work;
    ConfigSync sync;

    Copy(std::string user, const QString& token)
        : userId(std::move(user))
        , transport(CanvasTransport::Options{sandboxThread->caFile(), std::chrono::seconds(30)})
        , session(transport,
                  [token] {
                      return CanvasTransport::Credentials{sandboxThread->host(), token};
                  })
        , loader(session)
        , sync(
              session, [this](const std::string& id) { return loader.courseInfo(id); }, work,
              options()) {
        loader.addCourseInfo(Course{courseId, "Bench course", {}});
    }

    ConfigSync::Options options() {
        ConfigSync::Options options;
        options.currentUser = [this] {
            return userId;
        };
        return options;
    }
};

// Runs the event loop until `done` holds or `limit` passes; false on time-out.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count())
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

QByteArray serverFile() {
    QByteArray content;
    sandboxThread->onSandbox([&](sandbox::CanvasSandbox& server) {
        content = server.fileContent(31207, ConfigSync::fileName);
    });
    return content;
}

int requestCount(bool uploadsOnly) {
    int count = 0;
    sandboxThread->onSandbox([&](sandbox::CanvasSandbox& server) {
        for (const auto& request : server.requests())
            count +=
                !uploadsOnly || (request.method == "POST" && request.host == server.uploadHost());
    });
    return count;
}

void BM_ConcurrentClaims(benchmark::State& state) {
    const int latency = int(state.range(0));
    std::vector<QString> tokens;
    sandboxThread->onSandbox([&](sandbox::CanvasSandbox& server) {
        server.loadData(sandbox::CanvasSandbox::defaultSeedFile());
        server.setLatency(latency);
        for (const char* id : staffIds)
            tokens.push_back(server.tokenFor(QString::fromLatin1(id)));
    });

    for (auto _ : state) {
        std::vector<std::unique_ptr<Copy>> copies;
        for (int c = 0; c < copyCount; ++c)
            copies.push_back(std::make_unique<Copy>(staffIds[c], tokens[std::size_t(c)]));
        // Every copy has the course open.
        int opened = 0;
        for (auto& copy : copies)
            copy->work.start(
                [](Copy& c, int& n) -> QCoro::Task<> {
                    co_await c.sync.getConfigFile(courseId);
                    ++n;
                }(*copy, opened),
                QStringLiteral("opening"));
        if (!runUntil([&] { return opened == copyCount; }, std::chrono::seconds(60))) {
            state.SkipWithError("the copies did not open the course");
            return;
        }
        sandboxThread->onSandbox([](sandbox::CanvasSandbox& server) { server.clearRequests(); });

        QRandomGenerator random(20261216);
        bool reloading = true;
        std::function<void(Copy*)> reload = [&](Copy* copy) {
            if (!reloading)
                return;
            copy->work.startPeriodic(copy->sync.getConfigFile(courseId), QStringLiteral("reload"),
                                     QStringLiteral("reloading"));
            QTimer::singleShot(1000 + random.bounded(2000), [&, copy] { reload(copy); });
        };
        for (auto& copy : copies)
            QTimer::singleShot(random.bounded(2000), [&, copy = copy.get()] { reload(copy); });

        int pending = copyCount * claimsPerCopy;
        QElapsedTimer lastClaim;
        for (int c = 0; c < copyCount; ++c) {
            for (int n = 0; n < claimsPerCopy; ++n) {
                const std::string student = "bench-" + std::to_string(c) + "-" + std::to_string(n);
                QTimer::singleShot(random.bounded(10000), [&, c, student] {
                    copies[std::size_t(c)]->sync.setStudentGrading(
                        courseId, student, {student, copies[std::size_t(c)]->userId});
                    if (--pending == 0)
                        lastClaim.start();
                });
            }
        }
        runUntil([&] { return pending == 0; }, std::chrono::seconds(60));

        const auto agreed = [&] {
            const std::string onServer = serverFile().toStdString();
            for (auto& copy : copies)
                if (copy->sync.hasUnsavedConfig(courseId) ||
                    copy->loader.courseInfo(courseId)->configFile().toText() != onServer)
                    return false;
            return true;
        };
        const bool settled = runUntil(agreed, std::chrono::seconds(120));
        const double settleSeconds = double(lastClaim.elapsed()) / 1000.0;
        reloading = false;
        state.SetIterationTime(settleSeconds);

        const Json onServer = Json::parse(serverFile().toStdString());
        int lost = 0;
        for (int c = 0; c < copyCount; ++c)
            for (int n = 0; n < claimsPerCopy; ++n) {
                const std::string student = "bench-" + std::to_string(c) + "-" + std::to_string(n);
                const Json* entry = json::member(onServer["students"], student.c_str());
                lost += !entry || (*entry)["graderId"] != staffIds[c];
            }
        const int claims = copyCount * claimsPerCopy;
        state.counters["claims"] = claims;
        state.counters["claims_lost"] = lost;
        state.counters["agreed"] = settled ? 1 : 0;
        state.counters["settle_s"] = settleSeconds;
        state.counters["requests_per_claim"] = double(requestCount(false)) / claims;
        state.counters["uploads_per_claim"] = double(requestCount(true)) / claims;
        // Let the last checks and uploads end before the copies go.
        runUntil([] { return false; }, std::chrono::milliseconds(500));
    }
    sandboxThread->onSandbox([](sandbox::CanvasSandbox& server) { server.setLatency(0); });
}

BENCHMARK(BM_ConcurrentClaims)
    ->ArgName("latency_ms")
    ->Arg(20)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    return bench::mainWithSandbox(
        argc, argv, [](nlohmann::ordered_json&) {}, sandboxThread);
}
