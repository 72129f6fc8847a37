#include "await_task.h"
#include "support/background_work.h"
#include "sync/config_sync.h"
#include "sandbox_copy.h"
#include "seeded_ids.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <sys/stat.h>

using namespace velmora;
using sandbox::CanvasSandbox;
using sandbox::Failure;
using test::awaitTask;
using test::SandboxCopy;

namespace {

namespace seeded = test::seeded;

constexpr const char* bigCourse = seeded::text::courseId;
constexpr const char* ta = seeded::text::thea;
constexpr const char* me = seeded::text::me;
constexpr qint64 bigCourseNumber = seeded::number::courseId;
// The big course's files, as the sandbox's request paths end.
const QString courseFiles = QStringLiteral("/courses/%1/files").arg(seeded::courseId);

// One copy of the application's configuration sync, without a keyring.
struct SyncCopy {
    SandboxCopy canvas;
    BackgroundWork work;
    QString keptIn; // the data directory; none when empty
    ConfigSync sync;

    SyncCopy(const CanvasSandbox& server, const QString& token,
             std::chrono::milliseconds timeout = std::chrono::seconds(10),
             ServerClock::LocalClock clock = {}, QString dataDirectory = {})
        : canvas(server, token, timeout)
        , keptIn(std::move(dataDirectory))
        , sync(
              canvas.session,
              [this](const std::string& id) { return canvas.loader.courseInfo(id); }, work,
              options(std::move(clock))) {}

    ConfigSync::Options options(ServerClock::LocalClock clock) {
        ConfigSync::Options options;
        options.currentUser = [this] {
            return canvas.loader.user() ? canvas.loader.user()->id : std::string();
        };
        options.checkDelay = std::chrono::milliseconds(150);
        options.localClock = std::move(clock);
        if (!keptIn.isEmpty())
            options.dataDirectory = [directory = keptIn] {
                return directory;
            };
        return options;
    }

    std::shared_ptr<CourseInfo> open(const std::string& courseId) {
        const auto info = canvas.know(courseId);
        awaitTask(canvas.loader.populateCourse(courseId));
        awaitTask(canvas.loader.getUngraded(courseId));
        awaitTask(sync.getConfigFile(courseId));
        // Any change kept from an earlier run is uploaded.
        if (!QTest::qWaitFor(
                [&] { return sync.syncState(courseId).status == ConfigSync::Status::saved; },
                10000))
            qWarning("the stamped configuration was not saved in time");
        QTest::qWait(300); // and the check that it arrived
        return info;
    }
};

Json serverConfig(const CanvasSandbox& server) {
    return Json::parse(server.fileContent(bigCourseNumber, ConfigSync::fileName).toStdString());
}

// Puts new bytes in the big course's configuration file, as another program
// would, served as plain "application/json" without a charset.
void putServerConfig(CanvasSandbox& server, const std::string& content) {
    for (auto& course : server.data()["courses"]) {
        if (course["id"] != bigCourseNumber)
            continue;
        for (auto& file : course["files"]) {
            if (file["display_name"] == ConfigSync::fileName) {
                file["content"] = content;
                file["content_type"] = "application/json";
                // Later than whatever the file had, as a new save would be.
                const QDateTime was = QDateTime::fromString(
                    QString::fromStdString(file["updated_at"].get<std::string>()), Qt::ISODate);
                file["updated_at"] = std::max(was, QDateTime::currentDateTimeUtc())
                                         .addSecs(60)
                                         .toString(Qt::ISODate)
                                         .toStdString();
                file["modified_at"] = file["updated_at"];
            }
        }
    }
}

// Reloads every copy until all hold exactly what the server holds and have
// nothing left to send; false when that does not happen in time.
bool settle(const std::vector<SyncCopy*>& copies, const CanvasSandbox& server) {
    for (int pass = 0; pass < 80; ++pass) {
        for (SyncCopy* copy : copies) {
            try {
                awaitTask(copy->sync.getConfigFile(bigCourse));
            } catch (const std::exception&) {
                // A reload that met another copy's upload half-way: the next pass.
            }
        }
        const std::string onServer = server.fileContent(bigCourseNumber, ConfigSync::fileName).toStdString();
        const bool agreed = std::all_of(copies.begin(), copies.end(), [&](SyncCopy* copy) {
            return !copy->sync.hasUnsavedConfig(bigCourse) &&
                   copy->canvas.loader.courseInfo(bigCourse)->configFile().toText() == onServer;
        });
        if (agreed)
            return true;
        QTest::qWait(100);
    }
    return false;
}

// Students nobody has claimed in the seed, in enrollment order.
std::vector<std::string> unclaimed(const CourseInfo& info) {
    std::vector<std::string> ids;
    for (const auto& student : info.students())
        if (!info.configFile().students.contains(student->userId))
            ids.push_back(student->userId);
    return ids;
}

// Writes the file the plain way, as a copy without folders does: the three
// steps into the root folder, overwriting what is there. The new file's id.
qint64 plainUpload(SandboxCopy& writer, const std::string& content) {
    FormFields fields;
    fields.emplace_back(QStringLiteral("name"), QString::fromLatin1(ConfigSync::fileName));
    fields.emplace_back(QStringLiteral("content_type"), QStringLiteral("application/json"));
    fields.emplace_back(QStringLiteral("on_duplicate"), QStringLiteral("overwrite"));
    const CanvasReply ticket = awaitTask(writer.session.postMultipart(
        fields, writer.session.url(u"/api/v1" + courseFiles)));
    const Json reply = ticket.json();
    FormFields params;
    for (const auto& [key, value] : reply["upload_params"].items())
        params.emplace_back(QString::fromStdString(key),
                            QString::fromStdString(value.get<std::string>()));
    std::vector<CanvasTransport::FilePart> parts{{"file", QString::fromLatin1(ConfigSync::fileName),
                                                  "application/json",
                                                  QByteArray::fromStdString(content)}};
    const CanvasReply done = awaitTask(writer.session.postMultipart(
        params, QUrl(QString::fromStdString(reply["upload_url"].get<std::string>())), parts));
    return done.json()["id"].get<qint64>();
}

// The course's stored files of that name.
std::vector<Json> configCopies(CanvasSandbox& server) {
    std::vector<Json> copies;
    for (const auto& course : server.data()["courses"])
        if (course["id"] == bigCourseNumber)
            for (const auto& file : course["files"])
                if (file["display_name"] == ConfigSync::fileName)
                    copies.push_back(file);
    return copies;
}

// The permission bits of what stands at `path`, a link itself included.
unsigned modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

int uploadsStarted(const CanvasSandbox& server) {
    int count = 0;
    for (const auto& request : server.requests())
        count += request.method == "POST";
    return count;
}

} // namespace

class TestConfigSync : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void colleagueChangeShowsAtOnce();
    void rejectedUploadIsVisibleAndKept();
    void unreadableConfigBlocksNobody_data();
    void unreadableConfigBlocksNobody();
    void uploadGoesOnlyToHttps();
    void uploadFaultsKeepTheChange_data();
    void uploadFaultsKeepTheChange();
    void configWithoutCharsetIsUtf8();
    void severalCopiesLoseNoClaim();
    void sameStudentClaimedTwice();
    void staleClaimLeavesAColleaguesClaim_data();
    void staleClaimLeavesAColleaguesClaim();
    void changesNeedAKnownUser();
    void clockSkewFollowsTheServer();
    void plainWriterLosesNothing();
    void manyClaimsAtOnceAndUndo();
    void undoAndRedoInOrder();
    void undoLeavesALaterColleaguesChange();
    void keptOnThisComputer_data();
    void keptOnThisComputer();
    void studentsCannotReadTheConfiguration();
    void refusedRightsAreShown_data();
    void refusedRightsAreShown();
    void plainFileStartsNoUpload();
    void newerCopysFileIsKeptAsItCame();
    void fileDeletedOnCanvasStartsAfresh();

private:
    CanvasSandbox m_server;
};

void TestConfigSync::initTestCase() {
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
}

void TestConfigSync::init() {
    QVERIFY(m_server.loadData(CanvasSandbox::defaultSeedFile()));
    m_server.clearFailures();
    m_server.clearRequests();
    m_server.setUploadMode(CanvasSandbox::UploadMode::Created201);
}

void TestConfigSync::colleagueChangeShowsAtOnce() {
    SyncCopy teacher(m_server, m_server.token());
    SyncCopy assistant(m_server, m_server.tokenFor(ta));
    teacher.open(bigCourse);
    const auto info = assistant.open(bigCourse);

    // An assignment with ungraded work that is not yet the assistant's.
    std::string assignment;
    for (const SubmissionPtr& submission : info->ungradedSubmissions()) {
        const auto mode = info->configFile().assignments.find(submission->assignmentId);
        if (mode == info->configFile().assignments.end() ||
            mode->second.graderId != std::optional<std::string>(ta)) {
            assignment = submission->assignmentId;
            break;
        }
    }
    QVERIFY(!assignment.empty());
    std::size_t work = 0;
    for (const SubmissionPtr& submission : info->ungradedSubmissions())
        work += submission->assignmentId == assignment;
    const std::size_t queued = info->ungraded(ta)->size();

    teacher.sync.setGrading(bigCourse, assignment, {assignment, Grading::single, ta});
    QTRY_VERIFY_WITH_TIMEOUT(!teacher.sync.hasUnsavedConfig(bigCourse), 10000);

    // The assistant's next periodic download shows it without any other reload.
    QSignalSpy changed(&assistant.sync, &ConfigSync::configChanged);
    awaitTask(assistant.sync.getConfigFile(bigCourse));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(info->configFile().assignments.at(assignment).graderId,
             std::optional<std::string>(ta));
    QVERIFY(info->ungraded(ta)->size() >= work);
    QVERIFY(info->ungraded(ta)->size() > queued);

    // Nothing new: no notification.
    awaitTask(assistant.sync.getConfigFile(bigCourse));
    QCOMPARE(changed.count(), 1);
}

void TestConfigSync::rejectedUploadIsVisibleAndKept() {
    SyncCopy teacher(m_server, m_server.token());
    const auto info = teacher.open(bigCourse);
    QSignalSpy failed(&teacher.work, &BackgroundWork::failed);
    QSignalSpy states(&teacher.sync, &ConfigSync::syncStateChanged);

    // The announcement of the upload is refused (after the search that
    // merges the server's copy in first).
    m_server.failNext(courseFiles + u'$', Failure::delayed(0));
    m_server.failNext(courseFiles + u'$',
                      Failure::withStatus(403, R"({"errors":[{"message":"files are locked"}]})"));
    teacher.sync.setStudentGrading(bigCourse, "50500", {"50500", me});
    QCOMPARE(teacher.sync.syncState(bigCourse).status, ConfigSync::Status::saving);
    QTRY_COMPARE_WITH_TIMEOUT(teacher.sync.syncState(bigCourse).status,
                              ConfigSync::Status::notSaved, 10000);
    const ConfigSync::SyncState state = teacher.sync.syncState(bigCourse);
    QVERIFY2(state.reason.contains("403") && state.reason.contains("files are locked"),
             qPrintable(state.reason));
    QCOMPARE(state.unsavedChanges, 1);
    QCOMPARE(failed.count(), 1);
    QVERIFY(states.count() >= 2);
    // The change is kept, not on the server.
    QVERIFY(info->configFile().students.contains("50500"));
    QVERIFY(!serverConfig(m_server)["students"].contains("50500"));

    // A download meanwhile does not drop it, and Retry puts it on the server.
    awaitTask(teacher.sync.getConfigFile(bigCourse));
    QVERIFY(info->configFile().students.contains("50500"));
    teacher.sync.retry(bigCourse);
    QTRY_COMPARE_WITH_TIMEOUT(teacher.sync.syncState(bigCourse).status, ConfigSync::Status::saved,
                              10000);
    QCOMPARE(teacher.sync.syncState(bigCourse).unsavedChanges, 0);
    QCOMPARE(serverConfig(m_server)["students"]["50500"]["graderId"], me);
}

void TestConfigSync::unreadableConfigBlocksNobody_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("broken JSON") << QByteArray(R"({"assignments":{"1":)");
    QTest::newRow("grading mode not a name")
        << QByteArray(R"({"assignments":{"1":{"assignmentId":"1","grading":3,)"
                      R"("graderId":null}},"students":{},"groups":{}})");
    QTest::newRow("wrong types") << QByteArray(R"({"assignments":[],"students":{},"groups":{}})");
}

void TestConfigSync::unreadableConfigBlocksNobody() {
    QFETCH(QByteArray, content);
    SyncCopy teacher(m_server, m_server.token());
    const auto info = teacher.open(bigCourse);
    // A change puts this application's copy on Canvas, beside the seeded one.
    const std::string student = unclaimed(*info).front();
    teacher.sync.setStudentGrading(bigCourse, student, {student, me});
    QTRY_VERIFY_WITH_TIMEOUT(!teacher.sync.hasUnsavedConfig(bigCourse), 10000);
    QTest::qWait(300);
    const ConfigFile held = info->configFile();
    QVERIFY(!held.students.empty());

    putServerConfig(m_server, content.toStdString());
    QSignalSpy states(&teacher.sync, &ConfigSync::syncStateChanged);
    // The course still opens and reloads; the held configuration stays.
    awaitTask(teacher.canvas.loader.populateCourse(bigCourse));
    awaitTask(teacher.sync.getConfigFile(bigCourse));
    QVERIFY(info->configFile() == held);
    QVERIFY(!teacher.sync.unreadableReason(bigCourse).isEmpty());
    QCOMPARE(states.count(), 1);
    awaitTask(teacher.sync.getConfigFile(bigCourse));
    QCOMPARE(states.count(), 1);

    // Changes are refused and said so; nothing goes over the file.
    QSignalSpy failed(&teacher.work, &BackgroundWork::failed);
    m_server.clearRequests();
    teacher.sync.setStudentGrading(bigCourse, "50500", {"50500", me});
    QVERIFY(info->configFile() == held);
    QCOMPARE(failed.count(), 1);
    QVERIFY(failed.first().at(0).toString().contains("cannot be read"));
    QTest::qWait(100);
    QCOMPARE(uploadsStarted(m_server), 0);
    QCOMPARE(m_server.fileContent(bigCourseNumber, ConfigSync::fileName), content);

    // Until the user chooses to replace it.
    teacher.sync.replaceUnreadable(bigCourse);
    QVERIFY(teacher.sync.unreadableReason(bigCourse).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(teacher.sync.syncState(bigCourse).status, ConfigSync::Status::saved,
                              10000);
    QCOMPARE(m_server.fileContent(bigCourseNumber, ConfigSync::fileName).toStdString(), held.toText());
}

void TestConfigSync::uploadGoesOnlyToHttps() {
    SyncCopy teacher(m_server, m_server.token());
    const auto info = teacher.open(bigCourse);
    // The ticket in the refused address is a key: the reason leaves it out.
    const QByteArray ticket = "Tk4x0Qm7Zr2Pw9Lc5Vb8Hn3Jd6Sg1Fa0";
    const QByteArray plain =
        "http://" + m_server.uploadHost().toUtf8() + "/files_api/upload/" + ticket;
    m_server.failNext(courseFiles + u'$', Failure::delayed(0));
    m_server.failNext(courseFiles + u'$',
                      Failure::withStatus(200, R"({"upload_url":")" + plain +
                                                   R"(","upload_params":{"key":"x"}})"));
    m_server.clearRequests();
    teacher.sync.setStudentGrading(bigCourse, "50500", {"50500", me});
    QTRY_COMPARE_WITH_TIMEOUT(teacher.sync.syncState(bigCourse).status,
                              ConfigSync::Status::notSaved, 10000);
    QVERIFY2(teacher.sync.syncState(bigCourse).reason.contains("https"),
             qPrintable(teacher.sync.syncState(bigCourse).reason));
    QVERIFY2(!teacher.sync.syncState(bigCourse).reason.contains(ticket),
             qPrintable(teacher.sync.syncState(bigCourse).reason));
    // Only the announcement was sent; the configuration went nowhere.
    int announced = 0;
    for (const auto& request : m_server.requests()) {
        QVERIFY2(!request.path.contains(u"/files_api/"), qPrintable(request.path));
        announced += request.method == "POST" && request.path.endsWith(courseFiles);
    }
    QCOMPARE(announced, 1);
    QVERIFY(info->configFile().students.contains("50500"));
}

void TestConfigSync::configWithoutCharsetIsUtf8() {
    // Served as "application/json" with no charset: still UTF-8, and written
    // back byte for byte.
    const std::string content =
        R"({"assignments":{},"students":{"Zoé":{"studentId":"Zoé","graderId":"Ünal"}},"groups":{}})";
    putServerConfig(m_server, content);
    SyncCopy teacher(m_server, m_server.token());
    const auto info = teacher.open(bigCourse);
    QCOMPARE(info->configFile().students.at("Zoé").graderId, std::optional<std::string>("Ünal"));

    teacher.sync.setGroupGrading(bigCourse, "7", {"7", me});
    QTRY_VERIFY_WITH_TIMEOUT(!teacher.sync.hasUnsavedConfig(bigCourse), 10000);
    const QByteArray uploaded = m_server.fileContent(bigCourseNumber, ConfigSync::fileName);
    QVERIFY2(uploaded.contains(R"("Zoé":{"studentId":"Zoé","graderId":"Ünal",)"),
             uploaded.constData());
}

void TestConfigSync::uploadFaultsKeepTheChange_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("confirmStep"); // the upload redirects to a confirm address
    QTest::addColumn<bool>("fails");

    const QStringList steps{"/courses/\\d+/files$", "^/files_api/upload/", "/create_success"};
    const QStringList kinds{"401", "403 throttle", "404",     "429",
                            "500", "broken JSON",  "dropped", "stall"};
    for (const QString& step : steps)
        for (int k = 0; k < kinds.size(); ++k) {
            // The replies of the last step are not read: a broken body there
            // does not undo a stored upload. Throttling of a GET (the
            // confirmation) is waited out.
            const bool throttled = kinds[k] == "403 throttle" || kinds[k] == "429";
            QTest::newRow(qPrintable(step + u' ' + kinds[k]))
                << step << k << (step == steps[2])
                << (step == steps[0] ||
                    (kinds[k] != "broken JSON" && !(step == steps[2] && throttled)));
        }
}

void TestConfigSync::uploadFaultsKeepTheChange() {
    QFETCH(QString, path);
    QFETCH(int, kind);
    QFETCH(bool, confirmStep);
    QFETCH(bool, fails);
    if (confirmStep)
        m_server.setUploadMode(CanvasSandbox::UploadMode::Redirect302);
    SyncCopy teacher(m_server, m_server.token(), std::chrono::milliseconds(500));
    const auto info = teacher.open(bigCourse);
    const QByteArray onServer = m_server.fileContent(bigCourseNumber, ConfigSync::fileName);

    const Failure failures[] = {Failure::invalidToken(),   Failure::rateLimited(),
                                Failure::notFound(),       Failure::tooManyRequests(),
                                Failure::serverError(),    Failure::brokenJsonBody(),
                                Failure::droppedMidBody(), Failure::hanging()};
    m_server.clearRequests();
    // The search before an upload shares the announcement's path.
    if (path.contains("courses"))
        m_server.failNext(path, Failure::delayed(0));
    m_server.failNext(path, failures[kind]);
    teacher.sync.setStudentGrading(bigCourse, "50500", {"50500", me});
    if (!fails) {
        QTRY_COMPARE_WITH_TIMEOUT(teacher.sync.syncState(bigCourse).status,
                                  ConfigSync::Status::saved, 10000);
        QCOMPARE(serverConfig(m_server)["students"]["50500"]["graderId"], me);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(teacher.sync.syncState(bigCourse).status,
                              ConfigSync::Status::notSaved, 10000);
    // The change is held. A refused step stores nothing on the server (a
    // reply lost after the bytes arrived, or a refused confirmation, may
    // come after they were stored: then nothing is lost either).
    QCOMPARE(info->configFile().students.at("50500").graderId, std::optional<std::string>(me));
    const bool refused = kind <= 4;
    if (refused && !confirmStep)
        QCOMPARE(m_server.fileContent(bigCourseNumber, ConfigSync::fileName), onServer);

    // A reload meanwhile keeps it, and the next try puts it on the server.
    m_server.clearFailures();
    awaitTask(teacher.sync.getConfigFile(bigCourse));
    QCOMPARE(info->configFile().students.at("50500").graderId, std::optional<std::string>(me));
    QTRY_COMPARE_WITH_TIMEOUT(teacher.sync.syncState(bigCourse).status, ConfigSync::Status::saved,
                              10000);
    QCOMPARE(serverConfig(m_server)["students"]["50500"]["graderId"], me);
}

void TestConfigSync::severalCopiesLoseNoClaim() {
    m_server.setLatency(20);
    const std::vector<QString> graders{me, ta, seeded::text::esther};
    std::vector<std::unique_ptr<SyncCopy>> owned;
    std::vector<SyncCopy*> copies;
    for (const QString& grader : graders) {
        owned.push_back(std::make_unique<SyncCopy>(
            m_server, grader == me ? m_server.token() : m_server.tokenFor(grader)));
        copies.push_back(owned.back().get());
        copies.back()->open(bigCourse);
    }
    const std::vector<std::string> students =
        unclaimed(*copies[0]->canvas.loader.courseInfo(bigCourse));
    QVERIFY(students.size() >= 30);

    // Ten claims each at random moments over two seconds, while every copy
    // reloads at random intervals of a fifth to two thirds of a second.
    QRandomGenerator random(1412);
    int pending = 0;
    for (std::size_t c = 0; c < copies.size(); ++c) {
        for (int n = 0; n < 10; ++n) {
            const std::string student = students[c * 10 + std::size_t(n)];
            ++pending;
            QTimer::singleShot(random.bounded(2000), this, [&, c, student] {
                copies[c]->sync.setStudentGrading(bigCourse, student,
                                                  {student, graders[c].toStdString()});
                --pending;
            });
        }
    }
    bool claiming = true;
    std::function<void(SyncCopy*)> reload = [&](SyncCopy* copy) {
        if (!claiming)
            return;
        copy->work.startPeriodic(copy->sync.getConfigFile(bigCourse), "reload", "reloading");
        QTimer::singleShot(200 + random.bounded(470), this, [&, copy] { reload(copy); });
    };
    for (SyncCopy* copy : copies)
        reload(copy);
    QTRY_COMPARE_WITH_TIMEOUT(pending, 0, 10000);
    claiming = false;

    QVERIFY(settle(copies, m_server));
    const Json onServer = serverConfig(m_server);
    for (std::size_t c = 0; c < copies.size(); ++c)
        for (int n = 0; n < 10; ++n)
            QCOMPARE(onServer["students"][students[c * 10 + std::size_t(n)]]["graderId"],
                     graders[c].toStdString());
    m_server.setLatency(0);
}

void TestConfigSync::sameStudentClaimedTwice() {
    SyncCopy teacher(m_server, m_server.token());
    SyncCopy assistant(m_server, m_server.tokenFor(ta));
    teacher.open(bigCourse);
    const auto info = assistant.open(bigCourse);
    const std::string student = unclaimed(*info).front();
    QSignalSpy assistantTold(&assistant.work, &BackgroundWork::failed);
    QSignalSpy teacherTold(&teacher.work, &BackgroundWork::failed);

    assistant.sync.setStudentGrading(bigCourse, student, {student, ta});
    teacher.sync.setStudentGrading(bigCourse, student, {student, me});
    QVERIFY(settle({&teacher, &assistant}, m_server));
    // Within the same second either may be later on the server's clock, but
    // every copy ends with the same grader, and the one who lost it is told once.
    const std::string winner = serverConfig(m_server)["students"][student]["graderId"];
    QVERIFY(winner == ta || winner == me);
    QSignalSpy& loserTold = winner == ta ? teacherTold : assistantTold;
    QSignalSpy& winnerTold = winner == ta ? assistantTold : teacherTold;
    QCOMPARE(loserTold.count(), 1);
    QCOMPARE(winnerTold.count(), 0);
    const QString name = QString::fromStdString(info->student(student)->user->name);
    QCOMPARE(loserTold.first().at(0).toString(),
             name + " is now claimed by " + QString::fromStdString(info->ta(winner)->user->name));
}

void TestConfigSync::staleClaimLeavesAColleaguesClaim_data() {
    QTest::addColumn<int>("claiming");
    QTest::addColumn<int>("others"); // further unclaimed students in the same change
    QTest::newRow("split of unclaimed students") << int(ConfigSync::Claiming::ifUnchanged) << 4;
    QTest::newRow("single claim") << int(ConfigSync::Claiming::single) << 0;
}

// The teacher's copy still shows a student unclaimed whom the assistant
// claimed a moment ago; the teacher's change, later by the clock, leaves that
// claim alone. A single claim asks, and taking over then wins.
void TestConfigSync::staleClaimLeavesAColleaguesClaim() {
    QFETCH(int, claiming);
    QFETCH(int, others);
    const bool single = ConfigSync::Claiming(claiming) == ConfigSync::Claiming::single;
    SyncCopy teacher(m_server, m_server.token());
    SyncCopy assistant(m_server, m_server.tokenFor(ta));
    const auto info = teacher.open(bigCourse);
    assistant.open(bigCourse);
    const std::vector<std::string> free = unclaimed(*info);
    QVERIFY(free.size() > std::size_t(others));
    const std::string student = free.front();

    assistant.sync.setStudentGrading(bigCourse, student, {student, ta});
    QTRY_VERIFY_WITH_TIMEOUT(!assistant.sync.hasUnsavedConfig(bigCourse), 10000);
    QSignalSpy teacherTold(&teacher.work, &BackgroundWork::failed);
    QSignalSpy assistantTold(&assistant.work, &BackgroundWork::failed);
    QSignalSpy offered(&teacher.sync, &ConfigSync::takeoverOffered);

    std::vector<ConfigSync::Claim> claims;
    for (int i = 0; i <= others; ++i)
        claims.push_back({free[std::size_t(i)], std::string(me)});
    std::vector<ConfigSync::Claim> before =
        teacher.sync.setStudentClaims(bigCourse, claims, ConfigSync::Claiming(claiming));
    QTRY_VERIFY_WITH_TIMEOUT(!teacher.sync.hasUnsavedConfig(bigCourse), 10000);
    QVERIFY(settle({&teacher, &assistant}, m_server));
    Json onServer = serverConfig(m_server);
    QCOMPARE(onServer["students"][student]["graderId"], Json(ta));
    for (int i = 1; i <= others; ++i)
        QCOMPARE(onServer["students"][free[std::size_t(i)]]["graderId"], me);
    QCOMPARE(info->configFile().students.at(student).graderId, std::optional<std::string>(ta));
    QCOMPARE(assistantTold.count(), 0); // nothing was taken from the assistant

    const QString name = QString::fromStdString(info->student(student)->user->name);
    const QString taName = QString::fromStdString(info->ta(ta)->user->name);
    if (!single) {
        QCOMPARE(offered.count(), 0);
        QCOMPARE(teacherTold.count(), 1);
        QCOMPARE(teacherTold.first().at(0).toString(),
                 name + " was claimed by " + taName + " meanwhile and stays theirs");
        // Undone, the change takes back its own claims only.
        teacher.sync.undoClaims(bigCourse, std::move(before), claims, false);
        QVERIFY(settle({&teacher, &assistant}, m_server));
        onServer = serverConfig(m_server);
        QCOMPARE(onServer["students"][student]["graderId"], Json(ta));
        for (int i = 1; i <= others; ++i)
            QCOMPARE(onServer["students"][free[std::size_t(i)]]["graderId"], Json(nullptr));
        QCOMPARE(info->configFile().students.at(student).graderId, std::optional<std::string>(ta));
        return;
    }
    QCOMPARE(teacherTold.count(), 0);
    QCOMPARE(offered.count(), 1);
    QCOMPARE(offered.first().at(0).value<std::string>(), std::string(bigCourse));
    QCOMPARE(offered.first().at(1).toBool(), false);
    QCOMPARE(offered.first().at(2).value<std::string>(), student);
    QCOMPARE(offered.first().at(3).toString(),
             name + " was claimed by " + taName + " a moment ago");

    // "Take over": claimed again, with the assistant's claim seen, it wins.
    teacher.sync.setStudentClaims(bigCourse, {{student, std::string(me)}},
                                  ConfigSync::Claiming::single);
    QVERIFY(settle({&teacher, &assistant}, m_server));
    onServer = serverConfig(m_server);
    QCOMPARE(onServer["students"][student]["graderId"], me);
    QCOMPARE(offered.count(), 1);
    QCOMPARE(assistantTold.count(), 1);
}

// Offline, before Canvas has said who the user is, nothing is stamped by nobody.
void TestConfigSync::changesNeedAKnownUser() {
    SyncCopy teacher(m_server, m_server.token());
    const auto info = teacher.canvas.know(bigCourse);
    QVERIFY(!teacher.canvas.loader.user());
    QSignalSpy told(&teacher.work, &BackgroundWork::failed);
    QSignalSpy changed(&teacher.sync, &ConfigSync::configChanged);
    m_server.clearRequests();
    QVERIFY(teacher.sync.setStudentClaims(bigCourse, {{"71001", std::nullopt}}).empty());
    teacher.sync.setGrading(bigCourse, seeded::text::lab4, {seeded::text::lab4, Grading::single, ta});
    teacher.sync.setGroupGrading(bigCourse, "7302", {"7302", std::nullopt});
    QCOMPARE(told.count(), 3);
    for (const auto& message : told)
        QVERIFY(message.at(0).toString().contains(u"which user you are"));
    QCOMPARE(changed.count(), 0);
    QVERIFY(info->configFile() == ConfigFile{});
    QVERIFY(!teacher.sync.hasUnsavedConfig(bigCourse));
    QTest::qWait(100);
    QCOMPARE(uploadsStarted(m_server), 0);
}

void TestConfigSync::clockSkewFollowsTheServer() {
    // The assistant's computer is ten minutes ahead.
    const auto ahead = [] {
        return (QDateTime::currentMSecsSinceEpoch() + 10 * 60 * 1000) * std::int64_t(1000);
    };
    SyncCopy teacher(m_server, m_server.token());
    SyncCopy assistant(m_server, m_server.tokenFor(ta), std::chrono::seconds(10), ahead);
    teacher.open(bigCourse);
    const auto info = assistant.open(bigCourse);
    const std::string student = unclaimed(*info).front();

    assistant.sync.setStudentGrading(bigCourse, student, {student, ta});
    QVERIFY(std::abs(assistant.sync.clock().offsetMicros() + 600'000'000) < 2'000'000);
    QTRY_VERIFY_WITH_TIMEOUT(!assistant.sync.hasUnsavedConfig(bigCourse), 10000);
    QTest::qWait(1100); // the teacher's claim comes later, by the server's clock
    teacher.sync.setStudentGrading(bigCourse, student, {student, me});
    QVERIFY(settle({&teacher, &assistant}, m_server));
    QCOMPARE(serverConfig(m_server)["students"][student]["graderId"], me);
}

void TestConfigSync::plainWriterLosesNothing() {
    SyncCopy teacher(m_server, m_server.token());
    const auto info = teacher.open(bigCourse);
    const std::vector<std::string> students = unclaimed(*info);
    teacher.sync.setStudentGrading(bigCourse, students[0], {students[0], me});
    teacher.sync.setStudentGrading(bigCourse, students[1], {students[1], me});
    QVERIFY(settle({&teacher}, m_server));
    const Json before = serverConfig(m_server);

    // A copy that writes the plain format, from a stale copy: it lacks every
    // entry but one, which it deliberately releases.
    const std::string plain = R"({"assignments":{},"students":{")" + students[1] +
                              R"(":{"studentId":")" + students[1] +
                              R"(","graderId":null}},"groups":{}})";
    putServerConfig(m_server, plain);
    QVERIFY(settle({&teacher}, m_server));
    const Json after = serverConfig(m_server);
    // Everything it lacked is restored; its later release wins.
    for (const auto& [section, entries] : before.items())
        for (const auto& [key, entry] : entries.items())
            QVERIFY2(after[section].contains(key), key.c_str());
    QCOMPARE(after["students"][students[0]]["graderId"], me);
    QVERIFY(after["students"][students[1]]["graderId"].is_null());
    QVERIFY(!info->configFile().students.at(students[1]).graderId);
}

// A bulk change is one change and one upload; giving back what it returned
// undoes it, through the same door.
void TestConfigSync::manyClaimsAtOnceAndUndo() {
    SyncCopy teacher(m_server, m_server.token());
    SyncCopy assistant(m_server, m_server.tokenFor(ta));
    const auto info = teacher.open(bigCourse);
    assistant.open(bigCourse);
    std::vector<ConfigSync::Claim> claims;
    std::vector<std::optional<std::string>> graders;
    for (const auto& student : info->students()) {
        if (claims.size() == 30)
            break;
        claims.push_back({student->userId, std::string(ta)});
        const auto held = info->configFile().students.find(student->userId);
        graders.push_back(held == info->configFile().students.end() ? std::nullopt
                                                                    : held->second.graderId);
    }
    const auto announces = [&] {
        int count = 0;
        for (const auto& request : m_server.requests())
            count += request.method == "POST" && request.path.endsWith(courseFiles);
        return count;
    };
    m_server.clearRequests();
    QSignalSpy changed(&teacher.sync, &ConfigSync::configChanged);
    const std::vector<ConfigSync::Claim> before = teacher.sync.setStudentClaims(bigCourse, claims);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(before.size(), claims.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        QCOMPARE(before[i].id, claims[i].id);
        QCOMPARE(before[i].graderId, graders[i]);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!teacher.sync.hasUnsavedConfig(bigCourse), 10000);
    QCOMPARE(announces(), 1);
    const Json onServer = serverConfig(m_server);
    for (const auto& claim : claims)
        QCOMPARE(onServer["students"][claim.id]["graderId"], Json(ta));

    // Undo: the claims as they were, on the server and in the other copy too.
    m_server.clearRequests();
    teacher.sync.setStudentClaims(bigCourse, before);
    QTRY_VERIFY_WITH_TIMEOUT(!teacher.sync.hasUnsavedConfig(bigCourse), 10000);
    QCOMPARE(announces(), 1);
    QVERIFY(settle({&teacher, &assistant}, m_server));
    const auto& held = assistant.canvas.loader.courseInfo(bigCourse)->configFile().students;
    for (std::size_t i = 0; i < claims.size(); ++i)
        QCOMPARE(held.at(claims[i].id).graderId, graders[i]);
}

// Three changes of different kinds, undone newest first and redone oldest
// first: each step one change and one upload, the file on Canvas holding
// the values of that point. The snack bar's Undo of the newest is the same
// step as the first Ctrl+Z.
void TestConfigSync::undoAndRedoInOrder() {
    SyncCopy teacher(m_server, m_server.token());
    const auto info = teacher.open(bigCourse);
    const std::vector<std::string> free = unclaimed(*info);
    QVERIFY(free.size() >= 3);
    const std::string assignment = seeded::text::lab4;
    const Json modeBefore = serverConfig(m_server)["assignments"].value(assignment, Json());
    const Json none = Json(nullptr);

    // The uploads a step announced once it is on the server; -1 when it never is.
    const auto uploadsOf = [&](auto step) {
        m_server.clearRequests();
        step();
        if (!QTest::qWaitFor([&] { return !teacher.sync.hasUnsavedConfig(bigCourse); }, 10000))
            return -1;
        int count = 0;
        for (const auto& request : m_server.requests())
            count += request.method == "POST" && request.path.endsWith(courseFiles);
        return count;
    };
    const auto mode = [&] {
        return serverConfig(m_server)["assignments"].value(assignment, Json()).value("grading",
                                                                                     Json());
    };
    const auto graderOf = [&](const std::string& student) {
        return serverConfig(m_server)["students"].value(student, Json()).value("graderId", none);
    };
    const std::vector<ConfigSync::Claim> third{{free[1], std::string(me)},
                                               {free[2], std::string(me)}};
    const int perUpload = 1;
    QCOMPARE(uploadsOf([&] {
                 teacher.sync.setGrading(bigCourse, assignment,
                                         {assignment, Grading::single, std::string(ta)});
             }),
             perUpload);
    QCOMPARE(uploadsOf([&] { teacher.sync.setStudentClaims(bigCourse, {{free[0], ta}}); }),
             perUpload);
    std::vector<ConfigSync::Claim> before;
    QCOMPARE(uploadsOf([&] { before = teacher.sync.setStudentClaims(bigCourse, third); }),
             perUpload);
    QCOMPARE(mode(), Json("single"));
    QCOMPARE(graderOf(free[0]), Json(ta));
    QCOMPARE(graderOf(free[2]), Json(me));
    QVERIFY(!teacher.sync.canRedo(bigCourse));

    QCOMPARE(uploadsOf([&] { teacher.sync.undoClaims(bigCourse, before, third, false); }),
             perUpload);
    QCOMPARE(graderOf(free[1]), none);
    QCOMPARE(graderOf(free[2]), none);
    QVERIFY(teacher.sync.canRedo(bigCourse));
    QString told;
    QCOMPARE(uploadsOf([&] { told = teacher.sync.undo(bigCourse); }), perUpload);
    QCOMPARE(told, QStringLiteral("Undid the change to 1 student"));
    QCOMPARE(graderOf(free[0]), none);
    QCOMPARE(mode(), Json("single"));
    QCOMPARE(uploadsOf([&] { told = teacher.sync.undo(bigCourse); }), perUpload);
    QCOMPARE(told, QStringLiteral("Undid the change to 1 assignment"));
    QCOMPARE(mode(), modeBefore.is_null() ? Json("undefined") : modeBefore["grading"]);
    QCOMPARE(teacher.sync.undo(bigCourse), QStringLiteral("Nothing to undo"));

    QCOMPARE(uploadsOf([&] { told = teacher.sync.redo(bigCourse); }), perUpload);
    QCOMPARE(told, QStringLiteral("Redid the change to 1 assignment"));
    QCOMPARE(mode(), Json("single"));
    QCOMPARE(serverConfig(m_server)["assignments"][assignment]["graderId"], Json(ta));
    QCOMPARE(graderOf(free[0]), none);
    QCOMPARE(uploadsOf([&] { teacher.sync.redo(bigCourse); }), perUpload);
    QCOMPARE(graderOf(free[0]), Json(ta));
    QCOMPARE(uploadsOf([&] { told = teacher.sync.redo(bigCourse); }), perUpload);
    QCOMPARE(told, QStringLiteral("Redid the change to 2 students"));
    QCOMPARE(graderOf(free[1]), Json(me));
    QCOMPARE(graderOf(free[2]), Json(me));
    QCOMPARE(teacher.sync.redo(bigCourse), QStringLiteral("Nothing to redo"));

    // A new change after an undo leaves nothing to redo.
    teacher.sync.undo(bigCourse);
    QVERIFY(teacher.sync.canRedo(bigCourse));
    teacher.sync.setStudentClaims(bigCourse, {{free[0], std::string(me)}});
    QVERIFY(!teacher.sync.canRedo(bigCourse));
}

// A colleague changed one of the entries after the change: undo leaves
// that entry to the colleague and says so, here and once it has landed.
void TestConfigSync::undoLeavesALaterColleaguesChange() {
    SyncCopy teacher(m_server, m_server.token());
    SyncCopy assistant(m_server, m_server.tokenFor(ta));
    const auto info = teacher.open(bigCourse);
    assistant.open(bigCourse);
    const std::vector<std::string> free = unclaimed(*info);
    QVERIFY(free.size() >= 2);
    teacher.sync.setStudentClaims(bigCourse, {{free[0], std::string(me)}, {free[1], std::string(me)}});
    QVERIFY(settle({&teacher, &assistant}, m_server));
    assistant.sync.setStudentClaims(bigCourse, {{free[0], std::string(ta)}});
    QVERIFY(settle({&teacher, &assistant}, m_server));

    QCOMPARE(teacher.sync.undo(bigCourse),
             QStringLiteral("Undid the change to 1 student; 1 entry someone else changed since "
                            "keeps that change"));
    QVERIFY(settle({&teacher, &assistant}, m_server));
    Json onServer = serverConfig(m_server);
    QCOMPARE(onServer["students"][free[0]]["graderId"], Json(ta));
    QCOMPARE(onServer["students"][free[1]]["graderId"], Json(nullptr));

    // Redone, and the colleague takes the other one too: nothing is left to undo.
    teacher.sync.redo(bigCourse);
    QVERIFY(settle({&teacher, &assistant}, m_server));
    QCOMPARE(serverConfig(m_server)["students"][free[1]]["graderId"], me);
    assistant.sync.setStudentClaims(bigCourse, {{free[1], std::string(ta)}});
    QVERIFY(settle({&teacher, &assistant}, m_server));
    QCOMPARE(teacher.sync.undo(bigCourse),
             QStringLiteral("Not undone: others changed these entries since"));
    QCOMPARE(serverConfig(m_server)["students"][free[1]]["graderId"], Json(ta));
}

QTEST_GUILESS_MAIN(TestConfigSync)
void TestConfigSync::keptOnThisComputer_data() {
    QTest::addColumn<QString>("before"); // what stands at the kept file's place
    QTest::newRow("written") << "nothing";
    QTest::newRow("link replaced") << "a link";
    QTest::newRow("refused") << "a folder";
}

// The configuration is kept on disk with whether the server lacks some of
// it, readable by the user only and never through a link planted in its
// place; a copy that cannot be kept is reported, and the change still goes to Canvas.
void TestConfigSync::keptOnThisComputer() {
    QFETCH(QString, before);
    QTemporaryDir directory;
    const QString kept = directory.filePath(QStringLiteral("config-%1.json").arg(bigCourse));
    const QString outside = directory.filePath(QStringLiteral("someone-else.json"));
    const auto readAll = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    };
    {
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not Velmora's");
    }
    QVERIFY(::chmod(QFile::encodeName(outside).constData(), 0644) == 0);
    if (before == "a link")
        QVERIFY(QFile::link(outside, kept));
    else if (before == "a folder")
        QVERIFY(QDir().mkpath(kept));
    SyncCopy teacher(m_server, m_server.token(), std::chrono::seconds(10), {}, directory.path());
    QSignalSpy failed(&teacher.work, &BackgroundWork::failed);
    const auto info = teacher.open(bigCourse);
    teacher.sync.setGrading(bigCourse, seeded::text::lab4, {seeded::text::lab4, Grading::single, ta});
    QTRY_VERIFY_WITH_TIMEOUT(!teacher.sync.hasUnsavedConfig(bigCourse), 10000);
    QCOMPARE(serverConfig(m_server)["assignments"][seeded::text::lab4]["graderId"], ta);
    if (before != "a folder") {
        QTRY_COMPARE(readAll(kept),
                     R"({"unsaved":false,"config":)" + info->configFile().toText() + "}");
        QVERIFY(failed.isEmpty());
        QVERIFY(!QFileInfo(kept).isSymLink());
        QCOMPARE(modeOf(kept), 0600u);
        QCOMPARE(readAll(outside), std::string("not Velmora's"));
        QCOMPARE(modeOf(outside), 0644u);
    } else {
        QTRY_VERIFY(!failed.isEmpty());
        QVERIFY2(failed.first().first().toString().contains(
                     "keeping the grading changes on this computer", Qt::CaseInsensitive),
                 qPrintable(failed.first().first().toString()));
    }
}

// After a claim, and after a plain writer's copy in the root folder, no copy
// of the configuration is a student's to download; nothing either held is lost.
void TestConfigSync::studentsCannotReadTheConfiguration() {
    SyncCopy teacher(m_server, m_server.token());
    const auto info = teacher.open(bigCourse);
    const std::vector<std::string> students = unclaimed(*info);
    const qint64 studentId = 50435;
    SandboxCopy student(m_server, m_server.tokenFor(QString::number(studentId)));
    // Refused in every way Canvas has: no address, no download, not listed.
    const auto studentKeptOut = [&](qint64 fileId) {
        const CanvasReply meta =
            awaitTask(student.session.get(QStringLiteral("/api/v1/files/%1").arg(fileId)));
        if (meta.status != 200 || meta.json()["url"] != "" ||
            meta.json()["locked_for_user"] != true)
            return false;
        const CanvasReply download = awaitTask(student.session.getUri(
            student.session.url(QStringLiteral("/files/%1/download").arg(fileId))));
        if (download.status != 403)
            return false;
        QueryParams query;
        query.emplace_back(QStringLiteral("search_term"), QStringLiteral("velmora"));
        for (const Json& file : awaitTask(student.session.getPaginated(
                 u"/api/v1" + courseFiles, query)))
            if (file["id"] == fileId)
                return false;
        return true;
    };

    // The claim's upload overwrites this application's copy: the new file is
    // locked the moment it exists, by its folder.
    teacher.sync.setStudentGrading(bigCourse, students[0], {students[0], me});
    QTRY_VERIFY_WITH_TIMEOUT(!teacher.sync.hasUnsavedConfig(bigCourse), 10000);
    std::vector<Json> copies = configCopies(m_server);
    QCOMPARE(copies.size(), std::size_t(2)); // the seeded one in the root, and this application's
    for (const Json& copy : copies)
        QVERIFY2(studentKeptOut(copy["id"]), copy["id"].dump().c_str());

    // A copy writing the plain way replaces the root's file with an unlocked one.
    SandboxCopy plain(m_server, m_server.tokenFor(ta));
    const std::string written = R"({"assignments":{},"students":{")" + students[1] +
                                R"(":{"studentId":")" + students[1] + R"(","graderId":")" + ta +
                                R"("}},"groups":{}})";
    const qint64 plainId = plainUpload(plain, written);
    QVERIFY(!studentKeptOut(plainId));
    QVERIFY(settle({&teacher}, m_server));
    // Merged (nothing lost on either side) and locked.
    QCOMPARE(info->configFile().students.at(students[1]).graderId, std::optional<std::string>(ta));
    const Json merged = serverConfig(m_server);
    QCOMPARE(merged["students"][students[0]]["graderId"], me);
    QCOMPARE(merged["students"][students[1]]["graderId"], ta);
    copies = configCopies(m_server);
    QCOMPARE(copies.size(), std::size_t(2));
    for (const Json& copy : copies)
        QVERIFY2(studentKeptOut(copy["id"]), copy["id"].dump().c_str());
    QVERIFY(teacher.sync.openToStudents(bigCourse).isEmpty());

    // Nothing new: a reload is the search alone.
    m_server.clearRequests();
    awaitTask(teacher.sync.getConfigFile(bigCourse));
    QCOMPARE(m_server.requests().size(), 1);
}

void TestConfigSync::refusedRightsAreShown_data() {
    QTest::addColumn<bool>("folderLeftOpen"); // else: the root's copy is left unlocked
    QTest::newRow("copy in the root folder") << false;
    QTest::newRow("folder left open") << true;
}

// A TA whose role may upload but not change files: sync goes on, and why
// students can read the configuration is said.
void TestConfigSync::refusedRightsAreShown() {
    QFETCH(bool, folderLeftOpen);
    for (auto& course : m_server.data()["courses"]) {
        if (course["id"] != bigCourseNumber)
            continue;
        for (auto& enrollment : course["enrollments"])
            if (enrollment["user_id"] == seeded::number::thea)
                enrollment["role"] = "Upload-only TA";
        if (folderLeftOpen) {
            course["folders"].push_back({{"id", 777001},
                                         {"name", ConfigSync::folderName},
                                         {"parent_folder_id", 512201},
                                         {"locked", false},
                                         {"hidden", false}});
            for (auto& file : course["files"])
                file["locked"] = true;
        }
    }
    SyncCopy assistant(m_server, m_server.tokenFor(ta));
    QSignalSpy states(&assistant.sync, &ConfigSync::syncStateChanged);
    const auto info = assistant.open(bigCourse);
    QCOMPARE(assistant.sync.syncState(bigCourse).status, ConfigSync::Status::saved);
    // The configuration reaches Canvas all the same.
    const std::string student = unclaimed(*info).front();
    assistant.sync.setStudentGrading(bigCourse, student, {student, ta});
    QTRY_VERIFY_WITH_TIMEOUT(!assistant.sync.hasUnsavedConfig(bigCourse), 10000);
    QCOMPARE(serverConfig(m_server)["students"][student]["graderId"], ta);
    const QString reason = assistant.sync.openToStudents(bigCourse);
    QVERIFY2(reason.contains("401") &&
                 reason.contains("user not authorized to perform that action"),
             qPrintable(reason));
    QVERIFY(states.count() > 0);

    if (!folderLeftOpen) {
        // Once a teacher's copy has locked the root's file, the warning goes.
        SyncCopy teacher(m_server, m_server.token());
        teacher.open(bigCourse);
        QVERIFY(configCopies(m_server).front()["locked"] == true);
        awaitTask(assistant.sync.getConfigFile(bigCourse));
        QVERIFY(assistant.sync.openToStudents(bigCourse).isEmpty());
    }
}

// A plain writer's file, downloaded and merged, lacks stamps only: nothing
// is uploaded for that, however often it is read or rewritten; a value held
// here that it lacks is.
void TestConfigSync::plainFileStartsNoUpload() {
    m_server.clearRequests();
    SyncCopy teacher(m_server, m_server.token());
    const auto info = teacher.open(bigCourse);
    QVERIFY(!info->configFile().students.empty());
    QCOMPARE(uploadsStarted(m_server), 0);
    QCOMPARE(teacher.sync.syncState(bigCourse).status, ConfigSync::Status::saved);

    // The plain writer claims one more student.
    const std::string student = unclaimed(*info).front();
    ConfigFile plain =
        ConfigFile::fromText(m_server.fileContent(bigCourseNumber, ConfigSync::fileName).toStdString());
    plain.students.insert_or_assign(student, StudentGrading{student, std::string(ta)});
    putServerConfig(m_server, plain.toText());
    awaitTask(teacher.sync.getConfigFile(bigCourse));
    QCOMPARE(info->configFile().students.at(student).graderId, std::optional<std::string>(ta));
    QTest::qWait(300);
    QCOMPARE(uploadsStarted(m_server), 0);
    QCOMPARE(configCopies(m_server).size(), std::size_t(1));

    // Its next file lacks that claim: this application's copy gets it.
    plain.students.erase(student);
    putServerConfig(m_server, plain.toText());
    awaitTask(teacher.sync.getConfigFile(bigCourse));
    QTRY_VERIFY_WITH_TIMEOUT(uploadsStarted(m_server) > 0, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(configCopies(m_server).size(), std::size_t(2), 10000);
}

// A newer copy's file: a mode this version does not know, members it does not
// read. The assignment's work goes to nobody, all else works, and what the
// newer copy wrote goes back unchanged.
void TestConfigSync::newerCopysFileIsKeptAsItCame() {
    SyncCopy teacher(m_server, m_server.token());
    const auto info = teacher.open(bigCourse);
    // An assignment whose work somebody grades.
    std::string assignment;
    for (const auto& [id, record] : info->configFile().assignments)
        if (record.grading == Grading::single && record.graderId)
            for (const SubmissionPtr& submission : info->ungradedSubmissions())
                if (submission->assignmentId == id && assignment.empty())
                    assignment = id;
    QVERIFY(!assignment.empty());
    const auto queuedWork = [&] {
        std::size_t count = 0;
        for (const EnrollmentPtr& staff : info->staff())
            for (const SubmissionPtr& submission : *info->ungraded(staff->userId))
                count += submission->assignmentId == assignment;
        return count;
    };
    QVERIFY(queuedWork() > 0);

    const std::string record = R"("assignmentId":")" + assignment +
                               R"(","grading":"byPairs","pairs":[["1","2"]],"graderId":null)";
    std::string text = m_server.fileContent(bigCourseNumber, ConfigSync::fileName).toStdString();
    const std::string from = "\"" + assignment + "\":{";
    const std::size_t at = text.find(from);
    QVERIFY(at != std::string::npos);
    text.replace(at + from.size(), text.find('}', at) - at - from.size(), record);
    text.replace(0, 1, R"({"version":3,)");
    putServerConfig(m_server, text);

    QSignalSpy changed(&teacher.sync, &ConfigSync::configChanged);
    awaitTask(teacher.sync.getConfigFile(bigCourse));
    QVERIFY(teacher.sync.unreadableReason(bigCourse).isEmpty());
    QCOMPARE(changed.count(), 1);
    const AssignmentGrading& newer = info->configFile().assignments.at(assignment);
    QCOMPARE(newer.newerGrading, std::optional<std::string>("byPairs"));
    QCOMPARE(newer.grading, Grading::undefined);
    QCOMPARE(queuedWork(), std::size_t(0));

    // Other changes go on, and carry the newer copy's text with them.
    const std::string student = unclaimed(*info).front();
    teacher.sync.setStudentGrading(bigCourse, student, {student, me});
    QTRY_VERIFY_WITH_TIMEOUT(!teacher.sync.hasUnsavedConfig(bigCourse), 10000);
    const std::string uploaded = m_server.fileContent(bigCourseNumber, ConfigSync::fileName).toStdString();
    QCOMPARE(uploaded.substr(0, 13), std::string(R"({"version":3,)"));
    QVERIFY2(uploaded.find(from + record + R"(,"changedAt":)") != std::string::npos,
             uploaded.c_str());
    QCOMPARE(serverConfig(m_server)["students"][student]["graderId"], me);
}

// The file deleted on Canvas to reset the course: a copy without unsaved
// changes holds an empty configuration and uploads nothing; one with unsaved
// changes keeps those alone and uploads them.
void TestConfigSync::fileDeletedOnCanvasStartsAfresh() {
    SyncCopy teacher(m_server, m_server.token());
    SyncCopy assistant(m_server, m_server.tokenFor(ta));
    const auto info = teacher.open(bigCourse);
    const auto assistantInfo = assistant.open(bigCourse);
    const std::vector<std::string> students = unclaimed(*info);
    teacher.sync.setStudentGrading(bigCourse, students[0], {students[0], me});
    QVERIFY(settle({&teacher, &assistant}, m_server));
    QTest::qWait(400); // the check that the upload arrived
    QVERIFY(!assistantInfo->configFile().students.empty());

    for (auto& course : m_server.data()["courses"])
        if (course["id"] == bigCourseNumber) {
            Json& files = course["files"];
            for (std::size_t i = files.size(); i-- > 0;)
                if (files[i]["display_name"] == ConfigSync::fileName)
                    files.erase(i);
        }
    QVERIFY(configCopies(m_server).empty());

    m_server.clearRequests();
    QSignalSpy changed(&assistant.sync, &ConfigSync::configChanged);
    awaitTask(assistant.sync.getConfigFile(bigCourse));
    QCOMPARE(assistantInfo->configFile(), ConfigFile());
    QCOMPARE(changed.count(), 1);
    QTest::qWait(300);
    QCOMPARE(uploadsStarted(m_server), 0);
    QVERIFY(configCopies(m_server).empty());

    // A change of the teacher's that could not reach Canvas yet is all that
    // the teacher's copy keeps, and it is uploaded.
    m_server.failNext(courseFiles + u'$', Failure::delayed(0));
    m_server.failNext(courseFiles + u'$',
                      Failure::withStatus(403, R"({"errors":[{"message":"files are locked"}]})"));
    teacher.sync.setStudentGrading(bigCourse, students[1], {students[1], me});
    QTRY_COMPARE_WITH_TIMEOUT(teacher.sync.syncState(bigCourse).status,
                              ConfigSync::Status::notSaved, 10000);
    awaitTask(teacher.sync.getConfigFile(bigCourse));
    QCOMPARE(info->configFile().students.size(), std::size_t(1));
    QCOMPARE(info->configFile().students.at(students[1]).graderId,
             std::optional<std::string>(me));
    QVERIFY(info->configFile().assignments.empty());
    QVERIFY(settle({&teacher, &assistant}, m_server));
    const Json onServer = serverConfig(m_server);
    QCOMPARE(onServer["students"].size(), std::size_t(1));
    QCOMPARE(onServer["students"][students[1]]["graderId"], me);
    QCOMPARE(assistantInfo->configFile().students.size(), std::size_t(1));
}

#include "tst_config_sync.moc"
