// Switching between the light and dark schemes on the course page of the
// sandbox's large course (31207, loaded and shown as a user opens it), with the
// real screens in this process.
//
// Method. Frames are made on the UI thread (QSG_RENDER_LOOP=basic, as in
// tst_performance), so every bit of work the switch causes delays a frame.
// Each iteration flips ColorSchemeState's choice (dark, light, dark, ...)
// and waits for the next frame the window swaps; a 2 ms precise timer runs
// all the while and notes the longest time the event loop did not turn,
// from the switch until 300 ms after it (work left for later shows there).
// Reported:
//   time              per switch: from the change of choice to the first
//                     frame swapped after it (manual time)
//   longest_frame_ms  the longest of those
//   frame_cpu_ms      the UI thread's CPU time in that longest one
//   bindings_ms       the longest time the change of choice itself took (the
//                     colour bindings and Material's attached properties)
//   longest_stall_ms  the longest gap of the 2 ms timer around any switch
// Target: no frame over 50 ms.
//
// Needs a display and a keyring:
//   dbus-run-session -- bash tools/in_session build/bench/bench_color_scheme
#include "views/shell/color_scheme_state.h"
#include "sandbox_thread.h"
#include "screen_bench.h"
#include "screen_harness.h"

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

using velmora::ColorSchemeState;
using velmora::bench::idle;
using velmora::bench::openCourse;
using velmora::bench::SandboxThread;
using velmora::bench::threadCpuNs;
using velmora::bench::waitUntil;
using velmora::test::ScreenHarness;

namespace {

const QString course = QStringLiteral("31207");

ScreenHarness* app = nullptr;
ColorSchemeState* colorScheme = nullptr;

void BM_SwitchScheme(benchmark::State& state) {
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
    qint64 longestBindings = 0;
    bool dark = colorScheme->dark();
    for (auto _ : state) {
        dark = !dark;
        swappedAt = -1;
        lastTick = clock.nsecsElapsed();
        watching = true;
        const qint64 start = clock.nsecsElapsed();
        const qint64 startCpu = threadCpuNs();
        colorScheme->setChoice(QString::fromLatin1(dark ? ColorSchemeState::darkChoice
                                                        : ColorSchemeState::lightChoice));
        longestBindings = std::max(longestBindings, clock.nsecsElapsed() - start);
        if (!waitUntil([&] { return swappedAt >= 0; }, 5000)) {
            state.SkipWithError("no frame came after the switch");
            break;
        }
        const qint64 frame = swappedAt - start;
        const qint64 cpu = threadCpuNs() - startCpu;
        if (frame > longestFrame) {
            longestFrame = frame;
            longestFrameCpu = cpu;
        }
        state.SetIterationTime(double(frame) / 1e9);
        // Work the switch leaves for later stalls the loop here.
        idle(300);
        watching = false;
    }
    QObject::disconnect(swaps);
    state.counters["longest_frame_ms"] = double(longestFrame) / 1e6;
    state.counters["frame_cpu_ms"] = double(longestFrameCpu) / 1e6;
    state.counters["bindings_ms"] = double(longestBindings) / 1e6;
    state.counters["longest_stall_ms"] = double(longestStall) / 1e6;
}
BENCHMARK(BM_SwitchScheme)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication application(argc, argv);
    if (const QString why = velmora::test::screensUnavailable(); !why.isEmpty()) {
        std::fprintf(stderr, "bench_color_scheme: %s\n", qPrintable(why));
        return 1;
    }
    velmora::test::prepareScreens();
    // The window's QML takes this one; the choice is kept nowhere.
    ColorSchemeState scheme(nullptr);
    scheme.setChoice(QString::fromLatin1(ColorSchemeState::lightChoice));
    colorScheme = &scheme;

    SandboxThread sandbox([](nlohmann::ordered_json&) {});
    if (!sandbox.startSandbox()) {
        std::fprintf(stderr, "bench_color_scheme: the sandbox did not start\n");
        return 1;
    }
    int status = 0;
    {
        ScreenHarness harness(
            QStringLiteral("VelmoraBenchColorScheme-%1").arg(application.applicationPid()),
            sandbox.caFile());
        if (!openCourse(harness, sandbox, course)) {
            std::fprintf(stderr, "bench_color_scheme: the course page did not open\n");
            status = 1;
        } else {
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
