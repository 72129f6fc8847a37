// Replies that never end, against a loopback HTTP server of this benchmark's
// own running on a thread of its own: a 500 MB page, a body without a length
// that never ends, chunks that never end, and a reply that sends one byte
// every 5 s; besides, a compressed body that expands to 1 GB. The transport runs with its real
// limits (64 MB per reply, 80 s per request, 60 s transfer time-out); each case must end with the
// message the user sees within 90 s, and the process must stay under 600 MB.
//
// Reported per case:
//   seconds          from the request to the message
//   peak_MB          the process's peak resident memory during the case
//                    (VmHWM, reset before it through /proc/self/clear_refs)
//   peak_rise_MB     the same less the resident memory before the case
//   sent_MB          what the server had handed to its socket by then
#include "canvas/canvas_transport.h"
#include "support/failure_text.h"
#include "hostile_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <future>

using velmora::CanvasTransport;
using velmora::test::HostileServer;
using namespace std::chrono_literals;

namespace {

// "VmHWM" or "VmRSS" of this process, in MB.
double statusMb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The message a GET of `options`'s reply ends with, and how long it took.
void measure(benchmark::State& state, const char* what, HostileServer::Options options,
             const QString& expected) {
    struct Serving {
        QUrl url;
        QEventLoop* loop = nullptr;
        std::function<qint64()> sent;
    };
    std::promise<Serving> ready;
    std::unique_ptr<QThread> thread(QThread::create([&ready, options] {
        HostileServer server(options);
        QEventLoop loop;
        server.listen();
        ready.set_value({server.url(), &loop, [&server] {
                             return server.bytesSent();
                         }});
        loop.exec();
    }));
    thread->start();
    const Serving serving = ready.get_future().get();

    for (auto _ : state) {
        CanvasTransport transport;
        resetPeak();
        const double before = statusMb("VmRSS:");
        QEventLoop loop;
        QString message = QStringLiteral("no error");
        QElapsedTimer clock;
        clock.start();
        auto run = [&]() -> QCoro::Task<> {
            try {
                co_await transport.get(serving.url, std::nullopt);
            } catch (const std::exception&) {
                message = velmora::failureText(std::current_exception());
            }
            loop.quit();
        };
        auto task = run();
        if (!task.isReady())
            loop.exec();
        const double seconds = double(clock.elapsed()) / 1000.0;
        const double peak = statusMb("VmHWM:");
        state.counters["seconds"] = seconds;
        state.counters["peak_MB"] = peak;
        state.counters["peak_rise_MB"] = peak - before;
        state.counters["sent_MB"] = double(serving.sent()) / (1024.0 * 1024.0);
        std::printf("%s: \"%s\" after %.2f s, peak %.0f MB (%.0f MB more than before)\n", what,
                    qPrintable(message), seconds, peak, peak - before);
        if (message != expected)
            state.SkipWithError("not the expected message");
        else if (seconds > 90 || peak > 600)
            state.SkipWithError("over 90 s or 600 MB");
    }
    QMetaObject::invokeMethod(serving.loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->wait();
}

const QString tooLarge = QStringLiteral("the server's reply was too large (more than 64 MB)");
const QString late = QStringLiteral("the server did not answer in time");

void BM_Page500MB(benchmark::State& state) {
    measure(state, "500 MB page", {HostileServer::Reply::page, 500LL * 1024 * 1024}, tooLarge);
}
void BM_EndlessBody(benchmark::State& state) {
    measure(state, "endless body", {HostileServer::Reply::endlessBody}, tooLarge);
}
void BM_EndlessChunks(benchmark::State& state) {
    measure(state, "endless chunks", {HostileServer::Reply::endlessChunks}, tooLarge);
}
void BM_Compressed1GB(benchmark::State& state) {
    measure(state, "1 GB expanded from 1 MB", {HostileServer::Reply::compressed, 1LL << 30},
            tooLarge);
}
void BM_OneBytePer5s(benchmark::State& state) {
    measure(state, "one byte per 5 s", {HostileServer::Reply::trickledBody, 1000, 5s}, late);
}

BENCHMARK(BM_Page500MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_EndlessBody)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_EndlessChunks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Compressed1GB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_OneBytePer5s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
