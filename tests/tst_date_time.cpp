#include "json/date_time.h"

#include <QtTest>

using velmora::DateTime;

class TestDateTime : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void localTimeKeepsItsWallClock();
    void ordering();
};

void TestDateTime::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown"); // empty: must not parse

    QTest::newRow("utc, Canvas form") << "2024-03-01T17:45:12Z"
                                      << "2024-03-01 17:45:12.000Z";
    QTest::newRow("blank separator") << "2024-03-01 17:45:12Z"
                                     << "2024-03-01 17:45:12.000Z";
    QTest::newRow("milliseconds") << "2024-03-01T17:45:12.250Z"
                                  << "2024-03-01 17:45:12.250Z";
    QTest::newRow("microseconds shown") << "2024-03-01T17:45:12.000123Z"
                                        << "2024-03-01 17:45:12.000123Z";
    QTest::newRow("beyond microseconds cut") << "2024-03-01T17:45:12.1234567Z"
                                             << "2024-03-01 17:45:12.123456Z";
    QTest::newRow("offset converted to utc") << "2024-03-01T19:45:12+02:00"
                                             << "2024-03-01 17:45:12.000Z";
    QTest::newRow("offset without colon") << "2024-03-01T12:15:12-0530"
                                          << "2024-03-01 17:45:12.000Z";
    QTest::newRow("offset crosses the day") << "2024-03-01T00:30:00+01:00"
                                            << "2024-02-29 23:30:00.000Z";
    QTest::newRow("no seconds") << "2024-03-01T17:45Z"
                                << "2024-03-01 17:45:00.000Z";
    QTest::newRow("no zone is local") << "2024-03-01T17:45:12"
                                      << "2024-03-01 17:45:12.000";
    QTest::newRow("date only") << "2024-03-01"
                               << "2024-03-01 00:00:00.000";
    QTest::newRow("before 1970") << "1969-12-31T23:59:59.5Z"
                                 << "1969-12-31 23:59:59.500Z";

    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("words") << "yesterday"
                           << "";
    QTest::newRow("month 13") << "2024-13-01T00:00:00Z"
                              << "";
    QTest::newRow("30 February") << "2024-02-30T00:00:00Z"
                                 << "";
    QTest::newRow("29 February, not leap") << "2023-02-29T00:00:00Z"
                                           << "";
    QTest::newRow("hour 25") << "2024-03-01T25:00:00Z"
                             << "";
    QTest::newRow("trailing text") << "2024-03-01T17:45:12Zx"
                                   << "";
    QTest::newRow("dot without digits") << "2024-03-01T17:45:12.Z"
                                        << "";
    QTest::newRow("short year") << "24-03-01T17:45:12Z"
                                << "";
}

void TestDateTime::parse() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    const auto value = DateTime::parse(text.toStdString());
    if (shown.isEmpty()) {
        QVERIFY(!value);
        return;
    }
    QVERIFY(value);
    QCOMPARE(QString::fromStdString(value->toDisplayString()), shown);
    QCOMPARE(value->isUtc(), shown.endsWith(u'Z'));
}

void TestDateTime::localTimeKeepsItsWallClock() {
    qputenv("TZ", "Europe/Amsterdam");
    const auto local = DateTime::parse("2024-07-01T12:00:00");
    const auto utc = DateTime::parse("2024-07-01T10:00:00Z");
    QVERIFY(local && utc);
    QCOMPARE(local->toEpochMicros(), utc->toEpochMicros());
    QCOMPARE(local->toDisplayString(), std::string("2024-07-01 12:00:00.000"));
    QVERIFY(!(*local == *utc)); // same instant, different mark
    qunsetenv("TZ");
}

void TestDateTime::ordering() {
    const auto earlier = *DateTime::parse("2024-03-01T17:45:12.000001Z");
    const auto later = *DateTime::parse("2024-03-01T17:45:12.000002Z");
    QVERIFY(later.isAfter(earlier));
    QVERIFY(!earlier.isAfter(later));
    QVERIFY(!earlier.isAfter(earlier));
    QVERIFY(earlier == *DateTime::parse("2024-03-01T18:45:12.000001+01:00"));
}

QTEST_GUILESS_MAIN(TestDateTime)
#include "tst_date_time.moc"
