// The staff panel's rows, a grader's queue page, the SpeedGrader address and
// the grader report with its PDF file, over an application state whose course
// data is filed directly. Documents go to a temporary home directory.
#include "views/components/age_level.h"
#include "views/components/load_bar.h"
#include "views/shell/app_state.h"
#include "await_task.h"
#include "canvas_sandbox.h"
#include "keychain_entry.h"
#include "model_fixture.h"
#include "views/report/report_figures.h"
#include "views/report/report_page_state.h"
#include "views/report/report_writer.h"
#include "app/server_info_notifier.h"
#include "views/staff/staff_list_model.h"
#include "views/staff/staff_page_state.h"
#include "views/course/single_course_page_state.h"
#include "views/components/grade_by_text.h"
#include "url_catcher.h"
#include "seeded_ids.h"

#include <QAbstractItemModelTester>
#include <QDesktopServices>
#include <QImage>
#include <QMetaEnum>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUrlQuery>
#include <QtTest>
#include <cstdio>
#include <unistd.h>

using namespace velmora;
using velmora::sandbox::CanvasSandbox;
using velmora::test::awaitTask;

namespace {

// An hour in microseconds: 3,600 seconds times 1,000,000.
constexpr qint64 hourMicros = 3'600'000'000;
// Taken from the code under test, so the boundary rows below are built from the same day length
// that the levels use.
constexpr qint64 dayMicros = AgeLevel::dayMicros;

// A4 portrait in points, and the 2 cm margin.
constexpr double pageWidth = 595.28;
constexpr double pageHeight = 841.89;
// 20 mm / 25.4 * 72 = 56.69 points.
constexpr double margin = 56.69;

// Course 12 has to be in the preferences for the notifier to hold an info for it, which course()
// then returns.
const QByteArray coursePrefs = R"({"courses":[{"id":"12","name":"Programming 1"}],"favorites":[]})";

// A null sis gives the JSON literal null without quotes, and any other value a quoted string. The
// three texts go in with one arg() call, which replaces them in a single pass, so a percent sign
// in a name would not be taken for a placeholder.
QByteArray userJson(int id, const char* name, const char* login, const char* sis) {
    return QStringLiteral(R"({"id":%1,"name":"%2","login_id":"%3","sis_user_id":%4})")
        .arg(id)
        .arg(QLatin1String(name), QLatin1String(login),
             sis ? QStringLiteral("\"%1\"").arg(QLatin1String(sis)) : QStringLiteral("null"))
        .toUtf8();
}

// Builds a record like those of Canvas, with the user nested in the enrollment. The id appears
// twice, as user_id and as the user's own id, and both come from the same argument.
Json enrollment(int id, const char* type, const char* name, const char* login, const char* sis) {
    const QByteArray text =
        QStringLiteral(R"({"user_id":%1,"type":"%2","user":%3})")
            .arg(id)
            .arg(QLatin1String(type), QString::fromUtf8(userJson(id, name, login, sis)))
            .toUtf8();
    return json::parse(text.toStdString());
}

// Configuration entries: "id":{...}; an empty grader is null.
QByteArray grader(const char* id) {
    // Callers write an empty id for an entry that nobody has claimed, and it becomes an unquoted
    // null.
    return *id ? "\"" + QByteArray(id) + "\"" : QByteArray("null");
}
// Gives one member of an object, not a whole document. For 34, single and 501 it is
// "34":{"assignmentId":"34","grading":"single","graderId":"501"}, ready for config() to join with
// others.
QByteArray assignmentClaim(const char* id, const char* mode, const char* graderId) {
    return "\"" + QByteArray(id) + R"(":{"assignmentId":")" + id + R"(","grading":")" + mode +
           R"(","graderId":)" + grader(graderId) + "}";
}
// The id is both the key and the studentId inside. For 57 with an empty grader the result ends in
// "graderId":null.
QByteArray studentClaim(const char* id, const char* graderId) {
    return "\"" + QByteArray(id) + R"(":{"studentId":")" + id + R"(","graderId":)" +
           grader(graderId) + "}";
}
QByteArray groupClaim(const char* id, const char* graderId) {
    return "\"" + QByteArray(id) + R"(":{"groupId":")" + id + R"(","graderId":)" +
           grader(graderId) + "}";
}
// Joins the fragments with commas and puts each list inside its own braces, so an omitted list
// becomes an empty object. The entries keep the order of the lists, which claimedItems_data()
// counts on.
ConfigFile config(const QByteArrayList& assignments, const QByteArrayList& students = {},
                  const QByteArrayList& groups = {}) {
    const QByteArray text = "{\"assignments\":{" + assignments.join(',') + "},\"students\":{" +
                            students.join(',') + "},\"groups\":{" + groups.join(',') + "}}";
    return ConfigFile::fromJson(json::parse(text.toStdString()));
}

// Makes the barest ungraded submission: no user record, assignment record, group or anonymous id.
// Tests that need one of those copy the result into a new Submission and fill it in there.
SubmissionPtr submission(const std::string& assignmentId, const std::string& userId,
                         DateTime submittedAt) {
    auto s = std::make_shared<Submission>();
    s->assignmentId = assignmentId;
    s->userId = userId;
    s->workflowState = "submitted";
    s->submittedAt = submittedAt;
    return s;
}

// The text must be a valid time, as the parse result is dereferenced without a check. Meant for
// literals in the tests only.
DateTime at(const char* iso) {
    return *DateTime::parse(iso);
}

// Counts back from the real clock at the moment of the call. The models read the clock later
// still, so work only gets older in between, and tests stay well below a level's limit: 3 days 23
// hours, not 4 days less a microsecond.
DateTime ago(std::int64_t micros) {
    return DateTime::fromUtcMicros(DateTime::nowUtc().toEpochMicros() - micros);
}

// Looks a row up by user id, so the tests do not depend on where a member is sorted. An id that is
// not listed gives -1.
int rowOf(const QAbstractItemModel& model, const QString& userId) {
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.index(row, 0).data(StaffListModel::UserIdRole).toString() == userId)
            return row;
    return -1;
}

// Searches for the row again on every call, so it still reads the right member after rows have
// been added or moved.
QVariant cell(const QAbstractItemModel& model, const QString& userId, int role) {
    return model.index(rowOf(model, userId), 0).data(role);
}

// Every value is turned into text, so a flag shows up as "true" or "false" in the expected lists.
QStringList column(const QAbstractItemModel& model, int role) {
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.index(row, 0).data(role).toString();
    return values;
}

// Standard output, redirected into a file while the object lives.
class StdoutCapture {
public:
    StdoutCapture() {
        // Text that is still buffered was printed before the capture. Flushing it now sends it to
        // the real output, not into the file.
        std::fflush(stdout);
        if (!m_file.open())
            qFatal("cannot make a capture file");
        // Keeps a second descriptor for the real output. Without it the next call would close the
        // only way back.
        m_saved = ::dup(STDOUT_FILENO);
        ::dup2(m_file.handle(), STDOUT_FILENO);
    }
    // Puts the output back even when a failed check leaves the test before take() was called.
    ~StdoutCapture() { restore(); }
    // Ends the capture as well as reading it, so each object serves for one action and a new one
    // is made for the next.
    QByteArray take() {
        restore();
        // The file's descriptor shares its position with the redirected output, which stands
        // behind the last text written, so reading has to start over from the beginning.
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore() {
        // A negative descriptor means that the output has been restored already, which makes the
        // destructor harmless after take().
        if (m_saved < 0)
            return;
        // Has to come before the descriptor is switched back, or the captured text still in the
        // buffer would appear on the real output and be missing from the file.
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

// The status stays -1 when the tool could not be started or did not end in time, which sets it
// apart from an exit code of 0.
struct ToolOutput {
    int status = -1;
    QString text;
};

// Arguments go to the program as they are, with no shell in between, so paths need no quoting.
// Only standard output is returned. A tool that is missing or runs past 30 seconds gives empty
// text.
ToolOutput run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

// The layout option keeps text that shares a line on the page on one line of output, which the
// line comparisons need. The final dash sends the text to standard output, where each page ends in
// a form feed.
QString pdfText(const QString& file) {
    return run("pdftotext", {"-layout", file, "-"}).text;
}

// A bar's segments in words, most urgent first: "Overdue 1, Red 2, Green 1".
QString segmentsText(const LoadBar& bar) {
    // An overdue segment is named as such and its level left out, since overdue work of any age is
    // counted together. The other names are the enum's own keys.
    QStringList parts;
    for (const LoadBar::Segment& segment : bar.segments)
        parts << (segment.overdue ? QStringLiteral("Overdue")
                                  : QString::fromLatin1(
                                        QMetaEnum::fromType<AgeLevel::Level>().valueToKey(
                                            segment.level))) +
                     u' ' + QString::number(segment.count);
    return parts.join(QStringLiteral(", "));
}

// The same from a model's LoadSegmentsRole.
QString segmentsText(const QVariant& segments) {
    // Reads the maps a model hands to the view, with their overdue, level and count entries.
    // Writing them in the same form as the other overload lets both kinds of test share one
    // notation.
    QStringList parts;
    for (const QVariant& segment : segments.toList()) {
        const QVariantMap map = segment.toMap();
        parts << (map.value("overdue").toBool()
                      ? QStringLiteral("Overdue")
                      : QString::fromLatin1(QMetaEnum::fromType<AgeLevel::Level>().valueToKey(
                            map.value("level").toInt()))) +
                     u' ' + map.value("count").toString();
    }
    return parts.join(QStringLiteral(", "));
}

int pdfPages(const QString& file) {
    // Multiline matching lets the anchors work on the one line of the tool's output that holds the
    // number. Without a match the captured text is empty and the count 0, which no test accepts.
    const QRegularExpression pages(R"(^Pages:\s+(\d+)$)", QRegularExpression::MultilineOption);
    return pages.match(run("pdfinfo", {file}).text).captured(1).toInt();
}

} // namespace

using velmora::test::UrlCatcher;

// The fixture base supplies the notifier, its stores and the sandbox that the tests use. Most
// tests call start() and then file data straight into the course; a few build a CourseInfo of
// their own and need no application state.
class TestStaffModels : public QObject, velmora::test::ModelFixture {
    Q_OBJECT
public:
    TestStaffModels()
        : ModelFixture(QStringLiteral("VelmoraStaffModels")) {}

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void ageLevel_data();
    void ageLevel();
    void claimCounts_data();
    void claimCounts();
    void loadBar_data();
    void loadBar();
    void loadBarsShareScale();
    void ungradedLineAndStar();
    void sections_data();
    void sections();
    void followsChanges();
    void noCourseData();
    void queueOrderAndTitles();
    void ageInWords_data();
    void ageInWords();
    void claimedItems_data();
    void claimedItems();
    void speedGraderUrl_data();
    void speedGraderUrl();
    void opensSpeedGrader();
    void hiddenAndGroupWork_data();
    void hiddenAndGroupWork();
    void pdfLayout_data();
    void pdfLayout();
    void reportFigures();
    void overdueFigures();
    void reportWithoutStaff();
    void reportDates_data();
    void pdfEmoji();
    void pdfChart();
    void reportDates();
    void saveAndReplace();
    void saveFailures_data();
    void saveFailures();

private:
    // A started application state that knows course 12, filled with three
    // staff, two students, a group and two assignments.
    void start();
    // Asks the notifier on each call and holds no pointer between tests, because every test that
    // needs a state starts a new one.
    std::shared_ptr<CourseInfo> course() const { return m_notifier->courseInfo("12"); }
    // Filing data directly into the course skips the notifier, so the tests emit its signal
    // themselves to make models that are already set up read the course again.
    void changed() const { Q_EMIT m_notifier->changed(); }
    QString documents() const { return m_home.path() + "/Documents"; }

    // Lives as long as the test object, since HOME points to it for the whole run. Only its
    // Documents entry is cleared between tests.
    QTemporaryDir m_home;
};

void TestStaffModels::initTestCase() {
    // An empty text means that the models can be tested. Otherwise it is the reason shown for
    // skipping the whole run.
    if (const QString why = prepareModels(); !why.isEmpty())
        QSKIP(qPrintable(why));
    // The documents directory lies in this home, never in the user's own.
    QVERIFY(m_home.isValid());
    // Set before any standard location is looked up. The comparison that follows confirms that the
    // code under test will resolve the documents folder to the one that documents() names and
    // cleanup() deletes.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documents());
    QVERIFY(startSandbox());
}

// Starting the state is left to the tests, because several of them run without one.
void TestStaffModels::init() {
    QVERIFY(m_stores.renew());
}

void TestStaffModels::cleanup() {
    // The state goes first, so that none of its objects is still at work while the folder is
    // removed.
    endState();
    // saveFailures() may leave a plain file under this name. Removing it as a file fails
    // harmlessly when it is a folder, which the next line deletes with its contents.
    QFile::remove(documents());
    QDir(documents()).removeRecursively();
}

void TestStaffModels::start() {
    // Has to come before everything below: course() finds course 12 only once the state knows it
    // from these preferences.
    startState(coursePrefs);

    // 50412 is the sandbox's default user, the current user once asked for.
    course()->setEnrollments({
        // The staff are given in name order, which is also the order the panel shows: Ada
        // Lovelace, Beatriz Mueller, Grace Hopper. Grace has no SIS id, for the identity line in
        // ungradedLineAndStar().
        enrollment(501, "TaEnrollment", "Ada Lovelace", "ada", "S501"),
        enrollment(test::seeded::number::me, "TeacherEnrollment", "Beatriz Mueller", "bmueller",
                   "E50412"),
        enrollment(503, "TaEnrollment", "Grace Hopper", "hopper", nullptr),
        enrollment(56, "StudentEnrollment", "Bea Student", "bea", "S56"),
        enrollment(57, "StudentEnrollment", "Carl Student", "carl", "S57"),
    });
    // Two of the tests' own ids, assignment 99 and student 777, are deliberately in none of these
    // lists.
    course()->setGroups({json::parse(R"({"id":71,"name":"Team Red","members_count":2})")});
    course()->setAssignmentGroups({json::parse(
        R"({"name":"Homework","assignments":[{"id":34,"name":"Essay"},{"id":35,"name":"Quiz"}]})")});
}

// The rows pin both limits from either side: below 4 days is green, from 4 up to 8 days amber,
// from 8 days on red. Times ahead of the clock count as new.
void TestStaffModels::ageLevel_data() {
    QTest::addColumn<qint64>("age");
    QTest::addColumn<int>("level");

    QTest::newRow("just submitted") << qint64(0) << int(AgeLevel::Green);
    QTest::newRow("3 days 23 hours") << 3 * dayMicros + 23 * hourMicros << int(AgeLevel::Green);
    QTest::newRow("a microsecond short of 4 days") << 4 * dayMicros - 1 << int(AgeLevel::Green);
    QTest::newRow("exactly 4 days") << 4 * dayMicros << int(AgeLevel::Amber);
    QTest::newRow("7 days 23 hours") << 7 * dayMicros + 23 * hourMicros << int(AgeLevel::Amber);
    QTest::newRow("exactly 8 days") << 8 * dayMicros << int(AgeLevel::Red);
    QTest::newRow("a year") << 365 * dayMicros << int(AgeLevel::Red);
    QTest::newRow("a microsecond ahead of the clock") << qint64(-1) << int(AgeLevel::Green);
    QTest::newRow("9 days ahead of the clock") << -9 * dayMicros << int(AgeLevel::Green);
}

// Checks a single age and then a whole queue, which has to come out at the same level.
void TestStaffModels::ageLevel() {
    QFETCH(qint64, age);
    QFETCH(int, level);

    QCOMPARE(int(AgeLevel::forAge(age)), level);
    // A queue is judged by its oldest submission, wherever it stands.
    const std::int64_t now = at("2024-03-20T12:00:00Z").toEpochMicros();
    // The oldest entry stands in the middle, so neither the first nor the last one would do. At an
    // age of 8 days the others are 4 days and 2 days 16 hours old, amber and green, and the
    // expected red can only come from the middle one.
    const SubmissionList queue{submission("1", "2", DateTime::fromUtcMicros(now - age / 2)),
                               submission("1", "3", DateTime::fromUtcMicros(now - age)),
                               submission("1", "4", DateTime::fromUtcMicros(now - age / 3))};
    QCOMPARE(int(AgeLevel::forQueue(queue, now)), level);
}

void TestStaffModels::claimCounts_data() {
    QTest::addColumn<QByteArrayList>("assignments");
    QTest::addColumn<QByteArrayList>("students");
    QTest::addColumn<QByteArrayList>("groups");
    QTest::addColumn<QStringList>("lines"); // assignments, students, groups of 501

    // A count of nothing shows as an empty line, not as a zero.
    QTest::newRow("holds nothing")
        << QByteArrayList() << QByteArrayList() << QByteArrayList() << QStringList{"", "", ""};
    QTest::newRow("one of each keeps the plural")
        << QByteArrayList{assignmentClaim("34", "single", "501")}
        << QByteArrayList{studentClaim("56", "501")} << QByteArrayList{groupClaim("71", "501")}
        << QStringList{"1 assignments", "1 students", "1 groups"};
    // Five assignments in five different modes, all naming 501, count as five. The mode decides
    // where work goes but not who has claimed the assignment.
    QTest::newRow("assignments counted by grader whatever the mode")
        << QByteArrayList{assignmentClaim("34", "undefined", "501"),
                          assignmentClaim("35", "autograded", "501"),
                          assignmentClaim("36", "single", "501"),
                          assignmentClaim("37", "byStudent", "501"),
                          assignmentClaim("38", "byGroup", "501")}
        << QByteArrayList() << QByteArrayList() << QStringList{"5 assignments", "", ""};
    // 501 holds students 56 and 59 here. The assignments and groups belong to someone else or to
    // nobody, so their lines stay empty.
    QTest::newRow("others' and unclaimed entries do not count")
        << QByteArrayList{assignmentClaim("34", "single", test::seeded::text::me),
                          assignmentClaim("35", "byStudent", "")}
        << QByteArrayList{studentClaim("56", "501"), studentClaim("57", "503"),
                          studentClaim("58", ""), studentClaim("59", "501")}
        << QByteArrayList{groupClaim("71", test::seeded::text::me), groupClaim("72", "")}
        << QStringList{"", "2 students", ""};
}

void TestStaffModels::claimCounts() {
    QFETCH(QByteArrayList, assignments);
    QFETCH(QByteArrayList, students);
    QFETCH(QByteArrayList, groups);
    QFETCH(QStringList, lines);

    start();
    course()->setConfigFile(config(assignments, students, groups));
    StaffListModel model;
    // Attached before the course is set, so that it also watches the rows arrive. Any breach of
    // the item model contract then fails the test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setCourseId("12");

    // Three rows come from the five enrollments that start() files: the two students are not
    // staff.
    QCOMPARE(column(model, StaffListModel::NameRole),
             QStringList({"Ada Lovelace", "Beatriz Mueller", "Grace Hopper"}));
    QCOMPARE(model.heading(), QString("Course Staff (3)"));
    const QStringList shown{cell(model, "501", StaffListModel::AssignmentsRole).toString(),
                            cell(model, "501", StaffListModel::StudentsRole).toString(),
                            cell(model, "501", StaffListModel::GroupsRole).toString()};
    QCOMPARE(shown, lines);
}

// A queue's bar counts work past its grade-by date as overdue, whatever its
// age, and each other submission at its own age level, most urgent first;
// the segments add up to the queue, and the row's colour stays that of the
// oldest submission, overdue or not. `ages` are of work graded by today,
// `overdueAges` of work due yesterday, taken in turns.
void TestStaffModels::loadBar_data() {
    // The ages in this column are of work on assignment 1, those in the next column of work on
    // assignment 2. loadBar() gives the two assignments different grade-by dates.
    QTest::addColumn<QList<qint64>>("ages");
    QTest::addColumn<QList<qint64>>("overdueAges");
    QTest::addColumn<QString>("segments");
    QTest::addColumn<QString>("spoken");
    const QList<qint64> none;

    QTest::newRow("empty queue") << none << none << "" << "Thea Wagner: no submissions";
    QTest::newRow("one new submission")
        << QList<qint64>{hourMicros} << none << "Green 1" << "Thea Wagner: 1 submission";
    // One microsecond under 4 days and a day ahead of the clock are green, exactly 4 days and 7
    // days 23 hours amber, exactly 8 days red. The spoken text gives all 5 but names only the red
    // and amber ones.
    QTest::newRow("each level at its boundary, in any order")
        << QList<qint64>{4 * dayMicros - 1, 8 * dayMicros, 4 * dayMicros, -dayMicros,
                         7 * dayMicros + 23 * hourMicros}
        << none << "Red 1, Amber 2, Green 2"
        << "Thea Wagner: 5 submissions, 1 older than a week, 2 from 4 to 7 days old";
    QTest::newRow("old work only")
        << QList<qint64>{9 * dayMicros, 30 * dayMicros, 365 * dayMicros} << none << "Red 3"
        << "Thea Wagner: 3 submissions, 3 older than a week";
    QTest::newRow("amber without red")
        << QList<qint64>{5 * dayMicros, dayMicros} << none << "Amber 1, Green 1"
        << "Thea Wagner: 2 submissions, 1 from 4 to 7 days old";
    // The four overdue ones range from an hour to 20 days and form one segment. They are not
    // counted again by age, so 4 + 1 + 1 + 1 makes the 7 of the spoken text.
    QTest::newRow("overdue work of every age, and work of each age not yet due")
        << QList<qint64>{hourMicros, 5 * dayMicros, 9 * dayMicros}
        << QList<qint64>{9 * dayMicros, hourMicros, 5 * dayMicros, 20 * dayMicros}
        << "Overdue 4, Red 1, Amber 1, Green 1"
        << "Thea Wagner: 7 submissions, 4 overdue, 1 older than a week, "
           "1 from 4 to 7 days old";
    // Even work handed in this very moment is overdue when its assignment was to be graded by
    // yesterday.
    QTest::newRow("all overdue, the newest just in")
        << none << QList<qint64>{0, 2 * dayMicros} << "Overdue 2"
        << "Thea Wagner: 2 submissions, 2 overdue";
    // The bar begins with the overdue segment, though that work is an hour old. The colour of the
    // row is still red, from the 8 days of the other submission.
    QTest::newRow("overdue new work beside older work not yet due")
        << QList<qint64>{8 * dayMicros} << QList<qint64>{hourMicros} << "Overdue 1, Red 1"
        << "Thea Wagner: 2 submissions, 1 overdue, 1 older than a week";
}

void TestStaffModels::loadBar() {
    QFETCH(QList<qint64>, ages);
    QFETCH(QList<qint64>, overdueAges);
    QFETCH(QString, segments);
    QFETCH(QString, spoken);

    // A fixed moment, with the rule in UTC, makes the current day 20 March wherever and whenever
    // the test runs.
    const std::int64_t now = at("2024-03-20T12:00:00Z").toEpochMicros();
    const GradeByRule rule("Etc/UTC");
    ConfigFile config;
    // Assignment 1 is to be graded by 20 March, the current day, and so is not overdue yet.
    // Assignment 2 had until 19 March, so all its work is.
    for (const auto& [id, date] : {std::pair{"1", 20u}, std::pair{"2", 19u}}) {
        AssignmentGrading entry{id, Grading::byStudent, ""};
        entry.gradeBy = std::chrono::year(2024) / 3 / date;
        config.assignments.insert_or_assign(id, entry);
    }
    SubmissionList queue;
    // Runs to the length of the longer list and takes one from each in turn while they last, so
    // overdue work is mixed with the rest and not filed as one block.
    for (qsizetype i = 0; i < std::max(ages.size(), overdueAges.size()); ++i) {
        if (i < ages.size())
            queue.push_back(submission("1", "2", DateTime::fromUtcMicros(now - ages[i])));
        if (i < overdueAges.size())
            queue.push_back(submission("2", "2", DateTime::fromUtcMicros(now - overdueAges[i])));
    }
    const LoadBar bar = LoadBar::of(queue, now, config, rule);
    QCOMPARE(segmentsText(bar), segments);
    QCOMPARE(bar.total, int(queue.size()));
    // Adds up the segments to show that no submission is left out or counted both as overdue and
    // by age.
    int sum = 0;
    for (const LoadBar::Segment& segment : bar.segments)
        sum += segment.count;
    QCOMPARE(sum, bar.total);
    // The rule counts on its own here, apart from the bar, and both have to agree.
    QCOMPARE(bar.overdue(), int(rule.overdueCount(queue, config, now)));
    QCOMPARE(int(bar.oldestLevel()), int(AgeLevel::forQueue(queue, now)));
    QCOMPARE(bar.spoken("Thea Wagner"), spoken);
    // Without grade-by dates, the same work by age alone.
    QCOMPARE(LoadBar::of(queue, now).oldestLevel(), bar.oldestLevel());
    // Without a configuration there are no dates to miss, so nothing is overdue even in rows where
    // all of it was before.
    QCOMPARE(LoadBar::of(queue, now).overdue(), 0);
}

// All rows share one scale: the longest queue spans the bar, an empty one
// none. A change to the longest queue redraws the other rows too.
void TestStaffModels::loadBarsShareScale() {
    start();
    // Both assignments go by student, so the queues follow the student claims: work of 56 goes to
    // Ada and work of 57 to Beatriz.
    course()->setConfigFile(config({assignmentClaim("34", "byStudent", ""),
                                    assignmentClaim("35", "byStudent", "")},
                                   {studentClaim("56", "501"), studentClaim("57", test::seeded::text::me)}));
    // Ada: one old, one new; Beatriz: one from five days ago; Grace: none.
    course()->setUngradedSubmissions({
        submission("34", "56", ago(9 * dayMicros)),
        submission("35", "56", ago(hourMicros)),
        submission("34", "57", ago(5 * dayMicros)),
    });
    StaffListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setCourseId("12");

    const QString me = test::seeded::text::me;
    QCOMPARE(segmentsText(cell(model, "501", StaffListModel::LoadSegmentsRole)),
             QString("Red 1, Green 1"));
    QCOMPARE(segmentsText(cell(model, me, StaffListModel::LoadSegmentsRole)), QString("Amber 1"));
    QCOMPARE(segmentsText(cell(model, "503", StaffListModel::LoadSegmentsRole)), QString());
    QCOMPARE(cell(model, "501", StaffListModel::LoadShareRole).toDouble(), 1.0);
    // Her one submission against Ada's two, the longest queue, gives 1 / 2.
    QCOMPARE(cell(model, me, StaffListModel::LoadShareRole).toDouble(), 0.5);
    QCOMPARE(cell(model, "503", StaffListModel::LoadShareRole).toDouble(), 0.0);
    QCOMPARE(cell(model, "501", StaffListModel::LoadTextRole).toString(),
             QString("Ada Lovelace: 2 submissions, 1 older than a week"));
    QCOMPARE(cell(model, "503", StaffListModel::LoadTextRole).toString(),
             QString("Grace Hopper: no submissions"));

    // Ada's old work graded: Beatriz's unchanged queue is now as long as the
    // longest, and her row says so.
    QSignalSpy updates(&model, &QAbstractItemModel::dataChanged);
    // Each of the two now has one submission, so the longest queue has shrunk from 2 to 1 and
    // Beatriz's share becomes 1 / 1 although her own work is the same.
    course()->setUngradedSubmissions({submission("35", "56", ago(hourMicros)),
                                      submission("34", "57", ago(5 * dayMicros))});
    changed();
    QCOMPARE(cell(model, me, StaffListModel::LoadShareRole).toDouble(), 1.0);
    QCOMPARE(cell(model, "501", StaffListModel::LoadShareRole).toDouble(), 1.0);
    const int meRow = rowOf(model, me);
    // The first argument of the signal is the top left index of the changed range, so this looks
    // for an update that begins at her row.
    QVERIFY(std::any_of(updates.begin(), updates.end(), [&](const QList<QVariant>& signal) {
        return signal.at(0).toModelIndex().row() == meRow;
    }));

    // No work anywhere: every bar empty, none divided by nothing.
    course()->setUngradedSubmissions({});
    changed();
    // The longest queue is 0 here, and a share still has to be a plain 0.0.
    for (int row = 0; row < model.rowCount(); ++row)
        QCOMPARE(model.index(row).data(StaffListModel::LoadShareRole).toDouble(), 0.0);
}

void TestStaffModels::ungradedLineAndStar() {
    start();
    // Assignment 34 has a single grader, so Ada gets the work of 56 on it too, although that
    // student is claimed by 50412. Only assignment 35 goes by the student's claim.
    course()->setConfigFile(
        config({assignmentClaim("34", "single", "501"), assignmentClaim("35", "byStudent", "")},
               {studentClaim("56", test::seeded::text::me)}));
    // 501: two, the older 9 days old; 50412: one just under 4 days; 503: none.
    course()->setUngradedSubmissions({
        submission("34", "56", ago(1 * dayMicros)),
        submission("34", "57", ago(9 * dayMicros)),
        submission("35", "56", ago(3 * dayMicros + 23 * hourMicros)),
    });
    StaffListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setCourseId("12");

    QCOMPARE(cell(model, "501", StaffListModel::IdentityRole).toString(), QString("ada (S501)"));
    QCOMPARE(cell(model, "503", StaffListModel::IdentityRole).toString(),
             QString("hopper")); // no SIS id given: no "(null)"
    QCOMPARE(column(model, StaffListModel::UngradedRole),
             QStringList({"2 ungraded", "1 ungraded", ""}));
    QCOMPARE(cell(model, "501", StaffListModel::AgeLevelRole).toInt(), int(AgeLevel::Red));
    // An hour short of the 4 day limit, so the time the test takes cannot tip it over to amber.
    QCOMPARE(cell(model, test::seeded::text::me, StaffListModel::AgeLevelRole).toInt(), int(AgeLevel::Green));

    // No current user: no star at all.
    QCOMPARE(column(model, StaffListModel::CurrentUserRole),
             QStringList({"false", "false", "false"}));
    // Signed in as 50412: the star on that row only.
    awaitTask(m_notifier->setPrefs(m_sandbox->host(), m_sandbox->token()));
    awaitTask(m_notifier->getSelf());
    QVERIFY(m_notifier->user());
    changed();
    // 50412 is Beatriz, the second of the three rows.
    QCOMPARE(column(model, StaffListModel::CurrentUserRole),
             QStringList({"false", "true", "false"}));
}

void TestStaffModels::sections_data() {
    QTest::addColumn<QStringList>("listed"); // "id name" of the section list
    QTest::addColumn<QStringList>("places"); // "user section", in enrollment order
    QTest::addColumn<QStringList>("lines");  // of 501, 50412, 503

    const QStringList course{"900 Programming 1"};
    const QStringList labs{"900 Programming 1", "901 Lab A", "902 Lab B"};
    // 501 joined Lab B first, and the line keeps that order without sorting the names.
    QTest::newRow("a member in two sections, one in none")
        << labs << QStringList{"501 902", "501 901", "50412 900"}
        << QStringList{"Lab B, Lab A", "Programming 1", ""};
    // With a single section every member would show the same name, so the line stays empty even
    // for members enrolled in it.
    QTest::newRow("one section: the course's, named nowhere")
        << course << QStringList{"501 900", "50412 900", "503 900"} << QStringList{"", "", ""};
}

void TestStaffModels::sections() {
    QFETCH(QStringList, listed);
    QFETCH(QStringList, places);
    QFETCH(QStringList, lines);

    start();
    std::vector<SectionPtr> sections;
    // The first word is the id and all the rest the name, since a name such as Programming 1 has a
    // space of its own.
    for (const QString& section : listed)
        sections.push_back(
            std::make_shared<const Section>(Section{section.section(' ', 0, 0).toStdString(),
                                                    section.section(' ', 1).toStdString(), "12"}));
    course()->fileSections(sections);
    // Canvas makes one enrollment per person and section.
    const auto enrol = [this](const QString& userId, const QString& sectionId) {
        Enrollment copy = *course()->ta(userId.toStdString());
        copy.courseSectionId = sectionId.toStdString();
        course()->fileEnrollments({std::make_shared<const Enrollment>(copy)});
    };
    for (const QString& place : places)
        enrol(place.section(' ', 0, 0), place.section(' ', 1, 1));
    StaffListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setCourseId("12");
    QCOMPARE(column(model, StaffListModel::SectionsRole), lines);

    // A member who joins a section: the row changes in place.
    QSignalSpy updates(&model, &QAbstractItemModel::dataChanged);
    // Joins the last section listed: 902, Lab B, or, where there is only one, 900, in which 503
    // already is.
    enrol("503", QString::fromStdString(sections.back()->id));
    changed();
    QCOMPARE(cell(model, "503", StaffListModel::SectionsRole).toString(),
             sections.size() > 1 ? QString("Lab B") : QString());
    // With several sections the line of 503 changes and an update has to be signalled. With one
    // the line stays empty, and the model must not announce a change that nobody can see.
    QCOMPARE(updates.isEmpty(), sections.size() == 1);
}

void TestStaffModels::followsChanges() {
    start();
    course()->setConfigFile(config({assignmentClaim("35", "byStudent", "")}));
    StaffListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setCourseId("12");
    QCOMPARE(cell(model, "501", StaffListModel::StudentsRole).toString(), QString());

    // A claim and new work: the row changes in place.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy updates(&model, &QAbstractItemModel::dataChanged);
    // Works on a copy and files it back, so that the claim already there for assignment 35 is
    // kept.
    ConfigFile config = course()->configFile();
    config.students.insert_or_assign("56", StudentGrading{"56", "501"});
    course()->setConfigFile(config);
    course()->setUngradedSubmissions({submission("35", "56", ago(5 * dayMicros))});
    changed();
    QCOMPARE(cell(model, "501", StaffListModel::StudentsRole).toString(), QString("1 students"));
    QCOMPARE(cell(model, "501", StaffListModel::UngradedRole).toString(), QString("1 ungraded"));
    QCOMPARE(cell(model, "501", StaffListModel::AgeLevelRole).toInt(), int(AgeLevel::Amber));
    // A reset would make a view drop its selection and scroll position, so a changed claim may
    // only update cells.
    QCOMPARE(resets.size(), 0);
    QVERIFY(!updates.isEmpty());

    // A new member of staff.
    QSignalSpy count(&model, &StaffListModel::staffCountChanged);
    // Files one more enrollment. The three staff members from start() stay, which makes four.
    course()->setEnrollments({enrollment(504, "TaEnrollment", "Zed Newcomer", "zed", "S504")});
    changed();
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.heading(), QString("Course Staff (4)"));
    QCOMPARE(count.size(), 1);

    // The queue page opened from a row carries the configuration of that time.
    const StaffMember member = model.memberAt(0).value<StaffMember>();
    QCOMPARE(member.user->id, std::string("501"));
    QVERIFY(member.configFile);
    QCOMPARE(member.configFile->students.size(), std::size_t(1));
    // Four rows are numbered 0 to 3, so 4 is just past the end and has to give an invalid value.
    QVERIFY(!model.memberAt(4).isValid());
}

void TestStaffModels::noCourseData() {
    start();
    StaffListModel staff;
    // The state knows no course 999. The model has to come out empty, with a heading that still
    // counts.
    staff.setCourseId("999");
    QCOMPARE(staff.rowCount(), 0);
    QCOMPARE(staff.heading(), QString("Course Staff (0)"));

    StaffPageState queue;
    auto user = std::make_shared<User>();
    user->id = "501";
    user->name = "Ada Lovelace";
    queue.setCourseId("999");
    // The member brings its own configuration, so the two claims are there even though the course
    // that could name them is not. Each gives one row with an empty name.
    queue.setMember(StaffMember{
        user, std::make_shared<const ConfigFile>(
                  config({assignmentClaim("34", "single", "501")}, {studentClaim("56", "501")}))});
    // The title comes from the member's user record and so needs no course.
    QCOMPARE(queue.title(), QString("Ada Lovelace"));
    QCOMPARE(queue.rowCount(), 0);
    // Claims without names to show.
    QCOMPARE(queue.claimedAssignments(), QStringList{""});
    QCOMPARE(queue.claimedStudents(), QStringList{""});

    ReportPageState report;
    report.setCourseId("999");
    // Without a course the heading falls back to the id. The same object then switches to course
    // 12 and shows its name instead.
    QCOMPARE(report.heading(), QString("Report for Course 999"));
    QCOMPARE(report.staffNames(), QStringList());
    report.setCourseId("12");
    QCOMPARE(report.heading(), QString("Report for Course Programming 1"));
    QCOMPARE(report.staffNames(), QStringList({"Ada Lovelace", "Beatriz Mueller", "Grace Hopper"}));
}

void TestStaffModels::queueOrderAndTitles() {
    start();
    // Ada is the single grader of 34 and 99, while 35 belongs to Grace, so the submission of 07:00
    // must not appear in Ada's queue.
    course()->setConfigFile(
        config({assignmentClaim("34", "single", "501"), assignmentClaim("99", "single", "501"),
                assignmentClaim("35", "single", "503")}));
    // 10:00 carries its own user and assignment records; 08:00 is a known
    // student's; 09:00 a student and an assignment the course does not list.
    auto carried =
        std::make_shared<Submission>(*submission("34", "56", at("2024-03-01T10:00:00Z")));
    auto carriedUser = std::make_shared<User>();
    carriedUser->name = "Carried Name";
    carried->user = carriedUser;
    auto carriedAssignment = std::make_shared<Assignment>();
    carriedAssignment->name = "Carried Essay";
    carried->assignment = carriedAssignment;
    // Filed as 10:00, 08:00, 09:00 and 07:00, so the order shown has to come from sorting.
    course()->setUngradedSubmissions({
        carried,
        submission("34", "56", at("2024-03-01T08:00:00Z")),
        submission("99", "777", at("2024-03-01T09:00:00.123456Z")),
        submission("35", "57", at("2024-03-01T07:00:00Z")),
    });

    StaffListModel staff;
    staff.setCourseId("12");
    StaffPageState queue;
    QAbstractItemModelTester tester(&queue, QAbstractItemModelTester::FailureReportingMode::QtTest);
    queue.setCourseId("12");
    queue.setMember(staff.memberAt(rowOf(staff, "501")));

    QCOMPARE(queue.title(), QString("Ada Lovelace"));
    // Oldest first. Times show milliseconds, and all six digits only where the microseconds need
    // them, as in 09:00:00.123456.
    QCOMPARE(column(queue, StaffPageState::SubmittedAtRole),
             QStringList({"2024-03-01 08:00:00.000Z", "2024-03-01 09:00:00.123456Z",
                          "2024-03-01 10:00:00.000Z"}));
    // The record carried by the submission wins over the enrollment. A student known from the
    // course shows the login in brackets, and an unknown one only the id, 777.
    QCOMPARE(column(queue, StaffPageState::TitleRole),
             QStringList({"Bea Student (bea)", "777", "Carried Name"}));
    // Assignment 99 is not listed in the course and carries no record, so its name stays empty,
    // not replaced by the id.
    QCOMPARE(column(queue, StaffPageState::AssignmentNameRole),
             QStringList({"Essay", "", "Carried Essay"}));

    // The queue follows the course's work.
    course()->setUngradedSubmissions({
        submission("34", "57", at("2024-03-01T17:45:12Z")),
        submission("34", "56", at("2024-02-28T23:59:59.5Z")),
    });
    changed();
    QCOMPARE(column(queue, StaffPageState::SubmittedAtRole),
             QStringList({"2024-02-28 23:59:59.500Z", "2024-03-01 17:45:12.000Z"}));
    QCOMPARE(column(queue, StaffPageState::TitleRole),
             QStringList({"Bea Student (bea)", "Carl Student (carl)"}));
}

void TestStaffModels::ageInWords_data() {
    QTest::addColumn<qint64>("age"); // microseconds before now
    QTest::addColumn<QString>("words");
    constexpr qint64 minute = 60'000'000;
    QTest::newRow("in the future") << -5 * minute << "just now";
    // One microsecond less than a minute.
    QTest::newRow("seconds") << 59'999'999LL << "just now";
    QTest::newRow("one minute") << minute << "1 minute ago";
    QTest::newRow("minutes") << 59 * minute << "59 minutes ago";
    QTest::newRow("one hour") << 60 * minute << "1 hour ago";
    // Parts of an hour are dropped, not rounded: 23 hours 59 minutes is still 23 hours.
    QTest::newRow("hours") << 23 * 60 * minute + 59 * minute << "23 hours ago";
    // Counted as 24 hours gone by, not by the calendar, since the function is given two moments
    // and no time zone.
    QTest::newRow("one day") << dayMicros << "yesterday";
    QTest::newRow("almost two days") << 2 * dayMicros - 1 << "yesterday";
    QTest::newRow("two days") << 2 * dayMicros << "2 days ago";
    QTest::newRow("weeks") << 30 * dayMicros + hourMicros << "30 days ago";
}

void TestStaffModels::ageInWords() {
    QFETCH(qint64, age);
    QFETCH(QString, words);
    // Any fixed moment will do, as only the distance between the two arguments counts.
    const qint64 now = 1'765'900'000'000'000;
    QCOMPARE(StaffPageState::ageInWords(now - age, now), words);
}

void TestStaffModels::claimedItems_data() {
    QTest::addColumn<bool>("hasConfig");
    QTest::addColumn<QByteArrayList>("assignments");
    QTest::addColumn<QByteArrayList>("students");
    QTest::addColumn<QByteArrayList>("groups");
    QTest::addColumn<QStringList>("claimedAssignments");
    QTest::addColumn<QStringList>("claimedStudents");
    QTest::addColumn<QStringList>("claimedGroups");

    // One claim belongs to someone else and one to nobody, so the page of 501 lists neither.
    QTest::newRow("no claims") << true << QByteArrayList{assignmentClaim("34", "single", "503")}
                               << QByteArrayList{studentClaim("56", "")} << QByteArrayList()
                               << QStringList() << QStringList() << QStringList();
    // Quiz comes before Essay because 35 precedes 34 in the configuration. Assignment 404 and
    // student 404 do not exist in the course but still take up a row, with an empty name.
    QTest::newRow("configuration order, any mode; unknown ids give empty rows")
        << true
        << QByteArrayList{assignmentClaim("35", "byStudent", "501"),
                          assignmentClaim("34", "autograded", "501"),
                          assignmentClaim("36", "single", "503"),
                          assignmentClaim("404", "single", "501")}
        << QByteArrayList{studentClaim("57", "501"), studentClaim("56", "503"),
                          studentClaim("404", "501")}
        << QByteArrayList{groupClaim("71", "501")} << QStringList{"Quiz", "Essay", ""}
        << QStringList{"Carl Student", ""} << QStringList{"Team Red"};
    // The claims of this row are never handed over: claimedItems() passes a null configuration,
    // and the lists have to be empty.
    QTest::newRow("no configuration")
        << false << QByteArrayList{assignmentClaim("34", "single", "501")}
        << QByteArrayList{studentClaim("56", "501")} << QByteArrayList{groupClaim("71", "501")}
        << QStringList() << QStringList() << QStringList();
}

void TestStaffModels::claimedItems() {
    QFETCH(bool, hasConfig);
    QFETCH(QByteArrayList, assignments);
    QFETCH(QByteArrayList, students);
    QFETCH(QByteArrayList, groups);
    QFETCH(QStringList, claimedAssignments);
    QFETCH(QStringList, claimedStudents);
    QFETCH(QStringList, claimedGroups);

    start();
    StaffPageState queue;
    queue.setCourseId("12");
    // The member is put together by hand, without the staff list, so that it can also be tried
    // with no configuration.
    queue.setMember(StaffMember{
        course()->ta("501")->user,
        hasConfig ? std::make_shared<const ConfigFile>(config(assignments, students, groups))
                  : nullptr});
    QCOMPARE(queue.claimedAssignments(), claimedAssignments);
    QCOMPARE(queue.claimedStudents(), claimedStudents);
    QCOMPARE(queue.claimedGroups(), claimedGroups);

    // The page keeps the configuration it was handed, whatever the course holds now.
    course()->setConfigFile(config({}, {studentClaim("56", "501"), studentClaim("57", "501")}));
    changed();
    QCOMPARE(queue.claimedStudents(), claimedStudents);
}

void TestStaffModels::speedGraderUrl_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("courseId");
    QTest::addColumn<QString>("assignmentId");
    QTest::addColumn<QString>("studentId");
    QTest::addColumn<QString>("url");

    QTest::newRow("course 12, assignment 34, student 56")
        << "canvas.example.edu"
        << "12"
        << "34"
        << "56"
        << "https://canvas.example.edu/courses/12/gradebook/speed_grader"
           "?assignment_id=34&student_id=56";
    QTest::newRow("host with a port") << "localhost:8443"
                                      << "12"
                                      << "34"
                                      << "56"
                                      << "https://localhost:8443/courses/12/gradebook/speed_grader"
                                         "?assignment_id=34&student_id=56";
    // Each id holds characters with a meaning of their own in an address: the slash becomes %2F, &
    // = # become %26 %3D %23, and the plus %2B. The percent sign becomes %25, so the text %41
    // arrives as %2541 and is not read as a letter.
    QTest::newRow("delimiters in ids are encoded")
        << "canvas.example.edu"
        << "1/2"
        << "a&b=c#d"
        << "x+y %41"
        << "https://canvas.example.edu/courses/1%2F2/gradebook/speed_grader"
           "?assignment_id=a%26b%3Dc%23d&student_id=x%2By%20%2541";
}

void TestStaffModels::speedGraderUrl() {
    QFETCH(QString, host);
    QFETCH(QString, courseId);
    QFETCH(QString, assignmentId);
    QFETCH(QString, studentId);
    QFETCH(QString, url);

    const QUrl made = StaffPageState::speedGraderUrl(host, courseId, assignmentId, studentId);
    // Compared in fully encoded form, since a prettier form would hide whether the delimiters were
    // escaped.
    QCOMPARE(made.toString(QUrl::FullyEncoded), url);
    // Read back by a server: the same values, in this order.
    using Items = QList<std::pair<QString, QString>>;
    QCOMPARE(QUrlQuery(made).queryItems(QUrl::FullyDecoded),
             Items({{"assignment_id", assignmentId}, {"student_id", studentId}}));
}

void TestStaffModels::opensSpeedGrader() {
    start();
    // Only the host is given, as the address is built from it and no request is sent here.
    awaitTask(m_notifier->setPrefs(QStringLiteral("canvas.example.edu:8443"), std::nullopt));
    course()->setConfigFile(config({assignmentClaim("34", "single", "501")}));
    course()->setUngradedSubmissions({submission("34", "56", at("2024-03-01T08:00:00Z"))});
    changed();

    UrlCatcher catcher;
    // Sends https addresses to the catcher's open slot, so no browser starts and the test can read
    // what would have been opened.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    StaffListModel staff;
    staff.setCourseId("12");
    StaffPageState queue;
    queue.setCourseId("12");
    queue.setMember(staff.memberAt(rowOf(staff, "501")));
    // The queue has one row, numbered 0. The row after it and -1 have to be ignored, which leaves
    // a single address in the catcher.
    queue.openInSpeedGrader(1);
    queue.openInSpeedGrader(-1);
    queue.openInSpeedGrader(0);
    // Taken off before the comparison, which may leave the function: the catcher is a local object
    // and must not stay registered after it is gone.
    QDesktopServices::unsetUrlHandler("https");

    QCOMPARE(catcher.urls,
             QList<QUrl>{QUrl("https://canvas.example.edu:8443/courses/12/gradebook/speed_grader"
                              "?assignment_id=34&student_id=56")});
}

void TestStaffModels::hiddenAndGroupWork_data() {
    // The text is placed right after the name of each assignment, so it starts with a comma, or is
    // empty.
    QTest::addColumn<QByteArray>("flags"); // members of both assignments beside id and name
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("addressed"); // the SpeedGrader query of each row, or ""
    QTest::addColumn<int>("entries");           // in one assignment's queue

    // In order of time: Carl at 08:00, the one with the carried user record at 09:00 and Dana at
    // 10:00. The addresses in the next line follow the same order.
    const QStringList named = {"Carl Student (carl)", "Carried Name", "Dana Student (dana)"};
    const QStringList byStudent = {"student_id=57", "student_id=56", "student_id=58"};
    QTest::newRow("named") << QByteArray() << named << byStudent << 3;
    // Posted grades show the students again, and SpeedGrader names them.
    QTest::newRow("anonymous, posted")
        << QByteArray(R"(,"anonymous_grading":true,"anonymize_students":false)") << named
        << byStudent << 3;
    // Neither the carried user record nor the enrollment shows; work without
    // an anonymous id is not opened, as SpeedGrader would open someone else's.
    QTest::newRow("anonymous") << QByteArray(
                                      R"(,"anonymous_grading":true,"anonymize_students":true)")
                               << QStringList{"Anonymous student (Qw8Rt)",
                                              "Anonymous student (aB3xZ)", "Anonymous student"}
                               << QStringList{"anonymous_id=Qw8Rt", "anonymous_id=aB3xZ", ""} << 3;
    // Where the reply lacks anonymize_students, anonymous_grading decides alone, with the same
    // outcome as the row before.
    QTest::newRow("anonymous, older reply without anonymize_students")
        << QByteArray(R"(,"anonymous_grading":true)")
        << QStringList{"Anonymous student (Qw8Rt)", "Anonymous student (aB3xZ)",
                       "Anonymous student"}
        << QStringList{"anonymous_id=Qw8Rt", "anonymous_id=aB3xZ", ""} << 3;
    // Team Red's two members are one entry at the older one's time, opened
    // at that member; the student in no group stays on their own.
    QTest::newRow("group graded as one")
        << QByteArray(R"(,"group_category_id":9,"grade_group_students_individually":false)")
        << QStringList{"Team Red", "Dana Student (dana)"}
        << QStringList{"student_id=57", "student_id=58"} << 2;
    // The assignment has groups, but each member is graded separately, so the three entries
    // remain.
    QTest::newRow("group graded student by student")
        << QByteArray(R"(,"group_category_id":9,"grade_group_students_individually":true)") << named
        << byStudent << 3;
    // Here anonymize_students alone hides the names. The two members still make one entry, but it
    // shows the anonymous id of the older submission and not the name of the group.
    QTest::newRow("anonymous group graded as one")
        << QByteArray(R"(,"group_category_id":9,"anonymize_students":true)")
        << QStringList{"Anonymous student (Qw8Rt)", "Anonymous student"}
        << QStringList{"anonymous_id=Qw8Rt", ""} << 2;
}

void TestStaffModels::hiddenAndGroupWork() {
    QFETCH(QByteArray, flags);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, addressed);
    QFETCH(int, entries);
    start();
    awaitTask(m_notifier->setPrefs(QStringLiteral("canvas.example.edu"), std::nullopt));
    // Adds Dana to the two students from start(), who are still enrolled.
    course()->setEnrollments({enrollment(58, "StudentEnrollment", "Dana Student", "dana", "S58")});
    // Both labs get the same flags, so the queue of a grader and the work of nobody can be held to
    // the same expectations.
    const QByteArray labs = R"({"name":"Labs","assignments":[{"id":36,"name":"Lab")" + flags +
                            R"(},{"id":37,"name":"Lab 2")" + flags + "}]}";
    course()->setAssignmentGroups({json::parse(labs.toStdString())});
    // Ada grades lab 36 alone; lab 37 has no mode, so its work goes to nobody.
    course()->setConfigFile(config({assignmentClaim("36", "single", "501")}));
    std::vector<SubmissionPtr> work;
    // Each lab gets the same three submissions, filed out of order in time: 09:00, 08:00, 10:00.
    for (const std::string assignment : {"36", "37"}) {
        auto carried =
            std::make_shared<Submission>(*submission(assignment, "56", at("2024-03-01T09:00:00Z")));
        auto user = std::make_shared<User>();
        user->name = "Carried Name";
        carried->user = user;
        carried->groupId = "71";
        carried->anonymousId = "aB3xZ";
        auto older =
            std::make_shared<Submission>(*submission(assignment, "57", at("2024-03-01T08:00:00Z")));
        older->groupId = "71";
        older->anonymousId = "Qw8Rt";
        auto alone =
            std::make_shared<Submission>(*submission(assignment, "58", at("2024-03-01T10:00:00Z")));
        // The text null stands for no group. Taken for the name of a group, it would still make an
        // entry of its own here, but the title has to be Dana's.
        alone->groupId = "null";
        work.insert(work.end(), {carried, older, alone});
    }
    course()->setUngradedSubmissions(work);
    changed();

    StaffListModel staff;
    staff.setCourseId("12");
    StaffPageState queue;
    queue.setCourseId("12");
    queue.setMember(staff.memberAt(rowOf(staff, "501")));
    QCOMPARE(column(queue, StaffPageState::TitleRole), titles);
    QCOMPARE(queue.totalText(), QString("%1 ungraded").arg(entries));
    // The staff panel counts entries as the queue page does, so group work graded as one adds 1
    // and not 2.
    QCOMPARE(cell(staff, "501", StaffListModel::UngradedRole).toString(),
             QString("%1 ungraded").arg(entries));
    // The expected titles tell whether this row hides its students. If it does, the id of the
    // student must not be readable from the model either.
    const bool hidden = titles.first().startsWith("Anonymous");
    for (const QString& id : column(queue, StaffPageState::StudentIdRole))
        QCOMPARE(id.isEmpty(), hidden);

    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    QStringList opened;
    for (int row = 0; row < queue.rowCount(); ++row) {
        // Emptied for every row, so an address can be matched to the row that opened it, and a row
        // that opens nothing leaves an empty entry.
        catcher.urls.clear();
        queue.openInSpeedGrader(row);
        QVERIFY(catcher.urls.size() <= 1);
        opened << (catcher.urls.isEmpty() ? QString() : catcher.urls.first().query());
        if (!catcher.urls.isEmpty())
            QCOMPARE(catcher.urls.first().path(), QString("/courses/12/gradebook/speed_grader"));
    }
    QDesktopServices::unsetUrlHandler("https");
    QStringList expected;
    // The data names only the part that differs. The assignment is 36 throughout, because lab 37
    // is in nobody's queue.
    for (const QString& query : addressed)
        expected << (query.isEmpty() ? query : "assignment_id=36&" + query);
    QCOMPARE(opened, expected);

    // Nobody's work and the report count the same entries, and say no more.
    QCOMPARE(int(course()->unassigned().size()), entries);
    // Checks the titles outside the queue page as well: each one has to be among those expected,
    // so a hidden name cannot come out here.
    for (const CourseInfo::Unassigned& item : course()->unassigned())
        QVERIFY(titles.contains(StaffPageState::whoseWork(course().get(), *item.submission)));
    ReportPageState report;
    report.setCourseId("12");
    // Lab 36 is in Ada's queue and lab 37 goes to nobody, each with the same number of entries.
    // Three entries a lab give 6 and 3, and with the group taken as one 4 and 2.
    QVERIFY2(
        report.summaryText().startsWith(
            QString("Ungraded submissions: %1\nGoing to nobody: %2").arg(2 * entries).arg(entries)),
        qPrintable(report.summaryText()));
}

void TestStaffModels::pdfLayout_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("details"); // under every name
    QTest::addColumn<int>("minPages");
    QTest::addColumn<int>("maxPages");

    // Numbers padded to three digits, Grader001 to Grader150, make every name distinct, so a lost
    // or repeated line shows up in the comparison of words.
    QStringList many;
    for (int i = 1; i <= 150; ++i)
        many << QStringLiteral("Grader%1 Person").arg(i, 3, 10, QChar('0'));
    // Forty words joined by spaces are far wider than a line of the page. Each is different, so a
    // word lost where the line wraps is noticed.
    QStringList longName;
    for (int i = 0; i < 40; ++i)
        longName << QStringLiteral("Word%1").arg(i);

    const QStringList figures{"Students claimed: 12 · Groups claimed: 0 · "
                              "Single-grader assignments: 3",
                              "Ungraded in queue: 7 · Oldest: 12 days ago"};

    QTest::newRow("no staff: the heading only") << QStringList() << QStringList() << 1 << 1;
    QTest::newRow("a few") << QStringList{"Ada Lovelace", "Grace Hopper", "Zoë Ümlaut"}
                           << QStringList() << 1 << 1;
    // The range is wide because the number of lines on a page depends on the font found on the
    // machine. At least 2 pages shows that the list went on past the first.
    QTest::newRow("longer than a page goes on") << many << QStringList() << 2 << 8;
    QTest::newRow("a name wider than the page wraps")
        << QStringList{longName.join(' ')} << QStringList() << 1 << 1;
    // 150 names with two lines of figures each make 450 lines, with plenty of page ends at which
    // an entry could be torn apart.
    QTest::newRow("figures under each name go on over pages, never split")
        << many << figures << 4 << 20;
    QTest::newRow("a figure line wider than the page wraps inside the indent")
        << QStringList{"Ada Lovelace"} << QStringList{longName.join(' ')} << 1 << 1;
}

void TestStaffModels::pdfLayout() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, details);
    QFETCH(int, minPages);
    QFETCH(int, maxPages);

    const QString heading = QStringLiteral("Report for Course Programming 1");
    QTemporaryDir dir;
    const QString file = dir.path() + "/report.pdf";
    QList<ReportWriter::Entry> entries;
    for (const QString& name : names)
        entries.append({name, details});
    // Rows without details go through the overload that takes bare names, the others through the
    // one that takes entries, so both are covered.
    ReportWriter::writeFile(file, details.isEmpty() ? ReportWriter::renderPdf(heading, names)
                                                    : ReportWriter::renderPdf(heading, entries));

    const int pages = pdfPages(file);
    QVERIFY2(pages >= minPages && pages <= maxPages, qPrintable(QString::number(pages)));
    // Every page A4 portrait. QPdfWriter writes the page box in whole points
    // (595 x 842), which readers take for A4 all the same.
    const QString info = run("pdfinfo", {"-f", "1", "-l", QString::number(pages), file}).text;
    // The tool adds the name of a paper size when it recognises the format, so the pattern also
    // requires A4 to be recognised.
    const QRegularExpression size(R"(size:\s+([\d.]+) x ([\d.]+) pts \(A4\))");
    // Counts the pages with a matching size. Comparing the count with the number of pages
    // afterwards catches a page of another size, which simply would not match.
    int a4 = 0;
    for (auto it = size.globalMatch(info); it.hasNext(); ++a4) {
        const auto match = it.next();
        // Half a point allows for the rounding to whole points: 595 is 0.28 off and 842 is 0.11
        // off.
        QVERIFY2(qAbs(match.captured(1).toDouble() - pageWidth) < 0.5 &&
                     qAbs(match.captured(2).toDouble() - pageHeight) < 0.5,
                 qPrintable(match.captured(0)));
    }
    QVERIFY2(a4 == pages, qPrintable(info));

    // Searchable text: the heading, then every name with its figures in
    // order, nothing else.
    const QString text = pdfText(file);
    // Split at any white space, including line ends and form feeds, so the places where lines wrap
    // and pages break do not matter.
    const QStringList words = text.split(QRegularExpression(R"(\s+)"), Qt::SkipEmptyParts);
    QStringList expected = heading.split(' ');
    // The same details stand under every name, so they are repeated in the expected text after
    // each one.
    for (const QString& name : names)
        expected << name.split(' ', Qt::SkipEmptyParts)
                 << details.join(' ').split(' ', Qt::SkipEmptyParts);
    QCOMPARE(words, expected);
    // A name and its figures stay on one page: no page opens with a figure line.
    const QStringList pageTexts = text.split(u'\f', Qt::SkipEmptyParts);
    // Starts with the second page, since the first one opens with the heading.
    for (qsizetype i = 1; i < pageTexts.size(); ++i) {
        const QString opening = pageTexts[i].trimmed().section(u'\n', 0, 0).simplified();
        QVERIFY2(!details.contains(opening), qPrintable(QString::number(i) + ": " + opening));
    }

    // All text inside the 2 cm margins.
    const QString boxes = run("pdftotext", {"-bbox", file, "-"}).text;
    const QRegularExpression word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)")re");
    // Counts the words whose position was checked. The comparison after the loop makes sure that
    // it was all of them, not just those the pattern happened to match.
    int seen = 0;
    for (auto it = word.globalMatch(boxes); it.hasNext(); ++seen) {
        const auto match = it.next();
        const double xMin = match.captured(1).toDouble(), yMin = match.captured(2).toDouble();
        const double xMax = match.captured(3).toDouble(), yMax = match.captured(4).toDouble();
        // One point of slack on each side, as the reported box of a word may reach a little past
        // where its text was placed.
        QVERIFY2(xMin >= margin - 1 && yMin >= margin - 1 && xMax <= pageWidth - margin + 1 &&
                     yMax <= pageHeight - margin + 1,
                 qPrintable(match.captured(0)));
    }
    QCOMPARE(seen, words.size());
}

void TestStaffModels::reportFigures() {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("needs pdftotext (poppler-utils)");
    start();
    // Ada claims a student and a group and grades Essay alone; the byStudent
    // entry naming her is no single-grader assignment. Beatriz and Grace hold
    // nothing. Carl is unclaimed and assignment 38 has no mode: their work
    // goes to nobody.
    course()->setConfigFile(
        config({assignmentClaim("34", "single", "501"), assignmentClaim("35", "byStudent", "501")},
               {studentClaim("56", "501"), studentClaim("57", "")}, {groupClaim("71", "501")}));
    // An hour on top of the days keeps the age well inside 3 days. The moment is kept in a
    // variable because the expected date is worked out from it as well.
    const DateTime threeDays = ago(3 * dayMicros + hourMicros);
    const DateTime fiveDays = ago(5 * dayMicros);
    const DateTime tenDays = ago(10 * dayMicros + hourMicros);
    // Essay by 56 goes to Ada as its single grader, Quiz by 56 to her through the student. Quiz by
    // 57 and the work on 38 go to nobody: 4 in all, 2 and 2.
    course()->setUngradedSubmissions({
        submission("34", "56", threeDays),
        submission("35", "56", ago(2 * hourMicros + hourMicros / 2)),
        submission("35", "57", fiveDays),
        submission("38", "56", tenDays),
    });
    // Dates in the British short form, on the local calendar.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // The default locale belongs to the whole process, so it is put back even when a check leaves
    // the test early.
    const auto keepLocale = qScopeGuard([] { QLocale::setDefault(QLocale::system()); });
    // Derives the date from the submission's own moment, in local time, so the expected text is
    // right on any day and in any zone the test runs in.
    const auto dated = [](const char* age, const DateTime& time) {
        const QDate day =
            QDateTime::fromMSecsSinceEpoch(time.toEpochMicros() / 1000).toLocalTime().date();
        return QStringLiteral("%1 (%2)").arg(QLatin1String(age), day.toString("dd/MM/yyyy"));
    };
    // The oldest of Ada's two is 3 days old. The older work of 5 and 10 days goes to nobody and
    // shows only in the summary.
    const QString ada = "Students claimed: 1 · Groups claimed: 1 · Single-grader assignments: 1\n"
                        "Ungraded in queue: 2 · Oldest: " +
                        dated("3 days ago", threeDays);
    const QString none = "Students claimed: 0 · Groups claimed: 0 · Single-grader assignments: 0\n"
                         "Ungraded in queue: 0 · Oldest: none";
    const QString summary = "Ungraded submissions: 4\nGoing to nobody: 2\n"
                            "In staff queues: 2\nAutograded: 0\n"
                            "Oldest ungraded: " +
                            dated("10 days ago", tenDays);

    // On the page: the figures beside the names, and the summary.
    ReportPageState report;
    report.setCourseId("12");
    QCOMPARE(report.staffNames(), QStringList({"Ada Lovelace", "Beatriz Mueller", "Grace Hopper"}));
    QCOMPARE(report.staffFigures(), QStringList({ada, none, none}));
    QCOMPARE(report.summaryTitle(), QString("Course Summary"));
    QCOMPARE(report.summaryText(), summary);
    // The chart on the page: Ada's two new submissions span the scale.
    const QVariantList chart = report.chart();
    // Staff with an empty queue have a row in the chart too.
    QCOMPARE(chart.size(), 3);
    // One submission is 3 days old and the other two and a half hours, so the spoken text adds
    // nothing about older work.
    QCOMPARE(chart[0].toMap().value("spoken").toString(),
             QString("Ada Lovelace: 2 submissions"));
    QCOMPARE(chart[0].toMap().value("share").toDouble(), 1.0);
    QCOMPARE(chart[2].toMap().value("count").toInt(), 0);

    // In the saved file, line for line as the page shows them.
    QSignalSpy saved(&report, &ReportPageState::saved);
    // Saving prints a line, which is caught here to keep it out of the test's own output.
    // saveAndReplace() checks its wording.
    StdoutCapture out;
    report.saveTo(report.defaultFile());
    out.take();
    QCOMPARE(saved.size(), 1);
    QStringList lines;
    // Blank lines and the spaces that imitate the page layout are dropped, so only the text and
    // its order count.
    for (const QString& line : pdfText(saved.first().first().toString()).split(u'\n'))
        if (!line.trimmed().isEmpty())
            lines << line.simplified();
    // The legend has three entries and no Overdue, since none of the assignments has a grade-by
    // date.
    QCOMPARE(lines.join(u'\n'), "Report for Course Programming 1\nQueues by age\n"
                                 "Older than a week 4 to 7 days old Up to 3 days old\n"
                                 "Ada Lovelace 2\nBeatriz Mueller 0\nGrace Hopper 0\n"
                                 "Ada Lovelace\n" + ada +
                                    "\nBeatriz Mueller\n" + none + "\nGrace Hopper\n" + none +
                                    "\nCourse Summary\n" + summary);

    // Claiming Carl moves his work to Ada's queue.
    ConfigFile changedConfig = course()->configFile();
    changedConfig.students.insert_or_assign("57", StudentGrading{"57", "501"});
    course()->setConfigFile(changedConfig);
    // The submissions are not filed again, so the work is shared out anew under the changed
    // claims.
    course()->assignUngradedSubmissions();
    changed();
    // Carl's work of 5 days ago joins the other two, which makes 3, and is now the oldest in the
    // queue.
    QCOMPARE(report.staffFigures().first(),
             "Students claimed: 2 · Groups claimed: 1 · Single-grader assignments: 1\n"
             "Ungraded in queue: 3 · Oldest: " +
                 dated("5 days ago", fiveDays));
    // What is left is the work on assignment 38, which has no mode and is therefore not reached by
    // a claim on the student.
    QVERIFY2(report.summaryText().contains("Going to nobody: 1"), qPrintable(report.summaryText()));
}

// The oldest work's age comes with its date, in the locale's short form and
// on the local calendar (Tokyo is 9 hours ahead: 20:00 UTC is the next day).
void TestStaffModels::reportDates_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("oldest");

    QTest::newRow("British") << "en_GB" << QByteArray("UTC0") << "5 days ago (28/12/2026)";
    QTest::newRow("American") << "en_US" << QByteArray("UTC0") << "5 days ago (12/28/26)";
    QTest::newRow("German") << "de_DE" << QByteArray("UTC0") << "5 days ago (28.12.26)";
    // In this notation the sign is the reverse of the usual one: JST-9 lies 9 hours ahead of UTC.
    // 20:00 on the 28th is 05:00 on the 29th there.
    QTest::newRow("British in Tokyo")
        << "en_GB" << QByteArray("JST-9") << "5 days ago (29/12/2026)";
}

void TestStaffModels::reportDates() {
    QFETCH(QString, locale);
    QFETCH(QByteArray, zone);
    QFETCH(QString, oldest);
    const QByteArray previousZone = qgetenv("TZ");
    // An unset variable reads as a null array, and is then unset again and not left behind as an
    // empty text, which would be a different setting.
    const auto restore = qScopeGuard([&] {
        if (previousZone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", previousZone);
    });
    qputenv("TZ", zone);

    // The course stands alone, without start() or a notifier, because the figures are worked out
    // from a course, a moment and a locale passed in.
    CourseInfo course("Dated Course");
    course.setEnrollments({enrollment(501, "TaEnrollment", "Ada Lovelace", "ada", nullptr),
                           enrollment(502, "TaEnrollment", "Grace Hopper", "grace", nullptr),
                           enrollment(56, "StudentEnrollment", "Bea Student", "bea", nullptr)});
    // Assignment 35 is missing from the configuration, so its work goes to nobody.
    course.setConfigFile(
        config({assignmentClaim("34", "byStudent", "")}, {studentClaim("56", "501")}));
    // The clock is passed in too: 5 days and 1 hour after this moment, which gives 5 days ago in
    // every row.
    const std::int64_t oldestAt = at("2026-12-28T20:00:00Z").toEpochMicros();
    // Ada's queue holds the oldest; the later one goes to nobody.
    course.setUngradedSubmissions(
        {submission("34", "56", DateTime::fromUtcMicros(oldestAt)),
         submission("35", "56", DateTime::fromUtcMicros(oldestAt + 3 * hourMicros))});
    course.assignUngradedSubmissions();

    const ReportFigures figures =
        ReportFigures::of(&course, oldestAt + 5 * dayMicros + hourMicros, QLocale(locale));
    QCOMPARE(figures.staff.size(), 2);
    QCOMPARE(figures.staff[0].details.last(), "Ungraded in queue: 1 · Oldest: " + oldest);
    // Nothing queued has no date.
    QCOMPARE(figures.staff[1].details.last(), QString("Ungraded in queue: 0 · Oldest: none"));
    // The oldest work of the whole course is the same submission as Ada's oldest, so both lines
    // end in the same text.
    QVERIFY(figures.summary);
    QCOMPARE(figures.summary->details.last(), "Oldest ungraded: " + oldest);
}

// Emoji in names reach the PDF as outlines of an embedded font (Symbola):
// the colour emoji font holds bitmaps, which the PDF writer embeds as empty
// glyphs. (Qt writes no text for characters beyond the BMP, so text
// extraction gives the name without its emoji.)
void TestStaffModels::pdfEmoji() {
    if (QStandardPaths::findExecutable("pdffonts").isEmpty())
        QSKIP("needs pdffonts (poppler-utils)");
    // Two emoji beyond the BMP after a plain name, so one string needs both an ordinary font and
    // the embedded emoji font.
    const QString name = QStringLiteral("Ana Lima \U0001F642\U0001F393");
    QTemporaryDir dir;
    const QString file = dir.path() + "/report.pdf";
    ReportWriter::writeFile(file, ReportWriter::renderPdf("Report for Course Emoji", {name}));

    QVERIFY2(pdfText(file).contains("Ana Lima"), qPrintable(pdfText(file)));
    // "name type encoding emb sub uni object ID": every font embedded; the
    // emoji in Symbola, none in the colour font.
    const QStringList fonts = run("pdffonts", {file}).text.split(u'\n', Qt::SkipEmptyParts).mid(2);
    bool outlined = false;
    for (const QString& line : fonts) {
        // Counted from the right, because the type may contain a space, as in CID TrueType. The
        // last five columns are emb, sub, uni and the two numbers of the object id, so emb is the
        // fifth from the end.
        const QStringList columns = line.split(u' ', Qt::SkipEmptyParts);
        QVERIFY2(columns.size() >= 7 && columns.at(columns.size() - 5) == "yes", qPrintable(line));
        QVERIFY2(!line.contains("ColorEmoji"), qPrintable(line));
        // The name of a subset font begins with a tag and a plus sign, so only its end is
        // compared.
        outlined = outlined || columns.first().endsWith("Symbola");
    }
    QVERIFY2(outlined, qPrintable(fonts.join(u'\n')));
}

// The report's chart of the queues: its words read back as text, drawn as
// vector (no image on the page), each bar as long as its queue against the
// longest, overdue work hatched apart from old work of the same red. The
// page goes to PNG in the test's output folder for a look.
void TestStaffModels::pdfChart() {
    for (const char* tool : {"pdftotext", "pdfimages", "pdftoppm"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP("needs poppler-utils");
    // A fixed moment and a rule in UTC make 20 March the current day for the dates below.
    const std::int64_t now = at("2024-03-20T12:00:00Z").toEpochMicros();
    // Assignment 3 was to be graded by yesterday.
    ConfigFile config;
    AssignmentGrading due{"3", Grading::byStudent, ""};
    due.gradeBy = std::chrono::year(2024) / 3 / 19;
    config.assignments.insert_or_assign("3", due);
    // Makes a queue from three counts. Overdue work is a day old and belongs to assignment 3, old
    // work is 9 days old and so red, fresh work is a day old and green.
    const auto queue = [&](int old, int fresh, int overdue = 0) {
        SubmissionList list;
        for (int i = 0; i < overdue; ++i)
            list.push_back(submission("3", "2", DateTime::fromUtcMicros(now - dayMicros)));
        for (int i = 0; i < old + fresh; ++i)
            list.push_back(submission("1", "2",
                                      DateTime::fromUtcMicros(now - (i < old ? 9 : 1) * dayMicros)));
        return LoadBar::of(list, now, config, GradeByRule("Etc/UTC"));
    };
    // Thea: a quarter overdue, a quarter old, half new.
    const QList<ReportWriter::Bar> chart{{"Thea Wagner", queue(3, 6, 3)},
                                         {"Ada Lovelace", queue(0, 6)},
                                         {"Grace Hopper", queue(0, 0)}};
    QTemporaryDir dir;
    const QString file = dir.path() + "/report.pdf";
    // Only Thea has an entry with figures below the chart, while the chart names all three.
    ReportWriter::writeFile(file, ReportWriter::renderPdf("Report for Course Charts",
                                                          {{"Thea Wagner", {"Ungraded in queue: 12"}}},
                                                          chart));

    QStringList lines;
    for (const QString& line : pdfText(file).split(u'\n'))
        if (!line.trimmed().isEmpty())
            lines << line.simplified();
    QCOMPARE(lines, QStringList({"Report for Course Charts", "Queues by age",
                                 "Overdue Older than a week 4 to 7 days old Up to 3 days old",
                                 "Thea Wagner 12", "Ada Lovelace 6", "Grace Hopper 0",
                                 "Thea Wagner", "Ungraded in queue: 12"}));
    // "page num type width height ...": the header lines and no image.
    const QStringList images =
        run("pdfimages", {"-list", file}).text.split(u'\n', Qt::SkipEmptyParts);
    // The tool prints two header lines even when there is nothing to list, so two lines mean no
    // image.
    QCOMPARE(images.size(), 2);

    // Rendered at 72 dpi, a pixel a point: the bars run from the same left
    // edge, Ada's half as long as Thea's, a quarter of Thea's in red.
    const QString output = QCoreApplication::applicationDirPath() + "/output";
    QVERIFY(QDir().mkpath(output));
    const QString png = output + "/report_chart";
    // At this resolution the positions that pdftotext gives in points serve directly as pixel
    // positions. With the singlefile option the name gets .png added and no page number.
    QCOMPARE(run("pdftoppm", {"-png", "-r", "72", "-singlefile", file, png}).status, 0);
    const QImage page(png + ".png");
    QVERIFY(!page.isNull());
    const QString boxes = run("pdftotext", {"-bbox", file, "-"}).text;
    // Gives the height of the middle of a word, counting its occurrences from 0. The surname
    // Wagner stands on the page twice, and the first is the one beside the bar.
    const auto middleOf = [&](const QString& word, int nth) {
        const QRegularExpression box(
            R"re(<word xMin="[\d.]+" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">)re" + word + "<");
        auto it = box.globalMatch(boxes);
        for (int i = 0; i < nth && it.hasNext(); ++i)
            it.next();
        const auto match = it.next();
        return int((match.captured(1).toDouble() + match.captured(2).toDouble()) / 2);
    };
    // The coloured run along a line, past the names' column: its start, red
    // length (plain or hatched), whole length, and where the dark red of the
    // hatching starts and ends.
    struct Run {
        // -1 means that no such pixel was found, as for the empty bar or a bar without hatching.
        int start = -1;
        int red = 0;
        int length = 0;
        int darkFirst = -1;
        int darkLast = -1;
    };
    const auto runAt = [&](int y) {
        Run found;
        // Starts at 30 percent of the width between the margins: 56.69 + 481.90 * 0.3 is about
        // 201, to the right of the names.
        for (int x = int(margin + (pageWidth - 2 * margin) * 0.3); x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // Strong colour only, which leaves out the white page and black or grey text.
            const bool coloured = c.saturation() > 120;
            // The first plain pixel after the bar ends the scan, so the number printed behind it
            // is not examined.
            if (!coloured && found.start >= 0)
                break;
            if (!coloured)
                continue;
            if (found.start < 0)
                found.start = x;
            ++found.length;
            // Red lies at both ends of the hue circle, just above 0 and just below 360.
            const bool red = c.hue() < 10 || c.hue() > 350;
            found.red += red ? 1 : 0;
            // The lines of the hatching are red as well but much darker than the fill, so the
            // brightness tells them apart.
            if (red && c.value() < 110) {
                if (found.darkFirst < 0)
                    found.darkFirst = x;
                found.darkLast = x;
            }
        }
        return found;
    };
    const Run thea = runAt(middleOf("Wagner", 0));
    const Run ada = runAt(middleOf("Lovelace", 0));
    const Run grace = runAt(middleOf("Hopper", 0));
    // Makes sure that a real bar was found. With a length near 0 the comparisons of proportions
    // below would hold for nothing.
    QVERIFY2(thea.length > 200, qPrintable(QString::number(thea.length)));
    QCOMPARE(ada.start, thea.start);
    // Doubling Ada's length doubles its rounding to whole pixels too, hence a difference of up to
    // 2.
    QVERIFY2(qAbs(ada.length * 2 - thea.length) <= 2,
             qPrintable(QString("%1 %2").arg(ada.length).arg(thea.length)));
    // Half of Thea's bar red: the overdue quarter hatched from its leading
    // edge (the last line within a line's spacing of the quarter's end), the
    // old work's quarter after it plain.
    QVERIFY2(qAbs(thea.red * 2 - thea.length) <= 4,
             qPrintable(QString("%1 %2").arg(thea.red).arg(thea.length)));
    const int quarter = thea.length / 4;
    // The first dark line may stand up to 4 pixels in, and the last one has to lie between 8
    // pixels before and 1 pixel after the end of the quarter. So the hatching fills the overdue
    // part and stops there.
    QVERIFY2(thea.darkFirst >= thea.start && thea.darkFirst <= thea.start + 4 &&
                 thea.darkLast <= thea.start + quarter + 1 &&
                 thea.darkLast >= thea.start + quarter - 8,
             qPrintable(QString("%1 %2 %3 %4")
                            .arg(thea.start)
                            .arg(thea.darkFirst)
                            .arg(thea.darkLast)
                            .arg(quarter)));
    // All of Ada's work is new, so no red and no hatching may show.
    QCOMPARE(ada.red, 0);
    QCOMPARE(ada.darkFirst, -1);
    QCOMPARE(grace.length, 0);

    // With nothing overdue, the legend does not name it.
    const QString plain = dir.path() + "/plain.pdf";
    // Leaves out Thea, who has the only overdue work.
    ReportWriter::writeFile(plain, ReportWriter::renderPdf("Report", {}, chart.mid(1)));
    QVERIFY(pdfText(plain).contains("Older than a week"));
    QVERIFY(!pdfText(plain).contains("Overdue"));
}

// Work past its grade-by date, counted the same on the staff panel, the
// queue page, the report and the nobody's work banner: Essay's date was three
// days ago, Quiz's is today (not overdue), Lab's yesterday.
void TestStaffModels::overdueFigures() {
    start();
    const std::int64_t now = DateTime::nowUtc().toEpochMicros();
    const GradeByRule local;
    // Goes back in whole calendar days from the current day in the rule's zone, so the dates fit
    // the way the rule counts days.
    const auto daysAgo = [&](int days) {
        return AssignmentGrading::dateText(std::chrono::year_month_day(
            std::chrono::sys_days(local.day(now)) - std::chrono::days(days)));
    };
    // Cuts the closing brace off a claim and adds the date before a new one, so that
    // ..."graderId":"501"} becomes ..."graderId":"501","gradeBy":"..."}.
    const auto dated = [](QByteArray claim, const std::string& date) -> QByteArray {
        claim.chop(1);
        return claim + R"(,"gradeBy":")" + QByteArray::fromStdString(date) + "\"}";
    };
    course()->setAssignmentGroups({json::parse(
        R"({"name":"Homework","assignments":[{"id":34,"name":"Essay"},{"id":35,"name":"Quiz"},)"
        R"({"id":36,"name":"Lab"}]})")});
    // Essay goes to Ada alone and Quiz by student, of whom only 56 is claimed, by 50412. Lab has
    // no mode, so its work goes to nobody although it has a date.
    course()->setConfigFile(config({dated(assignmentClaim("34", "single", "501"), daysAgo(3)),
                                    dated(assignmentClaim("35", "byStudent", ""), daysAgo(0)),
                                    dated(assignmentClaim("36", "undefined", ""), daysAgo(1))},
                                   {studentClaim("56", test::seeded::text::me)}));
    course()->setUngradedSubmissions({
        submission("34", "56", ago(2 * dayMicros)), submission("34", "57", ago(1 * dayMicros)),
        submission("35", "56", ago(1 * dayMicros)),
        submission("35", "57", ago(1 * dayMicros)), // nobody's, not overdue
        submission("36", "56", ago(1 * dayMicros)), // nobody's, overdue
    });

    StaffListModel staff;
    staff.setCourseId("12");
    QCOMPARE(column(staff, StaffListModel::OverdueRole), QStringList({"2 overdue", "", ""}));
    // The bars count the same work as overdue, and say so.
    QCOMPARE(segmentsText(cell(staff, "501", StaffListModel::LoadSegmentsRole)),
             QString("Overdue 2"));
    // Quiz is due today, so the submission of yesterday is not overdue and is counted by its age.
    QCOMPARE(segmentsText(cell(staff, test::seeded::text::me, StaffListModel::LoadSegmentsRole)),
             QString("Green 1"));
    QCOMPARE(cell(staff, "501", StaffListModel::LoadTextRole).toString(),
             QString("Ada Lovelace: 2 submissions, 2 overdue"));
    ReportPageState report;
    report.setCourseId("12");
    QStringList legend;
    for (const QVariant& item : report.chartLegend())
        legend << item.toMap().value("name").toString();
    QCOMPARE(legend, QStringList({"Overdue", "Older than a week", "4 to 7 days old",
                                  "Up to 3 days old"}));

    StaffPageState queue;
    queue.setCourseId("12");
    queue.setMember(staff.memberAt(rowOf(staff, "501")));
    // The days are counted from the grade-by date, 3 days ago, and not from the submissions, which
    // are 2 days and 1 day old.
    QCOMPARE(column(queue, StaffPageState::GradeByRole),
             QStringList({"overdue by 3 days", "overdue by 3 days"}));
    QCOMPARE(column(queue, StaffPageState::OverdueRole), QStringList({"true", "true"}));
    queue.setMember(staff.memberAt(rowOf(staff, test::seeded::text::me)));
    const QString today = GradeByText::shortDate(local.day(now));
    QCOMPARE(column(queue, StaffPageState::GradeByRole), QStringList({"grade by " + today}));
    QCOMPARE(column(queue, StaffPageState::OverdueRole), QStringList({"false"}));

    const ReportFigures figures = ReportFigures::of(course().get(), now, QLocale(), local);
    // The first two lines are the usual figures. What follows is the number of overdue entries and
    // then one line for each, the older submission first.
    QCOMPARE(figures.staff[0].details.mid(2),
             QStringList({"Overdue: 2", "overdue by 3 days: Bea Student (bea) · Essay",
                          "overdue by 3 days: Carl Student (carl) · Essay"}));
    QCOMPARE(figures.staff[1].details.size(), 2); // nothing overdue: no overdue lines

    SingleCoursePageState page;
    page.setCourseId("12");
    // Quiz by 57 and Lab by 56 are nobody's, and only Lab's date has passed.
    QCOMPARE(page.nobodysWorkText(),
             QString("2 ungraded submissions go to nobody, 1 of them overdue"));

    // The days count in the course's zone, as the course list names it.
    QCOMPARE(m_notifier->gradeByRule("12").zone(), QTimeZone::systemTimeZone());
    m_notifier->store().setCourses(
        {Course::fromJson(json::parse(R"({"id":12,"name":"P1","time_zone":"Pacific/Auckland"})"))});
    QCOMPARE(m_notifier->gradeByRule("12").zone().id(), QByteArray("Pacific/Auckland"));
}

// Staff are what the report is about: without them the document holds its
// heading alone, with no course summary under an empty list.
void TestStaffModels::reportWithoutStaff() {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("needs pdftotext (poppler-utils)");
    CourseInfo course("Lonely Course");
    course.setEnrollments({enrollment(56, "StudentEnrollment", "Bea Student", "bea", "S56")});
    // There is ungraded work, so a summary would have something to say. It is the lack of staff
    // that has to suppress it.
    course.setUngradedSubmissions({submission("34", "56", ago(dayMicros))});
    course.assignUngradedSubmissions();

    const ReportFigures figures = ReportFigures::of(&course, DateTime::nowUtc().toEpochMicros());
    QVERIFY(figures.staff.isEmpty());
    QVERIFY(!figures.summary);
    QVERIFY(figures.entries().isEmpty());

    QTemporaryDir dir;
    const QString file = dir.path() + "/report.pdf";
    // save() takes the file, the heading and the entries in one call. Here the list of entries is
    // empty.
    ReportWriter::save(file, "Report for Course Lonely Course", figures.entries());
    QCOMPARE(pdfText(file).simplified(), QString("Report for Course Lonely Course"));
    QCOMPARE(pdfPages(file), 1);
}

// "Save to PDF" proposes "COURSE NAME staff report DATE.pdf" in the documents
// folder (made when missing). A file already there is replaced only once the
// user says so; a name without an extension gets ".pdf".
void TestStaffModels::saveAndReplace() {
    start();
    ReportPageState report;
    report.setCourseId("12");
    QSignalSpy saved(&report, &ReportPageState::saved);
    QSignalSpy failed(&report, &ReportPageState::saveFailed);
    QSignalSpy asked(&report, &ReportPageState::replaceAsked);
    const QString name =
        "Programming 1 staff report " + QDate::currentDate().toString(Qt::ISODate) + ".pdf";
    // Built from the parts independently of the page state, so the proposed name and folder are
    // checked and not just repeated.
    const QString path = documents() + "/" + name;
    const auto contents = [](const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };

    QVERIFY(!QFileInfo::exists(documents()));
    // Asking for the proposal is what creates the folder, which did not exist a line earlier.
    const QUrl proposed = report.defaultFile();
    QCOMPARE(proposed, QUrl::fromLocalFile(path));
    QVERIFY(QFileInfo(documents()).isDir());
    QCOMPARE(report.documentsFolder(), QUrl::fromLocalFile(documents()));

    StdoutCapture out;
    report.saveTo(proposed);
    // take() also gives the output back to the test, so a later capture starts from the real
    // output again.
    QCOMPARE(out.take(), ("Saved exported PDF at: " + path + "\n").toUtf8());
    QCOMPARE(failed.size(), 0);
    QCOMPARE(asked.size(), 0);
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().first().toString(), path);
    QString text = pdfText(path);
    for (const char* expected :
         {"Report for Course Programming 1", "Ada Lovelace", "Beatriz Mueller", "Grace Hopper"})
        QVERIFY2(text.contains(expected), qPrintable(expected));
    // Confirms that the name is not in the first file, which gives its appearance after the
    // replacement a meaning.
    QVERIFY(!text.contains("Zed Newcomer"));

    // Saved again after a change: the question first, and nothing written
    // (nor logged) until the user agrees.
    course()->setEnrollments({enrollment(504, "TaEnrollment", "Zed Newcomer", "zed", "S504")});
    changed();
    // Read before the second attempt, to compare the file byte for byte afterwards.
    const QByteArray earlier = contents(path);
    StdoutCapture asking;
    report.saveTo(proposed);
    QCOMPARE(asking.take(), QByteArray());
    QCOMPARE(saved.size(), 1);
    QCOMPARE(asked.size(), 1);
    // The signal carries the address as well as the question, so whoever answers can call saveTo()
    // again with the same file.
    QCOMPARE(asked.first().at(0).toUrl(), proposed);
    QCOMPARE(asked.first().at(1).toString(),
             u'\u201C' + name + u'\u201D' + " is already in " + documents() + ". Replace it?");
    QCOMPARE(contents(path), earlier);

    StdoutCapture again;
    // The second argument is the user's consent: the file is replaced, and the question is not
    // asked again.
    report.saveTo(proposed, true);
    QCOMPARE(again.take(), ("Saved exported PDF at: " + path + "\n").toUtf8());
    QCOMPARE(saved.size(), 2);
    QCOMPARE(asked.size(), 1);
    // Hidden entries are included, so a temporary file left over from the replacement would be
    // seen.
    QCOMPARE(QDir(documents()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{name});
    text = pdfText(path);
    QVERIFY(text.contains("Zed Newcomer"));
    QVERIFY(text.contains("Ada Lovelace"));
    QCOMPARE(pdfPages(path), 1);

    // A name typed without an extension.
    StdoutCapture bare;
    // The extension is added before the file is written, so the printed line and the signal both
    // name the file with .pdf.
    report.saveTo(QUrl::fromLocalFile(documents() + "/Term report"));
    QCOMPARE(bare.take(),
             ("Saved exported PDF at: " + documents() + "/Term report.pdf\n").toUtf8());
    QCOMPARE(saved.last().first().toString(), documents() + "/Term report.pdf");
    QCOMPARE(failed.size(), 0);
    // The same report under another name has the same text.
    QCOMPARE(pdfText(documents() + "/Term report.pdf"), text);
}

void TestStaffModels::saveFailures_data() {
    QTest::addColumn<QString>("inTheWay"); // "documents": a plain file; "file": a folder
    QTest::addColumn<QString>("file");     // under the documents directory, or a URL
    QTest::addColumn<QString>("reason");   // the message starts with it

    // The expected text ends after the colon because the system's own reason follows, which is not
    // compared. The %1 stands for the documents folder, known only at run time.
    QTest::newRow("no documents directory")
        << "documents"
        << "/report.pdf"
        << "Could not save the PDF: cannot write %1/report.pdf: ";
    // A folder cannot be replaced by a file, so the attempt has to fail at once instead of asking
    // whether to replace it.
    QTest::newRow("a folder of the file's name, never asked about")
        << "file"
        << "/report.pdf"
        << "Could not save the PDF: cannot write %1/report.pdf: ";
    QTest::newRow("not a file on this computer")
        << ""
        << "https://example.edu/report.pdf"
        << "Could not save the PDF: only files on this computer can be written";
}

void TestStaffModels::saveFailures() {
    QFETCH(QString, inTheWay);
    QFETCH(QString, file);
    QFETCH(QString, reason);

    start();
    if (inTheWay == "documents") {
        // A plain file takes the name of the documents folder, so the folder can neither be found
        // nor made.
        QFile blocker(documents());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else if (inTheWay == "file") {
        // Makes a folder whose own name is report.pdf, together with the documents folder above
        // it.
        QVERIFY(QDir().mkpath(documents() + file));
    }
    ReportPageState report;
    report.setCourseId("12");
    QSignalSpy saved(&report, &ReportPageState::saved);
    QSignalSpy failed(&report, &ReportPageState::saveFailed);
    QSignalSpy asked(&report, &ReportPageState::replaceAsked);
    if (inTheWay == "documents") {
        // Without a usable folder there is nothing to propose, so both addresses are empty.
        QCOMPARE(report.documentsFolder(), QUrl());
        QCOMPARE(report.defaultFile(), QUrl());
    }

    StdoutCapture out;
    // An entry with a leading slash is a path below the documents folder. Anything else is taken
    // as a complete address.
    report.saveTo(file.startsWith(u'/') ? QUrl::fromLocalFile(documents() + file) : QUrl(file));
    QCOMPARE(out.take(), QByteArray());
    QCOMPARE(saved.size(), 0);
    // A failure is reported exactly once, with no question and no success signal beside it.
    QCOMPARE(asked.size(), 0);
    QCOMPARE(failed.size(), 1);
    const QString message = failed.first().first().toString();
    // Only two of the three texts have a placeholder, and arg() prints a warning for a text
    // without one.
    if (reason.contains("%1"))
        reason = reason.arg(documents());
    QVERIFY2(message.startsWith(reason), qPrintable(message));
    // Whatever was in the way is left as it was.
    QCOMPARE(QFileInfo(documents()).isFile(), inTheWay == "documents");
    QCOMPARE(QFileInfo(documents() + file).isDir(), inTheWay == "file");
}

// A GUI application is needed here, unlike for tests of plain storage: the PDF pages are laid out
// with fonts, and QDesktopServices belongs to the GUI module.
QTEST_MAIN(TestStaffModels)
#include "tst_staff_models.moc"
