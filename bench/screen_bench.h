#pragma once

// What the benchmarks of the real screens share: the UI thread's CPU time,
// waiting on the event loop, and opening a course as a user does.

#include "sandbox_thread.h"
#include "screen_harness.h"

#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <ctime>

namespace velmora::bench {

// CPU time the calling thread has used, in ns.
inline qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Runs the event loop, idle, until `done` holds (checked on every event and
// every millisecond) or `ms` have passed.
template <typename Done> bool waitUntil(Done done, int ms) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(1);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

// Runs the event loop, idle, for `ms`.
inline void idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Opens the course as a user does (Reload Courses, then its row); false when
// its page did not show with the course loaded.
inline bool openCourse(test::ScreenHarness& harness, SandboxThread& sandbox,
                       const QString& course) {
    harness.store(sandbox.host(), sandbox.token());
    if (!harness.launch() || !harness.click(QStringLiteral("reloadButton")))
        return false;
    if (!harness.click(QStringLiteral("courseRow_") + course))
        return false;
    QObject* dialog = harness.find(QStringLiteral("progressDialog"));
    return waitUntil(
        [&] {
            return harness.currentPage() == QLatin1String("singleCoursePage") && dialog &&
                   !dialog->property("visible").toBool();
        },
        120000);
}

} // namespace velmora::bench
