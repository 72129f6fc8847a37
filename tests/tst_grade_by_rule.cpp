/*
 * Tests the calendar arithmetic of GradeByRule, which turns UTC microseconds into days of a
 * course's time zone. The cases use zones on both sides of UTC at hours where the UTC date differs
 * from the local one, so counting in UTC would fail them. standing() is tested for the days past a
 * grade-by date, day() for unknown zone names and dueDatePlus() for the date some days after a due
 * time.
 */
#include "course/grade_by_rule.h"

#include <QtTest>

using namespace velmora;
using namespace std::chrono;

namespace {

// The UTC microseconds of a wall-clock time in `zone`.
std::int64_t at(const char* zone, int y, int m, int d, int hour, int minute) {
    // Qt counts milliseconds since the epoch and the rule takes microseconds, hence the factor
    // 1000.
    const QDateTime time(QDate(y, m, d), QTime(hour, minute), QTimeZone(zone));
    return time.toMSecsSinceEpoch() * 1000;
}

} // namespace

class TestGradeByRule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void daysOverdue_data();
    void daysOverdue();
    void unknownZoneCountsLocally();
    void dueDatePlusDays_data();
    void dueDatePlusDays();
};

void TestGradeByRule::daysOverdue_data() {
    QTest::addColumn<QString>("zone");
    QTest::addColumn<int>("day"); // of January 2027; graded by the 12th
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("daysOverdue");

    // Auckland is 13 hours ahead of UTC in January, Los Angeles 8 behind:
    // UTC's day differs from the course's at these times.
    for (const char* zone : {"Pacific/Auckland", "America/Los_Angeles"}) {
        const auto row = [zone](const char* name) {
            // The address is returned because a lambda's deduced return type drops the reference,
            // and the row object cannot be copied. The callers dereference it and add the
            // remaining columns.
            return &(QTest::newRow(qPrintable(QString::fromLatin1(zone) + ": " + name))
                     << QString::fromLatin1(zone));
        };
        *row("the day before") << 11 << 12 << 0 << 0;
        *row("the date itself, first minute") << 12 << 0 << 0 << 0;
        *row("the date itself, 23:59") << 12 << 23 << 59 << 0;
        *row("the day after, 00:00") << 13 << 0 << 0 << 1;
        *row("the day after, 23:59") << 13 << 23 << 59 << 1;
        *row("three days on") << 15 << 9 << 30 << 3;
        *row("into the next month") << 31 + 2 << 0 << 0 << 21;
    }
}

void TestGradeByRule::daysOverdue() {
    QFETCH(QString, zone);
    QFETCH(int, day);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, daysOverdue);
    const QByteArray name = zone.toLatin1();
    // Days past 31 run on into February: 33 gives 2 February, which is 21 days after the 12th.
    const QDate date = QDate(2027, 1, 1).addDays(day - 1);
    const std::int64_t now =
        at(name.constData(), date.year(), date.month(), date.day(), hour, minute);
    AssignmentGrading entry{"1", Grading::byStudent, std::nullopt};
    entry.gradeBy = year(2027) / 1 / 12;

    const GradeByRule rule(name.toStdString());
    const GradeByRule::Standing standing = rule.standing(&entry, now);
    QCOMPARE(standing.daysOverdue, daysOverdue);
    QCOMPARE(standing.overdue(), daysOverdue > 0);
    QCOMPARE(standing.gradeBy, entry.gradeBy);

    // Without a date nothing is overdue, nor without an entry.
    entry.gradeBy.reset();
    QVERIFY(!rule.standing(&entry, now).overdue());
    QVERIFY(!rule.standing(nullptr, now).gradeBy);
}

void TestGradeByRule::unknownZoneCountsLocally() {
    // A rule made with the system's own zone id is the yardstick, so the test holds in whatever
    // zone the machine is set to.
    const GradeByRule local(QTimeZone::systemTimeZoneId().toStdString());
    for (const std::string name : {"", "Not/A_Zone"}) {
        const GradeByRule rule(name);
        QCOMPARE(rule.zone(), QTimeZone::systemTimeZone());
        // The hours 0, 5, 10, 15 and 20 UTC are spread over the day so that a local date change
        // can fall between them.
        for (int hour = 0; hour < 24; hour += 5) {
            const std::int64_t now = at("UTC", 2027, 1, 13, hour, 0);
            QCOMPARE(rule.day(now), local.day(now));
        }
    }
}

void TestGradeByRule::dueDatePlusDays_data() {
    QTest::addColumn<QString>("zone");
    QTest::addColumn<int>("days");
    QTest::addColumn<QDate>("expected");

    // Due 2026-12-31T23:30:00Z: the 1st of January in Auckland, the 31st in Los Angeles.
    QTest::newRow("ahead of UTC") << "Pacific/Auckland" << 14 << QDate(2027, 1, 15);
    // 23:30Z is 15:30 on the 31st in Los Angeles, so 14 days lead to the 14th. In Auckland it is
    // already 12:30 on the 1st, which leads to the 15th.
    QTest::newRow("behind UTC") << "America/Los_Angeles" << 14 << QDate(2027, 1, 14);
    QTest::newRow("no days") << "America/Los_Angeles" << 0 << QDate(2026, 12, 31);
}

void TestGradeByRule::dueDatePlusDays() {
    QFETCH(QString, zone);
    QFETCH(int, days);
    QFETCH(QDate, expected);
    const GradeByRule rule(zone.toStdString());
    const year_month_day date = rule.dueDatePlus(at("UTC", 2026, 12, 31, 23, 30), days);
    QCOMPARE(QDate(int(date.year()), int(unsigned(date.month())), int(unsigned(date.day()))),
             expected);
}

QTEST_GUILESS_MAIN(TestGradeByRule)
#include "tst_grade_by_rule.moc"
