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

QTEST_GUILESS_MAIN(TestConfigFile)
#include "tst_config_file.moc"
