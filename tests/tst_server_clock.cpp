#include "canvas/server_clock.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <QtTest>

using namespace velmora;

namespace {

constexpr std::int64_t kSecond = 1'000'000;
constexpr std::int64_t kYear = 365 * 24 * 3600 * kSecond;
// 2026-12-16T10:00:00Z on the local clock, when the first reply comes.
constexpr std::int64_t kStart = 1797415200 * kSecond;

// A "Date" header for that server time, in whole seconds as servers send it.
QByteArray dateHeader(std::int64_t serverMicros) {
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(serverMicros / 1000, QTimeZone::utc());
    return QLocale::c()
        .toString(time, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
        .toLatin1();
}

} // namespace

class TestServerClock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void followsTheReplies_data();
    void followsTheReplies();
    void fileTimesBoundTheClockWithoutDates_data();
    void fileTimesBoundTheClockWithoutDates();
};

void TestServerClock::followsTheReplies_data() {
    // Each reply's server clock minus the local one, in seconds ("x": an
    // unreadable "Date"), a third of a second apart on the local clock.
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<qint64>("offset"); // seconds, to within one

    const QString year = QString::number(kYear / kSecond);
    const QString lateYear = QString::number(kYear / kSecond + 300);
    QTest::newRow("none") << QStringList{} << qint64(0);
    QTest::newRow("one") << QStringList{"300"} << qint64(300);
    QTest::newRow("unreadable ones are ignored") << QStringList{"x", "300", "x"} << qint64(300);
    QTest::newRow("one a year off moves nothing")
        << QStringList{"300", "300", lateYear, "300"} << qint64(300);
    QTest::newRow("nor does a last one a year off")
        << QStringList{"300", "300", lateYear} << qint64(300);
    QTest::newRow("odd ones that disagree with each other move nothing")
        << QStringList{"300", lateYear, "-" + year, "300"} << qint64(300);
    QTest::newRow("an odd first one is outvoted")
        << QStringList{lateYear, "300", "300"} << qint64(300);
    QTest::newRow("a clock set, seen twice, is followed")
        << QStringList{"300", "300", "-60", "-60"} << qint64(-60);
}

void TestServerClock::followsTheReplies() {
    QFETCH(QStringList, replies);
    QFETCH(qint64, offset);
    std::int64_t local = kStart;
    ServerClock clock([&local] { return local; });
    for (const QString& reply : replies) {
        if (reply == QLatin1String("x"))
            clock.observe("yesterday");
        else
            clock.observe(dateHeader(local + reply.toLongLong() * kSecond));
        local += kSecond / 3;
    }
    QVERIFY2(std::abs(clock.offsetMicros() - offset * kSecond) <= kSecond,
             qPrintable(QString::number(clock.offsetMicros())));
    QCOMPARE(clock.nowMicros(), local + clock.offsetMicros());
}

void TestServerClock::fileTimesBoundTheClockWithoutDates_data() {
    QTest::addColumn<qint64>("fileAge"); // seconds before the local clock's now
    QTest::addColumn<bool>("withDate");  // a reply with a "Date" 300 s ahead came too
    QTest::addColumn<qint64>("offset");  // seconds

    QTest::newRow("a local clock a year slow")
        << qint64(-(kYear / kSecond)) << false << qint64(kYear / kSecond);
    QTest::newRow("an hour slow") << qint64(-3600) << false << qint64(3600);
    QTest::newRow("a local clock ahead cannot be told") << qint64(3600) << false << qint64(0);
    QTest::newRow("a Date outweighs the files")
        << qint64(-(kYear / kSecond)) << true << qint64(300);
}

void TestServerClock::fileTimesBoundTheClockWithoutDates() {
    QFETCH(qint64, fileAge);
    QFETCH(bool, withDate);
    QFETCH(qint64, offset);
    std::int64_t local = kStart;
    ServerClock clock([&local] { return local; });
    if (withDate)
        clock.observe(dateHeader(local + 300 * kSecond));
    clock.observePast(local - fileAge * kSecond - 5 * kSecond);
    clock.observePast(local - fileAge * kSecond); // the latest file counts
    clock.observePast(local - fileAge * kSecond - 60 * kSecond);
    QVERIFY2(std::abs(clock.offsetMicros() - offset * kSecond) <= kSecond,
             qPrintable(QString::number(clock.offsetMicros())));
    // A claim made now is later than the file, however slow the local clock.
    if (!withDate)
        QVERIFY(clock.nowMicros() >= local - fileAge * kSecond);
}

QTEST_GUILESS_MAIN(TestServerClock)
#include "tst_server_clock.moc"
