#include "support/background_work.h"
#include "canvas/canvas_errors.h"

#include <QSignalSpy>
#include <QtTest>

using namespace velmora;

namespace {

QCoro::Task<> succeed() {
    co_return;
}

QCoro::Task<> fail(int status) {
    throw HttpError(status, QStringLiteral("An error occurred."), QUrl());
    co_return;
}

QString lastWarning;
QtMessageHandler previousHandler = nullptr;

void captureWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg)
        lastWarning = text;
    previousHandler(type, context, text);
}

} // namespace

class TestBackgroundWork : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { previousHandler = qInstallMessageHandler(captureWarnings); }
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

    void failureReachesTheUserOnce();
    void periodicFailureIsOneLastingProblem();
};

void TestBackgroundWork::failureReachesTheUserOnce() {
    BackgroundWork work;
    QSignalSpy failed(&work, &BackgroundWork::failed);
    lastWarning.clear();

    work.start(succeed(), QStringLiteral("saving the preferences"));
    work.start(fail(500), QStringLiteral("saving the preferences"));
    QCOMPARE(failed.count(), 1);
    const QString message = failed.first().at(0).toString();
    QCOMPARE(message, QStringLiteral("Saving the preferences failed: the server answered with "
                                     "status 500: An error occurred."));
    // Logged at warning level, which is on by default.
    QVERIFY2(lastWarning.contains(message), qPrintable(lastWarning));
}

void TestBackgroundWork::periodicFailureIsOneLastingProblem() {
    BackgroundWork work;
    QSignalSpy failed(&work, &BackgroundWork::failed);
    QSignalSpy problems(&work, &BackgroundWork::problemChanged);
    const QString key = QStringLiteral("reload:7");

    for (int tick = 0; tick < 5; ++tick)
        work.startPeriodic(fail(503), key, QStringLiteral("reloading the course"));
    QCOMPARE(problems.count(), 1);
    QCOMPARE(failed.count(), 0); // no snack bar every period
    QVERIFY(work.problem(key).startsWith("Reloading the course failed: "));
    QVERIFY(work.problem(QStringLiteral("reload:8")).isEmpty());

    work.startPeriodic(succeed(), key, QStringLiteral("reloading the course"));
    QCOMPARE(problems.count(), 2);
    QVERIFY(work.problem(key).isEmpty());
    work.startPeriodic(succeed(), key, QStringLiteral("reloading the course"));
    QCOMPARE(problems.count(), 2);
}

QTEST_GUILESS_MAIN(TestBackgroundWork)
#include "tst_background_work.moc"
