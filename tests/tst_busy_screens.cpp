// What the screens show while the application waits on Canvas: the title
// bar's progress bar soon after a press, controls that would send the same
// request again held back until the reply, against a slow Canvas sandbox.
#include "canvas_sandbox.h"
#include "course/course_info.h"
#include "views/shell/scene_graph_backend.h"
#include "screen_harness.h"

#include <QElapsedTimer>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using velmora::sandbox::CanvasSandbox;
using velmora::test::isShown;
using velmora::test::ScreenHarness;

namespace {

const QString courseId = QStringLiteral("31207");
const QByteArray oneCourse =
    R"({"courses":[{"id":"31207","name":"Software Engineering 2026"}],"favorites":[]})";
// Every reply of the sandbox takes this long: longer than the bar's delay.
constexpr int latencyMs = 300;
// The bar shows this soon after a press at the latest.
constexpr int feedbackMs = 200;

} // namespace

class TestBusyScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void pressShowsBusyAtOnce_data();
    void pressShowsBusyAtOnce();

private:
    void launch(bool openCourse);
    // The busy bar in the title bar of the page on top.
    QQuickItem* busyBar() const {
        return qobject_cast<QQuickItem*>(
            velmora::test::findUnder(m_app->find(m_app->currentPage()), "busyBar"));
    }
    int requestsMatching(const QString& method, const QString& pattern) const {
        const QRegularExpression re(pattern);
        int count = 0;
        for (const auto& request : m_sandbox->requests())
            count += request.method == method.toLatin1() && re.match(request.path).hasMatch();
        return count;
    }
    // Waits until nothing has been under way for a while.
    void settle() {
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().client().busy(), 20000);
        QTest::qWait(300);
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().client().busy(), 20000);
    }

    std::unique_ptr<CanvasSandbox> m_sandbox;
    std::unique_ptr<ScreenHarness> m_app;
    int m_serial = 0;
};

void TestBusyScreens::initTestCase() {
    if (const QString why = velmora::test::screensUnavailable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    velmora::test::prepareScreens();
    m_sandbox = std::make_unique<CanvasSandbox>();
    QVERIFY2(m_sandbox->start(), qPrintable(m_sandbox->errorString()));
}

void TestBusyScreens::init() {
    m_app = std::make_unique<ScreenHarness>(
        velmora::test::serviceName(QStringLiteral("VelmoraBusyScreens"), ++m_serial),
        m_sandbox->caFile());
}

void TestBusyScreens::cleanup() {
    m_sandbox->setLatency(0);
    m_app.reset();
    // A claim's upload changed the course's files: every test starts from the seed.
    QVERIFY(m_sandbox->loadData(CanvasSandbox::defaultSeedFile()));
    m_sandbox->clearRequests();
}

void TestBusyScreens::launch(bool openCourse) {
    m_app->writePreferences(oneCourse);
    m_app->store(m_sandbox->host(), m_sandbox->token());
    QVERIFY(m_app->launch());
    m_app->window()->resize(1600, 1200);
    if (openCourse) {
        QVERIFY(m_app->click("courseRow_" + courseId));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->currentPage(), QString("singleCoursePage"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_app->notifier().courseInfo(courseId.toStdString())->ungradedSubmissions().empty(),
            10000);
        QTRY_VERIFY(!m_app->find("pageStack")->property("busy").toBool());
        QTRY_VERIFY(!m_app->find("progressDialog")->property("visible").toBool());
    }
    settle();
    m_sandbox->clearRequests();
}

void TestBusyScreens::pressShowsBusyAtOnce_data() {
    QTest::addColumn<bool>("onCoursePage");
    QTest::addColumn<QString>("control");
    // Whether the control is held back until the reply; a second press
    // (and F5) then sends nothing more.
    QTest::addColumn<bool>("heldBack");
    // The request the press sends, by method and path, and how often.
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("sent");

    QTest::newRow("Reload Courses") << false << "reloadButton" << true << "GET"
                                    << "^/api/v1/courses$" << 1;
    // Claims queue through the one change door: never held back. The upload
    // announces the file to Canvas once.
    QTest::newRow("claim tap") << true << "claimLabel_50441" << false << "POST"
                               << "^/api/v1/courses/31207/files$" << 1;
}

void TestBusyScreens::pressShowsBusyAtOnce() {
    QFETCH(bool, onCoursePage);
    QFETCH(QString, control);
    QFETCH(bool, heldBack);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(int, sent);

    launch(onCoursePage);
    QVERIFY(!QTest::currentTestFailed());
    QQuickItem* bar = busyBar();
    QVERIFY(bar);
    QVERIFY(!isShown(bar));
    QQuickItem* button = m_app->shownItem(control);
    QVERIFY(button);

    m_sandbox->setLatency(latencyMs);
    QElapsedTimer pressed;
    pressed.start();
    QVERIFY(m_app->click(button));
    if (heldBack) {
        QVERIFY(!button->isEnabled());
        QVERIFY(m_app->click(button));
        QTest::keyClick(m_app->window(), Qt::Key_F5);
    }
    QTRY_VERIFY_WITH_TIMEOUT(isShown(bar), feedbackMs);
    QVERIFY2(pressed.elapsed() <= feedbackMs, qPrintable(QString::number(pressed.elapsed())));

    // Gone with the last reply; the control is back.
    QTRY_VERIFY_WITH_TIMEOUT(!isShown(bar), 15000);
    QVERIFY(!m_app->notifier().client().busy());
    QVERIFY(button->isEnabled());
    QCOMPARE(requestsMatching(method, path), sent);
}

QTEST_MAIN(TestBusyScreens)
#include "tst_busy_screens.moc"
