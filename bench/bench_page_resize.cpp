// Resizing the course page of the large course (2,000 students, 300 groups,
// 40 assignments; see large_course.h), loaded and shown as a user opens it, between 640 and 1920 px
// wide, as a user drags the window's edge, with the real screens in this process. On the way the
// page goes from its panels one at a time under tabs to the two-column grid and back.
//
// Method. Frames are made on the UI thread (QSG_RENDER_LOOP=basic, as in
// tst_performance), so every bit of work a resize causes delays a frame. Each
// iteration is one step of 80 px (640, 720, ... 1920 and back down; 640 × 480
// at the narrow end, 1920 × 1080 at the wide one, the height in proportion
// between) and waits for the next frame the window swaps; a 2 ms precise
// timer runs all the while and notes the longest time the event loop did not
// turn, from the resize until 50 ms after it.
// Reported:
//   time              per step: from the resize to the first frame swapped
//                     after it (manual time)
//   longest_frame_ms  the longest of those
//   frame_cpu_ms      the UI thread's CPU time in that longest one
//   longest_stall_ms  the longest gap of the 2 ms timer around any step
// Target: no frame over 50 ms.
//
// Needs a display and a keyring:
//   dbus-run-session -- bash tools/in_session build/bench/bench_page_resize
#include "large_course.h"
#include "sandbox_thread.h"
#include "screen_bench.h"
#include "screen_harness.h"
#include "seed_loader.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using velmora::bench::idle;
using velmora::bench::openCourse;
using velmora::bench::SandboxThread;
using velmora::bench::threadCpuNs;
using velmora::bench::waitUntil;
using velmora::test::ScreenHarness;

namespace {

const QString course = QString::number(velmora::bench::large_course::large.courseId);

ScreenHarness* app = nullptr;

// The window's size at step `step` of the way 640 → 1920 → 640.
QSize sizeAt(int step) {
    constexpr int steps = (1920 - 640) / 80;
    const int along = step % (2 * steps);
    const int width = 640 + 80 * (along <= steps ? along : 2 * steps - along);
    return {width, 480 + (width - 640) * (1080 - 480) / (1920 - 640)};
}

void BM_ResizePage(benchmark::State& state) {
    QQuickWindow* window = app->window();
    QElapsedTimer clock;
    clock.start();

    // The event loop's heartbeat: the longest gap between two ticks while
    // `watching`.
    bool watching = false;
    qint64 lastTick = 0;
    qint64 longestStall = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(2);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (watching)
            longestStall = std::max(longestStall, now - lastTick);
        lastTick = now;
    });
    probe.start();

    qint64 swappedAt = -1;
    const QMetaObject::Connection swaps = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            if (swappedAt < 0)
                swappedAt = clock.nsecsElapsed();
        },
        Qt::DirectConnection);

    qint64 longestFrame = 0;
    qint64 longestFrameCpu = 0;
    int step = 0;
    for (auto _ : state) {
        const QSize size = sizeAt(++step);
        swappedAt = -1;
        lastTick = clock.nsecsElapsed();
        watching = true;
        const qint64 start = clock.nsecsElapsed();
        const qint64 startCpu = threadCpuNs();
        window->resize(size);
        if (!waitUntil([&] { return swappedAt >= 0 && window->size() == size; }, 5000)) {
            state.SkipWithError("no frame came after the resize");
            break;
        }
        const qint64 frame = swappedAt - start;
        const qint64 cpu = threadCpuNs() - startCpu;
        if (frame > longestFrame) {
            longestFrame = frame;
            longestFrameCpu = cpu;
        }
        state.SetIterationTime(double(frame) / 1e9);
        // Work the resize leaves for later stalls the loop here.
        idle(50);
        watching = false;
    }
    QObject::disconnect(swaps);
    state.counters["longest_frame_ms"] = double(longestFrame) / 1e6;
    state.counters["frame_cpu_ms"] = double(longestFrameCpu) / 1e6;
    state.counters["longest_stall_ms"] = double(longestStall) / 1e6;
}
// Twice the way there and back.
BENCHMARK(BM_ResizePage)->Iterations(64)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication application(argc, argv);
    if (const QString why = velmora::test::screensUnavailable(); !why.isEmpty()) {
        std::fprintf(stderr, "bench_page_resize: %s\n", qPrintable(why));
        return 1;
    }
    velmora::test::prepareScreens();

    SandboxThread sandbox([](nlohmann::ordered_json& data) {
        velmora::bench::large_course::addCourse(data, velmora::bench::large_course::large);
        velmora::sandbox::SeedLoader::complete(data, QDateTime::currentDateTimeUtc());
    });
    if (!sandbox.startSandbox()) {
        std::fprintf(stderr, "bench_page_resize: the sandbox did not start\n");
        return 1;
    }
    int status = 0;
    {
        ScreenHarness harness(
            QStringLiteral("VelmoraBenchPageResize-%1").arg(application.applicationPid()),
            sandbox.caFile());
        if (!openCourse(harness, sandbox, course)) {
            std::fprintf(stderr, "bench_page_resize: the course page did not open\n");
            status = 1;
        } else {
            QObject* students = harness.find(QStringLiteral("studentsList"));
            std::fprintf(stderr,
                         "bench_page_resize: course %s open, %d rows in the students list\n",
                         qPrintable(course), students ? students->property("count").toInt() : -1);
            harness.window()->resize(640, 480);
            // Let the first frames and the page's own start settle.
            idle(1000);
            app = &harness;
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            app = nullptr;
        }
    }
    sandbox.quit();
    sandbox.wait();
    return status;
}
