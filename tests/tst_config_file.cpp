#include "config_file.h"

#include <QtTest>
#include <set>

using namespace velmora;

namespace {

std::string fixture(const char* name) {
    QFile file(QStringLiteral(VELMORA_TEST_DATA "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll().trimmed().toStdString();
}

} // namespace

class TestConfigFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesTheCompactFileByteForByte();
    void roundTripKeepsOrderModesAndNullGraders();
    void reads_data();
    void reads();
    void rejectsTheWholeFile_data();
    void rejectsTheWholeFile();
    void gradingNames();
    void stampsFollowTheListedMembers();
    void readsStamps_data();
    void readsStamps();
    void sameValueIgnoresTheStamp();
};

void TestConfigFile::writesTheCompactFileByteForByte() {
    ConfigFile config;
    config.assignments["7"] = {"7", Grading::single, "3"};
    config.assignments["5"] = {"5", Grading::byGroup, std::nullopt};
    config.students["40"] = {"40", std::nullopt};
    config.groups["2"] = {"2", "3"};
    // Replacing an entry keeps its place.
    config.assignments["7"] = {"7", Grading::byStudent, std::nullopt};
    QCOMPARE(
        config.toText(),
        std::string(R"({"assignments":{"7":{"assignmentId":"7","grading":"byStudent",)"
                    R"("graderId":null},"5":{"assignmentId":"5","grading":"byGroup",)"
                    R"("graderId":null}},"students":{"40":{"studentId":"40","graderId":null}},)"
                    R"("groups":{"2":{"groupId":"2","graderId":"3"}}})"));
    QCOMPARE(ConfigFile().toText(), std::string(R"({"assignments":{},"students":{},"groups":{}})"));
}

void TestConfigFile::roundTripKeepsOrderModesAndNullGraders() {
    const std::string text = fixture("config_every_mode.json");
    const ConfigFile config = ConfigFile::fromJson(Json::parse(text));

    std::vector<std::string> order;
    std::set<Grading> modes;
    for (const auto& [id, grading] : config.assignments) {
        order.push_back(id);
        modes.insert(grading.grading);
    }
    QCOMPARE(order, (std::vector<std::string>{"301", "299", "305", "303", "302", "300"}));
    QCOMPARE(modes.size(), allGradings.size());
    QCOMPARE(config.assignments.at("305").graderId, std::optional<std::string>("11"));
    QCOMPARE(config.assignments.at("303").graderId, std::nullopt);
    QCOMPARE(config.students.at("50").graderId, std::nullopt);
    QCOMPARE(config.students.begin()->first, std::string("52"));

    QCOMPARE(config.toText(), text);
    QVERIFY(ConfigFile::fromJson(Json::parse(config.toText())) == config);
}

void TestConfigFile::reads_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected"); // the assignment "1", or the student "s" as text

    const auto wrap = [](const QByteArray& assignment) -> QByteArray {
        return R"({"assignments":{"1":)" + assignment + R"(},"students":{},"groups":{}})";
    };
    QTest::newRow("no grading is undefined") << wrap(R"({"assignmentId":"1"})") << "1 undefined -";
    QTest::newRow("null grading is undefined")
        << wrap(R"({"assignmentId":"1","grading":null})") << "1 undefined -";
    QTest::newRow("single without grader")
        << wrap(R"({"assignmentId":"1","grading":"single"})") << "1 single -";
    QTest::newRow("integer ids read as text")
        << wrap(R"({"assignmentId":1,"grading":"single","graderId":77})") << "1 single 77";
    QTest::newRow("missing assignmentId is the text null")
        << wrap(R"({"grading":"autograded"})") << "null autograded -";
    QTest::newRow("unknown members ignored")
        << wrap(R"({"assignmentId":"1","grading":"byGroup","note":"x"})") << "1 byGroup -";
    QTest::newRow("student filed under the member name")
        << QByteArray(R"({"assignments":{},"students":{"s":{"studentId":"other","graderId":"4"}},)"
                      R"("groups":{}})")
        << "student other 4";
}

void TestConfigFile::reads() {
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    const ConfigFile config = ConfigFile::fromJson(Json::parse(json.toStdString()));
    QString got;
    if (config.assignments.size() == 1) {
        const AssignmentGrading& a = config.assignments.at("1");
        got = QString::fromStdString(a.assignmentId + " " + std::string(gradingName(a.grading)) +
                                     " " + a.graderId.value_or("-"));
    } else {
        const StudentGrading& s = config.students.at("s");
        got = QString::fromStdString("student " + s.studentId + " " + s.graderId.value_or("-"));
    }
    QCOMPARE(got, expected);
}

void TestConfigFile::rejectsTheWholeFile_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("key");

    QTest::newRow("not an object") << QByteArray("[]") << "";
    QTest::newRow("empty object") << QByteArray("{}") << "assignments";
    QTest::newRow("no groups") << QByteArray(R"({"assignments":{},"students":{}})") << "groups";
    QTest::newRow("null students")
        << QByteArray(R"({"assignments":{},"students":null,"groups":{}})") << "students";
    QTest::newRow("assignments an array")
        << QByteArray(R"({"assignments":[],"students":{},"groups":{}})") << "assignments";
    QTest::newRow("grading in other case")
        << QByteArray(R"({"assignments":{"1":{"assignmentId":"1","grading":"Single"}},)"
                      R"("students":{},"groups":{}})")
        << "assignments.1.grading";
    QTest::newRow("grading a number")
        << QByteArray(R"({"assignments":{"1":{"grading":2}},"students":{},"groups":{}})")
        << "assignments.1.grading";
    QTest::newRow("entry not an object")
        << QByteArray(R"({"assignments":{},"students":{},"groups":{"4":"11"}})") << "groups.4";
}

void TestConfigFile::rejectsTheWholeFile() {
    QFETCH(QByteArray, json);
    QFETCH(QString, key);
    try {
        ConfigFile::fromJson(Json::parse(json.toStdString()));
        QFAIL("the file was accepted");
    } catch (const FormatError& error) {
        QCOMPARE(QString::fromStdString(error.key()), key);
    }
}

void TestConfigFile::gradingNames() {
    for (Grading grading : allGradings)
        QCOMPARE(gradingFromName(gradingName(grading)), grading);
    QCOMPARE(gradingLabel(Grading::byStudent), std::string_view("Grader assigned per student"));
    QVERIFY_THROWS_EXCEPTION(FormatError, gradingFromName("byGroup "));
}

void TestConfigFile::stampsFollowTheListedMembers() {
    const std::string text =
        R"({"assignments":{"7":{"assignmentId":"7","grading":"single","graderId":"3",)"
        R"("changedAt":"2026-12-16T10:20:30.123456Z","changedBy":"3"},)"
        R"("5":{"assignmentId":"5","grading":"byGroup","graderId":null}},)"
        R"("students":{"40":{"studentId":"40","graderId":null,)"
        R"("changedAt":"1969-12-31T23:59:59.999999Z","changedBy":""}},)"
        R"("groups":{"2":{"groupId":"2","graderId":"3",)"
        R"("changedAt":"2026-01-01T00:00:00.000000Z","changedBy":"12"}}})";
    const ConfigFile config = ConfigFile::fromJson(Json::parse(text));
    QCOMPARE(config.assignments.at("7").stamp,
             std::optional<ChangeStamp>(ChangeStamp{1797416430123456, "3"}));
    QCOMPARE(config.assignments.at("5").stamp, std::nullopt);
    QCOMPARE(config.students.at("40").stamp->changedAtMicros, std::int64_t(-1));
    QCOMPARE(config.toText(), text);

    // Whatever order the members came in, the stamp is written after the listed ones.
    const ConfigFile shuffled = ConfigFile::fromJson(
        Json::parse(R"({"groups":{"2":{"changedBy":"12","changedAt":"2026-01-01T00:00:00Z",)"
                    R"("graderId":"3","groupId":"2"}},"students":{},"assignments":{}})"));
    QCOMPARE(shuffled.toText(), std::string(R"({"assignments":{},"students":{},"groups":{"2":)"
                                            R"({"groupId":"2","graderId":"3",)"
                                            R"("changedAt":"2026-01-01T00:00:00.000000Z",)"
                                            R"("changedBy":"12"}}})"));
}

void TestConfigFile::readsStamps_data() {
    QTest::addColumn<QByteArray>("members"); // added to a student entry
    QTest::addColumn<QString>("expected");   // changedAtText and changedBy, or "unstamped"

    QTest::newRow("UTC with microseconds")
        << QByteArray(R"("changedAt":"2026-12-16T10:20:30.123456Z","changedBy":"11")")
        << "2026-12-16T10:20:30.123456Z 11";
    QTest::newRow("offset converted to UTC, extra digits dropped")
        << QByteArray(R"("changedAt":"2026-12-16T00:20:30.1234567+01:00","changedBy":"11")")
        << "2026-12-15T23:20:30.123456Z 11";
    QTest::newRow("short fraction padded")
        << QByteArray(R"("changedAt":"2024-02-29T10:20:30.5z","changedBy":"")")
        << "2024-02-29T10:20:30.500000Z ";
    QTest::newRow("no seconds") << QByteArray(
                                       R"("changedAt":"2026-12-16T10:20-0230","changedBy":"7")")
                                << "2026-12-16T12:50:00.000000Z 7";
    QTest::newRow("no changedBy") << QByteArray(R"("changedAt":"2026-12-16T10:20:30Z")")
                                  << "unstamped";
    QTest::newRow("no changedAt") << QByteArray(R"("changedBy":"11")") << "unstamped";
    QTest::newRow("changedBy a number")
        << QByteArray(R"("changedAt":"2026-12-16T10:20:30Z","changedBy":11)") << "unstamped";
    QTest::newRow("changedBy null")
        << QByteArray(R"("changedAt":"2026-12-16T10:20:30Z","changedBy":null)") << "unstamped";
    QTest::newRow("changedAt a number")
        << QByteArray(R"("changedAt":1797416430,"changedBy":"11")") << "unstamped";
    QTest::newRow("changedAt not a date")
        << QByteArray(R"("changedAt":"yesterday","changedBy":"11")") << "unstamped";
    QTest::newRow("changedAt without a zone")
        << QByteArray(R"("changedAt":"2026-12-16T10:20:30.123456","changedBy":"11")")
        << "unstamped";
    QTest::newRow("changedAt a date only")
        << QByteArray(R"("changedAt":"2026-12-16","changedBy":"11")") << "unstamped";
    QTest::newRow("changedAt on a day that does not exist")
        << QByteArray(R"("changedAt":"2026-02-29T10:20:30Z","changedBy":"11")") << "unstamped";
}

void TestConfigFile::readsStamps() {
    QFETCH(QByteArray, members);
    QFETCH(QString, expected);
    const std::string unstamped =
        R"({"assignments":{},"students":{"4":{"studentId":"4","graderId":"9"}},"groups":{}})";
    const std::string text = R"({"assignments":{},"students":{"4":{"studentId":"4",)"
                             R"("graderId":"9",)" +
                             members.toStdString() + R"(}},"groups":{}})";
    const ConfigFile config = ConfigFile::fromJson(Json::parse(text));
    const StudentGrading& student = config.students.at("4");
    QCOMPARE(student.graderId, std::optional<std::string>("9"));
    if (expected == QLatin1String("unstamped")) {
        QCOMPARE(student.stamp, std::nullopt);
        QCOMPARE(config.toText(), unstamped);
        return;
    }
    QVERIFY(student.stamp);
    QCOMPARE(
        QString::fromStdString(student.stamp->changedAtText() + " " + student.stamp->changedBy),
        expected);
    // What is written reads back as the same stamp.
    QCOMPARE(ConfigFile::fromJson(Json::parse(config.toText())), config);
}

void TestConfigFile::sameValueIgnoresTheStamp() {
    const ChangeStamp early{1000, "11"};
    const ChangeStamp late{2000, "11"};
    const AssignmentGrading single{"7", Grading::single, "3", early};
    QVERIFY(single.sameValue({"7", Grading::single, "3", late}));
    QVERIFY(single.sameValue({"7", Grading::single, "3"}));
    QVERIFY(!(single == AssignmentGrading{"7", Grading::single, "3", late}));
    QVERIFY(!single.sameValue({"7", Grading::byStudent, "3", early}));
    QVERIFY(!single.sameValue({"7", Grading::single, std::nullopt, early}));
    QVERIFY(!single.sameValue({"8", Grading::single, "3", early}));
    QVERIFY(StudentGrading({"4", "9", early}).sameValue({"4", "9", late}));
    QVERIFY(!StudentGrading({"4", "9", early}).sameValue({"4", std::nullopt, early}));
    QVERIFY(GroupGrading({"2", std::nullopt, early}).sameValue({"2", std::nullopt}));
    QVERIFY(!GroupGrading({"2", "9", early}).sameValue({"3", "9", early}));
}

QTEST_GUILESS_MAIN(TestConfigFile)
#include "tst_config_file.moc"
