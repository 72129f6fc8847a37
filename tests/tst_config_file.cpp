/*
 * Checks that a grading configuration has one exact JSON text and that the two ways of reading it
 * agree. A text goes either through JsonBodyReader::parse and ConfigFile::fromJson, or through the
 * single pass of ConfigFileReader::tryRead, and the results are compared by value. Writing is held
 * to the same standard: toText must give the bytes that toJson and dump give. Rows from the _data
 * slots feed the tests of the same name, and the test class has no fields, so no test depends on
 * another having run. PlainEntry and plainRewrite play a second program that knows fewer members,
 * to show what survives when such a program rewrites the file.
 */
#include "json/json_body_reader.h"
#include "grading/config_file.h"
#include "grading/config_file_reader.h"

#include <QtTest>
#include <algorithm>
#include <functional>
#include <iterator>
#include <set>
#include <tuple>

using namespace velmora;

namespace {

// Trimming drops the newline an editor leaves at the end of a fixture; without it the byte
// comparison with toText would fail, since the written text has no such ending. A missing fixture
// ends the whole run through qFatal instead of failing one test.
std::string fixture(const char* name) {
    QFile file(QStringLiteral(VELMORA_TEST_DATA "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll().trimmed().toStdString();
}

// Every kind of entry with `text` in each string the file holds (keys, ids,
// graders, changedBy), stamped at times up to and past the edges of the
// four-digit years, or not stamped.
ConfigFile variedConfig(const std::string& text) {
    // The values are microseconds since 1970 in UTC, so times before that are negative. Each edge
    // of the four-digit years comes as a pair: the last value inside and the first one outside.
    constexpr std::int64_t times[] = {1'797'416'430'123'456,   0, -1,
                                      -62'167'219'200'000'000,  // 0000-01-01T00:00:00Z
                                      -62'167'219'200'000'001,  // the microsecond before
                                      253'402'300'799'999'999,  // 9999-12-31T23:59:59.999999Z
                                      253'402'300'800'000'000}; // 10000-01-01T00:00:00Z
    // One counter runs through all three sections, so the cycle of stamps continues from the
    // assignments into the students and groups and does not restart.
    int n = 0;
    const auto next = [&]() -> std::pair<std::string, std::optional<ChangeStamp>> {
        const int i = n++;
        // There is one slot more than there are times, and the extra one means no stamp. With
        // seven times, i = 7 gives slot 7 and an unstamped entry, and i = 8 starts again at
        // times[0]. The eight calls made for students and groups are therefore enough to reach
        // every slot.
        const std::size_t slot = std::size_t(i) % (std::size(times) + 1);
        if (slot == std::size(times))
            return {text + std::to_string(i), std::nullopt};
        // The counter after the text keeps the keys distinct even when the text is empty; equal
        // keys would overwrite each other and shrink the configuration. It also puts a digit
        // straight after a text that ends in half a character, while changedBy ends with the bare
        // text.
        return {text + std::to_string(i), ChangeStamp{times[slot], text}};
    };
    ConfigFile config;
    for (const Grading mode : allGradings) {
        // Each mode is stored both with and without a grader, so null and text are written for
        // graderId under every mode.
        for (const bool withGrader : {true, false}) {
            auto [key, stamp] = next();
            config.assignments.insert_or_assign(
                key, AssignmentGrading{text, mode, withGrader ? std::optional(text) : std::nullopt,
                                       stamp});
        }
    }
    for (int i = 0; i < 4; ++i) {
        auto [key, stamp] = next();
        // Odd students have a grader and even ones do not; the groups below do the reverse, so
        // both forms occur in both sections.
        config.students.insert_or_assign(
            key, StudentGrading{text, i % 2 ? std::optional(text) : std::nullopt, stamp});
        // This overwrites the key and stamp of the student, so the student has to be inserted
        // before this line.
        std::tie(key, stamp) = next();
        config.groups.insert_or_assign(
            key, GroupGrading{text, i % 2 ? std::nullopt : std::optional(text), stamp});
    }
    return config;
}

// What a reader gives for a text: the configuration, or the error.
struct ReadOutcome {
    // Empty exactly when the reader threw a FormatError; the error text and key below are filled
    // in only then.
    std::optional<ConfigFile> file;
    std::string error;
    std::string key;
};

// Runs a reader and turns its FormatError into a value, so that two readers can be compared field
// by field even when both refuse. Exceptions of other types pass through and fail the test that
// called it.
template <typename Read> ReadOutcome outcome(Read&& read) {
    try {
        return {read(), {}, {}};
    } catch (const FormatError& error) {
        return {std::nullopt, error.what(), error.key()};
    }
}

// The reading the download path did before fromText.
ReadOutcome documentRead(std::string_view text) {
    // Parses the whole text before looking at any entry, so a syntax error at the very end wins
    // over a wrong entry near the start. The view is captured without copying the text, which must
    // stay alive during the call.
    return outcome([text] { return ConfigFile::fromJson(JsonBodyReader::parse(text)); });
}

// A copy that reads and writes only the listed members of an assignment's
// record and keeps every other member after as many listed ones as came
// before it, as the configuration's form asks of every copy.
struct PlainEntry {
    // The order here is also the order in which write puts the members out, whatever order they
    // were read in.
    static constexpr std::string_view listed[] = {"assignmentId", "grading", "graderId",
                                                  "changedAt", "changedBy"};
    Json known = Json::object();
    // The number is how many listed members had been read before this one, and write uses it to
    // find the place again. For a record with assignmentId, grading, graderId and then gradeBy,
    // the entry for gradeBy holds 3. Members with the same number keep their reading order.
    std::vector<std::pair<std::size_t, std::pair<std::string, Json>>> rest;

    static bool isListed(const std::string& name) {
        return std::find(std::begin(listed), std::end(listed), name) != std::end(listed);
    }
    static PlainEntry read(const Json& json) {
        PlainEntry entry;
        for (const auto& [name, value] : json.items()) {
            // The size of known is taken at the moment an unlisted member turns up, so the members
            // must be visited in the order of the text. Collecting the listed ones first would
            // give every other member the same place.
            if (isListed(name))
                entry.known[name] = value;
            else
                entry.rest.push_back({entry.known.size(), {name, value}});
        }
        return entry;
    }
    // Interleaves the two stores: after each listed member it puts out those others whose count
    // has just been reached. If an edit adds changedAt and changedBy to an unstamped record whose
    // gradeBy was counted at 3, gradeBy comes out after graderId and before changedAt, not at the
    // end.
    Json write() const {
        Json out = Json::object();
        std::size_t written = 0;
        // Writes the other members that belong at the current count. With last set it also writes
        // those with a higher count, which happens when an edit removed listed members: a member
        // counted at 5 in a record left with 3 would otherwise be lost.
        const auto restAt = [&](bool last) {
            for (const auto& [after, member] : rest)
                if (after == written || (last && after > written))
                    out[member.first] = member.second;
        };
        // Covers the members that came before any listed one. When no listed member is left, the
        // loop below writes nothing, so everything has to go out here.
        restAt(known.empty());
        for (const std::string_view name : listed) {
            // Skipped members do not raise the count, because places are counted in members
            // present and not in positions of the list.
            if (!known.contains(name))
                continue;
            out[std::string(name)] = known.at(std::string(name));
            ++written;
            // The count must already include the member just written, or members kept after it
            // would land one place too early.
            restAt(written == known.size());
        }
        return out;
    }
};

// The whole file through the plain copy, with `edit` applied to the
// assignments' entries.
std::string plainRewrite(const std::string& text,
                         const std::function<void(const std::string&, Json&)>& edit) {
    // Works on the parsed document and not on ConfigFile, so the result does not depend on the
    // code under test. The other sections and unknown top-level members pass through untouched.
    Json file = Json::parse(text);
    for (auto& [key, value] : file["assignments"].items()) {
        PlainEntry entry = PlainEntry::read(value);
        // The edit sees only the listed members, just as a program that knows nothing else would;
        // the rest can change place but not value.
        edit(key, entry.known);
        value = entry.write();
    }
    return file.dump();
}

} // namespace

// Qt Test finds the tests through the private slots and pairs a test with the slot of the same
// name plus _data. Renaming only one of the two leaves QFETCH without a row to read.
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
    void writesTheDocumentsText_data();
    void writesTheDocumentsText();
    void readsTextAsTheDocumentReaderDoes_data();
    void readsTextAsTheDocumentReaderDoes();
    void keepsWhatNewerCopiesWrite_data();
    void keepsWhatNewerCopiesWrite();
    void gradeByDate_data();
    void gradeByDate();
    void aPlainCopyKeepsTheGradeByDate();
};

void TestConfigFile::writesTheCompactFileByteForByte() {
    ConfigFile config;
    // The key 7 goes in before 5, so a container that sorts its keys would fail the comparison
    // below.
    config.assignments["7"] = {"7", Grading::single, "3"};
    config.assignments["5"] = {"5", Grading::byGroup, std::nullopt};
    config.students["40"] = {"40", std::nullopt};
    config.groups["2"] = {"2", "3"};
    // Replacing an entry keeps its place.
    config.assignments["7"] = {"7", Grading::byStudent, std::nullopt};
    // The expected text also fixes that a missing grader is written as null, while a missing stamp
    // leaves no member behind at all.
    QCOMPARE(
        config.toText(),
        std::string(R"({"assignments":{"7":{"assignmentId":"7","grading":"byStudent",)"
                    R"("graderId":null},"5":{"assignmentId":"5","grading":"byGroup",)"
                    R"("graderId":null}},"students":{"40":{"studentId":"40","graderId":null}},)"
                    R"("groups":{"2":{"groupId":"2","graderId":"3"}}})"));
    // An empty configuration still writes all three sections; a text that lacks one is refused on
    // reading.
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
    // The set removes repeats among the six assignments, so equal sizes mean that the fixture
    // contains every mode. A mode added to allGradings fails here until the fixture has an
    // assignment with it.
    QCOMPARE(modes.size(), allGradings.size());
    QCOMPARE(config.assignments.at("305").graderId, std::optional<std::string>("11"));
    QCOMPARE(config.assignments.at("303").graderId, std::nullopt);
    QCOMPARE(config.students.at("50").graderId, std::nullopt);
    // Student 52 comes first although 50 exists too, which shows that students keep the order of
    // the file as well.
    QCOMPARE(config.students.begin()->first, std::string("52"));

    // The text comparison catches changes in order or form, and the value comparison after it
    // catches a reader that does not understand what the writer produced.
    QCOMPARE(config.toText(), text);
    QVERIFY(ConfigFile::fromJson(Json::parse(config.toText())) == config);
}

void TestConfigFile::reads_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected"); // the assignment "1", or the student "s" as text

    // Puts one record into an otherwise complete file, since a text without all three sections
    // would be refused before the record mattered.
    const auto wrap = [](const QByteArray& assignment) -> QByteArray {
        return R"({"assignments":{"1":)" + assignment + R"(},"students":{},"groups":{}})";
    };
    // The expected text is the id, the mode and the grader, with a dash for no grader.
    QTest::newRow("no grading is undefined") << wrap(R"({"assignmentId":"1"})") << "1 undefined -";
    QTest::newRow("null grading is undefined")
        << wrap(R"({"assignmentId":"1","grading":null})") << "1 undefined -";
    QTest::newRow("single without grader")
        << wrap(R"({"assignmentId":"1","grading":"single"})") << "1 single -";
    QTest::newRow("integer ids read as text")
        << wrap(R"({"assignmentId":1,"grading":"single","graderId":77})") << "1 single 77";
    // A missing id is not an error: it reads as the four letters null, while the entry is still
    // found under its key 1.
    QTest::newRow("missing assignmentId is the text null")
        << wrap(R"({"grading":"autograded"})") << "null autograded -";
    QTest::newRow("unknown members ignored")
        << wrap(R"({"assignmentId":"1","grading":"byGroup","note":"x"})") << "1 byGroup -";
    // The map key comes from the member name and studentId from inside the record. The two may
    // differ, and neither is corrected to match the other.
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
    // The row decides the branch: rows built by wrap have one assignment, and the student row has
    // none.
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
    // The expected key is the dotted path to the offending value, such as assignments.1.grading,
    // and is empty when the document itself is of the wrong type.
    QTest::addColumn<QString>("key");

    QTest::newRow("not an object") << QByteArray("[]") << "";
    // All three sections are missing here, but only the first one checked is named.
    QTest::newRow("empty object") << QByteArray("{}") << "assignments";
    QTest::newRow("no groups") << QByteArray(R"({"assignments":{},"students":{}})") << "groups";
    QTest::newRow("null students")
        << QByteArray(R"({"assignments":{},"students":null,"groups":{}})") << "students";
    QTest::newRow("assignments an array")
        << QByteArray(R"({"assignments":[],"students":{},"groups":{}})") << "assignments";
    // A grading of the wrong type refuses the file, unlike an unknown name in text form, which is
    // kept as the mode of a newer copy.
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
        // The JSON of each row is well formed, so the refusal has to come from fromJson and not
        // from the parser.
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
    // Names must match exactly, and the trailing blank is enough to refuse one. This strictness
    // belongs to gradingFromName; reading a file with an unknown mode does not throw.
    QVERIFY_THROWS_EXCEPTION(FormatError, gradingFromName("byGroup "));
}

void TestConfigFile::stampsFollowTheListedMembers() {
    // The text is already in the form the writer uses, with six fraction digits and the stamp
    // last, so it can serve both as input and as expected output.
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
    // One microsecond before 1970 must give -1, so the seconds have to round down and not toward
    // zero. An empty changedBy still makes a valid stamp.
    QCOMPARE(config.students.at("40").stamp->changedAtMicros, std::int64_t(-1));
    QCOMPARE(config.toText(), text);

    // Whatever order the members came in, the stamp is written after the listed ones.
    const ConfigFile shuffled = ConfigFile::fromJson(
        Json::parse(R"({"groups":{"2":{"changedBy":"12","changedAt":"2026-01-01T00:00:00Z",)"
                    R"("graderId":"3","groupId":"2"}},"students":{},"assignments":{}})"));
    // The sections return to their fixed order although groups came first in the text, and a time
    // without a fraction gains six zeros.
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
    // Half past midnight or so at +01:00 lies on the previous day in UTC: 00:20:30 on the 16th
    // becomes 23:20:30 on the 15th. The seventh digit is cut and not rounded, since .1234567
    // rounded would end in 457.
    QTest::newRow("offset converted to UTC, extra digits dropped")
        << QByteArray(R"("changedAt":"2026-12-16T00:20:30.1234567+01:00","changedBy":"11")")
        << "2026-12-15T23:20:30.123456Z 11";
    // The fraction .5 means 500000 microseconds, not 5, and a lower-case z is accepted as UTC. The
    // date is a real leap day.
    QTest::newRow("short fraction padded")
        << QByteArray(R"("changedAt":"2024-02-29T10:20:30.5z","changedBy":"")")
        << "2024-02-29T10:20:30.500000Z ";
    // A negative offset is added to reach UTC: 10:20 at -02:30 becomes 12:50.
    QTest::newRow("no seconds") << QByteArray(
                                       R"("changedAt":"2026-12-16T10:20-0230","changedBy":"7")")
                                << "2026-12-16T12:50:00.000000Z 7";
    // From here on the stamp is incomplete or unreadable. Both members must be text and the time
    // must be a real one with a zone, or the record counts as unstamped; the record itself is
    // still read.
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
    // The expected output has no trace of the bad stamp members. They are dropped, not kept as
    // unknown members, which differs from how an unreadable gradeBy is treated.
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
    // Plain equality does include the stamp, so it cannot replace sameValue where only a change of
    // grading matters.
    QVERIFY(!(single == AssignmentGrading{"7", Grading::single, "3", late}));
    // Each of the next three lines changes one field and keeps the stamp equal, to show that mode,
    // grader and id all count.
    QVERIFY(!single.sameValue({"7", Grading::byStudent, "3", early}));
    QVERIFY(!single.sameValue({"7", Grading::single, std::nullopt, early}));
    QVERIFY(!single.sameValue({"8", Grading::single, "3", early}));
    QVERIFY(StudentGrading({"4", "9", early}).sameValue({"4", "9", late}));
    QVERIFY(!StudentGrading({"4", "9", early}).sameValue({"4", std::nullopt, early}));
    QVERIFY(GroupGrading({"2", std::nullopt, early}).sameValue({"2", std::nullopt}));
    QVERIFY(!GroupGrading({"2", "9", early}).sameValue({"3", "9", early}));
}

void TestConfigFile::writesTheDocumentsText_data() {
    QTest::addColumn<QByteArray>("text"); // in every string of the configuration

    QTest::newRow("digits") << QByteArray("210001");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("quote, backslash and slash") << QByteArray(R"(a"b\c/d)");
    // The length is given because the bytes are data and not a C string; for the NUL row below,
    // leaving it out would cut the text after its first letter.
    QTest::newRow("control characters") << QByteArray("\x01\b\t\n\x0b\f\r\x1f\x7f", 9);
    QTest::newRow("NUL") << QByteArray("a\0b", 3);
    // U+00E9, U+20AC and U+1F600, which take two, three and four bytes. They are written as they
    // are, without escapes.
    QTest::newRow("two to four byte characters")
        << QByteArray("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // The raw string holds real backslashes, which must be escaped once more; otherwise they would
    // read back as a letter A and a line break.
    QTest::newRow("escapes as text") << QByteArray(R"(\u0041\n)");
    // The first two of the three bytes of U+20AC. In the ids the closing quote follows them, in
    // the keys a digit does.
    QTest::newRow("character cut short at the end") << QByteArray("ab\xE2\x82");
    // The quote ends the broken character and must still be escaped; a writer that took it for a
    // continuation byte would end the string too early.
    QTest::newRow("character cut short by a quote") << QByteArray("\xF0\x9F\"x");
    QTest::newRow("lone continuation bytes") << QByteArray("\x80x\xBF");
    // Two and three byte spellings of the slash, which UTF-8 forbids because one byte is enough.
    QTest::newRow("overlong form") << QByteArray("\xC0\xAF\xE0\x80\xAF");
    // These bytes would encode U+D800, a surrogate, which is not a character of its own in UTF-8.
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80z");
    // F4 90 80 80 would be U+110000, one past the last code point.
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80\xF5");
    QTest::newRow("never a lead byte") << QByteArray("\xC1\xF8\xFE\xFF");
}

void TestConfigFile::writesTheDocumentsText() {
    QFETCH(QByteArray, text);
    const ConfigFile config = variedConfig(text.toStdString());
    const std::string written = config.toText();
    // The arguments ask for compact text, no escaping of non-ASCII characters, and U+FFFD in place
    // of invalid bytes. The default error handler would throw on the rows with broken UTF-8.
    QCOMPARE(written, config.toJson().dump(-1, ' ', false, Json::error_handler_t::replace));

    // Whatever was written, the one pass reads it, as the document reader does.
    const std::optional<ConfigFile> read = ConfigFileReader::tryRead(written);
    QVERIFY(read);
    // The result is compared with the other reader and not with config, because replaced bytes no
    // longer equal the ones that went in.
    const ReadOutcome expected = documentRead(written);
    QVERIFY(expected.file);
    QVERIFY(*read == *expected.file);
}

void TestConfigFile::readsTextAsTheDocumentReaderDoes_data() {
    QTest::addColumn<QByteArray>("text");
    // False does not forbid the one pass from reading the text; it only allows it to decline. If
    // it does read it, the result must still match.
    QTest::addColumn<bool>("onePass"); // the one pass must take it
    QTest::addColumn<bool>("refused");

    const auto sections = [](const QByteArray& students) -> QByteArray {
        return R"({"assignments":{},"students":{)" + students + R"(},"groups":{}})";
    };
    // A byte order mark and blanks between all tokens are accepted and leave nothing in the
    // result.
    QTest::newRow("blanks and a byte order mark")
        << QByteArray("\xEF\xBB\xBF \n{ \"assignments\" : { \"1\" : { \"assignmentId\" : \"1\" , "
                      "\"grading\" : \"single\" , \"graderId\" : \"7\" } } ,\r\n\t\"students\":{ "
                      "},\"groups\":{} } \n")
        << true << false;
    QTest::newRow("escapes in names, ids and values")
        << QByteArray(R"({"assign\u006dents":{"4\"5":{"assignment\u0049d":"4\"5\\\/",)"
                      R"("grading":"by\u0047roup","graderId":"\ud83d\ude00 \u00e9\t"}},)"
                      "\"students\":{\"\xC3\xA9\":{\"studentId\":\"\xE2\x82\xAC\xF0\x9F\x98\x80\","
                      "\"graderId\":null}},\"groups\":{}}")
        << true << false;
    // The member grading is unknown inside a student record although assignments have one, so what
    // counts as known depends on the section.
    QTest::newRow("members in any order, unknown members of every type")
        << QByteArray(R"({"groups":{"2":{"note":[1,-2,3.5e2,{"a":[true,false,null],"a":{}},"x"],)"
                      R"("graderId":"3","changedBy":"12","groupId":"2",)"
                      R"("changedAt":"2026-01-01T00:00:00Z","extra":{}}},"version":2,)"
                      R"("students":{"4":{"graderId":null,"studentId":"4","grading":"single"}},)"
                      R"("assignments":{}})")
        << true << false;
    QTest::newRow("null and absent members")
        << QByteArray(
               R"({"assignments":{"1":{"assignmentId":null,"grading":null,)"
               R"("graderId":null},"2":{}},"students":{"3":{}},"groups":{"4":{"groupId":"4"}}})")
        << true << false;
    // Only record 4 ends up stamped, at 23:20:30.5 UTC on the day before. Record 5 has its members
    // in reverse order and a day that does not exist.
    QTest::newRow("stamps that count and stamps that do not")
        << sections(R"("1":{"changedAt":1797416430,"changedBy":"11"},)"
                    R"("2":{"changedAt":"2026-12-16T10:20:30","changedBy":"11"},)"
                    R"("3":{"changedAt":"2026-12-16T10:20:30Z","changedBy":[]},)"
                    R"("4":{"changedAt":"2026-12-16T00:20:30.5+01:00","changedBy":""},)"
                    R"("5":{"changedBy":"11","changedAt":"2026-02-29T10:20:30Z"})")
        << true << false;

    // Read only by the document reader; the one pass must not read them otherwise.
    QTest::newRow("ids of other types")
        << QByteArray(R"({"assignments":{"1":{"assignmentId":1,"graderId":-5}},)"
                      R"("students":{"2":{"studentId":1.5,"graderId":true}},"groups":{}})")
        << false << false;
    QTest::newRow("repeated entry")
        << sections(R"("1":{"graderId":"a"},"2":{},"1":{"graderId":"b"})") << false << false;
    // The second value is null, so a reader that ignores nulls would keep single from the first
    // and could disagree with the document reader.
    QTest::newRow("repeated member, the last null")
        << QByteArray(R"({"assignments":{"1":{"grading":"single","grading":null}},)"
                      R"("students":{},"groups":{}})")
        << false << false;
    QTest::newRow("repeated section")
        << QByteArray(
               R"({"assignments":{"1":{}},"students":{},"groups":{},"assignments":{"2":{}}})")
        << false << false;
    // The number does not fit in 64 bits, so how it is stored, and hence whether two results are
    // equal, depends on the parser.
    QTest::newRow("integer beyond 64 bits in an unknown member")
        << QByteArray(
               R"({"assignments":{},"students":{},"groups":{},"n":123456789012345678901234567890})")
        << false << false;

    QTest::newRow("truncated") << QByteArray(R"({"assignments":{},"students":{)") << false << true;
    QTest::newRow("trailing text") << sections("") + " x" << false << true;
    QTest::newRow("trailing comma") << sections(R"("1":{},)") << false << true;
    QTest::newRow("invalid UTF-8 in an id") << sections("\"\xC0\xAF\":{}") << false << true;
    QTest::newRow("invalid UTF-8 in an unknown member")
        << sections("\"1\":{\"note\":\"\xED\xA0\x80\"}") << false << true;
    QTest::newRow("lone surrogate escape") << sections(R"("\udc00":{})") << false << true;
    QTest::newRow("control character in a string") << sections("\"\x01\":{}") << false << true;
    // Unknown members are checked too: six hundred nested arrays are deeper than the document
    // reader accepts, even though no known member is involved.
    QTest::newRow("nested too deep in an unknown member")
        << sections(R"("1":{"note":)" + QByteArray(600, '[') + QByteArray(600, ']') + "}") << false
        << true;
    // The largest double is about 1.8e308, so 1e400 cannot be represented.
    QTest::newRow("number out of range in an unknown member")
        << sections(R"("1":{"note":1e400})") << false << true;
    QTest::newRow("missing section")
        << QByteArray(R"({"assignments":{},"students":{}})") << false << true;
    QTest::newRow("section null") << QByteArray(R"({"assignments":{},"students":null,"groups":{}})")
                                  << false << true;
    // Mode names are case-sensitive, so Single is not single but an unknown mode, and the file is
    // still accepted.
    QTest::newRow("grading a newer copy's")
        << QByteArray(R"({"assignments":{"1":{"grading":"Single"}},"students":{},"groups":{}})")
        << true << false;
    QTest::newRow("entry not an object") << sections(R"("1":"11")") << false << true;
    // The last brace is missing and the grading has the wrong type. The error has to be the one
    // for the syntax, which a reader that checks entries as it goes would meet too late.
    QTest::newRow("wrong entry before a syntax error")
        << QByteArray(R"({"assignments":{"1":{"grading":2}},"students":{},"groups":{})") << false
        << true;
    QTest::newRow("errors reported in the order of the sections, not of the text")
        << QByteArray(R"({"groups":{"4":"11"},"students":{},"assignments":{"1":{"grading":"x"}}})")
        << false << true;
}

void TestConfigFile::readsTextAsTheDocumentReaderDoes() {
    QFETCH(QByteArray, text);
    QFETCH(bool, onePass);
    QFETCH(bool, refused);
    // The view points into the QByteArray, which lives until the test ends, so it can be handed to
    // all the readers below.
    const std::string_view view(text.constData(), std::size_t(text.size()));
    const ReadOutcome expected = documentRead(view);
    QCOMPARE(!expected.file, refused);

    // An empty result gives no reason for declining, so only onePass can tell whether declining
    // was allowed here.
    const std::optional<ConfigFile> read = ConfigFileReader::tryRead(view);
    if (read)
        QVERIFY(expected.file && *read == *expected.file);
    else
        QVERIFY(!onePass);

    // fromText is what callers use, so its error text and key are compared too: the outcome must
    // not reveal which reader did the work.
    const ReadOutcome got = outcome([view] { return ConfigFile::fromText(view); });
    QCOMPARE(got.error, expected.error);
    QCOMPARE(got.key, expected.key);
    QCOMPARE(got.file.has_value(), expected.file.has_value());
    if (got.file)
        QVERIFY(*got.file == *expected.file);
}

void TestConfigFile::keepsWhatNewerCopiesWrite_data() {
    QTest::addColumn<QByteArray>("text"); // as a newer copy writes it
    QTest::addColumn<QString>("mode");    // the assignment "1"'s, when there is one

    // Fills only the students, for rows that need no assignment; their expected mode is left empty
    // and the test stops early for them.
    const auto sections = [](const QByteArray& students) -> QByteArray {
        return R"({"assignments":{},"students":{)" + students + R"(},"groups":{}})";
    };
    const QByteArray stamp = R"("changedAt":"2026-12-16T10:20:30.123456Z","changedBy":"9")";
    QTest::newRow("top-level version first")
        << QByteArray(R"({"version":2,"assignments":{},"students":{},"groups":{}})") << "";
    QTest::newRow("top-level members between and after the sections")
        << QByteArray(R"({"assignments":{},"students":{},"x":[1,{"y":null}],"groups":{},)"
                      R"("version":"2.1"})")
        << "";
    QTest::newRow("record member first") << sections(R"("4":{"note":"hi","studentId":"4",)"
                                                     R"("graderId":"9"})")
                                         << "";
    QTest::newRow("record members between the known ones")
        << sections(R"("4":{"studentId":"4","note":"hi","graderId":"9","since":1,)" + stamp + "}")
        << "";
    // Unknown members can even stand between changedAt and changedBy, so the two stamp members
    // cannot be written as one block.
    QTest::newRow("between and after the stamp members")
        << sections(R"("4":{"studentId":"4","graderId":"9","changedAt":)"
                    R"("2026-12-16T10:20:30.123456Z","a":true,"changedBy":"9","b":{"c":[]}})")
        << "";
    QTest::newRow("after the grader of an unstamped record")
        << QByteArray(R"({"assignments":{},"students":{},"groups":{"2":{"groupId":"2",)"
                      R"("graderId":null,"members":["4","5"]}}})")
        << "";
    QTest::newRow("a mode only a newer copy knows")
        << QByteArray(R"({"assignments":{"1":{"assignmentId":"1","grading":"byPairs",)"
                      R"("graderId":null,"pairs":[["4","5"]],)" +
                      stamp +
                      R"(},"2":{"assignmentId":"2","grading":"single","graderId":"9"}},)"
                      R"("students":{},"groups":{}})")
        << "byPairs";
    // The members k, m, n and o stand after zero, one, two and three known members of the same
    // record, so each possible place before the stamp is tried at once.
    QTest::newRow("every kind at once")
        << QByteArray(R"({"v":1,"assignments":{"1":{"k":0,"assignmentId":"1","m":1,)"
                      R"("grading":"Single","n":2,"graderId":"3","o":3}},"students":{"4":)"
                      R"({"studentId":"4","graderId":"9",)" +
                      stamp + R"(,"p":"q"}},"w":2,"groups":{}})")
        << "Single";
}

// Members and modes a newer copy writes are kept, in their places, whichever
// reader read them; what is written back is the text that came.
void TestConfigFile::keepsWhatNewerCopiesWrite() {
    QFETCH(QByteArray, text);
    QFETCH(QString, mode);
    const std::string_view view(text.constData(), std::size_t(text.size()));
    const std::optional<ConfigFile> onePass = ConfigFileReader::tryRead(view);
    QVERIFY(onePass);
    const ConfigFile document = ConfigFile::fromJson(JsonBodyReader::parse(view));
    QVERIFY(*onePass == document);
    // The bytes are compared and not the values, because equal values could still hide a member
    // that moved.
    QCOMPARE(QByteArray::fromStdString(onePass->toText()), text);
    QCOMPARE(QByteArray::fromStdString(document.toJson().dump()), text);

    if (mode.isEmpty())
        return;
    // The assignment's mode is unknown, its work goes to nobody; the rest reads.
    const AssignmentGrading& newer = onePass->assignments.at("1");
    QCOMPARE(newer.newerGrading, std::optional<std::string>(mode.toStdString()));
    // Code that looks only at grading sees undefined for such an assignment; the original name is
    // available only through newerGrading.
    QCOMPARE(newer.grading, Grading::undefined);
    for (const auto& [key, record] : onePass->assignments)
        if (key != "1")
            QVERIFY(!record.newerGrading);
    // Set here, it is this copy's mode again; the newer copy's members stay.
    AssignmentGrading set{"1", Grading::byStudent, std::nullopt};
    // The new record starts without a newerGrading, so byStudent is what gets written. The unknown
    // members have to be carried over by hand, since replacing the record would otherwise drop
    // them.
    set.unknown = newer.unknown;
    // The change is made to a copy so that newer, a reference into onePass, still shows the old
    // record in the last comparison.
    ConfigFile changed = *onePass;
    changed.assignments.insert_or_assign("1", set);
    const ConfigFile reread = ConfigFile::fromText(changed.toText());
    QCOMPARE(reread.assignments.at("1").grading, Grading::byStudent);
    QVERIFY(!reread.assignments.at("1").newerGrading);
    QCOMPARE(reread.assignments.at("1").unknown, newer.unknown);
}

void TestConfigFile::gradeByDate_data() {
    QTest::addColumn<QByteArray>("entry");   // the assignment "1"'s record
    QTest::addColumn<QString>("date");       // read, or empty
    QTest::addColumn<QByteArray>("written"); // written back, when it is not `entry`

    // The record is left open here, and each row adds its own members and the closing brace. The
    // stamp below begins with a comma for the same reason.
    const QByteArray head = R"({"assignmentId":"1","grading":"single","graderId":"9")";
    const QByteArray stamp = R"(,"changedAt":"2026-12-16T10:20:30.123456Z","changedBy":"9")";
    QTest::newRow("after the stamp") << head + stamp + R"(,"gradeBy":"2027-01-12"})"
                                     << "2027-01-12" << QByteArray();
    QTest::newRow("unstamped") << head + R"(,"gradeBy":"2027-01-12"})"
                               << "2027-01-12" << QByteArray();
    // The date follows the unknown member note and comes back in that place, so it is written
    // after the unknown members and not directly after the stamp.
    QTest::newRow("after a newer copy's member")
        << head + stamp + R"(,"note":[1],"gradeBy":"2027-02-28"})"
        << "2027-02-28" << QByteArray();
    // 2028 is a leap year and 2027 is not, so the same day and month is a date here and only an
    // unknown member in a later row.
    QTest::newRow("leap day") << head + R"(,"gradeBy":"2028-02-29"})"
                              << "2028-02-29" << QByteArray();
    // The one row whose text changes: the date is read in front of the stamp and written behind
    // it. This is the result of PlainEntry adding a stamp to a record that had none.
    QTest::newRow("where a plain copy stamping it leaves it")
        << head + R"(,"gradeBy":"2027-01-12")" + stamp + "}"
        << "2027-01-12" << head + stamp + R"(,"gradeBy":"2027-01-12"})";
    // Not a date this copy reads: kept as it came, as any unknown member.
    QTest::newRow("no such day") << head + R"(,"gradeBy":"2027-02-29"})"
                                 << "" << QByteArray();
    QTest::newRow("a time, not a date") << head + R"(,"gradeBy":"2027-01-12T00:00:00Z"})"
                                        << "" << QByteArray();
    QTest::newRow("a number") << head + R"(,"gradeBy":20270112})"
                              << "" << QByteArray();
    QTest::newRow("null") << head + R"(,"gradeBy":null})"
                          << "" << QByteArray();
}

void TestConfigFile::gradeByDate() {
    QFETCH(QByteArray, entry);
    QFETCH(QString, date);
    QFETCH(QByteArray, written);
    const QByteArray text = R"({"assignments":{"1":)" + entry + R"(},"students":{},"groups":{}})";
    const QByteArray expected =
        written.isEmpty() ? text
                          : R"({"assignments":{"1":)" + written + R"(},"students":{},"groups":{}})";
    const std::string_view view(text.constData(), std::size_t(text.size()));
    const std::optional<ConfigFile> onePass = ConfigFileReader::tryRead(view);
    QVERIFY(onePass);
    const ConfigFile document = ConfigFile::fromJson(JsonBodyReader::parse(view));
    QVERIFY(*onePass == document);

    const AssignmentGrading& read = onePass->assignments.at("1");
    QCOMPARE(read.gradeBy ? QString::fromStdString(AssignmentGrading::dateText(*read.gradeBy))
                          : QString(),
             date);
    // The member is held in one place only, either as a date or as an unknown member. Held in both
    // it could be written twice, and held in neither it would be lost.
    QCOMPARE(read.unknown.contains("gradeBy"), date.isEmpty());
    QCOMPARE(read.graderId, std::optional<std::string>("9"));
    QCOMPARE(QByteArray::fromStdString(onePass->toText()), expected);
    QCOMPARE(QByteArray::fromStdString(document.toJson().dump()), expected);
}

// A copy that knows only the listed members reads this copy's file, changes
// graders and writes it back: the dates come back unchanged, whichever entry
// it stamped.
void TestConfigFile::aPlainCopyKeepsTheGradeByDate() {
    ConfigFile config;
    // The first assignment has a stamp and a date, the second a date only and the third neither,
    // which covers the cases the plain copy treats differently.
    AssignmentGrading stamped{"1", Grading::single, "9", ChangeStamp{1'797'416'430'123'456, "9"}};
    stamped.gradeBy = std::chrono::year(2027) / 1 / 12;
    AssignmentGrading unstamped{"2", Grading::byStudent, std::nullopt};
    unstamped.gradeBy = std::chrono::year(2027) / 2 / 1;
    config.assignments.insert_or_assign("1", stamped);
    config.assignments.insert_or_assign("2", unstamped);
    config.assignments.insert_or_assign("3", AssignmentGrading{"3", Grading::byGroup, "7"});

    // Every entry gets a stamp, including the two that had none. For assignment 1 the date was
    // counted after five listed members and stays last; for assignment 2 it was counted after
    // three and ends up before changedAt.
    const std::string plain = plainRewrite(config.toText(), [](const std::string&, Json& known) {
        known["graderId"] = "12";
        known["changedAt"] = "2026-12-17T08:00:00.000000Z";
        known["changedBy"] = "12";
    });
    const ConfigFile reread = ConfigFile::fromText(plain);
    QCOMPARE(reread.assignments.size(), std::size_t(3));
    for (const auto& [key, record] : reread.assignments) {
        QCOMPARE(record.graderId, std::optional<std::string>("12"));
        QVERIFY(record.stamp);
        // Assignment 3 has no date, so for it this checks that none appears.
        QCOMPARE(record.gradeBy, config.assignments.at(key).gradeBy);
        // A date that was found in an unusual place must not also remain among the unknown
        // members.
        QVERIFY(record.unknown.empty());
    }
    // Written here again, the plain copy reads the same file back.
    QCOMPARE(plainRewrite(reread.toText(), [](const std::string&, Json&) {}), reread.toText());
}

// Starts the tests with a QCoreApplication, so no display is needed. The moc file has to be
// included here because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestConfigFile)
#include "tst_config_file.moc"
