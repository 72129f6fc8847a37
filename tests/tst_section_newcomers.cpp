#include "allocation/section_newcomers.h"

#include <QtTest>

using namespace velmora;

namespace {

// A course from text. `people`: "id@section" for a student, "id:T@section"
// or "id:A@section" for a teacher or TA (staff in the order first named);
// sections 1 to 3 are listed, in that order. `claims`: "student>grader", or
// "student>" for a released claim. `work`: students with ungraded work of an
// assignment graded per student; "~id" for work of one with no mode set.
CourseInfo course(const QString& people, const QString& claims, const QString& work) {
    CourseInfo info("Course");
    info.fileSections({std::make_shared<const Section>(Section{"1", "Lab A", "c"}),
                       std::make_shared<const Section>(Section{"2", "Lab B", "c"}),
                       std::make_shared<const Section>(Section{"3", "Lab C", "c"})});
    std::vector<EnrollmentPtr> enrollments;
    for (const QString& item : people.split(u',', Qt::SkipEmptyParts)) {
        const QStringList at = item.split(u'@');
        const QStringList who = at[0].split(u':');
        Enrollment enrollment;
        enrollment.userId = who[0].toStdString();
        enrollment.type = who.size() == 1      ? "StudentEnrollment"
                          : who[1] == u"T" ? "TeacherEnrollment"
                                            : "TaEnrollment";
        enrollment.courseSectionId = at[1].toStdString();
        enrollments.push_back(std::make_shared<const Enrollment>(enrollment));
    }
    info.fileEnrollments(enrollments);
    ConfigFile config;
    config.assignments.insert_or_assign("hw", AssignmentGrading{"hw", Grading::byStudent, std::nullopt});
    for (const QString& item : claims.split(u',', Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(u'>');
        const std::string student = parts[0].toStdString();
        config.students.insert_or_assign(
            student, StudentGrading{student, parts[1].isEmpty()
                                                 ? std::nullopt
                                                 : std::optional(parts[1].toStdString())});
    }
    info.setConfigFile(config);
    std::vector<SubmissionPtr> submissions;
    for (QString item : work.split(u',', Qt::SkipEmptyParts)) {
        Submission submission;
        submission.assignmentId = item.startsWith(u'~') ? "free" : "hw";
        submission.userId = item.remove(u'~').toStdString();
        submission.id = std::to_string(submissions.size() + 1);
        submission.workflowState = "submitted";
        submissions.push_back(std::make_shared<Submission>(submission));
    }
    info.setUngradedSubmissions(std::move(submissions));
    return info;
}

// "section:student,student>grader" per line, "-" for no grader.
QString lines(const CourseInfo& info) {
    QStringList out;
    for (const SectionNewcomers::Line& line : SectionNewcomers::of(info)) {
        QStringList students;
        for (const std::string& id : line.studentIds)
            students << QString::fromStdString(id);
        out << QString::fromStdString(line.sectionId) + u':' + students.join(u',') + u'>' +
                   QString::fromStdString(line.graderId.value_or("-"));
    }
    return out.join(u';');
}

} // namespace

class TestSectionNewcomers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lines_data();
    void lines();
};

void TestSectionNewcomers::lines_data() {
    QTest::addColumn<QString>("people");
    QTest::addColumn<QString>("claims");
    QTest::addColumn<QString>("work");
    QTest::addColumn<QString>("expected");

    // Nobody in the section claimed: its TA before its teacher, who comes
    // first in staff order; a TA of another section does not count.
    QTest::newRow("no claims: the enrolled TA")
        << "t:T@1,b:A@2,a:A@1,s1@1,s2@1" << "" << "s1,s2" << "1:s1,s2>a";
    QTest::newRow("no claims, no TA: the enrolled teacher")
        << "b:A@2,t:T@1,s1@1" << "" << "s1" << "1:s1>t";
    // The section went to whoever holds most of it, enrolled there or not.
    QTest::newRow("majority grader")
        << "a:A@2,b:A@2,t:T@1,s1@2,s2@2,s3@2,s4@2" << "s1>t,s2>t,s3>b" << "s4"
        << "2:s4>t";
    QTest::newRow("a tie goes by staff order")
        << "a:A@1,b:A@2,s1@2,s2@2,s3@2" << "s1>b,s2>a" << "s3" << "2:s3>a";
    // Claims by someone no longer on the staff name no grader.
    QTest::newRow("claims by a former grader")
        << "a:A@2,s1@2,s2@2,s3@2" << "s1>x,s2>x" << "s3" << "2:s3>a";
    QTest::newRow("a section with no staff")
        << "a:A@1,s1@1,s5@3" << "s1>a" << "s5" << "3:s5>-";
    // Only work that waits because its student is unclaimed counts: not
    // work of an assignment without a mode, nor that of a student claimed
    // by someone not on the staff, nor a student without ungraded work.
    QTest::newRow("only unclaimed students' work")
        << "a:A@1,s1@1,s2@1,s3@1,s4@1" << "s2>x,s3>" << "~s1,s2,s3,s3,~s4" << "1:s3>a";
    QTest::newRow("nothing waits") << "a:A@1,s1@1" << "s1>a" << "s1" << "";
    // A student in two sections is counted once: in the smaller section
    // that has a grader, else in the first listed.
    QTest::newRow("two sections: the smaller with a grader")
        << "a:A@1,b:A@2,s1@1,s2@1,s3@1,s4@2,s3@2" << "" << "s3" << "2:s3>b";
    QTest::newRow("two sections: the smaller has no grader")
        << "a:A@1,s1@1,s2@1,s3@3,s3@1" << "" << "s3" << "1:s3>a";
    QTest::newRow("two sections, no grader in either")
        << "s1@3,s1@2,s2@2" << "" << "s1,s2" << "2:s1,s2>-";
    // Lines keep the section list's order, students their work's order.
    QTest::newRow("several sections")
        << "a:A@1,b:A@2,s1@1,s2@2,s3@2,s4@3" << "" << "s4,s3,s1,s2" << "1:s1>a;2:s3,s2>b;3:s4>-";
}

void TestSectionNewcomers::lines() {
    QFETCH(QString, people);
    QFETCH(QString, claims);
    QFETCH(QString, work);
    QFETCH(QString, expected);
    QCOMPARE(::lines(course(people, claims, work)), expected);
}

QTEST_APPLESS_MAIN(TestSectionNewcomers)
#include "tst_section_newcomers.moc"
