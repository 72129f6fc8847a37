/*
 * Plays short scripts of steps on a PendingClaims and compares the claims still pending
 * afterwards. Each step is a string that run() turns into one call of add(), drop(), withdraw() or
 * landed(), and shown() writes the remaining claims in a similar notation. Steps work on the same
 * object in turn, so their order within a row matters.
 */
#include "sync/pending_claims.h"

#include <QtTest>

using namespace velmora;

namespace {

constexpr const char* course = "31207";

ConfigMerge::Takeover::Kind kindOf(const QString& letter) {
    return letter == QLatin1String("g") ? ConfigMerge::Takeover::Kind::group
                                        : ConfigMerge::Takeover::Kind::student;
}

// Runs one step on `claims`:
//   "+s:7:ta:was@3"  a claim of student 7 by "ta" that replaced "was", made by revision 3
//   "-s:7"           student 7 claimed anyway
//   "~g:7"           group 7's claim gave way
//   "=3"             an upload carrying revision 3 landed
void run(PendingClaims& claims, const QString& step) {
    // Without its first character, "+s:7:ta:was@3" splits into "s", "7", "ta" and "was@3". The "="
    // step has no parts and reads its number directly.
    const QStringList parts = step.mid(1).split(QLatin1Char(':'));
    switch (step.at(0).toLatin1()) {
    case '+': {
        // "was@3" gives the replaced grader and the revision; the 3 goes both into the claim's
        // stamp and to add() as the revision that landed() is later measured against.
        const QStringList replaced = parts.at(3).split(QLatin1Char('@'));
        ConfigMerge::PendingClaim claim{kindOf(parts.at(0)),
                                        parts.at(1).toStdString(),
                                        ChangeStamp{replaced.at(1).toLongLong(), "me"},
                                        parts.at(2).toStdString(),
                                        std::nullopt,
                                        false};
        claim.replacedGrader = replaced.at(0).toStdString();
        claims.add(course, {std::move(claim)}, replaced.at(1).toULongLong());
        break;
    }
    case '-':
        claims.drop(course, kindOf(parts.at(0)), {parts.at(1).toStdString()});
        break;
    case '~':
        claims.withdraw(course, kindOf(parts.at(0)), parts.at(1).toStdString());
        break;
    case '=':
        claims.landed(course, step.mid(1).toULongLong());
        break;
    default:
        // QFAIL marks the test as failed but returns from run() only, so the loop in steps() still
        // plays the remaining steps.
        QFAIL("unknown step");
    }
}

// "s:7<was" per pending claim (kind, id, the grader it replaced), in order.
QStringList shown(const PendingClaims& claims) {
    // The order of of() is kept, so the comparison in steps() checks the order of the claims as
    // well.
    QStringList shown;
    for (const ConfigMerge::PendingClaim& claim : claims.of(course))
        shown << QStringLiteral("%1:%2<%3")
                     .arg(claim.kind == ConfigMerge::Takeover::Kind::group ? "g" : "s",
                          QString::fromStdString(claim.id),
                          QString::fromStdString(claim.replacedGrader.value_or("")));
    return shown;
}

} // namespace

class TestPendingClaims : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void steps_data();
    void steps();
    void otherCoursesKeepTheirs();
};

void TestPendingClaims::steps_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("kept until landed")
        << QStringList{"+s:7:ta:was@1", "+g:7:ta:none@2"} << QStringList{"s:7<was", "g:7<none"};
    // The two claims end as one entry: it still names "was", not "ta", and it outlives the landing
    // of revision 1 because the second claim was made by revision 2.
    QTest::newRow("a second claim keeps what the first replaced")
        << QStringList{"+s:7:ta:was@1", "+s:7:other:ta@2", "=1"} << QStringList{"s:7<was"};
    // The landed revision is included: 2 removes the claims of revisions 1 and 2, and the one of
    // revision 3 stays.
    QTest::newRow("landing forgets up to its revision")
        << QStringList{"+s:7:ta:a@1", "+s:8:ta:b@2", "+s:9:ta:c@3", "=2"} << QStringList{"s:9<c"};
    QTest::newRow("claimed anyway: dropped, the other kind stays")
        << QStringList{"+s:7:ta:a@1", "+g:7:ta:b@1", "-s:7"} << QStringList{"g:7<b"};
    QTest::newRow("gave way: withdrawn")
        << QStringList{"+s:7:ta:a@1", "+g:7:ta:b@1", "~g:7"} << QStringList{"s:7<a"};
    QTest::newRow("withdrawn and landed: none") << QStringList{"+s:7:ta:a@1", "~s:7", "=5"}
                                               << QStringList{};
    // Once the first claim has landed, its "a" is forgotten, so the new claim shows "b".
    QTest::newRow("after landing, a claim replaces afresh")
        << QStringList{"+s:7:ta:a@1", "=1", "+s:7:ta:b@2"} << QStringList{"s:7<b"};
}

void TestPendingClaims::steps() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    PendingClaims claims;
    for (const QString& step : steps)
        run(claims, step);
    QCOMPARE(shown(claims), expected);
}

// Both courses hold a claim on student 7 made by revision 1, so only the course id keeps the
// landing in one from clearing the other.
void TestPendingClaims::otherCoursesKeepTheirs() {
    PendingClaims claims;
    claims.add("other", {{ConfigMerge::Takeover::Kind::student, "7", {1, "me"}, "was", {}, false}},
               1);
    run(claims, QStringLiteral("+s:7:ta:a@1"));
    run(claims, QStringLiteral("=1"));
    QVERIFY(claims.of(course).empty());
    QCOMPARE(claims.of("other").size(), std::size_t(1));
}

QTEST_GUILESS_MAIN(TestPendingClaims)
#include "tst_pending_claims.moc"
