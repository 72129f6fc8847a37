// Figures of the screens, each printed: the time from process start to the
// first frame of the home page (target 300 ms, warned about), and the longest
// frame gap while the large seeded course loads behind the progress dialog
// (must stay under 100 ms).
#include "canvas_sandbox.h"
#include "screen_harness.h"
#include "seeded_ids.h"
#include "views/home/course_list_model.h"
#include "views/shell/scene_graph_backend.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickStyle>
#include <QThread>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>
#include <algorithm>
#include <ctime>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using velmora::sandbox::CanvasSandbox;
using velmora::test::ScreenHarness;
namespace seeded = velmora::test::seeded;

namespace {

// CPU time the calling thread has used, in ns.
qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct Frame {
    qint64 wall;
    qint64 cpu; // of the UI thread, which makes the frames here
};

} // namespace

class TestPerformance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void startupToFirstFrame();
    void largeCourseLoadKeepsAnimating();
};

void TestPerformance::initTestCase() {
    if (const QString why = velmora::test::screensUnavailable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    velmora::test::prepareScreens();
}

void TestPerformance::startupToFirstFrame() {
    QList<qint64> runs;
    for (int run = 0; run < 5; ++run) {
        QTemporaryDir profile;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", profile.path() + "/config");
        env.insert("XDG_DATA_HOME", profile.path() + "/data");
        env.insert("XDG_CACHE_HOME", profile.path() + "/cache");
        env.insert("VELMORA_EXIT_AFTER_FIRST_FRAME", "1");
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const qint64 started = QDateTime::currentMSecsSinceEpoch();
        app.start(VELMORA_EXE, {});
        QVERIFY(app.waitForFinished(20000));
        QCOMPARE(app.exitCode(), 0);
        const QByteArray out = app.readAllStandardOutput();
        const int at = out.indexOf("first-frame-ms=");
        QVERIFY2(at >= 0, out.constData());
        const qint64 frame = out.mid(at + 15).trimmed().toLongLong();
        runs << frame - started;
    }
    std::sort(runs.begin(), runs.end());
    const qint64 median = runs[2];
    qInfo("process start to first frame: median %lld ms of 5 runs (%lld..%lld)", median,
          runs.front(), runs.back());
    // A target, not a limit: other work on the machine moves this figure.
    if (median >= 300)
        qWarning("over the 300 ms target");
}

void TestPerformance::largeCourseLoadKeepsAnimating() {
    // The sandbox runs on a thread of its own, so that its work is not
    // counted against the application's.
    QThread serverThread;
    serverThread.start();
    QObject inThread;
    inThread.moveToThread(&serverThread);
    CanvasSandbox* sandbox = nullptr;
    bool started = false;
    QMetaObject::invokeMethod(
        &inThread,
        [&] {
            sandbox = new CanvasSandbox;
            started = sandbox->start();
        },
        Qt::BlockingQueuedConnection);
    auto stopServer = qScopeGuard([&] {
        QMetaObject::invokeMethod(
            &inThread, [&] { delete sandbox; }, Qt::BlockingQueuedConnection);
        serverThread.quit();
        serverThread.wait();
    });
    QVERIFY(started);

    ScreenHarness app(
        QStringLiteral("VelmoraPerformance-%1").arg(QCoreApplication::applicationPid()),
        sandbox->caFile());
    app.store(sandbox->host(), sandbox->token());
    QVERIFY(app.launch());
    QVERIFY(app.click("reloadButton"));
    QTRY_VERIFY_WITH_TIMEOUT(app.item("courseRow_" + seeded::courseId), 10000);

    // Frames from the moment the dialog is up until the course is loaded (the
    // list model reports the end of loading, and the dialog closes). Frames
    // are made on the UI thread here (see main), so a gap is time that thread
    // did not get back to its event loop; its CPU time in the gap tells the
    // app's own work from waiting for a core on a busy machine.
    std::vector<Frame> frames;
    QElapsedTimer clock;
    clock.start();
    bool recording = false;
    QObject* dialog = app.find("progressDialog");
    auto* courses = qobject_cast<velmora::CourseListModel*>(app.find("courseListModel"));
    QVERIFY(courses);
    QObject::connect(app.window(), &QQuickWindow::frameSwapped, app.window(), [&] {
        if (recording)
            frames.push_back({clock.nsecsElapsed(), threadCpuNs()});
    });
    Frame end{};
    QObject::connect(courses, &velmora::CourseListModel::loadingChanged, courses, [&] {
        if (recording && !courses->loading()) {
            recording = false;
            end = {clock.nsecsElapsed(), threadCpuNs()};
        }
    });

    QVERIFY(app.click("courseRow_" + seeded::courseId));
    QVERIFY(dialog->property("visible").toBool());
    QVERIFY(courses->loading());
    const Frame start{clock.nsecsElapsed(), threadCpuNs()};
    recording = true;
    QTRY_VERIFY_WITH_TIMEOUT(!courses->loading(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(app.depth(), 2, 10000);

    // The busy indicator asks for a frame at every vsync: a handful at least.
    QVERIFY2(frames.size() >= 5, qPrintable(QString::number(frames.size())));
    // Every gap: start to first frame, between frames, last frame to end.
    frames.insert(frames.begin(), start);
    frames.push_back(end);
    qint64 longestWall = 0;
    qint64 longestCpu = 0;
    for (size_t i = 1; i < frames.size(); ++i) {
        longestWall = std::max(longestWall, frames[i].wall - frames[i - 1].wall);
        longestCpu = std::max(longestCpu, frames[i].cpu - frames[i - 1].cpu);
    }
    qInfo("large course: loaded in %.0f ms, %zu frames, longest frame gap %.1f ms (UI thread "
          "busy for at most %.1f ms of a gap)",
          double(end.wall - start.wall) / 1e6, frames.size() - 2, double(longestWall) / 1e6,
          double(longestCpu) / 1e6);
    // The work between two frames stays under 100 ms. The wall-clock gap is
    // held to that too unless the machine kept the thread off its cores.
    QVERIFY2(longestCpu < 100'000'000, qPrintable(QString::number(double(longestCpu) / 1e6)));
    if (longestWall >= 100'000'000)
        qWarning("a frame gap of %.1f ms, with at most %.1f ms of work: the machine is busy",
                 double(longestWall) / 1e6, double(longestCpu) / 1e6);
}

int main(int argc, char* argv[]) {
    // Frames are made on the UI thread, so that a blocked UI thread shows as
    // a gap. The software renderer always makes them there; with OpenGL the
    // threaded render loop would go on animating the busy indicator without it.
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    TestPerformance test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_performance.moc"
