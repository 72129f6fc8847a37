/*
 * Checks how two copies of a grading configuration are merged, both as a symmetric join and as a
 * download where one side is the server's file. Small builders turn a few arguments into entries
 * as JSON text, the merge runs on the parsed configurations, and the result is compared as text,
 * so member order and stamp format count too. Table-driven cases pin the rule for a single entry,
 * hand-built configurations pin key order and reporting, and random copies check that the order of
 * joining does not matter. Times are microseconds since the epoch, and the cases share one fixed
 * file time and the user "11" as the one who downloads.
 */
#include "grading/config_merge.h"

#include <QtTest>
#include <algorithm>
#include <random>

using namespace velmora;

namespace {

// One hour in microseconds, the unit of the stamps: 3600 s times 1,000,000.
constexpr std::int64_t kHour = 3'600'000'000;
// 2026-12-16T10:00:00Z, the server file's time in the download cases.
constexpr std::int64_t kFileTime = 1797415200'000000;

// The configuration's content with keys sorted, so that key order does not count.
QString content(const ConfigFile& config) {
    // Parsing into plain nlohmann::json sorts the object keys, since it keeps them in a std::map.
    // Two configurations that differ only in the order of their entries therefore give the same
    // text.
    return QString::fromStdString(nlohmann::json::parse(config.toText()).dump());
}

// A configuration with the student "5" as given (JSON of the entry), or without it when empty.
ConfigFile withStudent(const QByteArray& entry) {
    ConfigFile config;
    // An empty entry leaves the map without the key "5", which is a different case from an entry
    // whose grader is null: the first was never written, the second was released.
    if (!entry.isEmpty())
        config.students["5"] = StudentGrading::fromJson(Json::parse(entry.toStdString()));
    return config;
}

// The student "5" claimed by `grader` ("-" for none), changed at `atHour` o'clock on the
// file's day by `by` (unstamped without an hour).
QByteArray student(const char* grader, const char* atHour = "", const char* by = "11") {
    // The text is built in the member order that toJson() writes, because the tests compare it
    // byte for byte. student("12", "09", "12") gives
    // {"studentId":"5","graderId":"12","changedAt":"2026-12-16T09:00:00.000000Z","changedBy":"12"}.
    QByteArray entry = R"({"studentId":"5","graderId":)";
    if (grader == std::string_view("-"))
        entry += "null";
    else
        entry += QByteArray("\"") + grader + "\"";
    // The hour needs two digits to form a valid time. Without an hour `by` is ignored, so
    // student("12") is an entry as a plain writer leaves it, with neither changedAt nor changedBy.
    if (*atHour)
        entry += R"(,"changedAt":"2026-12-16T)" + QByteArray(atHour) +
                 R"(:00:00.000000Z","changedBy":")" + by + "\"";
    return entry + "}";
}

// The content without the stamps.
QString values(ConfigFile config) {
    // Works on the by-value parameter, so the caller's configuration keeps its stamps. Entries are
    // changed through the iterator's value(), as the map needs for writing.
    const auto unstamp = [](auto& map) {
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value().stamp.reset();
    };
    unstamp(config.assignments);
    unstamp(config.students);
    unstamp(config.groups);
    return content(config);
}

// Puts the takeovers in one string so that a single comparison covers their number, order, kind
// and new grader, as in "student s2>12;group g1>12;". An empty list gives an empty string.
std::string takeoversText(const std::vector<ConfigMerge::Takeover>& takeovers) {
    std::string text;
    for (const auto& takeover : takeovers)
        text += (takeover.kind == ConfigMerge::Takeover::Kind::student ? "student " : "group ") +
                takeover.id + ">" + takeover.newGraderId + ";";
    return text;
}

} // namespace

// Qt Test finds the cases through the private slots and runs them in the order declared. A slot
// whose name ends in _data fills the table for the slot of the same name without that ending,
// which then runs once per row; renaming one without the other breaks the pair.
class TestConfigMerge : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mergesADownload_data();
    void mergesADownload();
    void pendingClaimGivesWay_data();
    void pendingClaimGivesWay();
    void keyOrderAndTakeoversAcrossMaps();
    void keepsTopLevelMembersOfNewerCopies();
    void joinConvergesInAnyOrder();
    void gradeByChangesTheEntry_data();
    void gradeByChangesTheEntry();
    void mergesManyEntriesQuickly();
};

void TestConfigMerge::mergesADownload_data() {
    QTest::addColumn<QByteArray>("held");   // the student "5" held here ("" when absent)
    QTest::addColumn<QByteArray>("server"); // and in the server's copy
    QTest::addColumn<QByteArray>("merged");
    // Expected when the merged configuration differs from the held one in any way, a newer stamp
    // alone included.
    QTest::addColumn<bool>("heldChanged");
    // Expected when the merged configuration has a value that the server's copy does not. A stamp
    // missing or older on the server does not count, so a difference in stamps alone asks for no
    // upload.
    QTest::addColumn<bool>("serverLacks");
    QTest::addColumn<QString>("takenBy"); // the new grader of my claim, if taken

    // I am "11"; the server's file was written at 10:00.
    QTest::newRow("later claim on the server wins")
        << student("11", "08") << student("12", "09", "12") << student("12", "09", "12") << true
        << false << "12";
    QTest::newRow("later claim held wins") << student("11", "09", "11") << student("12", "08", "12")
                                           << student("11", "09", "11") << false << true << "";
    // An entry without a stamp ranks below one with a stamp, however early: 01:00 is enough to win
    // here.
    QTest::newRow("stamped beats unstamped held")
        << student("11") << student("12", "01", "12") << student("12", "01", "12") << true << false
        << "12";
    // The claim of "11" is gone afterwards, but no new grader holds the student, so there is
    // nobody to report as having taken it.
    QTest::newRow("later release wins and is no takeover")
        << student("11", "08") << student("-", "09", "12") << student("-", "09", "12") << true
        << false << "";
    QTest::newRow("older release loses") << student("11", "09") << student("-", "08", "12")
                                         << student("11", "09") << false << true << "";
    // Both changes are stamped 09:00, so the author decides: "12" is greater than "11". The tie
    // must be broken by the entries themselves, or two copies could each keep their own side.
    QTest::newRow("same time: greater changedBy wins")
        << student("11", "09", "11") << student("12", "09", "12") << student("12", "09", "12")
        << true << false << "12";
    // As numbers 10 would win over 2, but as text "2" is greater than "10", so the held entry
    // stays.
    QTest::newRow("same time: changedBy compared as text")
        << student("11", "09", "2") << student("12", "09", "10") << student("11", "09", "2")
        << false << true << "";
    // Time and author are both equal here (09:00 by "11"), so the entries' content decides, and
    // the one with grader "12" is the greater. The next row swaps the sides and expects the same
    // winner.
    QTest::newRow("same stamp: greater entry wins from the server")
        << student("11", "09") << student("12", "09") << student("12", "09") << true << false
        << "12";
    QTest::newRow("same stamp: greater entry wins when held")
        << student("12", "09") << student("11", "09") << student("12", "09") << false << true << "";
    // A plain writer's file lacks stamps only: not worth an upload.
    QTest::newRow("plain writer's change beats an older claim")
        << student("11", "09") << student("12") << student("12", "10", "") << true << false << "12";
    // The unstamped server entry counts as changed at the file's time, 10:00, which is earlier
    // than the held 11:00.
    QTest::newRow("plain writer's change loses to a newer claim")
        << student("11", "11") << student("12") << student("11", "11") << false << true << "";
    QTest::newRow("plain writer's release beats an older claim")
        << student("11", "09") << student("-") << student("-", "10", "") << true << false << "";
    // An unstamped entry with the held value is no change. Giving it the file's time would let a
    // plain writer that merely saved the file again outrank real changes made before 10:00.
    QTest::newRow("unchanged unstamped entry keeps the held stamp")
        << student("11", "09") << student("11") << student("11", "09") << false << false << "";
    // With no difference there is no change to date, so no stamp is made up.
    QTest::newRow("unstamped on both sides and equal stays unstamped")
        << student("11") << student("11") << student("11") << false << false << "";
    // The value differs, so the server's entry is taken as changed at 10:00 by an unknown author,
    // the empty changedBy, and thereby beats the unstamped held one.
    QTest::newRow("unstamped on both sides, changed on the server")
        << student("11") << student("12") << student("12", "10", "") << true << false << "12";
    QTest::newRow("same stamp and value") << student("11", "09") << student("11", "09")
                                          << student("11", "09") << false << false << "";
    // A key absent on the server is no deletion: the held entry stays and has to be uploaded.
    QTest::newRow("only held") << student("11", "09") << QByteArray() << student("11", "09")
                               << false << true << "";
    // The student had no entry here, so no claim of mine is lost and no takeover is reported.
    QTest::newRow("only on the server, stamped")
        << QByteArray() << student("12", "09") << student("12", "09") << true << false << "";
    QTest::newRow("only on the server, unstamped")
        << QByteArray() << student("12") << student("12", "10", "") << true << false << "";
    QTest::newRow("someone else's claim taken is no takeover of mine")
        << student("13", "08") << student("12", "09", "12") << student("12", "09", "12") << true
        << false << "";
    // The held copy still changes, because it takes over the newer stamp although the grader is
    // the same.
    QTest::newRow("my claim restamped by me is no takeover")
        << student("11", "08") << student("11", "09") << student("11", "09") << true << false << "";
    // The server's stamp is an hour behind, but its value is already right, so serverLacks stays
    // false.
    QTest::newRow("older stamp on the server, same value: no upload")
        << student("11", "09") << student("11", "08") << student("11", "09") << false << false
        << "";

    // A stamp past the file's time and a margin counts as made at the file's time.
    const auto at = [](const char* grader, const char* changedAt) -> QByteArray {
        // Unlike student(), takes a full time down to the microsecond, with "12" as the author
        // whoever the grader is.
        return QByteArray(R"({"studentId":"5","graderId":")") + grader + R"(","changedAt":")" +
               changedAt + R"(","changedBy":"12"})";
    };
    // Year 9999 is brought down to 10:00, so the held change of 11:00 wins. Taken literally, such
    // a stamp would win against every later change.
    QTest::newRow("forged stamp loses to a later real change")
        << student("11", "11") << at("12", "9999-12-31T23:59:59.000000Z") << student("11", "11")
        << false << true << "";
    // The merged entry carries the lowered time, 10:00:00, and not the one it came with, while its
    // author "12" is kept.
    QTest::newRow("forged stamp beats an earlier change, at the file's time")
        << student("11", "09") << at("12", "9999-12-31T23:59:59.000000Z")
        << at("12", "2026-12-16T10:00:00.000000Z") << true << false << "12";
    // Together with the next row this fixes the margin at ten seconds, the end included.
    // 10:00:10.000001 is one microsecond too late, so it counts as 10:00:00 and loses to 10:00:09;
    // 10:00:10.000000 stands as it is and beats 10:00:08.
    QTest::newRow("stamp past the margin loses to a change within it")
        << at("11", "2026-12-16T10:00:09.000000Z") << at("13", "2026-12-16T10:00:10.000001Z")
        << at("11", "2026-12-16T10:00:09.000000Z") << false << true << "";
    QTest::newRow("stamp within the margin stands")
        << at("11", "2026-12-16T10:00:08.000000Z") << at("13", "2026-12-16T10:00:10.000000Z")
        << at("13", "2026-12-16T10:00:10.000000Z") << true << false << "13";

    // A newer copy's member comes with the entry, and counts as part of its value.
    QTest::newRow("newer copy's member in an unchanged entry")
        << student("11", "09") << QByteArray(R"({"studentId":"5","graderId":"11","note":"x"})")
        << QByteArray(R"({"studentId":"5","graderId":"11","note":"x","changedAt":)"
                      R"("2026-12-16T10:00:00.000000Z","changedBy":""})")
        << true << false << "";
}

void TestConfigMerge::mergesADownload() {
    QFETCH(QByteArray, held);
    QFETCH(QByteArray, server);
    QFETCH(QByteArray, merged);
    QFETCH(bool, heldChanged);
    QFETCH(bool, serverLacks);
    QFETCH(QString, takenBy);

    // The arguments are the held copy, the server's copy, the time the server's file was written
    // and the id of the user whose lost claims are reported.
    const ConfigMerge::Result result =
        ConfigMerge::mergeDownload(withStudent(held), withStudent(server), kFileTime, "11");
    QCOMPARE(result.merged.students.size(), std::size_t(1));
    // Compares the dumped text, which also covers the stamp's format, the order of members and
    // members the application does not read.
    QCOMPARE(QString::fromStdString(result.merged.students.at("5").toJson().dump()),
             QString::fromLatin1(merged));
    QCOMPARE(result.heldChanged, heldChanged);
    QCOMPARE(result.serverLacks, serverLacks);
    const std::string takeovers =
        takenBy.isEmpty() ? "" : "student 5>" + takenBy.toStdString() + ";";
    QCOMPARE(takeoversText(result.takeovers), takeovers);
}

// Covers changes made here that have not been uploaded. By stamps alone a claim of 11:00 would
// beat a colleague's of 10:00, but if the entry on the server is no longer the one shown when the
// claim was made, the claim may have to give way and is then listed as withdrawn.
void TestConfigMerge::pendingClaimGivesWay_data() {
    QTest::addColumn<QByteArray>("replaced"); // the student "5" as shown when I claimed it
    QTest::addColumn<QByteArray>("held");     // held now; my claim was made at 11:00
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<bool>("single");
    QTest::addColumn<QByteArray>("merged");
    QTest::addColumn<bool>("withdrawn");

    // I am "11"; the server's file was written at 10:00, before my claim.
    const QByteArray mine = student("11", "11", "11");
    // These rows expect the same outcome for a single claim and for one made as part of a bulk
    // change. The rows after the loop show where the two differ or use a bulk change only.
    for (const bool single : {false, true}) {
        const char* how = single ? "single: " : "bulk: ";
        // Returns a pointer because a lambda with a deduced return type would drop the reference
        // that newRow() gives and try to copy the row. The temporary name may go at once, since Qt
        // Test copies it.
        const auto row = [&](const char* name) {
            return &QTest::newRow(QByteArray(QByteArray(how) + name).constData());
        };
        *row("a colleague's claim made meanwhile stays")
            << QByteArray() << mine << student("12", "10", "12") << single
            << student("12", "10", "12") << true;
        *row("a plain copy's claim made meanwhile stays")
            << student("-", "08", "13") << mine << student("12") << single
            << student("12", "10", "") << true;
        *row("the entry as it was shown") << student("-", "08", "13") << mine
                                          << student("-", "08", "13") << single << mine << false;
        *row("a plain copy writing back what was shown")
            << student("-", "08", "13") << mine << student("-") << single << mine << false;
        *row("a change older than the one shown")
            << student("13", "09", "13") << mine << student("12", "08", "12") << single << mine
            << false;
        *row("my own change from elsewhere")
            << QByteArray() << mine << student("13", "10", "11") << single << mine << false;
        *row("the server has the claim") << QByteArray() << mine << mine << single << mine << false;
        *row("a change later than the claim is no takeover")
            << QByteArray() << mine << student("12", "12", "12") << single
            << student("12", "12", "12") << true;
        *row("a claim changed here since is passed over")
            << QByteArray() << student("11", "12", "11") << student("12", "10", "12") << single
            << student("11", "12", "11") << false;
    }
    // A release meanwhile: my claim takes over nobody, but changes made on
    // the entries as shown leave it alone.
    QTest::newRow("single: a release meanwhile")
        << student("12", "08", "12") << mine << student("-", "10", "12") << true << mine << false;
    // Has the same entries as the row before, but with a bulk change the claim is withdrawn: the
    // release is a change since the entry was shown, even though nobody holds the student.
    QTest::newRow("bulk: a release meanwhile")
        << student("12", "08", "12") << mine << student("-", "10", "12") << false
        << student("-", "10", "12") << true;
    // A pending change may also be a release: the held entry has no grader, and a colleague's
    // claim of 10:00 still stands against the later release of 11:00.
    QTest::newRow("bulk: my release gives way to a claim meanwhile")
        << student("11", "08", "11") << student("-", "11", "11") << student("12", "10", "12")
        << false << student("12", "10", "12") << true;
}

void TestConfigMerge::pendingClaimGivesWay() {
    QFETCH(QByteArray, replaced);
    QFETCH(QByteArray, held);
    QFETCH(QByteArray, server);
    QFETCH(bool, single);
    QFETCH(QByteArray, merged);
    QFETCH(bool, withdrawn);

    // Only the stamp is read from this entry, 11:00 by "11"; its null grader plays no part. The
    // stamp ties the claim to the held entry, so the row whose held entry was changed again at
    // 12:00 no longer matches it. The two empty values mean that there was no entry when the claim
    // was made.
    ConfigMerge::PendingClaim claim{
        ConfigMerge::Takeover::Kind::student, "5",
        *ChangeStamp::read(Json::parse(student("-", "11", "11").data())), std::nullopt,
        std::nullopt};
    // With an earlier entry, both its grader and its stamp are remembered, so that the merge can
    // tell whether the server's entry is still the one that was shown.
    if (!replaced.isEmpty()) {
        const StudentGrading before = StudentGrading::fromJson(Json::parse(replaced.data()));
        claim.replacedGrader = before.graderId;
        claim.replacedStamp = before.stamp;
    }
    claim.single = single;
    // Another student's entry on both sides is untouched.
    ConfigFile heldFile = withStudent(held);
    ConfigFile serverFile = withStudent(server);
    // Identical on both sides, stamp included, and not named by the claim.
    heldFile.students["6"] = serverFile.students["6"] = {"6", "12", ChangeStamp{kFileTime, "12"}};

    const ConfigMerge::Result result =
        ConfigMerge::mergeDownload(heldFile, serverFile, kFileTime, "11", {claim});
    QCOMPARE(QString::fromStdString(result.merged.students.at("5").toJson().dump()),
             QString::fromLatin1(merged));
    QCOMPARE(result.merged.students.at("6"), heldFile.students.at("6"));
    // The flag converts to 0 or 1, so this checks that there is one withdrawal at most.
    QCOMPARE(result.withdrawn.size(), std::size_t(withdrawn));
    if (withdrawn) {
        QCOMPARE(result.withdrawn.front().id, std::string("5"));
        QCOMPARE(result.withdrawn.front().single, single);
        // The withdrawal names the grader the entry ends up with, or none after a release, so that
        // the user can be told who has the student.
        QCOMPARE(result.withdrawn.front().graderId, result.merged.students.at("5").graderId);
        QVERIFY(result.heldChanged);
    }
    // A claim withdrawn is told as such, never as taken over as well.
    QVERIFY(result.takeovers.empty());
}

void TestConfigMerge::keyOrderAndTakeoversAcrossMaps() {
    // An hour before the file's time. The late stamp is one microsecond before it, so neither is
    // affected by the limit on times past the file's.
    const ChangeStamp early{kFileTime - kHour, "11"};
    const ChangeStamp late{kFileTime - 1, "12"};
    ConfigFile held;
    held.assignments["1"] = {"1", Grading::single, "11", early};
    // Held in the order s2, s1, s3, which differs from the server's s4, s3, s1, s2, s0, so the
    // checks below can tell whose order was followed.
    held.students["s2"] = {"s2", "11", early};
    // The one student whose held stamp is later than the server's, so this claim survives and is
    // what the server lacks.
    held.students["s1"] = {"s1", "11", late};
    held.students["s3"] = {"s3", "11", early};
    held.groups["g1"] = {"g1", "11", early};
    held.groups["g2"] = {"g2", "13", early};

    ConfigFile server;
    server.assignments["1"] = {"1", Grading::single, "12", late}; // assignments have no takeovers
    server.students["s4"] = {"s4", "12", late};
    server.students["s3"] = {"s3", "13", late};
    server.students["s1"] = {"s1", "12", early};
    server.students["s2"] = {"s2", "12", late};
    server.students["s0"] = {"s0", std::nullopt};
    server.groups["g2"] = {"g2", "11", late};
    server.groups["g1"] = {"g1", "12", late};

    const ConfigMerge::Result result = ConfigMerge::mergeDownload(held, server, kFileTime, "11");
    std::vector<std::string> order;
    for (const auto& [key, record] : result.merged.students)
        order.push_back(key + "=" + record.graderId.value_or("-"));
    // The server's key order, so that copies that agree also agree byte for byte.
    QCOMPARE(order, (std::vector<std::string>{"s4=12", "s3=13", "s1=11", "s2=12", "s0=-"}));
    QCOMPARE(result.merged.assignments.at("1").graderId, std::optional<std::string>("12"));
    QCOMPARE(result.merged.groups.at("g2").graderId, std::optional<std::string>("11"));
    // Students come before groups, and s2 before s3 as in the held copy although the merged map
    // has s3 first. Group g2 went from "13" to "11", which takes nothing from me, and the changed
    // assignment is not reported.
    QCOMPARE(takeoversText(result.takeovers),
             std::string("student s2>12;student s3>13;group g1>12;"));
    QVERIFY(result.heldChanged);
    QVERIFY(result.serverLacks); // s1

    // A second download of the merged copy changes nothing.
    const ConfigMerge::Result again =
        ConfigMerge::mergeDownload(result.merged, result.merged, kFileTime + kHour, "11");
    QCOMPARE(again.merged, result.merged);
    QVERIFY(!again.heldChanged);
    QVERIFY(!again.serverLacks);
    QVERIFY(again.takeovers.empty());
}

void TestConfigMerge::keepsTopLevelMembersOfNewerCopies() {
    ConfigFile held;
    // The first argument is the place among the known sections: 0 puts the member before
    // "assignments", 3 after "groups", as the expected text shows.
    held.unknown.add(0, "version", 1);
    held.unknown.add(3, "mine", "a");
    ConfigFile server;
    // Both sides have "version" with different values; the server's 2 replaces the held 1, while
    // "mine", found only here, is kept.
    server.unknown.add(0, "version", 2);
    const ConfigMerge::Result result = ConfigMerge::mergeDownload(held, server, kFileTime, "11");
    QCOMPARE(result.merged.toText(),
             std::string(R"({"version":2,"assignments":{},"students":{},"groups":{},"mine":"a"})"));
    QVERIFY(result.heldChanged);
    QVERIFY(result.serverLacks); // "mine"

    const ConfigMerge::Result again =
        ConfigMerge::mergeDownload(result.merged, result.merged, kFileTime, "11");
    QVERIFY(!again.heldChanged);
    QVERIFY(!again.serverLacks);
    // A copy that dropped them gets them back.
    QVERIFY(ConfigMerge::mergeDownload(result.merged, ConfigFile(), kFileTime, "11").serverLacks);
}

// Random changes spread over a few copies: however the copies are joined, all
// end with the same content, and every entry is a latest change of its key.
void TestConfigMerge::joinConvergesInAnyOrder() {
    const std::vector<std::optional<std::string>> graders = {std::nullopt, "11", "12", "13"};
    const std::vector<std::string> users = {"", "11", "12", "2"};
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        // QCOMPARE and QVERIFY leave the function when they fail, so the seed is printed from a
        // guard that runs on every way out. Setting the loop to that seed repeats the failing
        // case.
        const auto reportSeed = qScopeGuard([seed] {
            if (QTest::currentTestFailed())
                qWarning("seed %u", seed);
        });
        std::mt19937 rng(seed);
        // Gives 0 to n - 1; n must not be 0, as the remainder would be undefined.
        const auto pick = [&rng](std::size_t n) {
            return static_cast<std::size_t>(rng() % n);
        };
        // Few times and users, so that stamps often tie.
        const auto someStamp = [&] {
            // Four times (0 to 3000 µs) and four users make only 16 different stamps. The users
            // "2", "11" and "12" also exercise the comparison as text, and "" is the author given
            // to a plain writer's change.
            return ChangeStamp{static_cast<std::int64_t>(pick(4)) * 1000, users[pick(4)]};
        };
        const auto randomStamp = [&]() -> std::optional<ChangeStamp> {
            // One entry in five is unstamped, as from a plain writer.
            if (pick(5) == 0)
                return std::nullopt;
            return someStamp();
        };

        // Three to five copies, with 10 to 49 changes spread over four keys per map, so that the
        // same key is often changed in several copies.
        std::vector<ConfigFile> copies(3 + pick(3));
        const std::size_t changes = 10 + pick(40);
        for (std::size_t i = 0; i < changes; ++i) {
            ConfigFile& copy = copies[pick(copies.size())];
            const std::string key = std::to_string(pick(4));
            switch (pick(3)) {
            case 0: {
                AssignmentGrading entry{key, allGradings[pick(allGradings.size())],
                                        graders[pick(4)], randomStamp()};
                // 0 leaves the entry without a date; 1 and 2 give 1 or 2 January 2027, so entries
                // may also differ in the date alone.
                if (const std::size_t day = pick(3))
                    entry.gradeBy = std::chrono::year(2027) / 1 / unsigned(day);
                copy.assignments.insert_or_assign(key, entry);
                break;
            }
            case 1:
                copy.students.insert_or_assign(
                    key, StudentGrading{key, graders[pick(4)], randomStamp()});
                break;
            default:
                copy.groups.insert_or_assign(key,
                                             GroupGrading{key, graders[pick(4)], randomStamp()});
            }
        }

        for (const ConfigFile& a : copies) {
            // Joining a copy with itself must give it back exactly, key order included. Swapping
            // two different copies is compared by content only, since the key order follows the
            // first argument.
            QCOMPARE(ConfigMerge::join(a, a), a);
            for (const ConfigFile& b : copies)
                QCOMPARE(content(ConfigMerge::join(a, b)), content(ConfigMerge::join(b, a)));
        }

        std::optional<ConfigFile> first;
        for (int round = 0; round < 20; ++round) {
            std::vector<ConfigFile> pending = copies;
            std::shuffle(pending.begin(), pending.end(), rng);
            while (pending.size() > 1) {
                const std::size_t i = pick(pending.size());
                // Draws a second index different from i without retrying: j comes from one value
                // fewer and steps over i. With four copies and i = 1, the draws 0, 1, 2 become 0,
                // 2, 3.
                std::size_t j = pick(pending.size() - 1);
                j += j >= i;
                ConfigFile joined = ConfigMerge::join(pending[i], pending[j]);
                // The higher index is erased first, so the lower one still points at its copy and
                // can take the joined result. Each pass shortens the list by one until a single
                // copy is left.
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(std::max(i, j)));
                pending[std::min(i, j)] = std::move(joined);
            }
            if (!first)
                first = pending.front();
            else
                QCOMPARE(content(pending.front()), content(*first));
        }
        QCOMPARE(ConfigMerge::join(*first, *first), *first);

        // A download is the join with the server's copy, and its flags tell
        // exactly whether the result differs from either side.
        for (const ConfigFile& held : copies) {
            // Taken by value, because its entries are stamped below and the copies must stay as
            // they are for the other pairs.
            for (ConfigFile server : copies) {
                // At most 3 ms lie between this time and any stamp, well within the ten second
                // margin, so no stamp is lowered here.
                const std::int64_t fileTime = static_cast<std::int64_t>(pick(4)) * 1000;
                ConfigMerge::Result result =
                    ConfigMerge::mergeDownload(held, server, fileTime, "11");
                // Key order counts for the held copy: it takes the server's.
                QCOMPARE(result.heldChanged, !(result.merged == held));
                // The server lacks a value, never a stamp alone.
                QCOMPARE(result.serverLacks, values(result.merged) != values(server));
                // Fills in missing stamps only. A download dates unstamped entries of the server
                // by the file's time and a plain join does not, so the two can be compared only
                // once the server's copy is fully stamped.
                const auto stampAll = [&](auto& map) {
                    for (auto it = map.begin(); it != map.end(); ++it)
                        if (!it->second.stamp)
                            it.value().stamp = someStamp();
                };
                stampAll(server.assignments);
                stampAll(server.students);
                stampAll(server.groups);
                result = ConfigMerge::mergeDownload(held, server, fileTime, "11");
                // The content of the join, in the server's key order first.
                QCOMPARE(result.merged, ConfigMerge::join(server, held));
            }
        }

        // Every key of every copy is there, with no stamp later than the one chosen.
        const auto check = [&](auto member) {
            const auto& joined = (*first).*member;
            for (const ConfigFile& copy : copies) {
                for (const auto& [key, record] : copy.*member) {
                    QVERIFY(joined.count(key) == 1);
                    // Compares optionals: an empty one is less than any stamp, so an unstamped
                    // entry passes, while a stamped one must not have lost to an unstamped one.
                    QVERIFY(!(record.stamp > joined.at(key).stamp));
                }
            }
        };
        check(&ConfigFile::assignments);
        check(&ConfigFile::students);
        check(&ConfigFile::groups);
        if (QTest::currentTestFailed())
            return;
    }
}

void TestConfigMerge::mergesManyEntriesQuickly() {
    constexpr int kEntries = 100'000;
    ConfigFile held;
    ConfigFile server;
    held.students.reserve(kEntries);
    server.students.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) {
        const std::string id = std::to_string(1'000'000 + i);
        // Each held claim has its own time, from 09:00 on in steps of a microsecond, all before
        // the file's time.
        const StudentGrading mine{id, "11", ChangeStamp{kFileTime - kHour + i, "11"}};
        held.students.insert_or_assign(id, mine);
        // Ten equal shares of 10,000 entries. Shares 0 and 2 take my claim, 1 only lacks the
        // stamp, 3 is missing on the server, and the other six are identical.
        switch (i % 10) {
        case 0: // taken later
            server.students.insert_or_assign(
                id, StudentGrading{id, "12", ChangeStamp{kFileTime, "12"}});
            break;
        case 1: // written back unchanged by a plain writer
            server.students.insert_or_assign(id, StudentGrading{id, "11"});
            break;
        case 2: // changed by a plain writer
            server.students.insert_or_assign(id, StudentGrading{id, "13"});
            break;
        case 3: // not yet on the server
            break;
        default:
            server.students.insert_or_assign(id, mine);
        }
    }
    // Started after both copies are built, so that only the merge is measured.
    QElapsedTimer timer;
    timer.start();
    const ConfigMerge::Result result = ConfigMerge::mergeDownload(held, server, kFileTime, "11");
    const qint64 elapsed = timer.elapsed();
    qInfo("merged %d entries in %lld ms", kEntries, elapsed);
    QCOMPARE(result.merged.students.size(), std::size_t(kEntries));
    // Two shares out of ten are takeovers: 100,000 / 5 = 20,000.
    QCOMPARE(result.takeovers.size(), std::size_t(kEntries / 5));
    QVERIFY(result.heldChanged);
    QVERIFY(result.serverLacks);
    // Far more than it takes; anything slower than linear needs many seconds.
    QVERIFY2(elapsed < 1000, "the merge is too slow");
}

void TestConfigMerge::gradeByChangesTheEntry_data() {
    QTest::addColumn<QByteArray>("mine");   // the assignment "1" here
    QTest::addColumn<QByteArray>("theirs"); // and on another copy
    QTest::addColumn<bool>("theirsWins");

    // Both copies' entries are stamped by "11", so the hour alone decides between them unless it
    // is equal too. An empty date leaves out "gradeBy" altogether.
    const auto entry = [](const char* grading, const char* date, const char* hour) -> QByteArray {
        QByteArray json = QByteArray(R"({"assignmentId":"1","grading":")") + grading +
                          R"(","graderId":null,"changedAt":"2026-12-16T)" + hour +
                          R"(:00:00.000000Z","changedBy":"11")";
        if (*date)
            json += QByteArray(R"(,"gradeBy":")") + date + "\"";
        return json + "}";
    };
    QTest::newRow("two dates, the later set wins")
        << entry("byStudent", "2027-01-12", "08") << entry("byStudent", "2027-01-20", "09") << true;
    QTest::newRow("two dates, the earlier set loses")
        << entry("byStudent", "2027-01-12", "09") << entry("byStudent", "2027-01-20", "08")
        << false;
    // A missing date in the later entry counts as cleared; the earlier date is not carried over.
    QTest::newRow("a date cleared later")
        << entry("byStudent", "2027-01-12", "08") << entry("byStudent", "", "09") << true;
    // Per entry the later change wins: a date set without the mode changed
    // meanwhile carries the mode its copy showed.
    QTest::newRow("a mode change, then a date set elsewhere")
        << entry("byGroup", "", "08") << entry("byStudent", "2027-01-12", "09") << true;
    // Entries are taken whole, never member by member: the winner of 09:00 has no date, so the one
    // set at 08:00 goes with its entry.
    QTest::newRow("a date set, then the mode changed elsewhere")
        << entry("byStudent", "2027-01-12", "08") << entry("byGroup", "", "09") << true;
    QTest::newRow("a date set after the mode change was seen")
        << entry("byGroup", "", "08") << entry("byGroup", "2027-01-12", "09") << true;
    // Hour and author are equal, so the content decides, and "2027-01-13" is greater than
    // "2027-01-12".
    QTest::newRow("same stamp, dates differ: the greater text either way")
        << entry("byStudent", "2027-01-12", "08") << entry("byStudent", "2027-01-13", "08") << true;
}

void TestConfigMerge::gradeByChangesTheEntry() {
    QFETCH(QByteArray, mine);
    QFETCH(QByteArray, theirs);
    QFETCH(bool, theirsWins);
    ConfigFile here;
    here.assignments["1"] = AssignmentGrading::fromJson(Json::parse(mine.toStdString()));
    ConfigFile there;
    there.assignments["1"] = AssignmentGrading::fromJson(Json::parse(theirs.toStdString()));
    // Refers to the entry inside one of the two configurations, which are not changed afterwards.
    const AssignmentGrading& winner = (theirsWins ? there : here).assignments.at("1");

    QCOMPARE(ConfigMerge::join(here, there).assignments.at("1"), winner);
    QCOMPARE(ConfigMerge::join(there, here).assignments.at("1"), winner);
    // The file's time is 22:00 here, later than all stamps in the table, so none of them is
    // lowered.
    const ConfigMerge::Result result =
        ConfigMerge::mergeDownload(here, there, kFileTime + 12 * kHour, "11");
    QCOMPARE(result.merged.assignments.at("1"), winner);
    // The two entries differ in value in each row, so exactly one of the flags is set: either the
    // held copy takes the server's entry, or the server lacks the held one.
    QCOMPARE(result.heldChanged, theirsWins);
    QCOMPARE(result.serverLacks, !theirsWins);
}

// Runs the slots with a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestConfigMerge)
#include "tst_config_merge.moc"
