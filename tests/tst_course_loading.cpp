/*
 * Runs a ServerInfoNotifier against a sandbox Canvas server and checks what it loads, keeps on
 * disk, uploads and survives. A test may alter the server's JSON or script failures, then builds a
 * Staff, calls the notifier through it, and compares the held data, the request log and the
 * server's configuration file. The server is shared by the tests and put back to the seed before
 * each one, while each Staff has stores of its own. Order matters inside a test: seed changes come
 * before the load that should see them, and the request log or a signal spy starts just before the
 * call being counted.
 */
#include "await_task.h"
#include "canvas/canvas_errors.h"
#include "canvas_sandbox.h"
#include "held_data.h"
#include "isolated_options.h"
#include "seed_loader.h"
#include "seeded_ids.h"
#include "app/server_info_notifier.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <map>
#include <set>

using namespace velmora;
using sandbox::CanvasSandbox;
using sandbox::Failure;
using test::awaitTask;
using test::heldData;

namespace {

namespace text = test::seeded::text;
namespace number = test::seeded::number;

// Seeded ids as text, the form in which the notifier takes and gives them. Where the sandbox wants
// an integer, as fileContent() does, the tests take the same id from number instead.
constexpr const char* bigCourse = text::courseId;
constexpr const char* smallCourse = text::smallCourseId;
constexpr const char* me = text::me;
constexpr const char* thea = text::thea;
constexpr const char* esther = text::esther;
constexpr const char* lab4 = text::lab4;
// The big course's groups, as the request paths end.
const QString courseGroups = QStringLiteral("/%1/groups").arg(text::courseId);

// One staff member's copy of the application, with storage of its own.
struct Staff {
    // Declared first so that it is destroyed last: the directory is removed only after state,
    // which keeps its stores there, is gone.
    QTemporaryDir dir;
    // Kept after construction because restart() needs the same directories and delays for the
    // second instance.
    ServerInfoNotifier::Options options;
    std::unique_ptr<ServerInfoNotifier> state;

    // Returns with host and token set, so a test can ask for courses straight away. No course has
    // been asked for by this constructor; the tests call getCourses() themselves.
    Staff(const CanvasSandbox& server, const QString& token,
          std::chrono::milliseconds timeout = std::chrono::seconds(10))
        : options(velmora::test::isolatedOptions(
              dir.path(), dir.path(),
              QStringLiteral("velmora-test-") + QFileInfo(dir.path()).fileName(),
              server.caFile())) {
        // Ten seconds unless a test asks for less. faultsKeepData() passes 500 ms, so that its
        // stalled transfers end soon.
        options.transport.transferTimeout = timeout;
        options.transport.throttleDelay = std::chrono::milliseconds(5);
        // Fixed waits in the tests rest on these two delays: configTimeTest() waits 400 ms to get
        // past the 200 ms check, and offlineCourseActsAsItsUser() waits 100 ms to get past the 20
        // ms save. Raise a delay and the waits have to grow with it.
        options.configCheckDelay = std::chrono::milliseconds(200);
        options.cacheSaveDelay = std::chrono::milliseconds(20);
        state = std::make_unique<ServerInfoNotifier>(options);
        // Lets the first change after construction go by before the prefs are set, going on after
        // five seconds at most.
        QSignalSpy loaded(state.get(), &ServerInfoNotifier::changed);
        loaded.wait(5000);
        awaitTask(state->setPrefs(server.host(), token));
    }
    // Quits and starts again on the same stores, as after a crash.
    void restart() {
        // The old instance has to be gone before the new one opens the same stores. Assigning the
        // new one directly would construct it while the old one still lived.
        state.reset();
        state = std::make_unique<ServerInfoNotifier>(options);
        QSignalSpy started(state.get(), &ServerInfoNotifier::startupFinished);
        QVERIFY(started.wait(5000));
    }
    // Makes teacher->x reach the application, while teacher.x reaches the harness around it. A
    // pointer got from courseInfo() before restart() belongs to the old instance, so tests fetch
    // it again afterwards.
    ServerInfoNotifier* operator->() const { return state.get(); }
};

// Gives each request as method, space and path, in the order of the log, for example "GET
// /api/v1/users/self". The query is left out, which lets tests match the end of a path.
QStringList paths(const QList<sandbox::RecordedRequest>& requests) {
    QStringList out;
    for (const auto& r : requests)
        out << QString::fromLatin1(r.method) + u' ' + r.path;
    return out;
}

// Finds a course by its numeric id written as text. The result refers into the server's live data,
// so writing to it changes what the server answers from then on; adding or removing courses may
// invalidate it.
nlohmann::ordered_json& courseData(CanvasSandbox& server, const char* id) {
    for (auto& course : server.data()["courses"])
        if (std::to_string(course["id"].get<long long>()) == id)
            return course;
    // A QVERIFY would return without a value, which a function returning a reference cannot do, so
    // a wrong id ends the run here.
    qFatal("no such course in the seed");
}

// Finds the first file of the course with the exact configuration name, again as a reference into
// the live data. Tests move its updated_at to make the file look newer.
nlohmann::ordered_json& courseFile(CanvasSandbox& server, const char* id) {
    for (auto& file : courseData(server, id)["files"])
        if (file["display_name"] == "velmora_config.json")
            return file;
    qFatal("no configuration file in the seed");
}

// Lets a test watch a download by polling done instead of awaiting it. The course is taken by
// value because the coroutine suspends: a reference would point to the temporary string made from
// the caller's argument. The state and done must outlive the download, and done stays false if it
// throws.
QCoro::Task<> downloadThenMark(ServerInfoNotifier& state, std::string course, bool& done) {
    co_await state.getConfigFile(course);
    done = true;
}

// Polls until nothing of the course is waiting to be saved. The polling macro runs the event loop
// meanwhile, without which the upload could not go on.
void waitForUpload(const ServerInfoNotifier& state, const std::string& course) {
    QTRY_VERIFY_WITH_TIMEOUT(!state.hasUnsavedConfig(course), 20000);
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows of the slot it is named after. Tests should not rely on that order, as init() undoes what
// the one before did to the server.
class TestCourseLoading : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void listsTaughtCoursesSorted();
    void keepsCoursesByEnrollmentType_data();
    void keepsCoursesByEnrollmentType();
    void opensTheSeededCourse();
    void userComesWithTheCourseList_data();
    void userComesWithTheCourseList();
    void reloadAsksMembershipsOfVanishedGroups();
    void ungradedWorkFillsQueues();
    void configFileChoice_data();
    void configFileChoice();
    void configTimeTest();
    void metadataWithoutUrl();
    void changeUploadsAndDistributes_data();
    void changeUploadsAndDistributes();
    void changeForUnknownCourse();
    void localChangeSurvivesDownload();
    void twoGraders();
    void unsavedChangeSurvivesRestart();
    void keptCourseOpensAtOnce();
    void keptBeforeItsWorkShowsNoWork();
    void offlineCourseActsAsItsUser_data();
    void offlineCourseActsAsItsUser();
    void faultsKeepData_data();
    void faultsKeepData();

private:
    // Started once for the whole run; init() puts its data, failures, upload mode and log back
    // before each test and each data row.
    CanvasSandbox m_server;
};

// Test mode moves the standard paths away from the user's own files, so it is set before anything
// else runs. If the server does not start, Qt Test runs none of the tests.
void TestCourseLoading::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
}

// Runs before each test and each data row. The seed is loaded anew because tests edit the server's
// JSON in place.
void TestCourseLoading::init() {
    QVERIFY(m_server.loadData(CanvasSandbox::defaultSeedFile()));
    // Failures set with a count of -1 stay in force until cleared, and would otherwise reach into
    // the next test.
    m_server.clearFailures();
    m_server.setLatency(0);
    // Undoes the redirect row of changeUploadsAndDistributes().
    m_server.setUploadMode(CanvasSandbox::UploadMode::Created201);
    m_server.clearRequests();
}

// Adds three copies of a taught course to the seed, then checks which courses are listed, in which
// order, with how many notifications, and what is saved of them.
void TestCourseLoading::listsTaughtCoursesSorted() {
    // Ids that sort differently as text and as numbers.
    auto& extra = m_server.data()["courses"];
    for (long long id : {9LL, 200LL, 10LL}) {
        // A copy and not a reference, because push_back() below may move the elements of the
        // array.
        auto course = extra[1]; // the small course, where the default user teaches
        course["id"] = id;
        course["name"] = "Copy " + std::to_string(id);
        // Emptied so that no file of the small course exists a second time under the same id.
        course["files"] = nlohmann::ordered_json::array();
        extra.push_back(course);
    }
    Staff teacher(m_server, m_server.token());
    // Made after the Staff, so that the signals of its startup are not counted: the whole list has
    // to arrive as one change.
    QSignalSpy changed(teacher.state.get(), &ServerInfoNotifier::changed);
    const std::vector<Course> courses = awaitTask(teacher->getCourses());
    QCOMPARE(changed.count(), 1);

    // The expected order is descending by text. "9" leads since its first character is the
    // greatest, and "29850" stands before "200" because 9 beats 0 in second place. By number, 9
    // would have come last.
    QStringList ids;
    for (const Course& c : courses)
        ids << QString::fromStdString(c.id);
    // Courses the user only attends (30954, and 30712 in a custom student
    // role) are dropped; custom teacher (31333) and TA (31402) roles stay, as
    // does student and TA at once (29850).
    QCOMPARE(ids, QStringList({"9", "31402", "31333", "31207", "31188", "29850", "200", "10"}));
    QCOMPARE(teacher->courses().size(), courses.size());
    for (const Course& c : courses)
        QVERIFY(teacher->courseInfo(c.id));

    // The list is saved without enrollments, with the course's time zone.
    QFile file(teacher->localFile());
    // Opened without a wait, so the list has to be on disk by the time getCourses() is done.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const Json saved = Json::parse(file.readAll().toStdString());
    QCOMPARE(saved["courses"].size(), courses.size());
    // Comparing the whole dump leaves no room for a further key, such as the enrollments the
    // server sent along.
    QCOMPARE(saved["courses"][0].dump(),
             std::string(R"({"id":"9","name":"Copy 9","time_zone":"Europe/Amsterdam"})"));
}

void TestCourseLoading::keepsCoursesByEnrollmentType_data() {
    // The default user's roles in the course; the seed's roles give their base types.
    QTest::addColumn<QStringList>("roles");
    QTest::addColumn<bool>("kept");

    // One role with teacher or TA as its base type is enough to keep a course, and a student role
    // beside it takes nothing away. Designer and observer do not count as teaching.
    QTest::newRow("teacher") << QStringList{"TeacherEnrollment"} << true;
    QTest::newRow("ta") << QStringList{"TaEnrollment"} << true;
    QTest::newRow("custom teacher role") << QStringList{"Co-Instructor"} << true;
    QTest::newRow("custom ta role") << QStringList{"Head TA"} << true;
    QTest::newRow("custom student role") << QStringList{"Auditor"} << false;
    QTest::newRow("student") << QStringList{"StudentEnrollment"} << false;
    QTest::newRow("student and ta") << QStringList{"StudentEnrollment", "TaEnrollment"} << true;
    QTest::newRow("custom student and custom ta") << QStringList{"Auditor", "Head TA"} << true;
    QTest::newRow("designer") << QStringList{"DesignerEnrollment"} << false;
    QTest::newRow("observer") << QStringList{"ObserverEnrollment"} << false;
}

// Replaces the default user's one enrollment in the course by one per role of the row, then looks
// whether the course is listed.
void TestCourseLoading::keepsCoursesByEnrollmentType() {
    QFETCH(QStringList, roles);
    QFETCH(bool, kept);

    // The seed's student-only course, with the default user in the given roles.
    auto& course = m_server.data()["courses"][2];
    // The course was taken by position, so this guards against a seed whose order has changed.
    QCOMPARE(course["id"].get<long long>(), number::statisticsCourseId);
    auto& enrollments = course["enrollments"];
    const auto mine = std::find_if(enrollments.begin(), enrollments.end(),
                                   [](const auto& e) { return e["user_id"] == number::me; });
    QVERIFY(mine != enrollments.end());
    // Copied before the erase, which invalidates the iterator. Each new enrollment starts from
    // this copy and differs only in id and role.
    const auto seeded = *mine;
    enrollments.erase(mine);
    long long id = 990001;
    for (const QString& role : roles) {
        auto enrollment = seeded;
        enrollment["id"] = id++;
        enrollment["role"] = role.toStdString();
        enrollments.push_back(enrollment);
    }

    Staff teacher(m_server, m_server.token());
    const std::vector<Course> courses = awaitTask(teacher->getCourses());
    // Looks for this one course alone, since the user's other courses are in the list whatever the
    // row says.
    const bool listed = std::any_of(courses.begin(), courses.end(),
                                    [](const Course& c) { return c.id == text::statisticsCourseId; });
    QCOMPARE(listed, kept);
}

// Opens the big course and then the small one, checking what is held afterwards and which requests
// it took. The counts are those of the seed and change with it.
void TestCourseLoading::opensTheSeededCourse() {
    Staff teacher(m_server, m_server.token());
    awaitTask(teacher->getCourses());
    // Drops the requests for the course list, so that those of populateCourse() stand alone in the
    // log.
    m_server.clearRequests();
    QSignalSpy changed(teacher.state.get(), &ServerInfoNotifier::changed);
    awaitTask(teacher->populateCourse(bigCourse));
    // Several lists and the configuration arrive, yet listeners hear of one change.
    QCOMPARE(changed.count(), 1);

    const auto info = teacher->courseInfo(bigCourse);
    QCOMPARE(info->students().size(), size_t(120));
    QCOMPARE(info->staff().size(), size_t(6));
    QVERIFY(teacher->user());
    QCOMPARE(teacher->user()->id, std::string(me));
    QCOMPARE(info->groups().size(), size_t(20));
    // Memberships are added up over the groups on both sides, so a person in two groups counts
    // twice in both sums.
    size_t members = 0;
    for (const auto& group : info->groups())
        members += group->memberIds.size();
    size_t seeded = 0;
    for (const auto& group : courseData(m_server, bigCourse)["groups"])
        seeded += group["members"].size();
    QCOMPARE(members, seeded);
    QCOMPARE(info->assignmentGroups().size(), size_t(4));
    QCOMPARE(info->assignmentsById().size(), size_t(16));
    // The configuration came with populateCourse(); no separate call to getConfigFile() was made.
    QCOMPARE(info->configFile().assignments.at(text::homework1).grading, Grading::single);
    QVERIFY(info->configUpdatedAt());

    // The user came with the course list; the lists and the configuration
    // go out side by side, the groups with their members.
    const QStringList asked = paths(m_server.requests());
    QVERIFY(asked.filter(u"/users/self").isEmpty());
    // Gives the place of the first request ending in tail, or -1. The cast is needed because both
    // returns of the lambda must have one type, that of i.
    const auto firstEndingWith = [&](const QString& tail) {
        for (qsizetype i = 0; i < asked.size(); ++i)
            if (asked[i].endsWith(tail))
                return i;
        return qsizetype(-1);
    };
    for (const QString& list :
         {QStringLiteral("/enrollments"), courseGroups, QStringLiteral("/assignment_groups")})
        QVERIFY2(firstEndingWith(list) >= 0, qPrintable(list));
    QVERIFY(asked.contains(QStringLiteral("GET /api/v1/files/") + text::configFileId));
    QVERIFY(asked.filter(u"/memberships").isEmpty());
    // The query is checked here because paths() leaves it out. Asking for the users along with the
    // groups is what makes the membership requests, ruled out above, unnecessary.
    for (const auto& request : m_server.requests()) {
        if (request.path.endsWith(courseGroups))
            QCOMPARE(request.query.allQueryItemValues("include[]"),
                     (QStringList{"users", "group_category"}));
    }

    // Sections: one list, and every section a person is in.
    QCOMPARE(asked.filter(u"/sections").size(), 1);
    QStringList sections;
    for (const SectionPtr& section : info->sections())
        sections << QString::fromStdString(section->name);
    // The comparison fixes the order of the sections as well as their names.
    QCOMPARE(sections, (QStringList{"Software Engineering 2026", "Lab A", "Lab B", "Lab C"}));

    // users/self is asked only while no user is known.
    m_server.clearRequests();
    awaitTask(teacher->populateCourse(smallCourse));
    QVERIFY(!paths(m_server.requests()).contains("GET /api/v1/users/self"));
    const auto small = teacher->courseInfo(smallCourse);
    // The size is checked first: a failed comparison leaves the test, so back() is not reached on
    // an empty list.
    for (const char* evening : {"50891", "50893"}) { // in both sections
        QCOMPARE(small->sectionsOf(evening).size(), std::size_t(2));
        QCOMPARE(small->sectionName(small->sectionsOf(evening).back()), "Evening Group");
    }
}

// The second column counts the requests for the user while a course is opened: none if the course
// list already brought the user, one if that request had failed.
void TestCourseLoading::userComesWithTheCourseList_data() {
    QTest::addColumn<bool>("selfFails");
    QTest::addColumn<int>("askedOnOpening");
    QTest::newRow("answered") << false << 0;
    QTest::newRow("failed: asked again on opening") << true << 1;
}

// A failed request for the user must cost neither the course list nor the opening of a course; it
// is only made up for later.
void TestCourseLoading::userComesWithTheCourseList() {
    QFETCH(bool, selfFails);
    QFETCH(int, askedOnOpening);
    Staff teacher(m_server, m_server.token());
    // Set after the Staff is built and good for one request, so it meets the one that getCourses()
    // sends.
    if (selfFails)
        m_server.failNext("^/api/v1/users/self$", Failure::serverError());
    // Taught in the seed: two in plain roles, two in custom ones, one beside a student role.
    QCOMPARE(awaitTask(teacher->getCourses()).size(), std::size_t(5));
    // The log has not been cleared since init(), so this count covers the startup as well as the
    // course list.
    QCOMPARE(paths(m_server.requests()).filter(u"/users/self").size(), 1);

    m_server.clearRequests();
    awaitTask(teacher->populateCourse(bigCourse));
    QCOMPARE(paths(m_server.requests()).filter(u"/users/self").size(), askedOnOpening);
    QVERIFY(!teacher->courseInfo(bigCourse)->students().empty());
}

// Follows one course through its kept copy: loaded and saved, opened after a restart while the
// server is silent, replaced by a fresh read, and removed when the host changes. heldData() turns
// a course into a list of strings, which makes the states comparable as a whole.
void TestCourseLoading::keptCourseOpensAtOnce() {
    Staff teacher(m_server, m_server.token());
    awaitTask(teacher->getCourses());
    awaitTask(teacher->populateCourse(bigCourse));
    awaitTask(teacher->getUngraded(bigCourse));
    const QStringList loaded = heldData(*teacher->courseInfo(bigCourse));
    // No value while the data shown was read from the server in this run and not opened from the
    // kept copy.
    QVERIFY(!teacher->cachedAt(bigCourse));
    const QString kept = teacher.dir.filePath(QString("courses/") + bigCourse + ".json");
    // Saving is delayed, so the file appears some time after the load. A size above zero may
    // already be met by the save that followed populateCourse(), without the ungraded work; hence
    // the further wait.
    QTRY_VERIFY(QFileInfo(kept).size() > 0);
    QTest::qWait(300); // the save after the ungraded work
    QFile file(kept);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The access token must not end up in the course's file.
    QVERIFY(!file.readAll().contains(m_server.token().toUtf8()));

    // Canvas does not answer: what was kept shows all the same, whole.
    teacher.restart();
    // Matches all paths and stays in force until cleared, so whatever opens now can only have come
    // from disk.
    m_server.failNext(".*", Failure::hanging(), -1);
    QVERIFY(awaitTask(teacher->openCached(bigCourse)));
    QCOMPARE(heldData(*teacher->courseInfo(bigCourse)), loaded);
    QVERIFY(teacher->cachedAt(bigCourse));
    QVERIFY(teacher->cachedAt(bigCourse)->secsTo(QDateTime::currentDateTimeUtc()) < 60);
    // The small course was never loaded here, so there is nothing to open, and that is told by the
    // result and not by an exception.
    QVERIFY(!awaitTask(teacher->openCached(smallCourse)));
    m_server.clearFailures();

    // Fresh data replaces it; nothing kept covers a course read in this run:
    // opened again, it shows what was read, aged from that read.
    courseData(m_server, bigCourse)["groups"][0]["members"] = nlohmann::ordered_json::array();
    // The two times taken around the load bound the age asked for later: reading <= cachedAt() <=
    // read. An age taken from the older kept file would fall before reading.
    const QDateTime reading = QDateTime::currentDateTimeUtc();
    awaitTask(teacher->populateCourse(bigCourse));
    const QDateTime read = QDateTime::currentDateTimeUtc();
    QVERIFY(!teacher->cachedAt(bigCourse));
    const QStringList fresh = heldData(*teacher->courseInfo(bigCourse));
    // Makes sure that emptying a group made a difference. If it made none, the comparison after
    // openCached() could not tell fresh data from the older copy.
    QVERIFY(fresh != loaded);
    QVERIFY(teacher->holdsData(bigCourse));
    QVERIFY(awaitTask(teacher->openCached(bigCourse)));
    QCOMPARE(heldData(*teacher->courseInfo(bigCourse)), fresh);
    // After openCached() there is an age again, although the data is from this run.
    const std::optional<QDateTime> shownAge = teacher->cachedAt(bigCourse);
    QVERIFY(shownAge && *shownAge >= reading && *shownAge <= read);
    QVERIFY(!teacher->holdsData(smallCourse));

    // Another Canvas host: what was kept for the old one is gone.
    awaitTask(teacher->setPrefs(QString("canvas.example.edu"), m_server.token()));
    // Polled, since the file may be removed a little after setPrefs() has returned.
    QTRY_VERIFY(!QFile::exists(kept));
}

// A course kept once its lists were read, before its ungraded work was:
// opened from there it holds no word on the work, rather than none to do.
void TestCourseLoading::keptBeforeItsWorkShowsNoWork() {
    Staff teacher(m_server, m_server.token());
    awaitTask(teacher->getCourses());
    awaitTask(teacher->populateCourse(bigCourse));
    const QString kept = teacher.dir.filePath(QString("courses/") + bigCourse + ".json");
    // getUngraded() is left out on purpose, so the file waited for here can hold the lists only.
    QTRY_VERIFY(QFileInfo(kept).size() > 0);

    teacher.restart();
    m_server.failNext(".*", Failure::hanging(), -1);
    QVERIFY(awaitTask(teacher->openCached(bigCourse)));
    const auto info = teacher->courseInfo(bigCourse);
    QCOMPARE(info->students().size(), std::size_t(120));
    // An empty list of work would look the same whether it was read or not. This counter tells
    // them apart: zero means that no ungraded work has been put in place yet.
    QCOMPARE(info->ungradedReplaced(), std::uint64_t(0));
    m_server.clearFailures();
}

// For the second row the test takes the user out of the kept file by hand.
void TestCourseLoading::offlineCourseActsAsItsUser_data() {
    QTest::addColumn<bool>("userKept");
    QTest::newRow("kept with the course") << true;
    QTest::newRow("kept before the user was") << false;
}

// Started without a connection, the course opens from what was kept; claims
// name the user it was read as, or are refused while nobody is known.
void TestCourseLoading::offlineCourseActsAsItsUser() {
    QFETCH(bool, userKept);
    Staff teacher(m_server, m_server.token());
    awaitTask(teacher->getCourses());
    awaitTask(teacher->populateCourse(bigCourse));
    // Hides the constant of the same name: from here on the id is the one the course was read
    // under.
    const std::string me = teacher->user()->id;
    const auto info = teacher->courseInfo(bigCourse);
    std::string student;
    // Takes the first student without an entry in the configuration, so that an entry found later
    // can only come from the claim made here.
    for (const auto& enrollment : info->students())
        if (!info->configFile().students.contains(enrollment->userId)) {
            student = enrollment->userId;
            break;
        }
    QVERIFY(!student.empty());
    const QString kept = teacher.dir.filePath(QString("courses/") + bigCourse + ".json");
    QTRY_VERIFY(QFileInfo(kept).size() > 0);
    QTest::qWait(100); // the save is whole
    if (!userKept) {
        QFile file(kept);
        QVERIFY(file.open(QIODevice::ReadOnly));
        Json text = Json::parse(file.readAll().toStdString());
        file.close();
        // Without this check the row could pass although nothing was removed, if the key had
        // another name.
        QVERIFY(text.contains("user"));
        // Leaves the rest of the file as it was, so the course still opens and only the user is
        // unknown.
        text.erase("user");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(text.dump()));
    }

    teacher.restart();
    // An error answers at once, where a hanging request would use up the ten-second transfer
    // timeout and leave no time for the state awaited below.
    m_server.failNext(".*", Failure::serverError(), -1);
    QVERIFY(awaitTask(teacher->openCached(bigCourse)));
    QCOMPARE(bool(teacher->user()), userKept);
    QSignalSpy told(&teacher->work(), &BackgroundWork::failed);
    const auto before =
        teacher->sync().setStudentClaims(bigCourse, {{student, me}}, ConfigSync::Claiming::single);
    const auto& held = teacher->courseInfo(bigCourse)->configFile().students;
    // A refused claim leaves no trace: no entry in the configuration and nothing waiting for
    // upload, just one message to the user.
    if (!userKept) {
        QVERIFY(before.empty());
        QVERIFY(!held.contains(student));
        QVERIFY(!teacher->hasUnsavedConfig(bigCourse));
        QCOMPARE(told.count(), 1);
        QVERIFY(told.first().at(0).toString().contains(u"which user you are"));
        return;
    }
    // The claim shows at once and carries the user's id in its stamp, although no request can
    // succeed yet.
    QCOMPARE(held.at(student).stamp->changedBy, me);
    QTRY_COMPARE_WITH_TIMEOUT(teacher->sync().syncState(bigCourse).status,
                              ConfigSync::Status::notSaved, 10000);

    // Back online: the claim goes out under the user's name, and Canvas is
    // asked who the user is all the same.
    m_server.clearFailures();
    m_server.clearRequests();
    awaitTask(teacher->populateCourse(bigCourse));
    // In this run the user is known from the kept file only, so the server is asked. When the
    // course list brought the user in the same run, opening asks nothing, as
    // opensTheSeededCourse() checks.
    QCOMPARE(paths(m_server.requests()).filter(u"/users/self").size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!teacher->hasUnsavedConfig(bigCourse), 10000);
    // Read from the server's own copy, so this shows what other graders will get and not just what
    // is held here.
    const Json onServer =
        Json::parse(m_server.fileContent(number::courseId, "velmora_config.json").toStdString());
    QCOMPARE(onServer["students"][student]["graderId"], Json(me));
    QCOMPARE(onServer["students"][student]["changedBy"], Json(me));
}

// A group absent from the new list is not dropped on that ground alone: its members are asked for,
// and a 404 leaves it as it was.
void TestCourseLoading::reloadAsksMembershipsOfVanishedGroups() {
    Staff teacher(m_server, m_server.token());
    awaitTask(teacher->getCourses());
    awaitTask(teacher->populateCourse(bigCourse));
    const auto info = teacher->courseInfo(bigCourse);
    const GroupPtr vanished = info->groups().front();
    // A copy of the ids. A reference would follow the group through the reload, and the comparison
    // would then prove nothing.
    const auto before = vanished->memberIds;

    auto& groups = courseData(m_server, bigCourse)["groups"];
    // Removes the first seeded group, which has to be the first held one too; otherwise the
    // request looked for below would be for a group that still exists.
    groups.erase(groups.begin());
    m_server.clearRequests();
    awaitTask(teacher->populateCourse(bigCourse));

    const QString path =
        "GET /api/v1/groups/" + QString::fromStdString(vanished->id) + "/memberships";
    QVERIFY(paths(m_server.requests()).contains(path));     // still asked (404)
    QCOMPARE(info->group(vanished->id)->memberIds, before); // and left as it was
    // Nineteen groups come from the server, and the vanished one is still held beside them.
    QCOMPARE(info->groups().size(), size_t(20));
}

// Checks the ungraded work three ways: by count for each assignment, by the kinds of submission in
// the seed, and by the queue it lands in. Then everything is graded on the server and the queues
// have to run empty.
void TestCourseLoading::ungradedWorkFillsQueues() {
    Staff teacher(m_server, m_server.token());
    awaitTask(teacher->getCourses());
    awaitTask(teacher->populateCourse(bigCourse));
    QSignalSpy changed(teacher.state.get(), &ServerInfoNotifier::changed);
    awaitTask(teacher->getUngraded(bigCourse));
    QCOMPARE(changed.count(), 1);

    // Exactly the work Canvas counts as waiting for a grade, assignment by assignment.
    const auto info = teacher->courseInfo(bigCourse);
    // Each assignment starts at 0 in held, so one without waiting work matches a count of 0. An
    // assignment for which no count was given gets -1, which no held number can equal, and so
    // fails the comparison.
    std::map<std::string, int> held, counted;
    for (const auto& [id, assignment] : info->assignmentsById()) {
        held[id] = 0;
        counted[id] = assignment->needsGradingCount.value_or(-1);
    }
    for (const auto& s : info->ungradedSubmissions())
        ++held[s->assignmentId];
    QCOMPARE(held, counted);
    // The seed's own cases: a quiz waiting for review and work handed in
    // again after grading are there; excused work, rows of work not handed
    // in and work of students no longer active are not.
    std::set<std::string> ungraded;
    for (const auto& s : info->ungradedSubmissions())
        ungraded.insert(s->id);
    // Built from the server's data and not from the held course, so the two sides of the check
    // stay independent.
    std::set<long long> active;
    for (const auto& e : courseData(m_server, bigCourse)["enrollments"])
        if (e["role"] == "StudentEnrollment" && e["enrollment_state"] == "active")
            active.insert(e["user_id"].get<long long>());
    std::map<std::string, int> cases;
    for (const auto& s : courseData(m_server, bigCourse)["submissions"]) {
        const bool in = ungraded.count(std::to_string(s["id"].get<long long>()));
        // True only for a key that is there, is a boolean and is set; an absent or null value
        // counts as false.
        const auto flag = [&s](const char* key) {
            return s.contains(key) && s[key].is_boolean() && s[key].get<bool>();
        };
        // Counts the case and checks whether the submission is in the held work or not, as
        // expected.
        const auto note = [&](const char* what, bool expected) {
            ++cases[what];
            QVERIFY2(in == expected, what);
        };
        // The order of the branches decides. A submission waiting for review from a student no
        // longer active, for instance, is counted under the student and must be absent. What fits
        // no branch is covered by the counts per assignment above.
        if (!active.count(s["user_id"].get<long long>()))
            note("student not active", false);
        else if (flag("excused"))
            note("excused", false);
        else if (s["workflow_state"] == "unsubmitted" || s["submission_type"].is_null())
            note("not handed in", false);
        else if (s["workflow_state"] == "pending_review")
            note("pending review", true);
        else if (s.contains("grade_matches_current_submission") &&
                 !s["grade_matches_current_submission"].get<bool>())
            note("handed in again", true);
        else if (s["workflow_state"] == "graded" && (!s.contains("score") || s["score"].is_null()))
            note("grade taken away", true);
    }
    // Each case has to occur at least twice, or its check could pass for want of anything to look
    // at.
    for (const char* what : {"student not active", "excused", "not handed in", "pending review",
                             "handed in again", "grade taken away"})
        QVERIFY2(cases[what] >= 2, what);
    // Work of a by-student assignment is in the queue of the student's claimer.
    const ConfigFile& config = info->configFile();
    size_t routed = 0;
    for (const auto& s : info->ungradedSubmissions()) {
        const auto mode = config.assignments.find(s->assignmentId);
        const auto claim = config.students.find(s->userId);
        // Leaves out work that has no claimer to go to: the assignment is not graded by student,
        // the student has no entry, or the entry names no grader, as after a claim is withdrawn.
        if (mode == config.assignments.end() || mode->second.grading != Grading::byStudent ||
            claim == config.students.end() || !claim->second.graderId)
            continue;
        const SubmissionQueue queue = info->ungraded(*claim->second.graderId);
        QVERIFY(std::find(queue->begin(), queue->end(), s) != queue->end());
        ++routed;
    }
    // Guards the loop above, which would pass without checking anything if all work had been
    // skipped.
    QVERIFY(routed > 0);

    // All three fields are set, so that none of the reasons for waiting tested above applies any
    // more.
    for (auto& s : courseData(m_server, bigCourse)["submissions"]) {
        s["workflow_state"] = "graded";
        s["score"] = 1.0;
        s["grade_matches_current_submission"] = true;
    }
    awaitTask(teacher->getUngraded(bigCourse));
    QCOMPARE(changed.count(), 2);
    // The second read replaces the earlier work and does not add to it: a queue that is still
    // listed for a grader has to be empty.
    for (const auto& [grader, queue] : info->ungradedByGrader())
        QVERIFY(queue->empty());
}

void TestCourseLoading::configFileChoice_data() {
    // Files of the small course (which has no configuration) before the load.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("expected"); // grader of assignment "1", or "none"

    QTest::newRow("no file") << QStringList() << "none";
    // Every copy is merged; of two entries changed at the same time the
    // greater text wins, the same in every copy of the application.
    QTest::newRow("two copies") << QStringList{"velmora_config.json", "velmora_config.json"}
                                << "second";
    // The name has to match in full and in case, so none of these three files is taken for the
    // configuration.
    QTest::newRow("case differs, suffix, prefix")
        << QStringList{"Velmora_config.json", "velmora_config.json.bak", "old_velmora_config.json"}
        << "none";
}

// Puts the files of the row into the small course, each naming a grader for assignment "1", and
// sees from the grader which content won.
void TestCourseLoading::configFileChoice() {
    QFETCH(QStringList, names);
    QFETCH(QString, expected);
    auto& files = courseData(m_server, smallCourse)["files"];
    // Ids start at 990001, which lets the last check recognise the added files by the prefix
    // 99000.
    long long id = 990001;
    for (const QString& name : names) {
        // The file with id 990001 names "first", later ones "second". Both carry the same times,
        // so "second" wins as the greater text, s coming after f.
        const std::string grader = id == 990001 ? "first" : "second";
        files.push_back(
            {{"id", id++},
             {"display_name", name.toStdString()},
             {"content_type", "application/json"},
             {"content", R"({"assignments":{"1":{"assignmentId":"1","grading":"single",)"
                         R"("graderId":")" +
                             grader + R"("}},"students":{},"groups":{}})"},
             {"created_at", "2026-12-01T10:00:00Z"},
             {"updated_at", "2026-12-01T10:00:00Z"}});
    }
    sandbox::SeedLoader::complete(m_server.data(), QDateTime::currentDateTimeUtc());
    Staff teacher(m_server, m_server.token());
    awaitTask(teacher->getCourses());
    m_server.clearRequests();
    const ConfigFile config = awaitTask(teacher->getConfigFile(smallCourse));
    const auto entry = config.assignments.find("1");
    QCOMPARE(entry == config.assignments.end() ? QStringLiteral("none")
                                               : QString::fromStdString(*entry->second.graderId),
             expected);
    // What the call returns and what the course holds afterwards have to be the same
    // configuration.
    QVERIFY(teacher->courseInfo(smallCourse)->configFile() == config);
    // Finding nothing writes nothing; what is found is locked, and nothing else is written.
    for (const auto& r : m_server.requests())
        if (r.method != "GET")
            QVERIFY2(expected != "none" && r.method == "PUT" &&
                         r.path.startsWith(u"/api/v1/files/99000"),
                     qPrintable(QString::fromLatin1(r.method) + u' ' + r.path));
}

// Checks when a configuration file is fetched again, going by its time: not when the time is
// equal, not when the held one is later, but when the server's is later.
void TestCourseLoading::configTimeTest() {
    Staff teacher(m_server, m_server.token());
    awaitTask(teacher->getCourses());
    awaitTask(teacher->getConfigFile(bigCourse));
    const auto info = teacher->courseInfo(bigCourse);
    // The seeded file has no change stamps: one upload adds them.
    QTRY_COMPARE_WITH_TIMEOUT(teacher->sync().syncState(bigCourse).status,
                              ConfigSync::Status::saved, 10000);
    QTest::qWait(400); // and the check that it arrived
    // Counts reads from the upload host, which is where the file's content comes from; the search
    // for the file goes to the API host and is not counted.
    const auto downloads = [this] {
        int n = 0;
        for (const auto& r : m_server.requests())
            n += r.host == m_server.uploadHost() && r.method == "GET";
        return n;
    };

    // The same file at the same time: merged already, not downloaded again.
    m_server.clearRequests();
    awaitTask(teacher->getConfigFile(bigCourse));
    QCOMPARE(downloads(), 0);
    QCOMPARE(m_server.requests().size(), 1); // the search alone

    // A held time later than the server's: nothing downloaded.
    info->setConfigUpdatedAt(DateTime::fromUtcMicros(info->configUpdatedAt()->toEpochMicros() + 1));
    // One microsecond ahead is enough to hold the download back, so the times must be compared by
    // order: a test for mere difference would have fetched the file.
    m_server.clearRequests();
    awaitTask(teacher->getConfigFile(bigCourse));
    QCOMPARE(downloads(), 0);

    // A later file is downloaded and merged.
    courseFile(m_server, bigCourse)["updated_at"] =
        QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODate).toStdString();
    // The date format drops fractions of a second, but a whole day ahead is well clear of the held
    // time.
    m_server.clearRequests();
    awaitTask(teacher->getConfigFile(bigCourse));
    QCOMPARE(downloads(), 1);
}

// An answer without a download address must count as a file not found and leave the held
// configuration alone.
void TestCourseLoading::metadataWithoutUrl() {
    Staff teacher(m_server, m_server.token());
    awaitTask(teacher->getCourses());
    const auto info = teacher->courseInfo(bigCourse);
    ConfigFile held = info->configFile();
    // An entry the server does not have. If the failed load replaced the configuration even in
    // part, the comparison below would show it.
    held.groups["7"] = {"7", me};
    info->setConfigFile(held);
    // A successful status with an id and a time but no address. The pattern ends after the file's
    // id, so the search in the course's list is answered as usual.
    m_server.failNext(
        QStringLiteral("^/api/v1/files/\\d+$"),
        Failure::withStatus(200, QByteArray(R"({"id":)") + text::configFileId +
                                     R"(,"updated_at":"2026-12-01T10:00:00Z"})"));
    QVERIFY_THROWS_EXCEPTION(FileNotFound, awaitTask(teacher->getConfigFile(bigCourse)));
    QVERIFY(info->configFile() == held);
    QVERIFY_THROWS_EXCEPTION(UnknownCourse, awaitTask(teacher->getConfigFile("424242")));
}

// Two ways in which the server may end an upload; the expectations are the same for both.
void TestCourseLoading::changeUploadsAndDistributes_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("201 Created") << int(CanvasSandbox::UploadMode::Created201);
    QTest::newRow("302 to confirm") << int(CanvasSandbox::UploadMode::Redirect302);
}

// Follows one claim from the call to the file on the server, and checks which host gets to see the
// access token.
void TestCourseLoading::changeUploadsAndDistributes() {
    QFETCH(int, mode);
    m_server.setUploadMode(CanvasSandbox::UploadMode(mode));
    Staff teacher(m_server, m_server.token());
    awaitTask(teacher->getCourses());
    awaitTask(teacher->populateCourse(bigCourse));
    awaitTask(teacher->getUngraded(bigCourse));
    const auto info = teacher->courseInfo(bigCourse);

    // Claim one student for a by-student assignment (183310): the queue
    // changes before the call returns, and one notification is sent.
    const SubmissionPtr work = [&] {
        for (const auto& s : info->ungradedSubmissions())
            if (s->assignmentId == text::homework4)
                return s;
        return SubmissionPtr();
    }();
    QVERIFY(work);
    m_server.clearRequests();
    QSignalSpy changed(teacher.state.get(), &ServerInfoNotifier::changed);
    // No event loop runs between this call and the count below, so both the signal and the new
    // queue have to come from within the call.
    teacher->setStudentGrading(bigCourse, work->userId, {work->userId, esther});
    QCOMPARE(changed.count(), 1);
    const SubmissionQueue queue = info->ungraded(esther);
    QVERIFY(std::find(queue->begin(), queue->end(), work) != queue->end());

    waitForUpload(*teacher.state, bigCourse);
    QCOMPARE(m_server.fileContent(number::courseId, "velmora_config.json").toStdString(),
             info->configFile().toText());
    // The upload host must not receive the token in any request. The flag shows the other side,
    // that the token does go to the other host, without which the first check would mean little.
    bool tokenToCanvas = false;
    for (const auto& r : m_server.requests()) {
        if (r.host == m_server.uploadHost())
            QVERIFY2(!r.hasHeader("authorization"), qPrintable(r.path));
        else
            tokenToCanvas |= r.header("authorization") == "Bearer " + m_server.token().toUtf8();
    }
    QVERIFY(tokenToCanvas);
    QCOMPARE(changed.count(), 1); // the upload itself notifies nobody
}

// A change for a course nobody has loaded still notifies once, but it sends nothing and creates no
// course.
void TestCourseLoading::changeForUnknownCourse() {
    Staff teacher(m_server, m_server.token());
    m_server.clearRequests();
    QSignalSpy changed(teacher.state.get(), &ServerInfoNotifier::changed);
    teacher->setGrading("424242", "1", {"1", Grading::single, "5"});
    QCOMPARE(changed.count(), 1);
    // Gives a wrongly started upload time to show up in the log.
    QTest::qWait(200);
    QVERIFY(m_server.requests().isEmpty());
    QVERIFY(!teacher->courseInfo("424242"));
}

// Local changes made before, during and after a download must all reach the server, in one upload
// after another.
void TestCourseLoading::localChangeSurvivesDownload() {
    Staff teacher(m_server, m_server.token());
    awaitTask(teacher->getCourses());
    awaitTask(teacher->populateCourse(bigCourse));
    const auto info = teacher->courseInfo(bigCourse);

    // Slow uploads: a download runs while the first change is on its way and
    // further changes are made meanwhile.
    // Two students of the big course.
    const std::string first = "50500", second = "50501";
    // Holds each upload back by 600 ms, which leaves time for a whole download and three more
    // changes while the first is still out.
    m_server.failNext(QStringLiteral("^/files_api/upload"), Failure::delayed(600), -1);
    teacher->setStudentGrading(bigCourse, first, {first, me});
    QVERIFY(info->configFile().students.contains(first));
    QVERIFY(teacher->hasUnsavedConfig(bigCourse));
    bool downloaded = false;
    // Kept in a variable and polled, so that the checks below run while the upload is still
    // unfinished.
    auto download = downloadThenMark(*teacher.state, bigCourse, downloaded);
    QTRY_VERIFY(downloaded);
    QVERIFY(teacher->hasUnsavedConfig(bigCourse));          // the download ran during the upload
    QVERIFY(info->configFile().students.contains(first)); // not undone by the download
    teacher->setStudentGrading(bigCourse, second, {second, me});
    teacher->setGroupGrading(bigCourse, "77", {"77", me});
    // Takes back the first claim while its upload is on the way. The later change has to win, so
    // the server's entry ends with a null grader.
    teacher->setStudentGrading(bigCourse, first, {first, std::nullopt});

    waitForUpload(*teacher.state, bigCourse);
    const Json onServer =
        Json::parse(m_server.fileContent(number::courseId, "velmora_config.json").toStdString());
    QCOMPARE(onServer.dump(), info->configFile().toText());
    QVERIFY(onServer["students"][first]["graderId"].is_null());
    QCOMPARE(onServer["students"][second]["graderId"], Json(me));

    // Uploads of one course never overlap: each announce follows the end of
    // the previous upload.
    int announcing = 0, maxOpen = 0;
    // An announce adds one and the post to the upload host takes one off. Announce, upload,
    // announce, upload never rises above 1; two announces in a row would give 2.
    for (const auto& r : m_server.requests()) {
        if (r.method == "POST" && r.path == QStringLiteral("/api/v1/courses/%1/files").arg(bigCourse))
            maxOpen = std::max(maxOpen, ++announcing);
        else if (r.method == "POST" && r.host == m_server.uploadHost())
            --announcing;
    }
    QCOMPARE(maxOpen, 1);
    // Once settled, the download takes the server's copy again.
    awaitTask(teacher->getConfigFile(bigCourse));
    // The server's file and the held text agree after a further download, so merging the same
    // content again changes nothing.
    QCOMPARE(info->configFile().toText(), onServer.dump());
}

// Two copies of the application, each with its own user and stores, work on one configuration
// file. First a claim made in one has to show in the other, then claims made at the same moment
// must all survive.
void TestCourseLoading::twoGraders() {
    Staff a(m_server, m_server.tokenFor(test::seeded::thea));
    Staff b(m_server, m_server.tokenFor(test::seeded::esther));
    for (Staff* s : {&a, &b}) {
        awaitTask((*s)->getCourses());
        awaitTask((*s)->populateCourse(bigCourse));
        awaitTask((*s)->getUngraded(bigCourse));
    }
    const auto infoA = a->courseInfo(bigCourse);
    const auto infoB = b->courseInfo(bigCourse);
    // The student's waiting work in assignments graded by student, the kind that moves with a
    // claim. contains() comes before at(), which throws for an assignment that has no entry.
    const auto workOf = [](const CourseInfo& info, const std::string& student) {
        SubmissionList out;
        for (const auto& s : info.ungradedSubmissions())
            if (s->userId == student && info.configFile().assignments.contains(s->assignmentId) &&
                info.configFile().assignments.at(s->assignmentId).grading == Grading::byStudent)
                out.push_back(s);
        return out;
    };
    std::string student;
    // Needs a student who has such work and whom nobody has claimed, so that the claim below
    // really moves something.
    for (const auto& s : infoA->ungradedSubmissions())
        if (!workOf(*infoA, s->userId).empty() &&
            !infoA->configFile().students.contains(s->userId)) {
            student = s->userId;
            break;
        }
    QVERIFY(!student.empty());

    a->setStudentGrading(bigCourse, student, {student, thea});
    waitForUpload(*a.state, bigCourse);
    // The other copy has to fetch the configuration before the claim can show there.
    awaitTask(b->getConfigFile(bigCourse));
    awaitTask(b->getUngraded(bigCourse));
    const SubmissionQueue queue = infoB->ungraded(thea);
    for (const auto& s : workOf(*infoB, student))
        QVERIFY(std::any_of(queue->begin(), queue->end(),
                            [&](const SubmissionPtr& q) { return q->id == s->id; }));

    // Both claim different students at the same moment, ten rounds.
    std::vector<std::string> students;
    // Ten rounds use students[0] to students[19], so at least twenty unclaimed students are
    // needed.
    for (const auto& e : infoA->students())
        if (!infoA->configFile().students.contains(e->userId))
            students.push_back(e->userId);
    int claims = 0;
    for (int round = 0; round < 10; ++round) {
        const std::string sa = students[2 * round], sb = students[2 * round + 1];
        // Both claims are made before the event loop runs again, so neither copy can have seen the
        // other's when it starts its upload.
        a->setStudentGrading(bigCourse, sa, {sa, thea});
        b->setStudentGrading(bigCourse, sb, {sb, esther});
        claims += 2;
        waitForUpload(*a.state, bigCourse);
        waitForUpload(*b.state, bigCourse);
        awaitTask(a->getConfigFile(bigCourse));
        awaitTask(b->getConfigFile(bigCourse));
    }
    // Settled: both copies hold what the server holds, and no claim is lost.
    for (int pass = 0; pass < 50; ++pass) {
        try {
            awaitTask(a->getConfigFile(bigCourse));
            awaitTask(b->getConfigFile(bigCourse));
        } catch (const std::exception&) {
            // A reload that met the other copy's upload half-way: the next pass.
        }
        const std::string server = m_server.fileContent(number::courseId, "velmora_config.json").toStdString();
        // Settled means that neither copy has anything left to upload and that both hold the
        // server's text exactly.
        if (!a->hasUnsavedConfig(bigCourse) && !b->hasUnsavedConfig(bigCourse) &&
            infoA->configFile().toText() == server && infoB->configFile().toText() == server)
            break;
        QTest::qWait(100);
    }
    const Json onServer =
        Json::parse(m_server.fileContent(number::courseId, "velmora_config.json").toStdString());
    // Checked again after the loop, which also ends when the passes run out.
    QCOMPARE(infoA->configFile().toText(), onServer.dump());
    QCOMPARE(infoB->configFile().toText(), onServer.dump());
    int survived = 0;
    // Each of the twenty students counts once if present, to be compared with 10 rounds of 2
    // claims.
    for (int i = 0; i < 20; ++i)
        survived += onServer["students"].contains(students[i]);
    QCOMPARE(survived, claims);
}

// A change that could not be uploaded has to be on disk, come back at the next start and then be
// sent without being asked for.
void TestCourseLoading::unsavedChangeSurvivesRestart() {
    Staff teacher(m_server, m_server.token());
    awaitTask(teacher->getCourses());
    awaitTask(teacher->populateCourse(bigCourse));
    // Canvas's files cannot be reached: the change looks made, but is not saved.
    m_server.failNext(QStringLiteral("/courses/%1/files$").arg(bigCourse), Failure::serverError(), -1);
    teacher->setGrading(bigCourse, lab4, {lab4, Grading::single, thea});
    // The failure has to be settled before the server recovers. Otherwise the first instance might
    // still get its upload through, and the restart would have nothing left to show.
    QTRY_COMPARE_WITH_TIMEOUT(teacher->sync().syncState(bigCourse).status,
                              ConfigSync::Status::notSaved, 10000);

    // Quit (or a crash); the server is back at the next start.
    m_server.clearFailures();
    teacher.restart();
    // No course was loaded since the restart, so both the course and the change come from the
    // stores on disk.
    QVERIFY(teacher->courseInfo(bigCourse)->configFile().assignments.contains(lab4));
    // Merged and uploaded at start, with no other action.
    QTRY_VERIFY_WITH_TIMEOUT(!teacher->hasUnsavedConfig(bigCourse), 10000);
    const Json onServer =
        Json::parse(m_server.fileContent(number::courseId, "velmora_config.json").toStdString());
    QCOMPARE(onServer["assignments"][lab4]["graderId"], thea);
}

// Crosses eight requests with eight faults into 64 rows. The fault travels as its index in kinds,
// which has to stay in step with the array of failures in faultsKeepData().
void TestCourseLoading::faultsKeepData_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("fails");

    // Patterns matched against request paths. The slash in "/groups$" keeps it from matching
    // "/assignment_groups" as well.
    const QStringList calls{"/enrollments$",        "/groups$",
                            "/memberships$",        "/assignment_groups$",
                            "/courses/\\d+/files$", "^/api/v1/files/\\d+$",
                            "^/files_api/files/",   "/students/submissions$"};
    const QStringList kinds{"401", "403 throttle", "404",     "429",
                            "500", "broken JSON",  "dropped", "stall"};
    for (const QString& call : calls) {
        for (int k = 0; k < kinds.size(); ++k) {
            // A deleted group keeps its members; an unreadable configuration
            // file opens the course without it; a configuration file that
            // vanished as another copy replaced it is looked up again.
            // Throttling is waited out.
            const bool passes = kinds[k] == "403 throttle" || kinds[k] == "429" ||
                                (call == "/memberships$" && kinds[k] == "404") ||
                                (call == "^/files_api/files/" && kinds[k] == "broken JSON") ||
                                ((call == "^/files_api/files/" || call == "^/api/v1/files/\\d+$") &&
                                 kinds[k] == "404");
            QTest::newRow(qPrintable(call + u' ' + kinds[k])) << call << k << !passes;
        }
    }
}

// Loads everything, lets one request go wrong during a second load, and checks that held data and
// server file are as before. A third load without the fault then has to succeed.
void TestCourseLoading::faultsKeepData() {
    QFETCH(QString, path);
    QFETCH(int, kind);
    QFETCH(bool, fails);
    // The short timeout is what ends the stalled rows.
    Staff teacher(m_server, m_server.token(), std::chrono::milliseconds(500));
    // Faults of the membership lists, read on their own.
    if (path.contains("memberships"))
        teacher->loader().setListShape({.membersWithGroups = false});
    // A complete load comes first, as there must be data to lose before its survival means
    // anything.
    awaitTask(teacher->getCourses());
    awaitTask(teacher->populateCourse(bigCourse));
    awaitTask(teacher->getUngraded(bigCourse));
    ServerInfoNotifier& state = *teacher.state;
    const auto info = state.courseInfo(bigCourse);
    // The seeded file gets its change stamps in one upload; then the file
    // is made newer, so that the load downloads it again.
    QTRY_COMPARE_WITH_TIMEOUT(state.sync().syncState(bigCourse).status, ConfigSync::Status::saved,
                              10000);
    QTest::qWait(400);
    courseFile(m_server, bigCourse)["updated_at"] =
        QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODate).toStdString();
    // Taken after the stamps have been uploaded and before the fault is set, so any later
    // difference is due to the loads below.
    const QStringList before = heldData(*info);
    const QByteArray onServer = m_server.fileContent(number::courseId, "velmora_config.json");

    // In the same order as kinds: index 0 is "401" and stands for the invalid token, index 7 is
    // "stall" and stands for hanging.
    const Failure failures[] = {Failure::invalidToken(),   Failure::rateLimited(),
                                Failure::notFound(),       Failure::tooManyRequests(),
                                Failure::serverError(),    Failure::brokenJsonBody(),
                                Failure::droppedMidBody(), Failure::hanging()};
    // Good for a single request, so a load that asks again gets a proper answer; this is how the
    // throttled rows can pass.
    m_server.failNext(path, failures[kind]);
    // Submissions are read by getUngraded() and the other paths by populateCourse(), so the call
    // is chosen to meet the fault.
    const bool ungraded = path.contains("submissions");
    QSignalSpy changed(&state, &ServerInfoNotifier::changed);
    bool failed = false;
    try {
        awaitTask(ungraded ? state.getUngraded(bigCourse) : state.populateCourse(bigCourse));
    } catch (const std::exception&) {
        failed = true;
    }
    QCOMPARE(failed, fails);
    if (fails)
        QCOMPARE(changed.count(), 0);
    // Holds for the passing rows too: apart from the file's time nothing changed on the server, so
    // a load that copes with the fault must end with the same data.
    QCOMPARE(heldData(*info), before);
    // The file must not have been written over, not even when its content arrived unreadable.
    QCOMPARE(m_server.fileContent(number::courseId, "velmora_config.json"), onServer);

    // Drops a fault that no request has met, so that the load below runs undisturbed.
    m_server.clearFailures();
    changed.clear();
    awaitTask(ungraded ? state.getUngraded(bigCourse) : state.populateCourse(bigCourse));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(heldData(*info), before);
    // An earlier unreadable file must leave no complaint behind once a good one has been read.
    QVERIFY(state.sync().unreadableReason(bigCourse).isEmpty());
}

// The tests need an event loop but no windows, hence the main without a GUI. The include after it
// has to follow the class, because a Q_OBJECT class declared in a source file needs its generated
// code compiled in here.
QTEST_GUILESS_MAIN(TestCourseLoading)
#include "tst_course_loading.moc"
