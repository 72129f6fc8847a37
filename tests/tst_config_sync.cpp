#include "await_task.h"
#include "background_work.h"
#include "config_sync.h"
#include "sandbox_copy.h"

#include <QSignalSpy>
#include <QtTest>

using namespace velmora;
using sandbox::CanvasSandbox;
using sandbox::Failure;
using test::awaitTask;
using test::SandboxCopy;

namespace {

constexpr const char* bigCourse = "31207";
constexpr const char* ta = "50424";

// One copy of the application's configuration sync, without a keyring.
struct SyncCopy {
    SandboxCopy canvas;
    BackgroundWork work;
    ConfigSync sync;

    SyncCopy(const CanvasSandbox& server, const QString& token)
        : canvas(server, token)
        , sync(
              canvas.session,
              [this](const std::string& id) { return canvas.loader.courseInfo(id); }, work) {}

    std::shared_ptr<CourseInfo> open(const std::string& courseId) {
        const auto info = canvas.know(courseId);
        awaitTask(canvas.loader.populateCourse(courseId));
        awaitTask(canvas.loader.getUngraded(courseId));
        awaitTask(sync.getConfigFile(courseId));
        return info;
    }
};

Json serverConfig(const CanvasSandbox& server) {
    return Json::parse(server.fileContent(31207, ConfigSync::fileName).toStdString());
}

} // namespace

class TestConfigSync : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void colleagueChangeShowsAtOnce();
    void rejectedUploadIsVisibleAndKept();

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
}

void TestConfigSync::colleagueChangeShowsAtOnce() {
    SyncCopy teacher(m_server, m_server.token());
    SyncCopy assistant(m_server, m_server.tokenFor(ta));
    teacher.open(bigCourse);
    const auto info = assistant.open(bigCourse);

    // An assignment with ungraded work that is not yet the assistant's.
    const std::string assignment = info->ungradedSubmissions().front()->assignmentId;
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

    // The announcement of the upload is refused.
    m_server.failNext("/courses/31207/files$",
                      Failure::withStatus(403, R"({"errors":[{"message":"files are locked"}]})"));
    teacher.sync.setStudentGrading(bigCourse, "50500", {"50500", "50412"});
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
    QCOMPARE(serverConfig(m_server)["students"]["50500"]["graderId"], "50412");
}

QTEST_GUILESS_MAIN(TestConfigSync)
#include "tst_config_sync.moc"
