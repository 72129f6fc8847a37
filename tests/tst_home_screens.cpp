// The home page's figures of the user's queue per course and the "My Queue"
// page across courses, against the Canvas sandbox: from what is kept on disk
// while Canvas does not answer, after background refreshes, and by keyboard.
#include "canvas_sandbox.h"
#include "screen_fixture.h"
#include "seeded_ids.h"
#include "url_catcher.h"
#include "views/home/course_list_model.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using velmora::sandbox::Failure;
namespace seeded = velmora::test::seeded;

namespace {

const QString bigId = seeded::courseId;
const QString smallId = seeded::smallCourseId;
// "Curriculum Design Lab": taught, neither a favourite nor opened.
const QString idleId = QStringLiteral("31333");

// The big course a favourite, the small one opened an hour ago, the third
// neither.
QByteArray followedPreferences() {
    const QString opened =
        QDateTime::currentDateTimeUtc().addSecs(-3600).toString(Qt::ISODate);
    return QStringLiteral(R"({"courses":[{"id":"31207","name":"Software Engineering 2026"},)"
                          R"({"id":"31188","name":"Research Methods Seminar"},)"
                          R"({"id":"31333","name":"Curriculum Design Lab"}],)"
                          R"("favorites":["31207"],"opened":{"31188":"%1"}})")
        .arg(opened)
        .toUtf8();
}

// The course an API path names; empty for others.
QString courseOf(const QString& path) {
    static const QRegularExpression course(QStringLiteral("^/api/v1/courses/(\\d+)/"));
    const QRegularExpressionMatch match = course.match(path);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

class TestHomeScreens : public QObject, velmora::test::ScreenFixture {
    Q_OBJECT
public:
    TestHomeScreens()
        : ScreenFixture(QStringLiteral("VelmoraHomeScreens")) {}

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void figuresAfterRefresh();
    void figureWaitsForTheWork();
    void pageReadWaitsForBackgroundRead();
    void periodicRefresh();
    void figuresFromKeptCopy();
    void myQueueAcrossCourses();
    void myQueueByKeyboard();

private:
    QString waitingOf(const QString& courseId) const {
        QObject* label = m_app->find("courseWaiting_" + courseId);
        return label ? label->property("text").toString() : QString();
    }
    std::size_t queueOf(const QString& courseId) const {
        const auto course = m_app->notifier().courseInfo(courseId.toStdString());
        return course ? course->ungraded(seeded::text::me)->size() : 0;
    }
    // Gives the small course's first assignment to the user alone, so that
    // work waits for them there too.
    void claimSmallCourse();
    // A student the user claimed hands in a new attempt at "Homework 4" (a
    // grader per student) after it was graded: one more submission in the
    // user's queue of the big course.
    void resubmitForMe();
    CourseListModel* listModel() const {
        return qobject_cast<CourseListModel*>(m_app->find("courseListModel"));
    }
    // Requests for the big course's submissions, as "path?query".
    QStringList workRequests() const {
        QStringList asked;
        for (const auto& request : m_sandbox->requests())
            if (request.path.endsWith(QStringLiteral("/courses/%1/students/submissions").arg(bigId)))
                asked << request.path + '?' + request.query.toString();
        return asked;
    }

    velmora::test::UrlCatcher m_browser;
};

void TestHomeScreens::initTestCase() {
    if (const QString why = velmora::test::screensUnavailable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY(startScreens());
    QDesktopServices::setUrlHandler("https", &m_browser, "open");
}

void TestHomeScreens::cleanupTestCase() {
    QDesktopServices::unsetUrlHandler("https");
    CourseListModel::setRefreshIntervalForTesting({});
}

void TestHomeScreens::init() {
    CourseListModel::setRefreshIntervalForTesting({});
    renewApp();
    m_browser.urls.clear();
}

void TestHomeScreens::cleanup() {
    endApp();
    QVERIFY(reseed());
}

void TestHomeScreens::claimSmallCourse() {
    const auto small = m_app->notifier().courseInfo(smallId.toStdString());
    QVERIFY(small);
    AssignmentGrading grading;
    grading.assignmentId = "184020";
    grading.grading = Grading::single;
    grading.graderId = seeded::text::me;
    m_app->notifier().setGrading(smallId.toStdString(), "184020", grading);
}

void TestHomeScreens::resubmitForMe() {
    const auto big = m_app->notifier().courseInfo(bigId.toStdString());
    QVERIFY(big);
    const auto& claims = big->configFile().students;
    for (auto& course : m_sandbox->data()["courses"]) {
        if (course["id"] != seeded::number::courseId)
            continue;
        for (auto& submission : course["submissions"]) {
            const auto claim = claims.find(std::to_string(submission["user_id"].get<qint64>()));
            if (std::to_string(submission["assignment_id"].get<qint64>()) != seeded::text::homework4 ||
                submission["workflow_state"] != "graded" || claim == claims.end() ||
                claim->second.graderId != seeded::text::me)
                continue;
            submission["workflow_state"] = "submitted";
            submission["attempt"] = 2;
            submission["grade_matches_current_submission"] = false;
            submission["submitted_at"] =
                QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
            return;
        }
    }
    QFAIL("no graded work of a student the user claimed");
}

// The followed courses are read one after the other; the course nobody
// follows is never asked for and shows nothing.
void TestHomeScreens::figuresAfterRefresh() {
    QVERIFY(startApp(followedPreferences()));
    QTRY_VERIFY_WITH_TIMEOUT(!waitingOf(bigId).isEmpty(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!waitingOf(smallId).isEmpty(), 20000);
    QCOMPARE(waitingOf(idleId), QString());
    const std::size_t big = queueOf(bigId);
    QVERIFY(big > 0);
    QVERIFY2(waitingOf(bigId).startsWith(QStringLiteral("%1 to grade · oldest ").arg(big)),
             qPrintable(waitingOf(bigId)));
    QCOMPARE(waitingOf(smallId), QStringLiteral("Nothing to grade"));

    // One course at a time: once the next course's requests have begun, none
    // of the one before follows.
    QStringList order;
    for (const auto& request : m_sandbox->requests()) {
        const QString course = courseOf(request.path);
        QVERIFY2(course != idleId, qPrintable(request.path));
        if (!course.isEmpty() && (order.isEmpty() || order.last() != course))
            order << course;
    }
    QCOMPARE(order, (QStringList{bigId, smallId}));

    // Work handed in on Canvas since shows in the row after the next
    // background refresh.
    resubmitForMe();
    CourseListModel* model = listModel();
    QVERIFY(model);
    QTRY_VERIFY_WITH_TIMEOUT(!model->refreshingFigures(), 10000);
    model->refreshFigures();
    QTRY_VERIFY_WITH_TIMEOUT(
        waitingOf(bigId).startsWith(QStringLiteral("%1 to grade · oldest ").arg(big + 1)), 10000);
    QCOMPARE(queueOf(bigId), big + 1);
}

// A course whose lists are read but whose work is not shows no figure yet:
// "Nothing to grade" would be a guess.
void TestHomeScreens::figureWaitsForTheWork() {
    m_sandbox->failNext(QStringLiteral("/courses/%1/students/submissions$").arg(bigId),
                        Failure::delayed(2500));
    QVERIFY(startApp(followedPreferences()));
    QTRY_VERIFY_WITH_TIMEOUT(m_app->notifier().updatedAt(bigId.toStdString()), 20000);
    QVERIFY(queueOf(bigId) == 0);
    QCOMPARE(waitingOf(bigId), QString());
    QTRY_VERIFY_WITH_TIMEOUT(queueOf(bigId) > 0, 20000);
    QVERIFY2(waitingOf(bigId).startsWith(QString::number(queueOf(bigId)) + " to grade"),
             qPrintable(waitingOf(bigId)));
}

// A course page that opens while a background refresh reads the course's
// work starts its own read once that one has ended, not beside it.
void TestHomeScreens::pageReadWaitsForBackgroundRead() {
    QVERIFY(startApp(followedPreferences()));
    QTRY_VERIFY_WITH_TIMEOUT(!waitingOf(smallId).isEmpty(), 20000);
    CourseListModel* model = listModel();
    QVERIFY(model);
    QTRY_VERIFY_WITH_TIMEOUT(!model->refreshingFigures(), 10000);

    // The next background read asks for the changes only, slowly.
    m_sandbox->clearRequests();
    m_sandbox->failNext(QStringLiteral("/courses/%1/students/submissions$").arg(bigId),
                        Failure::delayed(2500), -1);
    model->refreshFigures();
    QTRY_VERIFY_WITH_TIMEOUT(!workRequests().filter("_since=").isEmpty(), 10000);
    const auto fullReads = [this] {
        QStringList full = workRequests();
        full.removeIf([](const QString& asked) { return asked.contains("_since="); });
        return full;
    };
    QVERIFY(m_app->click("courseRow_" + bigId));
    QTRY_COMPARE_WITH_TIMEOUT(m_app->currentPage(), QString("singleCoursePage"), 5000);
    QTest::qWait(1200);
    QVERIFY2(fullReads().isEmpty(), qPrintable(fullReads().join('\n')));
    // Once the background read is in, the page reads the work itself.
    QTRY_VERIFY_WITH_TIMEOUT(!fullReads().isEmpty(), 10000);
}

// The figures are read again at every turn while the window is open, and
// not once it has closed.
void TestHomeScreens::periodicRefresh() {
    CourseListModel::setRefreshIntervalForTesting(std::chrono::milliseconds(1000));
    QVERIFY(startApp(followedPreferences()));
    QTRY_VERIFY_WITH_TIMEOUT(!waitingOf(smallId).isEmpty(), 20000);
    const auto asked = [this](const QString& courseId) {
        for (const auto& request : m_sandbox->requests())
            if (courseOf(request.path) == courseId)
                return true;
        return false;
    };
    m_sandbox->clearRequests();
    QTRY_VERIFY_WITH_TIMEOUT(asked(bigId), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(asked(smallId), 10000);
    m_app->quit();
    m_sandbox->clearRequests();
    QTest::qWait(2500);
    QCOMPARE(m_sandbox->requests().size(), 0);
}

// A course kept on disk shows its figure while Canvas does not answer.
void TestHomeScreens::figuresFromKeptCopy() {
    QVERIFY(startApp(followedPreferences()));
    // The figure once the work is read, not while only the lists are.
    QTRY_VERIFY_WITH_TIMEOUT(queueOf(bigId) > 0 &&
                                 waitingOf(bigId).startsWith(QString::number(queueOf(bigId))),
                             20000);
    const QString shown = waitingOf(bigId);
    // Let the copy reach the disk.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_app->dataDirectory()), 5000);
    QTest::qWait(2500);
    m_app->quit();

    m_sandbox->failNext(QStringLiteral("."), Failure::hanging(), -1);
    QVERIFY(m_app->launch());
    QTRY_COMPARE_WITH_TIMEOUT(waitingOf(bigId), shown, 10000);
    m_sandbox->clearFailures();
}

// My queue lists the user's work of both courses, oldest first, anonymous
// work by its anonymous id, each row opening SpeedGrader as the course's
// queue page does.
void TestHomeScreens::myQueueAcrossCourses() {
    QVERIFY(startApp(followedPreferences()));
    QTRY_VERIFY_WITH_TIMEOUT(!waitingOf(smallId).isEmpty(), 20000);
    claimSmallCourse();
    QTRY_VERIFY_WITH_TIMEOUT(waitingOf(smallId).startsWith(QStringLiteral("4 to grade")), 5000);

    QVERIFY(m_app->click("myQueueButton"));
    QTRY_COMPARE(m_app->currentPage(), QString("myQueuePage"));
    auto* model = qobject_cast<QAbstractItemModel*>(m_app->find("myQueueModel"));
    QVERIFY(model);
    QCOMPARE(std::size_t(model->rowCount()), queueOf(bigId) + 4);
    const QHash<int, QByteArray> roles = model->roleNames();
    const auto roleOf = [&](const QByteArray& name) { return roles.key(name); };

    QSet<QString> courses;
    QString previous;
    int anonymousRow = -1;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex at = model->index(row, 0);
        courses << at.data(roleOf("courseName")).toString();
        const QString submitted = at.data(roleOf("submittedAt")).toString();
        QVERIFY2(previous <= submitted, qPrintable(previous + " > " + submitted));
        previous = submitted;
        QVERIFY(!at.data(roleOf("assignmentName")).toString().isEmpty());
        if (at.data(roleOf("title")).toString().startsWith("Anonymous student ("))
            anonymousRow = row;
    }
    QCOMPARE(courses, (QSet<QString>{seeded::courseName, "Research Methods Seminar"}));
    QVERIFY2(anonymousRow >= 0, "no anonymous work in the queue");

    QMetaObject::invokeMethod(m_app->find("myQueueModel"), "openInSpeedGrader",
                              Q_ARG(int, anonymousRow));
    QTRY_COMPARE(m_browser.urls.size(), 1);
    const QUrl url = m_browser.urls.first();
    QCOMPARE(url.path(), QStringLiteral("/courses/31207/gradebook/speed_grader"));
    const QUrlQuery query(url);
    QVERIFY(query.hasQueryItem("anonymous_id"));
    QVERIFY(!query.hasQueryItem("student_id"));
    const QString title =
        model->index(anonymousRow, 0).data(roleOf("title")).toString();
    QCOMPARE(title, QStringLiteral("Anonymous student (%1)").arg(query.queryItemValue("anonymous_id")));
}

// Ctrl+M opens My queue; its list is one Tab stop; Enter opens the current
// row in SpeedGrader; Escape goes back home.
void TestHomeScreens::myQueueByKeyboard() {
    QVERIFY(startApp(followedPreferences()));
    QTRY_VERIFY_WITH_TIMEOUT(!waitingOf(bigId).isEmpty(), 20000);
    m_app->window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_app->window()));
    QTest::keyClick(m_app->window(), Qt::Key_M, Qt::ControlModifier);
    QTRY_COMPARE(m_app->currentPage(), QString("myQueuePage"));
    QTRY_VERIFY(!m_app->find("pageStack")->property("busy").toBool());
    QQuickItem* list = m_app->item("myQueueList");
    QVERIFY(list);
    QTRY_VERIFY(list->hasActiveFocus());
    QTest::keyClick(m_app->window(), Qt::Key_Down);
    QTest::keyClick(m_app->window(), Qt::Key_Return);
    QTRY_COMPARE(m_browser.urls.size(), 1);
    QCOMPARE(m_browser.urls.first().path(), QStringLiteral("/courses/31207/gradebook/speed_grader"));
    // Tab leaves the list whole: it is one stop.
    QTest::keyClick(m_app->window(), Qt::Key_Tab);
    QVERIFY(!list->hasActiveFocus());
    QTest::keyClick(m_app->window(), Qt::Key_Escape);
    QTRY_COMPARE(m_app->currentPage(), QString("homePage"));
    // Tab reaches the home page's button, and Space on it opens the page again.
    QQuickItem* button = m_app->item("myQueueButton");
    for (int i = 0; i < 30 && !button->hasActiveFocus(); ++i)
        QTest::keyClick(m_app->window(), Qt::Key_Tab);
    QVERIFY(button->hasActiveFocus());
    QTest::keyClick(m_app->window(), Qt::Key_Space);
    QTRY_COMPARE(m_app->currentPage(), QString("myQueuePage"));
}

QTEST_MAIN(TestHomeScreens)
#include "tst_home_screens.moc"
