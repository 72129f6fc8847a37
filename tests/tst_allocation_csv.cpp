#include "allocation/allocation_csv.h"

#include <QtTest>
#include <map>

using namespace velmora;

using Claims = AllocationCsv::Claims;

namespace {

const QByteArray kBom = "\xEF\xBB\xBF";

struct Person {
    const char* id;
    const char* name;
    const char* login;
    const char* sisId; // "" for none
};

EnrollmentPtr enrollment(const Person& person, const char* type, bool loginsHidden) {
    Enrollment enrollment;
    enrollment.userId = person.id;
    enrollment.type = type;
    User user;
    user.id = person.id;
    user.name = person.name;
    user.loginId = person.login;
    user.hasLoginId = !loginsHidden;
    user.sisUserId = person.sisId;
    user.hasSisUserId = *person.sisId != '\0';
    enrollment.user = std::make_shared<const User>(user);
    return std::make_shared<const Enrollment>(enrollment);
}

// Names with every character that needs quoting, and more than ASCII; a
// grader, a student and a group whose fields a spreadsheet would take for
// formulas. Claims: students 1 → 90, 2 → 91, 3 → 92, 4 → 77 (no longer
// staff), 5 released, 7 → 94; groups 301 → 91, 303 → 90, 306 → 94, 302
// released. With `loginsHidden`
// Canvas shows nobody's login, as it does for some roles.
CourseInfo exampleCourse(bool loginsHidden = false) {
    CourseInfo course("History");
    const auto add = [&](std::initializer_list<Person> people, const char* type) {
        std::vector<EnrollmentPtr> list;
        for (const Person& person : people)
            list.push_back(enrollment(person, type, loginsHidden));
        course.fileEnrollments(list);
    };
    add({{"90", "Tara", "tara", ""},
         {"91", "Tom", "tom", ""},
         {"92", "Sam Lee", "sam", ""},
         {"94", "+Plus Grader", "-minus", ""}},
        "TaEnrollment");
    add({{"1", "Ann Archer", "ann", "S1"},
         {"2", "Doe, \"JJ\"", "jj", "S2"},
         {"3", "Émile Zoë", "emile", "S3"},
         {"4", "Line\nBreak", "lb", ""},
         {"5", "Chris Park", "chris", "S5"},
         {"7", "=1+2", "@seven", "-7"}},
        "StudentEnrollment");
    course.fileGroups({std::make_shared<Group>(Group{"Team A", "301", 2, {}}),
                       std::make_shared<Group>(Group{"Team, B \"x\"", "302", 2, {}}),
                       std::make_shared<Group>(Group{"Équipe\r\nC", "303", 2, {}}),
                       std::make_shared<Group>(Group{"Team D", "304", 2, {}}),
                       std::make_shared<Group>(Group{"@Team", "306", 2, {}})});
    ConfigFile config;
    for (const auto& [student, grader] :
         {std::pair{"1", "90"}, std::pair{"2", "91"}, std::pair{"3", "92"}, std::pair{"4", "77"},
          std::pair{"7", "94"}})
        config.students.insert_or_assign(student, StudentGrading{student, grader});
    config.students.insert_or_assign("5", StudentGrading{"5", std::nullopt});
    config.groups.insert_or_assign("301", GroupGrading{"301", "91"});
    config.groups.insert_or_assign("302", GroupGrading{"302", std::nullopt});
    config.groups.insert_or_assign("303", GroupGrading{"303", "90"});
    config.groups.insert_or_assign("306", GroupGrading{"306", "94"});
    course.setConfigFile(config);
    return course;
}

// "line entry grader" for a matched row ("-" for unclaimed), "line kind: why"
// for a problem, in line order.
QStringList outcome(const AllocationCsv::Import& import) {
    std::vector<std::pair<int, QString>> lines;
    for (const AllocationCsv::Row& row : import.rows)
        lines.emplace_back(row.line,
                           QString::fromStdString(std::to_string(row.line) + " " + row.entryId +
                                                  " " + row.graderId.value_or("-")));
    for (const AllocationCsv::Problem& problem : import.problems)
        lines.emplace_back(
            problem.line,
            QString::fromStdString(std::to_string(problem.line) +
                                   (problem.kind == AllocationCsv::Problem::Kind::unmatched
                                        ? " unmatched: "
                                        : " ambiguous: ") +
                                   problem.why));
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList out;
    for (const auto& line : lines)
        out << line.second;
    return out;
}

std::string text(const QByteArray& bytes) {
    return bytes.toStdString();
}

} // namespace

class TestAllocationCsv : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void quotesFields_data();
    void quotesFields();
    void imports_data();
    void imports();
    void sectionColumn();
    void importPassesOverSections_data();
    void importPassesOverSections();
    void malformedFileNamesItsLine_data();
    void malformedFileNamesItsLine();
};

void TestAllocationCsv::roundTrip_data() {
    QTest::addColumn<bool>("groups");
    QTest::addColumn<bool>("loginsHidden");
    QTest::addColumn<bool>("givenClaims"); // else the course's configuration

    QTest::newRow("students") << false << false << false;
    QTest::newRow("students, logins hidden") << false << true << false;
    QTest::newRow("students, a split's claims") << false << false << true;
    QTest::newRow("groups") << true << false << false;
    QTest::newRow("groups, logins hidden") << true << true << false;
    QTest::newRow("groups, a split's claims") << true << false << true;
}

void TestAllocationCsv::roundTrip() {
    QFETCH(bool, groups);
    QFETCH(bool, loginsHidden);
    QFETCH(bool, givenClaims);

    const CourseInfo course = exampleCourse(loginsHidden);
    const Claims given = groups ? Claims{{"301", "90"}, {"302", "92"}, {"303", std::nullopt}}
                                : Claims{{"1", "92"}, {"2", std::nullopt}, {"4", "90"}};
    const std::string file = groups ? givenClaims ? AllocationCsv::exportGroups(course, given)
                                                  : AllocationCsv::exportGroups(course)
                             : givenClaims ? AllocationCsv::exportStudents(course, given)
                                           : AllocationCsv::exportStudents(course);
    const AllocationCsv::Import import = groups ? AllocationCsv::importGroups(course, file)
                                                : AllocationCsv::importStudents(course, file);
    QVERIFY2(import.problems.empty(), qPrintable(outcome(import).join(u'\n')));

    // Every entry once, with its grader; a claim by someone no longer staff reads as none.
    Claims expected;
    const auto expect = [&](const std::string& id, std::optional<std::string> grader) {
        if (grader && !course.ta(*grader))
            grader.reset();
        expected.insert_or_assign(id, grader);
    };
    if (groups) {
        for (const GroupPtr& group : course.groups()) {
            const auto claim = course.configFile().groups.find(group->id);
            const auto pick = given.find(group->id);
            expect(group->id, givenClaims ? (pick == given.end() ? std::nullopt : pick->second)
                                          : (claim == course.configFile().groups.end()
                                                 ? std::nullopt
                                                 : claim->second.graderId));
        }
    } else {
        for (const EnrollmentPtr& student : course.students()) {
            const auto claim = course.configFile().students.find(student->userId);
            const auto pick = given.find(student->userId);
            expect(student->userId,
                   givenClaims
                       ? (pick == given.end() ? std::nullopt : pick->second)
                       : (claim == course.configFile().students.end() ? std::nullopt
                                                                      : claim->second.graderId));
        }
    }
    Claims actual;
    for (const AllocationCsv::Row& row : import.rows)
        QVERIFY(actual.emplace(row.entryId, row.graderId).second);
    QCOMPARE(actual.size(), expected.size());
    for (const auto& [id, grader] : expected) {
        QVERIFY2(actual.contains(id), id.c_str());
        QCOMPARE(actual.at(id), grader);
    }
}

void TestAllocationCsv::quotesFields_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("field");

    QTest::newRow("plain") << QByteArray("Ann Archer") << QByteArray("Ann Archer");
    QTest::newRow("comma") << QByteArray("Park, Chris") << QByteArray("\"Park, Chris\"");
    QTest::newRow("quotes") << QByteArray("Jo \"JJ\" Doe") << QByteArray("\"Jo \"\"JJ\"\" Doe\"");
    QTest::newRow("line feed") << QByteArray("Line\nBreak") << QByteArray("\"Line\nBreak\"");
    QTest::newRow("carriage return") << QByteArray("Car\rriage") << QByteArray("\"Car\rriage\"");
    QTest::newRow("not ASCII") << QByteArray("Émile Zoë") << QByteArray("Émile Zoë");
    QTest::newRow("space kept") << QByteArray(" Padded ") << QByteArray(" Padded ");
    // What a spreadsheet would run as a formula is written after an apostrophe.
    QTest::newRow("equals") << QByteArray("=HYPERLINK(\"x\")")
                            << QByteArray("\"'=HYPERLINK(\"\"x\"\")\"");
    QTest::newRow("plus") << QByteArray("+1") << QByteArray("'+1");
    QTest::newRow("minus") << QByteArray("-2+3") << QByteArray("'-2+3");
    QTest::newRow("at") << QByteArray("@SUM(A1)") << QByteArray("'@SUM(A1)");
    QTest::newRow("tab first") << QByteArray("\tTab") << QByteArray("'\tTab");
    QTest::newRow("carriage return first") << QByteArray("\rCR") << QByteArray("\"'\rCR\"");
    QTest::newRow("formula with a comma") << QByteArray("=A1,B1") << QByteArray("\"'=A1,B1\"");
    QTest::newRow("sign further in") << QByteArray("Ann-Marie =") << QByteArray("Ann-Marie =");
    // An apostrophe of the name itself is doubled only where reading would
    // take it for the mark.
    QTest::newRow("apostrophe, then a sign") << QByteArray("'=x") << QByteArray("''=x");
    QTest::newRow("two apostrophes") << QByteArray("''x") << QByteArray("'''x");
    QTest::newRow("apostrophe, then a letter") << QByteArray("'t Hart") << QByteArray("'t Hart");
}

// The exact bytes: a byte order mark, CRLF after every row, a field quoted
// only when it must be, inner quotes doubled, a formula behind an apostrophe.
// Read back, the name is the same.
void TestAllocationCsv::quotesFields() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, field);

    CourseInfo course("c");
    course.fileEnrollments(
        {enrollment({"90", "Tara, T.", "tara", ""}, "TaEnrollment", false),
         enrollment({"1", name.constData(), "x1", "S\"1"}, "StudentEnrollment", false)});
    course.fileGroups({std::make_shared<Group>(Group{name.toStdString(), "301", 1, {}})});
    const Claims claims{{"1", "90"}, {"301", "90"}};

    QCOMPARE(QByteArray::fromStdString(AllocationCsv::exportStudents(course, claims)),
             kBom + "Name,Login,SIS ID,Section,Grader name,Grader login\r\n" + field +
                 ",x1,\"S\"\"1\",,\"Tara, T.\",tara\r\n");
    QCOMPARE(QByteArray::fromStdString(AllocationCsv::exportGroups(course, claims)),
             kBom + "Name,Grader name,Grader login\r\n" + field + ",\"Tara, T.\",tara\r\n");

    // Found by name: the only identifier of a group.
    const auto import =
        AllocationCsv::importGroups(course, AllocationCsv::exportGroups(course, claims));
    QCOMPARE(outcome(import), QStringList{"2 301 90"});
}

void TestAllocationCsv::imports_data() {
    QTest::addColumn<bool>("groups");
    QTest::addColumn<bool>("loginsHidden");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("expected"); // "line kind: text the reason holds"

    // The import course also has a second Chris Park (6, chris2, S6), Kim Ng
    // (8) with Chris Park's login (chris, S8), a second Sam Lee (93, sam2)
    // and a second group named Team D (305).
    const QByteArray students = kBom + "Name,Login,SIS ID,Grader name,Grader login\r\n";
    const QByteArray groups = kBom + "Name,Grader name,Grader login\r\n";

    QTest::newRow("login, SIS id, unique name")
        << false << false
        << students + "Whoever,ann,,,tara\r\n"
                      ",,S2,Tom,\r\n"
                      "Émile Zoë,,,Sam Lee,sam\r\n"
                      "\"Line\r\nBreak\",lb,,,\r\n"
                      "Ann Archer,ann,S1,,\r\n"
        << QStringList{"2 1 90", "3 2 91", "4 3 92", "5 4 -", "7 ambiguous: line 2"};
    QTest::newRow("unmatched and ambiguous")
        << false << false
        << students + "Chris Park,,,Tara,\r\n"
                      "Chris Park,chris2,,Tara,\r\n"
                      "Nobody,,,Tara,\r\n"
                      ",zed,,Tara,\r\n"
                      ",ann,S2,Tara,\r\n"
                      ",ann,S9,Tara,\r\n"
                      "Ann Archer,ann,,Sam Lee,\r\n"
                      "Ann Archer,ann,,Tara,nobody\r\n"
                      "Ann Archer,ann,,Ghost,\r\n"
                      ",,,Tara,\r\n"
        << QStringList{"2 ambiguous: \"Chris Park\"",     "3 6 90",
                       "4 unmatched: \"Nobody\"",         "5 unmatched: \"zed\"",
                       "6 ambiguous: different students", "7 unmatched: \"S9\"",
                       "8 ambiguous: \"Sam Lee\"",        "9 unmatched: \"nobody\"",
                       "10 unmatched: \"Ghost\"",         "11 unmatched: no student"};
    QTest::newRow("LF, no BOM, other case, blank lines, spaces, no last line end")
        << false << false
        << QByteArray("name,LOGIN,sis id, Grader Name ,grader login\n"
                      "\n"
                      "  Ann  , ann ,,, tara \n"
                      "\n"
                      ",,,,\n"
                      "\"Chris Park\",\"chris\",\"S5\",\"\",\"\"")
        << QStringList{"3 1 90", "6 5 -"};
    // Two students with one login, told apart by their SIS ids, else by
    // their names.
    QTest::newRow("a login two students share")
        << false << false
        << students + "Kim Ng,chris,,Tom,\r\n"
                      "Chris Park,chris,S5,,\r\n"
                      "Ann Archer,chris,,Tara,\r\n"
                      ",chris,S6,Tara,\r\n"
                      ",chris,S9,Tara,\r\n"
                      ",chris2,S8,Tara,\r\n"
                      ",,S8,Tom,\r\n"
                      ",chris,S8,Tara,\r\n"
        << QStringList{"2 8 91",
                       "3 5 -",
                       "4 ambiguous: 2 students have login \"chris\". Add the SIS id.",
                       "5 ambiguous: different students",
                       "6 unmatched: \"S9\"",
                       "7 ambiguous: different students",
                       "8 ambiguous: line 2",
                       "9 ambiguous: line 2"};
    // The apostrophe a spreadsheet user (or the export) put before a
    // formula sign is no part of the text.
    QTest::newRow("formula signs behind an apostrophe")
        << false << false
        << students + "'=1+2,,,'+Plus Grader,\r\n"
                      "Émile Zoë,,,,'-minus\r\n"
                      ",'@nobody,,,\r\n"
                      "'Ann Archer,,,,\r\n"
        << QStringList{"2 7 94", "3 3 94", "4 unmatched: \"@nobody\"",
                       "5 unmatched: \"'Ann Archer\""};
    // Logins the course does not show are passed over: name and SIS id decide.
    QTest::newRow("logins hidden") << false << true
                                   << students + "Ann Archer,nope,,Tara,nope\r\n"
                                                 ",nope,S2,Tom,\r\n"
                                   << QStringList{"2 1 90", "3 2 91"};
    QTest::newRow("groups") << true << false
                            << groups + "Team A,Tom,tom\r\n"
                                        "\"Team, B \"\"x\"\"\",,\r\n"
                                        "\"Équipe\r\nC\",Tara,\r\n"
                                        "Team D,Tara,\r\n"
                                        "Team Q,Tara,\r\n"
                                        "Team A,Tara,\r\n"
                            << QStringList{"2 301 91",
                                           "3 302 -",
                                           "4 303 90",
                                           "6 ambiguous: \"Team D\"",
                                           "7 unmatched: \"Team Q\"",
                                           "8 ambiguous: line 2"};
}

void TestAllocationCsv::imports() {
    QFETCH(bool, groups);
    QFETCH(bool, loginsHidden);
    QFETCH(QByteArray, file);
    QFETCH(QStringList, expected);

    CourseInfo course = exampleCourse(loginsHidden);
    course.fileEnrollments(
        {enrollment({"6", "Chris Park", "chris2", "S6"}, "StudentEnrollment", loginsHidden),
         enrollment({"8", "Kim Ng", "chris", "S8"}, "StudentEnrollment", loginsHidden),
         enrollment({"93", "Sam Lee", "sam2", ""}, "TaEnrollment", loginsHidden)});
    course.fileGroups({std::make_shared<Group>(Group{"Team D", "305", 2, {}})});

    const AllocationCsv::Import import = groups ? AllocationCsv::importGroups(course, text(file))
                                                : AllocationCsv::importStudents(course, text(file));
    const QStringList actual = outcome(import);
    QVERIFY2(actual.size() == expected.size(), qPrintable(actual.join(u'\n')));
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const qsizetype colon = expected[i].indexOf(u": ");
        const bool matches = colon < 0 ? actual[i] == expected[i]
                                       : actual[i].startsWith(expected[i].left(colon + 2)) &&
                                             actual[i].contains(expected[i].mid(colon + 2));
        QVERIFY2(matches, qPrintable(actual[i] + u" is not " + expected[i]));
    }
}

// Each student's sections in the export, after the SIS id: the section
// list's names in enrollment order, several joined by "; ", none empty.
void TestAllocationCsv::sectionColumn() {
    CourseInfo course = exampleCourse();
    course.fileSections({std::make_shared<const Section>(Section{"11", "Lab A", "c"}),
                         std::make_shared<const Section>(Section{"12", "Lab, \"B\"", "c"})});
    const auto enrol = [&course](const char* userId, const char* sectionId) {
        Enrollment copy = *course.student(userId);
        copy.courseSectionId = sectionId;
        course.fileEnrollments({std::make_shared<const Enrollment>(copy)});
    };
    enrol("1", "11");
    enrol("2", "12");
    enrol("2", "11");
    enrol("3", "13"); // a section the list does not name

    const std::vector<CsvTable::Row> rows = CsvTable::rows(AllocationCsv::exportStudents(course));
    QStringList header;
    for (const std::string& column : rows.front().fields)
        header << QString::fromStdString(column);
    QCOMPARE(header,
             QStringList({"Name", "Login", "SIS ID", "Section", "Grader name", "Grader login"}));
    std::map<std::string, std::string> sectionsByLogin;
    for (std::size_t i = 1; i < rows.size(); ++i)
        sectionsByLogin[rows[i].fields[1]] = rows[i].fields[3];
    const std::map<std::string, std::string> expected{
        {"ann", "Lab A"},        {"jj", "Lab, \"B\"; Lab A"},
        {"emile", "Section 13"}, {"lb", ""},
        {"chris", ""},           {"'@seven", ""}};
    QCOMPARE(sectionsByLogin, expected);
}

void TestAllocationCsv::importPassesOverSections_data() {
    QTest::addColumn<QByteArray>("file");

    // The same three rows each time; whatever the section cells hold, a
    // grader's name even, they are passed over.
    QTest::newRow("as exported") << kBom + "Name,Login,SIS ID,Section,Grader name,Grader login\r\n"
                                           "Ann Archer,ann,S1,Lab A,,tara\r\n"
                                           ",jj,S2,\"Lab A; Lab B\",,\r\n"
                                           "Émile Zoë,emile,S3,,Tom,\r\n";
    QTest::newRow("written before there were sections")
        << kBom + "Name,Login,SIS ID,Grader name,Grader login\r\n"
                  "Ann Archer,ann,S1,,tara\r\n"
                  ",jj,S2,,\r\n"
                  "Émile Zoë,emile,S3,Tom,\r\n";
    QTest::newRow("moved to the end, other case, edited")
        << QByteArray("Name,Login,SIS ID,Grader name,Grader login, section \n"
                      "Ann Archer,ann,S1,,tara,Tom\n"
                      ",jj,S2,,,=Lab\n"
                      "Émile Zoë,emile,S3,Tom,,Nowhere\n");
    QTest::newRow("first") << QByteArray("Section,Name,Login,SIS ID,Grader name,Grader login\n"
                                         ",Ann Archer,ann,S1,,tara\n"
                                         "Lab B,,jj,S2,,\n"
                                         "Lab A,Émile Zoë,emile,S3,Tom,\n");
}

void TestAllocationCsv::importPassesOverSections() {
    QFETCH(QByteArray, file);

    const AllocationCsv::Import import = AllocationCsv::importStudents(exampleCourse(), text(file));
    QCOMPARE(outcome(import), QStringList({"2 1 90", "3 2 -", "4 3 91"}));
}

void TestAllocationCsv::malformedFileNamesItsLine_data() {
    QTest::addColumn<bool>("groups");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("line");

    const QByteArray header = kBom + "Name,Login,SIS ID,Grader name,Grader login\r\n";
    QTest::newRow("quote never closed: the row's first line")
        << false << header + "Ann,ann,,,\r\n\"Open,ann,,,\r\nmore\r\n"
        << 3;
    QTest::newRow("quote inside a field") << false << header + "Ann,an\"n,,,\r\n" << 2;
    QTest::newRow("text after a closing quote") << false << header + "\"Ann\"x,ann,,,\r\n" << 2;
    QTest::newRow("too few columns") << false << header + "Ann,ann,,\r\n" << 2;
    QTest::newRow("too many, after a quoted line break")
        << false << header + "\"A\nB\",lb,,,\r\nAnn,ann,,,,\r\n"
        << 4;
    QTest::newRow("Latin-1") << false << header + "Ann,ann,,,\r\nZo\xEB,zoe,,,\r\n" << 3;
    QTest::newRow("overlong UTF-8") << false << header + "\n\xC0\xAF,x,,,\r\n" << 3;
    QTest::newRow("UTF-16 surrogate") << false << header + "\xED\xA0\x80,x,,,\r\n" << 2;
    QTest::newRow("no header") << false << QByteArray("Ann Archer,ann,S1,Tara,tara\r\n") << 1;
    QTest::newRow("a column it does not know")
        << false << kBom + "Name,Login,SIS ID,Notes,Grader name,Grader login\r\n"
        << 1;
    QTest::newRow("a row without the section the header names")
        << false << kBom + "Name,Login,SIS ID,Section,Grader name,Grader login\r\nAnn,ann,S1,,\r\n"
        << 2;
    QTest::newRow("groups file read as students")
        << false << kBom + "Name,Grader name,Grader login\r\nTeam A,Tom,tom\r\n"
        << 1;
    QTest::newRow("students file read as groups") << true << header << 1;
    QTest::newRow("empty") << false << QByteArray() << 1;
}

void TestAllocationCsv::malformedFileNamesItsLine() {
    QFETCH(bool, groups);
    QFETCH(QByteArray, file);
    QFETCH(int, line);

    const CourseInfo course = exampleCourse();
    try {
        if (groups)
            AllocationCsv::importGroups(course, text(file));
        else
            AllocationCsv::importStudents(course, text(file));
        QFAIL("the file was read");
    } catch (const AllocationCsv::FileError& error) {
        QCOMPARE(error.line(), line);
        const QByteArray prefix = "line " + QByteArray::number(line) + ": ";
        QVERIFY(QByteArray(error.what()).startsWith(prefix));
    }
}

QTEST_GUILESS_MAIN(TestAllocationCsv)
#include "tst_allocation_csv.moc"
