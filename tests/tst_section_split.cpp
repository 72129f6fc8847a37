/*
 * Checks how SectionSplit hands a course's students to graders by section. Each test row is a few
 * short strings: courseOf() turns the people string into a course, and idsOf() and choicesOf()
 * parse the other inputs. divides() then asks SectionSplit::sections() for the rows with their
 * default graders and SectionSplit::divide() for the claims, shares and decisions. Results are
 * flattened back to text and compared whole, so order and number count as well as content.
 */
#include "allocation/section_split.h"

#include <QtTest>

using namespace velmora;

using Scope = SectionSplit::Scope;

namespace {

// A course from a line of people, each "type:id:sections[:ungraded][@grader]":
// "ta:90:A teacher:91:A,B student:1:A:3@90" is TA 90 in section A, teacher
// 91 in A and B, and student 1 in A with 3 ungraded submissions, claimed by
// 90. Staff order is the order given; students are named "Student <id>".
// The section list is A, B, C, D ("Lab A", …).
CourseInfo courseOf(const QString& people) {
    CourseInfo course("Physics");
    std::vector<SectionPtr> sections;
    for (const char* id : {"A", "B", "C", "D"})
        sections.push_back(std::make_shared<const Section>(
            Section{id, std::string("Lab ") + id, "7"}));
    course.fileSections(sections);

    // The claims and submissions gathered per person below all hang on this one assignment, which
    // is graded per student.
    ConfigFile config;
    config.assignments.insert_or_assign("hw", AssignmentGrading{"hw", Grading::byStudent, {}});
    std::vector<SubmissionPtr> submissions;
    for (const QString& item : people.split(u' ', Qt::SkipEmptyParts)) {
        // "student:1:A:3@90" splits at "@" first, giving "student:1:A:3" and "90"; the colon parts
        // are then student, 1, A and 3.
        const QStringList claim = item.split(u'@');
        const QStringList parts = claim[0].split(u':');
        const QString type = parts[0];
        const std::string id = parts[1].toStdString();
        User user;
        user.id = id;
        user.name = (type == "student" ? "Student " : "Staff ") + id;
        const auto userPtr = std::make_shared<const User>(user);
        // One enrollment per section, all sharing the same user, filed in the order written: "B,A"
        // files B before A.
        for (const QString& section : parts[2].split(u',', Qt::SkipEmptyParts)) {
            Enrollment enrollment;
            enrollment.userId = id;
            enrollment.type = type == "ta"        ? "TaEnrollment"
                              : type == "teacher" ? "TeacherEnrollment"
                                                  : "StudentEnrollment";
            enrollment.courseSectionId = section.toStdString();
            enrollment.user = userPtr;
            course.fileEnrollments({std::make_shared<const Enrollment>(enrollment)});
        }
        // The loop above does nothing for an empty section list, so this person gets a single
        // enrollment with no section set. It is a student enrollment whatever type was given.
        if (parts[2].isEmpty()) {
            Enrollment enrollment;
            enrollment.userId = id;
            enrollment.type = "StudentEnrollment";
            enrollment.user = userPtr;
            course.fileEnrollments({std::make_shared<const Enrollment>(enrollment)});
        }
        // The count may be left out, which means no submissions. Ids come from the running total,
        // so they stay unique across the whole course.
        for (int k = 0; k < (parts.size() > 3 ? parts[3].toInt() : 0); ++k) {
            Submission submission;
            submission.id = std::to_string(submissions.size() + 1);
            submission.assignmentId = "hw";
            submission.userId = id;
            submissions.push_back(std::make_shared<const Submission>(submission));
        }
        // The grader is not checked against the staff, which lets a row hold a claim by someone
        // not in the course, such as "@77".
        if (claim.size() > 1)
            config.students.insert_or_assign(id, StudentGrading{id, claim[1].toStdString()});
    }
    course.setConfigFile(config);
    course.setUngradedSubmissions(std::move(submissions));
    return course;
}

std::vector<std::string> idsOf(const QString& text) {
    std::vector<std::string> ids;
    for (const QString& id : text.split(u',', Qt::SkipEmptyParts))
        ids.push_back(id.toStdString());
    return ids;
}

// "A=90,B=-": 90 chosen for A, nobody for B.
SectionSplit::Choices choicesOf(const QString& text) {
    // A section has three possible states: absent from the map (the default applies), present with
    // no value ("-", nobody), or present with a grader id. Empty text gives an empty map, so
    // defaults apply throughout.
    SectionSplit::Choices choices;
    for (const QString& item : text.split(u',', Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(u'=');
        choices[parts[0].toStdString()] =
            parts[1] == "-" ? std::nullopt : std::optional<std::string>(parts[1].toStdString());
    }
    return choices;
}

} // namespace

class TestSectionSplit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs this with divides() by the "_data" suffix and runs divides() once per row, so
    // the two must be renamed together.
    void divides_data();
    void divides();
};

void TestSectionSplit::divides_data() {
    // Each row streams its values in the order the columns are added here, and the types must
    // match; divides() fetches them by name.
    QTest::addColumn<QString>("people");
    QTest::addColumn<QString>("takingPart");
    QTest::addColumn<QString>("choices");
    QTest::addColumn<bool>("onlyUnclaimed");
    // What the dialog lists: "section:students>default grader" ("-": nobody).
    QTest::addColumn<QString>("rows");
    // "student>grader" in list order.
    QTest::addColumn<QString>("claims");
    // Per grader taking part: "grader:students/ungraded" after the split.
    QTest::addColumn<QString>("shares");
    // Students in several sections: "student:deciding section".
    QTest::addColumn<QString>("decisions");

    // Shares follow staff order, so 91 comes first although they get nobody. 90 gets both students
    // and 2 + 1 = 3 ungraded. D has no students and so no row.
    QTest::newRow("one section to its TA")
        << "teacher:91:D ta:90:A student:1:A:2 student:2:A:1" << "90,91" << "" << true
        << "A:2>90" << "1>90 2>90" << "91:0/0 90:2/3" << "";
    QTest::newRow("two sections, a TA each")
        << "ta:90:A ta:91:B student:1:A student:2:B student:3:A" << "90,91" << "" << true
        << "A:2>90 B:1>91" << "1>90 2>91 3>90" << "90:2/0 91:1/0" << "";
    // 92 wins because they stand before 90 in the people string; the order of the ids taking part,
    // 90 before 92, plays no role.
    QTest::newRow("a TA before a teacher, the first TA in staff order")
        << "teacher:91:A ta:92:A ta:90:A student:1:A" << "90,91,92" << "" << true << "A:1>92"
        << "1>92" << "91:0/0 92:1/0 90:0/0" << "";
    QTest::newRow("a teacher where no TA is")
        << "ta:90:B teacher:91:A student:1:A" << "90,91" << "" << true << "A:1>91" << "1>91"
        << "90:0/0 91:1/0" << "";
    // Student 2 stays with 90, so there is no new claim for them, yet 90's share counts them: two
    // students and 4 ungraded. B's row counts both its students, claimed or not.
    QTest::newRow("a section without staff leaves its students")
        << "ta:90:A student:1:A student:2:B:4@90 student:3:B" << "90" << "" << true
        << "A:1>90 B:2>-" << "1>90" << "90:2/4" << "";
    QTest::newRow("a section without staff given by hand")
        << "ta:90:A ta:91:C student:1:A student:2:B" << "90,91" << "B=91" << true
        << "A:1>90 B:1>-" << "1>90 2>91" << "90:1/0 91:1/0" << "";
    QTest::newRow("a choice overrides the default")
        << "ta:90:A ta:91:B student:1:A student:2:B" << "90,91" << "A=91,B=90" << true
        << "A:1>90 B:1>91" << "1>91 2>90" << "90:1/0 91:1/0" << "";
    // The row still shows 90 as the default, since sections() is not given the choices.
    QTest::newRow("nobody chosen") << "ta:90:A student:1:A" << "90" << "A=-" << true << "A:1>90"
                                   << "" << "90:0/0" << "";
    // Weight 0 is expressed by leaving 90 out of the ids taking part, which also leaves 90 out of
    // the shares.
    QTest::newRow("a default at weight 0 gives way to the next TA")
        << "ta:90:A ta:91:A teacher:92:A student:1:A" << "91,92" << "" << true << "A:1>91"
        << "1>91" << "91:1/0 92:0/0" << "";
    QTest::newRow("a default at weight 0 gives way to a teacher")
        << "ta:90:A teacher:92:A student:1:A" << "92" << "" << true << "A:1>92" << "1>92"
        << "92:1/0" << "";
    QTest::newRow("a default at weight 0 with nobody after")
        << "ta:90:A ta:91:B student:1:A" << "91" << "" << true << "A:1>-" << "" << "91:0/0" << "";
    // 91 takes no part, so A falls back to its default, 90, while B has no default left and
    // student 2 gets no claim.
    QTest::newRow("a choice at weight 0 counts as none")
        << "ta:90:A ta:91:B student:1:A student:2:B" << "90" << "A=91,B=91" << true
        << "A:1>90 B:1>-" << "1>90" << "90:1/0" << "";
    // 77 is not on the staff, so student 3 counts as unclaimed and goes to 90. Student 1 stays
    // with 91, whose share keeps their 2 ungraded.
    QTest::newRow("only unclaimed keeps the claimed")
        << "ta:90:A ta:91:B student:1:A:2@91 student:2:A:3 student:3:A@77" << "90,91" << ""
        << true << "A:3>90" << "2>90 3>90" << "90:2/3 91:1/2" << "";
    QTest::newRow("all takes the claimed too")
        << "ta:90:A ta:91:B student:1:A:2@91 student:2:A:3 student:3:A@77" << "90,91" << ""
        << false << "A:3>90" << "1>90 2>90 3>90" << "90:3/5 91:0/0" << "";
    // Student 3 counts in both rows, so A has 3 students and B has 2; B is smaller and decides.
    QTest::newRow("a student in two sections goes to the smaller")
        << "ta:90:A ta:91:B student:1:A student:2:A student:3:A,B student:4:B" << "90,91" << ""
        << true << "A:3>90 B:2>91" << "1>90 2>90 3>91 4>91" << "90:2/0 91:2/0" << "3:B";
    QTest::newRow("the smaller section without a grader does not count")
        << "ta:90:A student:1:A student:2:A student:3:B,A student:4:B" << "90" << "" << true
        << "A:3>90 B:2>-" << "1>90 2>90 3>90" << "90:3/0" << "3:A";
    // Both sections have 2 students. Student 3 is enrolled in B first, yet A wins because it comes
    // first in the section list.
    QTest::newRow("equal sections: the one listed first")
        << "ta:90:A ta:91:B student:1:A student:3:B,A:1 student:4:B" << "90,91" << "" << true
        << "A:2>90 B:2>91" << "1>90 3>90 4>91" << "90:2/1 91:1/0" << "3:A";
    // Student 2 gets no claim, and their 3 ungraded submissions appear in no share.
    QTest::newRow("a student in no section keeps what they hold")
        << "ta:90:A student:1:A student:2::3" << "90" << "" << false << "A:1>90" << "1>90"
        << "90:1/0" << "";
}

void TestSectionSplit::divides() {
    QFETCH(QString, people);
    QFETCH(QString, takingPart);
    QFETCH(QString, choices);
    QFETCH(bool, onlyUnclaimed);
    QFETCH(QString, rows);
    QFETCH(QString, claims);
    QFETCH(QString, shares);
    QFETCH(QString, decisions);

    const CourseInfo course = courseOf(people);
    QStringList out;
    for (const SectionSplit::Row& row : SectionSplit::sections(course, idsOf(takingPart)))
        out << QString::fromStdString(row.id + ':' + std::to_string(row.students) + '>' +
                                      row.defaultGraderId.value_or("-"));
    // A failed QCOMPARE leaves the function, so the later comparisons run only if the rows are
    // right.
    QCOMPARE(out.join(u' '), rows);

    const SectionSplit::Result result =
        SectionSplit::divide(course, idsOf(takingPart), choicesOf(choices),
                             onlyUnclaimed ? Scope::unclaimed : Scope::all);
    // The list is reused for each comparison and must be emptied first, or earlier entries would
    // run into the next text.
    out.clear();
    for (const SectionSplit::Claim& claim : result.claims)
        out << QString::fromStdString(claim.entryId + '>' + claim.graderId);
    QCOMPARE(out.join(u' '), claims);
    out.clear();
    for (const SectionSplit::Share& share : result.shares)
        out << QString::fromStdString(share.graderId + ':' + std::to_string(share.entries) + '/' +
                                      std::to_string(share.ungraded));
    QCOMPARE(out.join(u' '), shares);
    out.clear();
    for (const SectionSplit::Decision& decision : result.decisions)
        out << QString::fromStdString(decision.studentId + ':' + decision.sectionId);
    QCOMPARE(out.join(u' '), decisions);
}

// Runs without a GUI application, so no display is needed. The .moc include has to follow because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestSectionSplit)
#include "tst_section_split.moc"
