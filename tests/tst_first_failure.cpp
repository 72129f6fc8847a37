/*
 * Tests how FirstFailure waits for coroutines and which exception it lets out. step() makes a task
 * that sleeps, counts itself and then returns or throws, and the counter shows whether the wait
 * covered all tasks. awaitAll() must report the failure that is first in the list, and settle()
 * must not replace one kept earlier.
 */
#include "await_task.h"
#include "support/first_failure.h"

#include <QCoroTimer>
#include <QtTest>
#include <stdexcept>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// One task of a row: "ok" or a failure's text, after `delay` milliseconds.
struct Step {
    QString outcome;
    int delay;
};

// The step is taken by value so that the coroutine owns its text across the sleep. The counter is
// only pointed to and must outlive the task.
QCoro::Task<> step(Step what, int* ended) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(what.delay));
    // Counted before the throw, so a failing task counts as ended too.
    ++*ended;
    if (what.outcome != QLatin1String("ok"))
        throw std::runtime_error(what.outcome.toStdString());
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Step>)

class TestFirstFailure : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void awaitAll_data();
    void awaitAll();
    void settleKeepsTheFirst();
};

void TestFirstFailure::awaitAll_data() {
    QTest::addColumn<std::vector<Step>>("steps");
    QTest::addColumn<QString>("failure"); // empty: none

    QTest::newRow("none") << std::vector<Step>{} << QString();
    QTest::newRow("all succeed") << std::vector<Step>{{"ok", 5}, {"ok", 0}} << QString();
    QTest::newRow("one fails, the rest still awaited")
        << std::vector<Step>{{"a", 0}, {"ok", 20}, {"ok", 10}} << "a";
    // "early" fails at once and "late" 20 ms later, yet "late" is reported because it stands
    // first.
    QTest::newRow("first in order, not in time")
        << std::vector<Step>{{"ok", 0}, {"late", 20}, {"early", 0}} << "late";
    QTest::newRow("failure last") << std::vector<Step>{{"ok", 10}, {"z", 0}} << "z";
}

void TestFirstFailure::awaitAll() {
    QFETCH(std::vector<Step>, steps);
    QFETCH(QString, failure);
    int ended = 0;
    std::vector<QCoro::Task<>> tasks;
    for (const Step& s : steps)
        tasks.push_back(step(s, &ended));
    try {
        test::awaitTask(FirstFailure::awaitAll(std::move(tasks)), 5s);
        QVERIFY2(failure.isEmpty(), "nothing was thrown");
    } catch (const std::runtime_error& error) {
        QCOMPARE(QString::fromUtf8(error.what()), failure);
    }
    // Nothing outlives the wait, whatever failed.
    QCOMPARE(ended, int(steps.size()));
}

void TestFirstFailure::settleKeepsTheFirst() {
    FirstFailure failure;
    QVERIFY(!failure);
    failure.rethrow(); // nothing kept: returns
    try {
        throw std::logic_error("first");
    } catch (...) {
        failure.keepCurrent();
    }
    int ended = 0;
    // The second failure is waited for and dropped, since one is already kept; the logic_error
    // below proves which survived.
    test::awaitTask(failure.settle(step({"second", 0}, &ended)), 5s);
    QCOMPARE(ended, 1);
    QVERIFY(bool(failure));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, failure.rethrow());
}

QTEST_GUILESS_MAIN(TestFirstFailure)
#include "tst_first_failure.moc"
