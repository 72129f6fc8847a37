// What the screens show while the application waits on Canvas: the title
// bar's progress bar soon after a press, controls that would send the same
// request again held back until the reply, against a slow Canvas sandbox.
#include "canvas_sandbox.h"
#include "course/course_info.h"
#include "views/shell/scene_graph_backend.h"
#include "screen_fixture.h"
#include "seeded_ids.h"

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

const QString courseId = velmora::test::seeded::courseId;
// Every reply of the sandbox takes this long: longer than the bar's delay.
constexpr int latencyMs = 300;
// The bar shows this soon after a press at the latest.
constexpr int feedbackMs = 200;

} // namespace

class TestBusyScreens : public QObject, velmora::test::ScreenFixture {
    Q_OBJECT
public:
    TestBusyScreens()
        : ScreenFixture(QStringLiteral("VelmoraBusyScreens")) {}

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

};

void TestBusyScreens::initTestCase() {
    if (const QString why = velmora::test::screensUnavailable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY(startScreens());
}

void TestBusyScreens::init() {
    renewApp();
}

void TestBusyScreens::cleanup() {
    endApp();
    // A claim's upload changed the course's files: every test starts from the seed.
    QVERIFY(reseed());
}

void TestBusyScreens::launch(bool openCourse) {
    QVERIFY(startApp());
    m_app->window()->resize(1600, 1200);
    if (openCourse) {
        enterCourse();
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_app->notifier().courseInfo(courseId.toStdString())->ungradedSubmissions().empty(),
            10000);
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
    // A student's row further down is scrolled to first, as the user would.
    if (control.startsWith("claimLabel_"))
        QVERIFY(m_app->scrollTo("studentsList", control.section('_', 1)));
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
