/*
 * Tests how a course's submissions become counts of waiting work for each of 28 days, for the
 * whole course and for one grader. fileCourse() fills a CourseInfo with staff, students, three
 * grading modes and claims, and submission() builds single pieces of work from JSON. Each test
 * puts these into a SubmissionRead, folds that into an empty SubmissionHistory and hands the
 * history to ProgressFigures::of() with a fixed present and zone. runs() then shortens a count per
 * day to a short text, so that an expectation fits on one line.
 */
#include "course/progress_figures.h"

#include <QtTest>

using namespace velmora;

namespace {

// Days are those of a zone one hour east of UTC; today is 28 March 2024,
// so the 28 days run from 1 March.
const QTimeZone zone(3600);
// A fixed present keeps the expected dates the same whenever the tests run. All times of
// submission and grading used below lie before 15:00 on this day, so no work comes from the
// future.
const QDateTime now(QDate(2024, 3, 28), QTime(15, 0), QTimeZone(3600));

std::vector<Json> elements(const char* json) {
    const Json array = Json::parse(json);
    return {array.begin(), array.end()};
}

// Staff 11 and 12; students 50 to 53. "A" is graded by 11 alone; "G" once
// per group of set 5 (group 8: students 50 and 51, claimed by 12; group 9:
// student 52, claimed by nobody); "S" by student (50 claimed by 12).
void fileCourse(CourseInfo& info) {
    info.setEnrollments(elements(R"([
        {"user_id":11,"type":"TeacherEnrollment"},{"user_id":12,"type":"TaEnrollment"},
        {"user_id":50,"type":"StudentEnrollment"},{"user_id":51,"type":"StudentEnrollment"},
        {"user_id":52,"type":"StudentEnrollment"},{"user_id":53,"type":"StudentEnrollment"}])"));
    info.setAssignmentGroups(elements(R"([{"name":"Work","assignments":[
        {"id":"A","name":"A"},{"id":"G","name":"G","group_category_id":5},
        {"id":"S","name":"S"}]}])"));
    ConfigFile config;
    // Grading::single names its grader right here. The other two modes leave the grader empty,
    // because theirs comes from the group and student entries below; group 9 and student 53 have
    // no entry, which leaves their work unclaimed.
    config.assignments["A"] = AssignmentGrading{"A", Grading::single, "11"};
    config.assignments["G"] = AssignmentGrading{"G", Grading::byGroup, std::nullopt};
    config.assignments["S"] = AssignmentGrading{"S", Grading::byStudent, std::nullopt};
    config.groups["8"] = GroupGrading{"8", "12"};
    config.students["50"] = StudentGrading{"50", "12"};
    info.setConfigFile(std::move(config));
}

// An empty graded text gives state "submitted" and a null graded_at. The state does not say
// whether the work waits now: the tests settle that by the list of the SubmissionRead they put it
// in, so a "graded" piece handed in again can still be waiting.
SubmissionPtr submission(const std::string& id, const char* assignment, const char* user,
                         const QString& submitted, const QString& graded,
                         const char* group = nullptr) {
    Json json = {{"id", id},
                 {"assignment_id", assignment},
                 {"user_id", user},
                 {"workflow_state", graded.isEmpty() ? "submitted" : "graded"},
                 {"submitted_at", submitted.toStdString()}};
    json["graded_at"] = graded.isEmpty() ? Json(nullptr) : Json(graded.toStdString());
    json["group"] = group ? Json{{"id", group}, {"name", "Team"}} : Json(nullptr);
    return std::make_shared<const Submission>(Submission::fromJson(json));
}

// The days counted, as "MM-DD..MM-DD" for a run of ones, runs joined by ","
// ("" for none); a day counted more than once shows as "MM-DD×2".
QString runs(const std::vector<QDate>& days, const std::vector<int>& counts) {
    QStringList out;
    for (std::size_t day = 0; day < counts.size(); ++day) {
        if (counts[day] == 0)
            continue;
        // A day counted twice or more stands alone and does not join its neighbours, so counts
        // 1,1,2,2 from 25 March give "03-25..03-26,03-27×2,03-28×2".
        if (counts[day] > 1) {
            out << days[day].toString(u"MM-dd") + u"×" + QString::number(counts[day]);
            continue;
        }
        std::size_t last = day;
        while (last + 1 < counts.size() && counts[last + 1] == 1)
            ++last;
        out << days[day].toString(u"MM-dd") + u".." + days[last].toString(u"MM-dd");
        // The run's last day has been written, so the loop goes on with the day after it. A run of
        // a single day still shows as a range, such as "03-05..03-05".
        day = last;
    }
    return out.join(u',');
}

} // namespace

class TestProgressFigures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void daysOfOneSubmission_data();
    void daysOfOneSubmission();
    void queuesByTodaysModesAndClaims();
};

// A day counts when the work still waits at its end, or now in the case of today. Work that came
// on 5 March at 23:59:59 and was graded at the next midnight thus counts for the 5th, while work
// graded on the day it came counts for none.
void TestProgressFigures::daysOfOneSubmission_data() {
    QTest::addColumn<QString>("submitted");
    QTest::addColumn<QString>("graded"); // "" for none
    QTest::addColumn<bool>("waiting");   // waits now, by Canvas's rule
    QTest::addColumn<QString>("days");

    QTest::newRow("graded the day it came") << "2024-03-05T10:00:00+01:00"
                                            << "2024-03-05T18:00:00+01:00" << false << "";
    QTest::newRow("graded at midnight") << "2024-03-05T23:59:59+01:00"
                                        << "2024-03-06T00:00:00+01:00" << false << "03-05..03-05";
    QTest::newRow("handed in at midnight") << "2024-03-06T00:00:00+01:00"
                                           << "2024-03-08T12:00:00+01:00" << false
                                           << "03-06..03-07";
    // In the zone of the test, 23:30 UTC on the 5th is 00:30 on the 6th, and 22:59:59 UTC on the
    // 7th is still the 7th. Days cut in UTC would give the 5th and 6th instead of the 6th alone.
    QTest::newRow("UTC times on local days") << "2024-03-05T23:30:00Z"
                                             << "2024-03-07T22:59:59Z" << false << "03-06..03-06";
    QTest::newRow("never graded") << "2024-03-20T10:00:00+01:00" << "" << true << "03-20..03-28";
    QTest::newRow("handed in today") << "2024-03-28T09:00:00+01:00" << "" << true
                                     << "03-28..03-28";
    QTest::newRow("graded before the window") << "2024-02-10T10:00:00+01:00"
                                              << "2024-02-20T10:00:00+01:00" << false << "";
    QTest::newRow("graded on the window's first day")
        << "2024-02-10T10:00:00+01:00" << "2024-03-01T09:00:00+01:00" << false << "";
    QTest::newRow("graded in the window") << "2024-02-10T10:00:00+01:00"
                                          << "2024-03-03T09:00:00+01:00" << false
                                          << "03-01..03-02";
    QTest::newRow("waiting since before the window")
        << "2024-02-10T10:00:00+01:00" << "" << true << "03-01..03-28";
    // The grade is older than the submission, so it belongs to an earlier attempt and does not end
    // the wait that began on the 15th.
    QTest::newRow("handed in again after its grade")
        << "2024-03-15T10:00:00+01:00" << "2024-03-10T10:00:00+01:00" << true << "03-15..03-28";
    // The same times as above, but the work no longer waits. No time tells when the second wait
    // ended, so no day is counted.
    QTest::newRow("handed in again, settled without a grade")
        << "2024-03-15T10:00:00+01:00" << "2024-03-10T10:00:00+01:00" << false << "";
    // Here the grade is later than the submission, yet the work waits now. That outweighs
    // graded_at, and the count runs on to today.
    QTest::newRow("grade taken away") << "2024-03-10T10:00:00+01:00"
                                      << "2024-03-12T10:00:00+01:00" << true << "03-10..03-28";
    QTest::newRow("settled with no time") << "2024-03-10T10:00:00+01:00" << "" << false << "";
}

void TestProgressFigures::daysOfOneSubmission() {
    QFETCH(QString, submitted);
    QFETCH(QString, graded);
    QFETCH(bool, waiting);
    QFETCH(QString, days);

    CourseInfo info("Course");
    fileCourse(info);
    SubmissionRead read;
    // Assignment "A" belongs to grader 11 alone, so the course and 11 must show the same days and
    // grader 12 none.
    const SubmissionPtr work = submission("1", "A", "53", submitted, graded);
    (waiting ? read.waiting : read.handedIn).push_back(work);
    const SubmissionHistory history =
        SubmissionHistory().updated({&read}, read.waiting, DateTime::fromUtcMicros(0));
    const ProgressFigures figures = ProgressFigures::of(info, history, now, zone);

    QCOMPARE(figures.days.size(), std::size_t(28));
    QCOMPARE(figures.days.front(), QDate(2024, 3, 1));
    QCOMPARE(figures.days.back(), QDate(2024, 3, 28));
    QCOMPARE(runs(figures.days, figures.course), days);
    QCOMPARE(runs(figures.days, figures.ofGrader("11")), days);
    QCOMPARE(runs(figures.days, figures.ofGrader("12")), QString());
}

void TestProgressFigures::queuesByTodaysModesAndClaims() {
    CourseInfo info("Course");
    fileCourse(info);
    SubmissionRead read;
    // Group 8's work: 50's waits since the 20th, 51's came on the 18th and
    // was graded on the 22nd; the group counts once a day. Group 9 and
    // student 53 are nobody's; 50's "S" work is 12's by the student's claim.
    read.waiting = {submission("1", "G", "50", "2024-03-20T10:00:00+01:00", "", "8"),
                    submission("3", "G", "52", "2024-03-25T10:00:00+01:00", "", "9"),
                    submission("4", "S", "50", "2024-03-26T10:00:00+01:00", ""),
                    submission("5", "S", "53", "2024-03-27T10:00:00+01:00", ""),
                    submission("6", "A", "51", "2024-03-27T10:00:00+01:00", "")};
    read.handedIn = {submission("2", "G", "51", "2024-03-18T10:00:00+01:00",
                                "2024-03-22T10:00:00+01:00", "8")};
    std::vector<SubmissionPtr> waiting = read.waiting;
    const SubmissionHistory history =
        SubmissionHistory().updated({&read}, waiting, DateTime::fromUtcMicros(0));
    const ProgressFigures figures = ProgressFigures::of(info, history, now, zone);

    // Group 8 waits from the 18th to the 21st through student 51 and from the 20th through student
    // 50, which makes one entry a day from the 18th on. The "S" work of student 50 adds a second
    // from the 26th.
    QCOMPARE(runs(figures.days, figures.ofGrader("12")), QStringLiteral("03-18..03-25,03-26×2,03-27×2,03-28×2"));
    QCOMPARE(runs(figures.days, figures.ofGrader("11")), QStringLiteral("03-27..03-28"));
    // Five entries today: group 8, group 9, the "S" work of 50 and 53, and the "A" work of 51. On
    // the 25th only the two groups had work waiting.
    QCOMPARE(figures.course.back(), 5);
    QCOMPARE(figures.course[std::size_t(QDate(2024, 3, 1).daysTo(QDate(2024, 3, 25)))], 2);

    // Today's figures are the queues as the course distributes its work.
    info.setUngradedSubmissions(waiting);
    QCOMPARE(std::size_t(figures.ofGrader("11").back()), info.ungraded("11")->size());
    QCOMPARE(std::size_t(figures.ofGrader("12").back()), info.ungraded("12")->size());
    QCOMPARE(std::size_t(figures.course.back()), info.ungradedEntries());
}

// The test class is declared in this source file, so its moc output has to be included here, after
// the class.
QTEST_GUILESS_MAIN(TestProgressFigures)
#include "tst_progress_figures.moc"
