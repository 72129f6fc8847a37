// The screens of the home page, the server settings form, the course list and
// the course page, driven like a user does: real QML, mouse and keys, against
// the Canvas sandbox.
#include "await_task.h"
#include "canvas_sandbox.h"
#include "course/course_cache.h"
#include "course/course_info.h"
#include "support/failure_text.h"
#include "held_data.h"
#include "views/shell/scene_graph_backend.h"
#include "screen_fixture.h"
#include "seeded_ids.h"
#include "test_data.h"
#include "views/course/single_course_page_state.h"

#include <QElapsedTimer>
#include <QQuickStyle>
#include <QSettings>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>

// Runs the whole application against a sandbox server that lives for the entire run, with a new
// harness for each test. A test first puts credentials or preferences in place, then launches,
// acts on items by object name, and waits on conditions because loading and page changes are
// asynchronous. Results are read from QML properties, from the notifier behind the pages and from
// the sandbox's request log, which is how a test shows that something was not requested. What the
// application should find at start-up has to be written before the launch.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using namespace std::chrono_literals;
using velmora::sandbox::CanvasSandbox;
using velmora::sandbox::Failure;
using velmora::test::heldData;
using velmora::test::isShown;
using velmora::test::ScreenHarness;

namespace {

const QString largeCourse = velmora::test::seeded::courseId;
const QString largeCourseName = velmora::test::seeded::courseName;
const QString smallCourse = velmora::test::seeded::smallCourseId;
const QByteArray twoCourses =
    velmora::test::testData(QStringLiteral("preferences_two_courses.json"));

// Counts over the log since it was last cleared. The pattern is searched for anywhere in the path,
// so callers anchor it themselves: "^/api/v1/courses$" counts only the course list, while
// "/courses/31188/" counts whatever lies below that course.
int requestsMatching(const CanvasSandbox& sandbox, const QString& pattern) {
    const QRegularExpression re(pattern);
    int count = 0;
    for (const auto& request : sandbox.requests())
        if (re.match(request.path).hasMatch())
            ++count;
    return count;
}

} // namespace

class TestScreens : public QObject, velmora::test::ScreenFixture {
    Q_OBJECT
public:
    TestScreens()
        : ScreenFixture(QStringLiteral("VelmoraScreens")) {}

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void credentialCheck_data();
    void credentialCheck();
    void failedStartupIsShown();
    void settingsValidation();
    void settingsTry_data();
    void settingsTry();
    void favouritesAndFilter();
    void keysGoBackAndReload();
    void windowPlacementIsRemembered();
    void courseOpensBehindDialog();
    void reopenedCourseShowsAtOnce_data();
    void reopenedCourseShowsAtOnce();
    void failedLoadReports();
    void failedReloadReports_data();
    void failedReloadReports();
    void coursePageLayout();
    void reloadsStopWhenPageCloses();
    void failedRefreshClearedBySuccess();
    void failuresClearedByUpload();

private:
    // The application on its stores, the sandbox's host and token stored.
    ScreenHarness& app();
    QObject* snackBar() const { return m_app->find("snackBar"); }
    QString snackText() const { return snackBar()->property("text").toString(); }
    bool snackOpen() const { return snackBar()->property("opened").toBool(); }
    QQuickItem* backButton(const QString& page) const {
        return qobject_cast<QQuickItem*>(
            velmora::test::findUnder(m_app->find(page), QStringLiteral("backButton")));
    }
    int listCount() const { return m_app->find("courseList")->property("count").toInt(); }
    QString text(const QString& name) const {
        return m_app->find(name)->property("text").toString();
    }
    // Presses "Reload Courses" and waits for the list to fill.
    void reloadCourses();
    // Starts the application on both courses, opens the large one, waits
    // until all its loads have ended and goes back to the course list.
    void openLargeCourseAndLeave();
    // The case changed the sandbox's files.
    bool m_uploaded = false;

};

void TestScreens::openLargeCourseAndLeave() {
    const std::string id = largeCourse.toStdString();
    m_app->writePreferences(twoCourses);
    app();
    QVERIFY(m_app->click("courseRow_" + largeCourse));
    QTRY_COMPARE_WITH_TIMEOUT(m_app->depth(), 2, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().courseInfo(id)->ungradedSubmissions().empty(),
                             10000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().client().busy(), 10000);
    QTRY_VERIFY(!m_app->find("pageStack")->property("busy").toBool());
    QTRY_VERIFY(!m_app->find("progressDialog")->property("visible").toBool());
    QVERIFY(m_app->click(backButton("singleCoursePage")));
    QTRY_COMPARE(m_app->depth(), 1);
}

void TestScreens::initTestCase() {
    if (const QString why = velmora::test::screensUnavailable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY(startScreens());
}

void TestScreens::init() {
    renewApp();
}

void TestScreens::cleanup() {
    endApp();
    if (std::exchange(m_uploaded, false))
        QVERIFY(reseed());
    SingleCoursePageState::setReloadIntervalsForTesting(0ms, 0ms);
}

// With both credentials stored the settings page does not open by itself, so tests that call this
// begin on the home page. Preferences have to be written before the call.
ScreenHarness& TestScreens::app() {
    m_app->store(m_sandbox->host(), m_sandbox->token());
    // QVERIFY cannot be used here, since it leaves with a plain return and this function returns a
    // reference. qFatal ends the whole run instead.
    if (!m_app->launch())
        qFatal("the window did not show");
    return *m_app;
}

// A failed check returns from this helper only; the calling test is marked as failed but carries
// on with its next line.
void TestScreens::reloadCourses() {
    QVERIFY(m_app->click("reloadButton"));
    // Tells that the reload has arrived only if the list was empty before. With rows already
    // showing, it would pass at once.
    QTRY_VERIFY_WITH_TIMEOUT(listCount() > 0, 10000);
    QVERIFY(m_app->shownItem("courseRow_" + largeCourse));
}

// The optional columns keep "not stored" apart from "stored but empty". Only the first makes the
// settings page open: a host with an empty token has both values present, so the page stays
// closed.
void TestScreens::credentialCheck_data() {
    QTest::addColumn<std::optional<QString>>("host");
    QTest::addColumn<std::optional<QString>>("token");
    QTest::addColumn<bool>("opens");

    const std::optional<QString> none;
    const std::optional<QString> host("canvas.example.edu");
    const std::optional<QString> token("stored-token");
    QTest::newRow("nothing stored") << none << none << true;
    QTest::newRow("no token") << host << none << true;
    QTest::newRow("no host") << none << token << true;
    QTest::newRow("both stored") << host << token << false;
    QTest::newRow("empty token counts as stored") << host << std::optional<QString>("") << false;
}

// Launches with the credentials of the row and checks whether the settings page comes up by
// itself, and that it does so no more than once.
void TestScreens::credentialCheck() {
    QFETCH(std::optional<QString>, host);
    QFETCH(std::optional<QString>, token);
    QFETCH(bool, opens);

    m_app->store(host, token);
    QVERIFY(m_app->launch());
    // The check waits for the start-up load, not for a fixed time.
    QTRY_VERIFY(m_app->notifier().ready());

    if (!opens) {
        // That a page does not open cannot be waited for, so the test gives it half a second to
        // appear and then checks that the home page is still alone on the stack.
        QTest::qWait(500);
        QCOMPARE(m_app->depth(), 1);
        QCOMPARE(m_app->currentPage(), QString("homePage"));
        QCOMPARE(m_app->currentTitle(), QString("Velmora"));
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_app->depth(), 2, 3000);
    QCOMPARE(m_app->currentPage(), QString("serverPrefsView"));
    QTRY_COMPARE(m_app->currentTitle(), QString("Preferences"));

    // The fields open with what the application state holds; the token masked.
    QQuickItem* hostField = m_app->shownItem("hostnameField");
    QQuickItem* tokenField = m_app->item("tokenField");
    // A value that was not stored shows as an empty field: in the row "no host" this field is
    // empty and the token field holds "stored-token".
    QCOMPARE(hostField->property("text").toString(), host.value_or(QString()));
    QCOMPARE(tokenField->property("text").toString(), token.value_or(QString()));
    // TextInput.Password and TextInput.Normal.
    QCOMPARE(tokenField->property("echoMode").toInt(), 2);
    QCOMPARE(hostField->property("echoMode").toInt(), 0);

    // Once only: neither later nor after leaving with the back control.
    QTest::qWait(800);
    QCOMPARE(m_app->depth(), 2);
    QVERIFY(m_app->click(backButton("serverPrefsView")));
    QTRY_COMPARE(m_app->depth(), 1);
    // Back on the home page the credentials are still missing, so a check that ran again would
    // reopen the settings page within this second.
    QTest::qWait(1000);
    QCOMPARE(m_app->depth(), 1);
    QCOMPARE(m_app->currentPage(), QString("homePage"));
}

// The credentials are stored so that the settings page does not open by itself; the click further
// down is then what brings it up.
void TestScreens::failedStartupIsShown() {
    // The data directory cannot be made: a file stands where it should be.
    m_app->store(m_sandbox->host(), m_sandbox->token());
    // The directory has to go first, because a file cannot be created under a path that is still a
    // directory.
    QDir(m_app->dataDirectory()).removeRecursively();
    QFile blocker(m_app->dataDirectory());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QVERIFY(m_app->launch());
    QTRY_VERIFY(m_app->notifier().ready());
    // Start-up goes on without the directory, and says so with the reason.
    QTRY_VERIFY(snackOpen());
    QVERIFY2(snackText().contains("cannot be saved") &&
                 snackText().contains(m_app->dataDirectory()),
             qPrintable(snackText()));
    // The settings page stays one tap away.
    QVERIFY(m_app->click("settingsButton"));
    QTRY_COMPARE(m_app->currentPage(), QString("serverPrefsView"));
    QFile::remove(m_app->dataDirectory());
}

// Nothing is stored, so the settings page opens without a click. The form then goes through three
// states: both fields empty, both filled but not submitted, and one emptied again.
void TestScreens::settingsValidation() {
    QVERIFY(m_app->launch());
    QTRY_COMPARE_WITH_TIMEOUT(m_app->currentPage(), QString("serverPrefsView"), 3000);
    QVERIFY(m_app->shownItem("submitButton"));
    QQuickItem* hostError = m_app->item("hostnameFieldError");
    QQuickItem* tokenError = m_app->item("tokenFieldError");
    QVERIFY(!isShown(hostError));
    QVERIFY(!isShown(tokenError));

    // Both empty: both texts, nothing stored, nothing sent.
    QVERIFY(m_app->click("submitButton"));
    QVERIFY(isShown(hostError));
    QVERIFY(isShown(tokenError));
    QCOMPARE(hostError->property("text").toString(), QString("No hostname provided"));
    QCOMPARE(tokenError->property("text").toString(), QString("No token provided"));
    QVERIFY(!m_app->notifier().server());
    QVERIFY(!m_app->notifier().token());

    // Typing checks nothing but clears the field's error text, and Enter in a
    // field does not submit.
    QVERIFY(m_app->type("hostnameField", m_sandbox->host()));
    QTest::keyClick(m_app->window(), Qt::Key_Return);
    QVERIFY(!isShown(hostError));
    QVERIFY(isShown(tokenError));
    QVERIFY(m_app->type("tokenField", m_sandbox->token()));
    // Qt tells the main Return key from the Enter key of the keypad, so both are tried.
    QTest::keyClick(m_app->window(), Qt::Key_Return);
    QTest::keyClick(m_app->window(), Qt::Key_Enter);
    // Gives a wrongly triggered submit time to reach the sandbox before its log is checked. The
    // log must be quite empty, as nothing in this test may send a request.
    QTest::qWait(300);
    QVERIFY(!isShown(tokenError));
    QVERIFY(!m_app->notifier().server());
    QCOMPARE(m_sandbox->requests().size(), 0);
    QCOMPARE(m_app->currentPage(), QString("serverPrefsView"));

    // One field empty: only its text.
    QQuickItem* tokenField = m_app->item("tokenField");
    // Emptied through the property instead of the keyboard; the hostname typed earlier stays, so
    // only the token's error may show.
    tokenField->setProperty("text", QString());
    QVERIFY(m_app->click("submitButton"));
    QVERIFY(!isShown(hostError));
    QVERIFY(isShown(tokenError));
    QVERIFY(!m_app->notifier().server());
    // Looks for the key in the settings file itself, so that a host stored as an empty string
    // would be noticed too.
    QCOMPARE(QSettings(m_app->options().settingsFile, QSettings::IniFormat)
                 .contains(ServerInfoNotifier::serverKey),
             false);
}

void TestScreens::settingsTry_data() {
    QTest::addColumn<QString>("host"); // empty: the sandbox's
    QTest::addColumn<bool>("goodToken");
    QTest::addColumn<QString>("reason"); // empty: the try succeeds

    QTest::newRow("good") << QString() << true << QString();
    QTest::newRow("wrong token") << QString() << false << "Token refused";
    // No name under .invalid resolves anywhere.
    QTest::newRow("unknown host") << "velmora-sandbox.invalid" << true << "Host not found";
    // Port 1 on loopback: nobody listens.
    QTest::newRow("closed port") << "127.0.0.1:1" << true << "Connection refused";
}

void TestScreens::settingsTry() {
    QFETCH(QString, host);
    QFETCH(bool, goodToken);
    QFETCH(QString, reason);
    if (host.isEmpty())
        host = m_sandbox->host();
    const QString token = goodToken ? m_sandbox->token() : QStringLiteral("wrong-token");
    const bool works = reason.isEmpty();

    // A course known from an earlier run.
    m_app->writePreferences(R"({"courses":[{"id":"1","name":"Old course"}],"favorites":[]})");
    if (works) {
        // Nothing stored: the settings page opens by itself.
        QVERIFY(m_app->launch());
    } else {
        // A working host and token are stored, and stay so.
        app();
        QTRY_VERIFY(m_app->notifier().ready());
        QVERIFY(m_app->click("settingsButton"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_app->currentPage(), QString("serverPrefsView"), 3000);
    QVERIFY(m_app->shownItem("submitButton"));
    m_app->item("hostnameField")->setProperty("text", QString());
    m_app->item("tokenField")->setProperty("text", QString());
    QVERIFY(m_app->type("hostnameField", host));
    QVERIFY(m_app->type("tokenField", token));
    QVERIFY(m_app->click("submitButton"));

    if (works) {
        QTRY_COMPARE_WITH_TIMEOUT(m_app->depth(), 1, 10000);
        QCOMPARE(m_app->currentPage(), QString("homePage"));
        QVERIFY(!snackOpen());
        // The list follows the new sign-in by itself, and says whose it is.
        QTRY_VERIFY_WITH_TIMEOUT(m_app->shownItem("courseRow_" + largeCourse), 10000);
        QCOMPARE(requestsMatching(*m_sandbox, "^/api/v1/courses$"), 1);
        QVERIFY(!m_app->item("courseRow_1"));
        QCOMPARE(m_app->shownItem("signedInText")->property("text").toString(),
                 "Signed in as Beatriz Mueller on " + m_sandbox->host());
        QCOMPARE(m_app->notifier().token(), token);
        return;
    }

    QTRY_VERIFY_WITH_TIMEOUT(snackOpen(), 10000);
    QElapsedTimer shown;
    shown.start();
    QCOMPARE(snackText(), QString("Either hostname or token is incorrect!"));
    // The same words on the form, and why beneath them.
    QCOMPARE(m_app->shownItem("rejectedHeading")->property("text").toString(),
             QString("Either hostname or token is incorrect!"));
    const QString why = m_app->shownItem("rejectedReason")->property("text").toString();
    QVERIFY2(why.startsWith(reason), qPrintable(why));
    QVERIFY2(!why.contains(token), qPrintable(why));
    QCOMPARE(m_app->currentPage(), QString("serverPrefsView"));
    QCOMPARE(m_app->item("hostnameField")->property("text").toString(), host);
    QCOMPARE(m_app->item("tokenField")->property("text").toString(), token);
    if (!goodToken) {
        // Four seconds on screen.
        QTRY_VERIFY_WITH_TIMEOUT(!snackOpen(), 6000);
        QVERIFY2(shown.elapsed() > 3700 && shown.elapsed() < 4700,
                 qPrintable(QString::number(shown.elapsed())));
    }
    // Editing a field takes the reason away.
    QVERIFY(m_app->type("tokenField", QStringLiteral("x")));
    QTRY_VERIFY(!isShown(m_app->item("rejectedReason")));

    // The app goes on with what was stored: the course list still loads.
    QCOMPARE(m_app->notifier().server(), m_sandbox->host());
    QCOMPARE(m_app->notifier().token(), m_sandbox->token());
    QVERIFY(m_app->click(backButton("serverPrefsView")));
    QTRY_COMPARE(m_app->depth(), 1);
    reloadCourses();

    // And a new start reads the working values back from the keyring.
    m_app->quit();
    ServerInfoNotifier restarted(m_app->options());
    QSignalSpy loaded(&restarted, &ServerInfoNotifier::changed);
    QVERIFY(loaded.wait(10000));
    QCOMPARE(restarted.server(), m_sandbox->host());
    QCOMPARE(restarted.token(), m_sandbox->token());
}

void TestScreens::keysGoBackAndReload() {
    app();
    QTRY_VERIFY(m_app->notifier().ready());
    // Activation is up to the window system and comes later, so the test waits for it before
    // sending keys to the window.
    m_app->window()->requestActivate();
    QTRY_VERIFY(m_app->window()->isActive());
    // Ctrl+R and F5 reload what the page shows: here the course list.
    m_sandbox->clearRequests();
    QTest::keyClick(m_app->window(), Qt::Key_R, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(requestsMatching(*m_sandbox, "^/api/v1/courses$"), 1, 10000);
    // Waiting for rows lets the answer to the first reload arrive before F5 asks for a second one,
    // so the two do not overlap.
    QTRY_VERIFY(listCount() > 0);
    QTest::keyClick(m_app->window(), Qt::Key_F5);
    QTRY_COMPARE_WITH_TIMEOUT(requestsMatching(*m_sandbox, "^/api/v1/courses$"), 2, 10000);

    // Escape and Alt+Left go back one page; on the first page nothing happens.
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Escape, Qt::NoModifier}, std::pair{Qt::Key_Left, Qt::AltModifier}}) {
        QVERIFY(m_app->click("settingsButton"));
        QTRY_COMPARE(m_app->currentPage(), QString("serverPrefsView"));
        // The depth changes while the page transition may still be running. Waiting for the stack
        // to come to rest keeps the key from arriving in the middle of it.
        QTRY_VERIFY(!m_app->find("pageStack")->property("busy").toBool());
        QTest::keyClick(m_app->window(), key, modifiers);
        QTRY_COMPARE(m_app->depth(), 1);
        // The next round clicks the settings button on the home page, which has to be in place by
        // then.
        QTRY_VERIFY(!m_app->find("pageStack")->property("busy").toBool());
    }
    QTest::keyClick(m_app->window(), Qt::Key_Escape);
    QTest::qWait(200);
    QCOMPARE(m_app->currentPage(), QString("homePage"));
}

// Quits and launches the same harness, so the second start finds what the first one saved.
void TestScreens::windowPlacementIsRemembered() {
    app();
    m_app->window()->setGeometry(QRect(40, 30, 900, 650));
    // The window system may apply a new geometry with a delay, hence the wait here and again after
    // the second launch.
    QTRY_COMPARE(m_app->window()->size(), QSize(900, 650));
    QTest::qWait(500); // saved shortly after the change
    m_app->quit();

    QVERIFY(m_app->launch());
    QTRY_COMPARE(m_app->window()->size(), QSize(900, 650));
    QCOMPARE(m_app->window()->position(), QPoint(40, 30));
}

// Starts with credentials but no preferences, and follows the list from empty through loading,
// starring and filtering back to the full list.
void TestScreens::favouritesAndFilter() {
    app();
    // First start: nothing is known and nothing loads by itself.
    QCOMPARE(m_app->find("coursesHeading")->property("text").toString(), QString("All Courses"));
    QTest::qWait(800);
    QCOMPARE(listCount(), 0);
    QCOMPARE(m_app->depth(), 1);
    // An empty list says what to do next.
    QQuickItem* empty = m_app->shownItem("emptyCourses");
    QVERIFY(empty);
    QCOMPARE(empty->property("text").toString(), QString("No courses yet: press Reload Courses"));
    reloadCourses();
    QTRY_VERIFY(!empty->isVisible());
    const int all = listCount();
    QCOMPARE(all, int(m_app->notifier().courses().size()));
    // Three courses are needed: the first two get a star and the third shows the glyph of a row
    // without one.
    QVERIFY(all >= 3);

    QQuickItem* filter = m_app->shownItem("filterButton");
    QCOMPARE(filter->property("text").toString(), QString("Show Favorites"));
    QCOMPARE(filter->property("glyph").toString(), QString(QChar(0xe9f5)));

    // Two stars.
    const QString first = QString::fromStdString(m_app->notifier().courses()[0].id);
    const QString second = QString::fromStdString(m_app->notifier().courses()[1].id);
    QVERIFY(m_app->click("star_" + first));
    QVERIFY(m_app->click("star_" + second));
    QVERIFY(m_app->notifier().isFavorite(first.toStdString()));
    QTRY_COMPARE(m_app->item("star_" + first)->property("glyph").toString(),
                 QString(QChar(0xe838)));
    QCOMPARE(m_app->item("star_" + second)->property("glyph").toString(), QString(QChar(0xe838)));
    const QString third = QString::fromStdString(m_app->notifier().courses()[2].id);
    QCOMPARE(m_app->item("star_" + third)->property("glyph").toString(), QString(QChar(0xe83a)));

    // Favourites only; a filled star takes its course out of view at once.
    QVERIFY(m_app->click(filter));
    QCOMPARE(filter->property("text").toString(), QString("Show All"));
    QCOMPARE(filter->property("glyph").toString(), QString(QChar(0xe9f6)));
    QCOMPARE(listCount(), 2);
    QVERIFY(m_app->click("star_" + first));
    QCOMPARE(listCount(), 1);
    QVERIFY(!m_app->notifier().isFavorite(first.toStdString()));

    // Favourites are kept by course id across a reload.
    QVERIFY(m_app->click("reloadButton"));
    // The log has not been cleared since the start, so reloadCourses() accounts for the first
    // request and this click for the second.
    QTRY_COMPARE_WITH_TIMEOUT(requestsMatching(*m_sandbox, "^/api/v1/courses$"), 2, 5000);
    // The request is logged before its answer reaches the list, and the count was 1 already. Only
    // a pause lets a lost or added favourite show.
    QTest::qWait(200);
    QCOMPARE(listCount(), 1);
    QVERIFY(m_app->shownItem("courseRow_" + second));

    QVERIFY(m_app->click("star_" + second));
    QCOMPARE(listCount(), 0);
    QTRY_VERIFY(empty->isVisible());
    QCOMPARE(empty->property("text").toString(), QString("No favourites: star a course"));
    QVERIFY(m_app->click(filter));
    QCOMPARE(filter->property("text").toString(), QString("Show Favorites"));
    QCOMPARE(listCount(), all);
}

void TestScreens::courseOpensBehindDialog() {
    app();
    reloadCourses();
    // Slow enough to see the dialog and to try the list behind it.
    m_sandbox->setLatency(40);
    QObject* dialog = m_app->find("progressDialog");
    QVERIFY(!dialog->property("opened").toBool());

    QVERIFY(m_app->click("courseRow_" + largeCourse));
    QTRY_VERIFY(dialog->property("visible").toBool());
    QVERIFY(isShown(m_app->item("progressIndicator")));
    // The modal dialog keeps the list from being used: no second load.
    QTRY_VERIFY(dialog->property("opened").toBool());
    QVERIFY(m_app->click("courseRow_" + smallCourse));
    QVERIFY(m_app->click("reloadButton"));

    QTRY_COMPARE_WITH_TIMEOUT(m_app->depth(), 2, 30000);
    // The page comes only once everything is loaded.
    QVERIFY(!m_app->notifier().courseInfo(largeCourse.toStdString())->students().empty());
    QVERIFY(requestsMatching(*m_sandbox, "/courses/" + largeCourse + "/assignment_groups$") > 0);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QCOMPARE(m_app->currentPage(), QString("singleCoursePage"));
    QTRY_COMPARE(m_app->currentTitle(), largeCourseName + " (" + largeCourse + ")");
    QCOMPARE(requestsMatching(*m_sandbox, "/courses/" + smallCourse + "/"), 0);
    QCOMPARE(requestsMatching(*m_sandbox, "^/api/v1/courses$"), 1);
}

void TestScreens::reopenedCourseShowsAtOnce_data() {
    QTest::addColumn<bool>("restart"); // else opened again in the same run
    QTest::addColumn<bool>("failing"); // else the server is slow but answers

    QTest::newRow("held, slow server") << false << false;
    QTest::newRow("held, failing server") << false << true;
    QTest::newRow("kept, failing server") << true << true;
}

void TestScreens::reopenedCourseShowsAtOnce() {
    QFETCH(bool, restart);
    QFETCH(bool, failing);
    const std::string id = largeCourse.toStdString();
    openLargeCourseAndLeave();
    if (QTest::currentTestFailed())
        return;
    const QStringList held = heldData(*m_app->notifier().courseInfo(id));
    const QString students =
        QString("Students (%1)").arg(m_app->notifier().courseInfo(id)->students().size());
    if (restart) {
        QTest::qWait(1700); // the course is kept once its loads have settled
        m_app->quit();
        QVERIFY(m_app->launch());
    }

    // Far slower than showing a page: what shows at once comes from what is held.
    m_sandbox->setLatency(failing ? 100 : 800);
    if (failing)
        m_sandbox->failNext("/courses/" + largeCourse + "/(enrollments|students/submissions)$",
                            Failure::serverError(), -1);
    m_sandbox->clearRequests();
    QObject* dialog = m_app->find("progressDialog");
    QSignalSpy dialogShown(dialog, SIGNAL(visibleChanged()));
    QVERIFY(m_app->click("courseRow_" + largeCourse));
    QTRY_COMPARE_WITH_TIMEOUT(m_app->currentPage(), QString("singleCoursePage"), 1000);
    QTRY_COMPARE(m_app->find("studentsHeading")->property("text").toString(), students);
    if (!failing) {
        // Shown while the course is still being read anew, with the age of what shows.
        QVERIFY(isShown(m_app->item("refreshProgress")));
        QVERIFY(isShown(m_app->item("cachedText")));
    }

    if (failing) {
        QTRY_VERIFY_WITH_TIMEOUT(isShown(m_app->item("reloadProblem")), 10000);
        QVERIFY2(m_app->find("reloadProblem")->property("text").toString().contains("500"),
                 qPrintable(m_app->find("reloadProblem")->property("text").toString()));
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().client().busy(), 10000);
        // The page, what it shows and the age of it all stay.
        QTest::qWait(200);
        QCOMPARE(m_app->depth(), 2);
        QCOMPARE(m_app->currentPage(), QString("singleCoursePage"));
        QCOMPARE(heldData(*m_app->notifier().courseInfo(id)), held);
        QVERIFY(isShown(m_app->item("cachedText")));
        QVERIFY(!snackOpen());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!isShown(m_app->item("refreshProgress")), 20000);
        QVERIFY(requestsMatching(*m_sandbox, "/courses/" + largeCourse + "/enrollments$") > 0);
        // The age is now that of what was just read.
        QCOMPARE(m_app->find("cachedText")->property("text").toString(),
                 QString("Updated just now"));
        QVERIFY(!isShown(m_app->item("reloadProblem")));
    }
    QCOMPARE(dialogShown.count(), 0);
}

void TestScreens::failedLoadReports() {
    app();
    reloadCourses();
    // Set after the list has loaded, and it fails one request only, which is why the second click
    // below can succeed. The pattern does not touch "/courses/31207/assignment_groups", as
    // "/groups" must directly follow the id.
    m_sandbox->failNext("/courses/" + largeCourse + "/groups$", Failure::serverError());

    QVERIFY(m_app->click("courseRow_" + largeCourse));
    QTRY_VERIFY_WITH_TIMEOUT(snackOpen(), 10000);
    QCOMPARE(snackText(), "Could not load " + largeCourseName +
                              ": the server answered with status 500: An error occurred.");
    QTRY_VERIFY(!m_app->find("progressDialog")->property("visible").toBool());
    QCOMPARE(m_app->depth(), 1);
    QCOMPARE(m_app->currentPage(), QString("homePage"));

    // The list is usable again.
    QVERIFY(m_app->click("courseRow_" + largeCourse));
    QTRY_COMPARE_WITH_TIMEOUT(m_app->depth(), 2, 30000);
    QTRY_COMPARE(m_app->currentTitle(), largeCourseName + " (" + largeCourse + ")");
}

void TestScreens::failedReloadReports_data() {
    QTest::addColumn<bool>("revoked"); // else the server is unreachable
    QTest::addColumn<QString>("reason");

    QTest::newRow("revoked token") << true << QString::fromLatin1(tokenRefusedText);
    QTest::newRow("server unreachable") << false << "the server cannot be reached";
}

// The list is filled from the preferences before the launch, so a failed reload has two courses it
// could wrongly remove.
void TestScreens::failedReloadReports() {
    QFETCH(bool, revoked);
    QFETCH(QString, reason);

    m_app->writePreferences(twoCourses);
    if (revoked) {
        app();
        // Start-up does not ask for the course list, so the failure is still waiting when the
        // reload button is pressed.
        m_sandbox->failNext("^/api/v1/courses$", Failure::invalidToken());
    } else {
        m_app->store(QStringLiteral("localhost:1"), m_sandbox->token());
        QVERIFY(m_app->launch());
    }
    QTRY_COMPARE(listCount(), 2);

    QVERIFY(m_app->click("reloadButton"));
    QTRY_VERIFY_WITH_TIMEOUT(snackOpen(), 10000);
    QVERIFY2(snackText().startsWith("Could not reload the courses: " + reason),
             qPrintable(snackText()));
    // The list stays as it was.
    QCOMPARE(listCount(), 2);
    // A refused token comes with the way to a new one: the settings page.
    QQuickItem* action = m_app->item("snackBarAction");
    // A missing action and a hidden one both count as not offered, which is what the row "server
    // unreachable" expects.
    QCOMPARE(action && action->isVisible(), revoked);
    if (revoked) {
        QVERIFY(m_app->click(action));
        QTRY_COMPARE(m_app->currentPage(), QString("serverPrefsView"));
    }
    QCOMPARE(m_app->notifier().courses().size(), std::size_t(2));
}

// Compares position, size and heading of the four panels with values worked out from the window
// size, at two sizes.
void TestScreens::coursePageLayout() {
    m_app->writePreferences(twoCourses);
    app();
    m_app->window()->resize(1200, 800);
    QVERIFY(m_app->click("courseRow_" + smallCourse));
    QTRY_COMPARE_WITH_TIMEOUT(m_app->currentTitle(),
                              "Research Methods Seminar (" + smallCourse + ")", 20000);

    // Reading order: assignments, students (top row), staff, groups.
    const QStringList cells{"assignmentsCell", "studentsCell", "staffCell", "groupsCell"};
    const std::shared_ptr<CourseInfo> info =
        m_app->notifier().courseInfo(smallCourse.toStdString());
    QVERIFY(info);
    // In the same order as the cells, since check() pairs the two lists by index. The counts come
    // from the loaded course, so this has to follow the wait for the title.
    const QStringList headings{
        QString("Assignment Groups (%1)").arg(info->assignmentGroups().size()),
        QString("Students (%1)").arg(info->students().size()),
        QString("Course Staff (%1)").arg(info->staff().size()),
        QString("Student Groups (%1)").arg(info->groups().size())};
    QQuickItem* grid = m_app->shownItem("panelGrid");
    // Two columns, with rows 1/2.2 of the height: at 1200 by 800 a cell is 600 wide and about
    // 363.6 high, so two rows take about 727 of the 800. A failed check leaves only this lambda.
    auto check = [&](qreal width, qreal height) {
        const qreal cellWidth = width / 2;
        const qreal cellHeight = height / 2.2;
        for (int i = 0; i < cells.size(); ++i) {
            QQuickItem* cell = m_app->item(cells[i]);
            QVERIFY2(cell, qPrintable(cells[i]));
            // Measured from the grid, so whatever stands above or beside it in the window does not
            // shift the expected values.
            const QPointF at = cell->mapToItem(grid, QPointF(0, 0));
            // The remainder gives the column and the whole-number division the row: groupsCell has
            // index 3 and so belongs at one cell width and one cell height, (600, 363.6) in the
            // smaller window.
            QCOMPARE(at, QPointF((i % 2) * cellWidth, (i / 2) * cellHeight));
            QCOMPARE(cell->width(), cellWidth);
            QCOMPARE(cell->height(), cellHeight);
            const auto labels = cell->findChildren<QQuickItem*>();
            const bool headed = std::any_of(labels.begin(), labels.end(), [&](QQuickItem* label) {
                return label->property("text").toString() == headings[i];
            });
            QVERIFY2(headed, qPrintable(headings[i]));
        }
    };
    check(1200, 800);
    // Twice as wide as high; the panels follow the window.
    m_app->window()->resize(1600, 800);
    // The layout follows the resize with a delay; once this cell has half of 1600, the others are
    // checked without waiting.
    QTRY_COMPARE(m_app->item("staffCell")->width(), 800.0);
    check(1600, 800);
}

// Shortens both reload intervals, counts the reloads while the course page is open, and then
// checks that closing the page ends them.
void TestScreens::reloadsStopWhenPageCloses() {
    SingleCoursePageState::setReloadIntervalsForTesting(200ms, 350ms);
    m_app->writePreferences(twoCourses);
    app();
    // The file list is requested with each reload of the configuration, so its requests serve as
    // the count of those reloads.
    const QString config = "^/api/v1/courses/" + smallCourse + "/files$";
    const QString ungraded = "^/api/v1/courses/" + smallCourse + "/students/submissions$";
    // A periodic reload of the ungraded work asks only what was submitted since.
    const auto changeReloads = [&] {
        // The path alone does not tell a periodic reload from the full read at opening, as both
        // use the same one; the query item does.
        int count = 0;
        for (const auto& request : m_sandbox->requests())
            count += request.path.endsWith(u"/students/submissions") &&
                     request.query.hasQueryItem(QStringLiteral("submitted_since"));
        return count;
    };

    QVERIFY(m_app->click("courseRow_" + smallCourse));
    QTRY_COMPARE_WITH_TIMEOUT(m_app->depth(), 2, 20000);
    // Opening reads all the ungraded work at once, the configuration again too.
    const int configAtOpen = requestsMatching(*m_sandbox, config);
    QTRY_VERIFY(requestsMatching(*m_sandbox, ungraded) >= 1);
    QVERIFY(configAtOpen >= 1);
    QCOMPARE(changeReloads(), 0);

    QTest::qWait(1100);
    // The reads made while opening are taken off, leaving those of the timer.
    const int configTicks = requestsMatching(*m_sandbox, config) - configAtOpen;
    const int ungradedTicks = changeReloads();
    // 1100 ms hold 5.5 intervals of 200 ms and 3.1 of 350 ms. The ranges 4 to 7 and 2 to 4 allow
    // for timers that run late and for the time the checks above take.
    QVERIFY2(configTicks >= 4 && configTicks <= 7, qPrintable(QString::number(configTicks)));
    QVERIFY2(ungradedTicks >= 2 && ungradedTicks <= 4, qPrintable(QString::number(ungradedTicks)));

    QVERIFY(m_app->click(backButton("singleCoursePage")));
    QTRY_COMPARE(m_app->depth(), 1);
    // Requests already on their way when the page closes may still arrive, so the baseline is
    // taken after a pause.
    QTest::qWait(300);
    const int after = requestsMatching(*m_sandbox, "/courses/" + smallCourse + "/");
    // Long enough for six configuration reloads and three of the ungraded work, so a timer left
    // running would raise the count.
    QTest::qWait(1200);
    QCOMPARE(requestsMatching(*m_sandbox, "/courses/" + smallCourse + "/"), after);
}

void TestScreens::failedRefreshClearedBySuccess() {
    // A tick soon enough to try again within the case.
    SingleCoursePageState::setReloadIntervalsForTesting(1500ms, 0ms);
    const std::string id = largeCourse.toStdString();
    openLargeCourseAndLeave();
    if (QTest::currentTestFailed())
        return;
    QTest::qWait(1700); // the course is kept once its loads have settled
    m_app->quit();

    // The kept copy is two hours old.
    QFile kept(CourseCache(m_app->dataDirectory(), m_sandbox->host()).filePath(id));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QString content = QString::fromUtf8(kept.readAll());
    kept.close();
    const QString earlier =
        QDateTime::currentDateTimeUtc().addSecs(-2 * 3600 - 60).toString(Qt::ISODateWithMs);
    content.replace(QRegularExpression(R"re("saved_at":"[^"]*")re"),
                    "\"saved_at\":\"" + earlier + "\"");
    QVERIFY(kept.open(QIODevice::WriteOnly | QIODevice::Truncate));
    kept.write(content.toUtf8());
    kept.close();

    // Reading the course anew fails (the home page's background refresh of
    // the course, opened lately, too) until the page has said so; the server
    // then answers again.
    m_sandbox->failNext("/courses/" + largeCourse + "/enrollments$", Failure::serverError(), -1);
    QVERIFY(m_app->launch());
    QVERIFY(m_app->click("courseRow_" + largeCourse));
    QTRY_COMPARE_WITH_TIMEOUT(m_app->currentPage(), QString("singleCoursePage"), 3000);
    QTRY_VERIFY_WITH_TIMEOUT(isShown(m_app->item("reloadProblem")), 10000);
    QVERIFY2(text("reloadProblem").startsWith("Bringing the course up to date failed"),
             qPrintable(text("reloadProblem")));
    QCOMPARE(text("cachedText"), QString("Updated 2 hours ago"));
    m_sandbox->clearFailures();

    // The next tick reads it again: the failure goes, the age is the new one's.
    QTRY_VERIFY_WITH_TIMEOUT(!isShown(m_app->item("reloadProblem")), 10000);
    QTRY_COMPARE(text("cachedText"), QString("Updated just now"));
    QVERIFY(!m_app->notifier().cachedAt(id));
}

void TestScreens::failuresClearedByUpload() {
    openSeededCourse(QSize(1200, 800));
    QTRY_COMPARE(text("syncText"), QString("Saved to Canvas"));

    // The server fails the course's files: the reload and the upload.
    m_sandbox->failNext("/courses/" + largeCourse + "/files$", Failure::serverError(), -1);
    QVERIFY(QMetaObject::invokeMethod(m_app->find("singleCoursePageState"), "reloadNow"));
    QTRY_VERIFY_WITH_TIMEOUT(isShown(m_app->item("reloadProblem")), 10000);
    QVERIFY2(text("reloadProblem").startsWith("Reloading the grading configuration failed"),
             qPrintable(text("reloadProblem")));
    const QString elena = "50441";
    m_uploaded = true;
    QVERIFY(m_app->scrollTo("studentsList", elena));
    QVERIFY(m_app->click("claimLabel_" + elena));
    QTRY_VERIFY_WITH_TIMEOUT(text("syncText").startsWith("Not saved to Canvas: "), 10000);

    // Back again: the upload's success is the course's newest state, long
    // before the next reload is due.
    m_sandbox->clearFailures();
    QVERIFY(m_app->click("retrySyncButton"));
    QTRY_COMPARE_WITH_TIMEOUT(text("syncText"), QString("Saved to Canvas"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!isShown(m_app->item("reloadProblem")), 1000);
    QVERIFY(!isShown(m_app->item("retrySyncButton")));
    QVERIFY(isShown(m_app->item("cachedText")));
}

// Supplies main() with the application object the windows need. The moc output is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestScreens)
#include "tst_screens.moc"
