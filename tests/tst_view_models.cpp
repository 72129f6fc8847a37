// The screens' rules that live in C++: the course list's rows, stars and
// filter, the messages of failed loads, form validation, the credential check,
// the course page's title and cell size.
#include "views/shell/app_state.h"
#include "await_task.h"
#include "json/format_error.h"
#include "canvas/canvas_errors.h"
#include "support/local_errors.h"
#include "canvas_sandbox.h"
#include "views/home/course_list_model.h"
#include "support/failure_text.h"
#include "keychain_entry.h"
#include "model_fixture.h"
#include "app/server_info_notifier.h"
#include "views/settings/server_prefs_state.h"
#include "views/course/single_course_page_state.h"
#include "views/shell/window_placement.h"
#include "seeded_ids.h"
#include "test_data.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace velmora;
using velmora::sandbox::CanvasSandbox;
using velmora::sandbox::Failure;
using velmora::test::awaitTask;

namespace {

// Reads through the model's role as a view would, so the result shows the rows in their displayed
// order, after any filter.
QStringList ids(const QAbstractItemModel& model) {
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result << model.index(row, 0).data(CourseListModel::CourseIdRole).toString();
    return result;
}

// Looks only at rows that are shown. A favourite without a row, such as 77 in threeCourses,
// therefore does not appear here.
QStringList favourites(const QAbstractItemModel& model) {
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.index(row, 0).data(CourseListModel::FavoriteRole).toBool())
            result << model.index(row, 0).data(CourseListModel::CourseIdRole).toString();
    return result;
}

} // namespace

// One sandbox server serves the whole run, while the stores are renewed before each test and the
// application state is ended after it. Changes to the sandbox's data or its planned failures can
// thus reach later tests unless the test that made them puts them back.
class TestViewModels : public QObject, velmora::test::ModelFixture {
    Q_OBJECT
public:
    TestViewModels()
        : ModelFixture(QStringLiteral("VelmoraViewModels")) {}

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void courseRows_data();
    void courseRows();
    void starsAndFilter();
    void loadAndReloadOutcomes_data();
    void loadAndReloadOutcomes();
    void failureTexts_data();
    void failureTexts();
    void validation_data();
    void validation();
    void submitStoresWhatPassed();
    void notificationSwitchIsKept();
    void credentialsMissing_data();
    void credentialsMissing();
    void coursePageTitle_data();
    void coursePageTitle();
    void cellSize_data();
    void cellSize();
    void windowFitsTheScreen_data();
    void windowFitsTheScreen();
    void reloadFailuresShowOnce();
    void exposureShowsOnTheCoursePage();
    void reloadsDoNotOverlap();
    void settingsWithoutKeyring();
    void modelsWithoutState();

private:
    // A started application state whose preferences file holds `prefs`.
    void start(const QByteArray& prefs);

};

void TestViewModels::initTestCase() {
    // The returned text is the reason why the models cannot run here, and empty means they can.
    // Skipping in initTestCase skips every test of the class.
    if (const QString why = prepareModels(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY(startSandbox());
}

// QtTest calls this before each data row too, so no row sees preferences or credentials stored by
// the row before.
void TestViewModels::init() {
    QVERIFY(m_stores.renew());
}

// This also runs after a failed check has left a test early, so the next test does not meet a
// leftover application state.
void TestViewModels::cleanup() {
    endState();
}

// Tests that call this a second time with an empty array expect the settings stored by their first
// run to be still there.
void TestViewModels::start(const QByteArray& prefs) {
    startState(prefs);
}

// The stored order 9, 200, 10 is neither numeric, nor textual, nor by name, so any sorting in the
// model would show. The favourite 77 matches no course.
const QByteArray threeCourses =
    R"({"courses":[{"id":"9","name":"Nine"},{"id":"200","name":"Two hundred"},)"
    R"({"id":"10","name":"Ten"}],"favorites":["200","77"]})";

void TestViewModels::courseRows_data() {
    QTest::addColumn<QByteArray>("prefs");
    QTest::addColumn<bool>("favoritesOnly");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("starred");

    QTest::newRow("first start: nothing known")
        << QByteArray() << false << QStringList() << QStringList();
    QTest::newRow("all, in stored order")
        << threeCourses << false << QStringList{"9", "200", "10"} << QStringList{"200"};
    QTest::newRow("favourites only; an unknown favourite shows nothing")
        << threeCourses << true << QStringList{"200"} << QStringList{"200"};
    // With the filter on, having no favourites gives an empty list and does not fall back to
    // showing all courses.
    QTest::newRow("favourites only, none")
        << QByteArray(R"({"courses":[{"id":"1","name":"One"}],"favorites":[]})") << true
        << QStringList() << QStringList();
}

void TestViewModels::courseRows() {
    QFETCH(QByteArray, prefs);
    QFETCH(bool, favoritesOnly);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, starred);

    start(prefs);
    CourseListModel model;
    // The tester listens to the model's signals and fails the test when rows and signals disagree.
    // It has to exist before the first change to see them all.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    if (favoritesOnly)
        model.toggleFilter();
    QCOMPARE(model.favoritesOnly(), favoritesOnly);
    QCOMPARE(ids(model), rows);
    QCOMPARE(favourites(model), starred);
    // The label names what the next tap would do, not the current view, so it reads "Show All"
    // while only favourites are shown.
    QCOMPARE(model.filterLabel(), favoritesOnly ? QString("Show All") : QString("Show Favorites"));
    for (int row = 0; row < model.rowCount(); ++row) {
        // Indexing rows by the model's row is in range because the comparison of ids above would
        // already have ended the test on a different length.
        const std::string id = rows[row].toStdString();
        const auto course = std::find_if(m_notifier->courses().begin(), m_notifier->courses().end(),
                                         [&](const Course& c) { return c.id == id; });
        QCOMPARE(model.index(row, 0).data(CourseListModel::NameRole).toString(),
                 QString::fromStdString(course->name));
    }
}

void TestViewModels::starsAndFilter() {
    start(threeCourses);
    CourseListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The four spies tell how the model reports a change, not just what it ends up with. A reset
    // would make a view rebuild all its rows, so the test ends by checking that none happened.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // A star changes the row in place.
    model.toggleFavorite(0);
    QVERIFY(m_notifier->isFavorite("9"));
    // The result follows the row order 9, 200 and not the order in which the stars were given.
    QCOMPARE(favourites(model), (QStringList{"9", "200"}));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
    model.toggleFavorite(1);
    QVERIFY(!m_notifier->isFavorite("200"));
    // With all courses shown, removing a star must not move or remove a row either; only the row's
    // data changes.
    QCOMPARE(removed.count() + inserted.count() + reset.count(), 0);

    // Only favourites: the filled star of a row takes it out of view at once.
    model.toggleFilter();
    QCOMPARE(ids(model), QStringList{"9"});
    // Row 0 counts within the filtered list, so this is course 9. Its star goes and, with it, the
    // only row.
    model.toggleFavorite(0);
    QCOMPARE(ids(model), QStringList());
    QVERIFY(!m_notifier->isFavorite("9"));

    // Back to all: favourites are by id, the stars as stored.
    m_notifier->setFavorite("10");
    // The star was set on the notifier and not through the model, so this also shows that the
    // model follows changes made elsewhere and inserts the row while filtered.
    QCOMPARE(ids(model), QStringList{"10"});
    model.toggleFilter();
    QCOMPARE(ids(model), (QStringList{"9", "200", "10"}));
    QCOMPARE(favourites(model), QStringList{"10"});
    // Both switches of the filter must have been reported as rows inserted or removed.
    QCOMPARE(reset.count(), 0);
}

void TestViewModels::loadAndReloadOutcomes_data() {
    QTest::addColumn<bool>("reload"); // false: open the course
    QTest::addColumn<QString>("failPath");
    QTest::addColumn<int>("failStatus");  // 0: no failure
    QTest::addColumn<QString>("message"); // empty: success

    QTest::newRow("course opens") << false << QString() << 0 << QString();
    // A refused token is shown with the application's own text, whereas the server error below
    // keeps the status and the server's message.
    QTest::newRow("course refused")
        << false << "/enrollments" << 401
        << "Could not load Software Engineering 2026: " + QString::fromLatin1(tokenRefusedText);
    QTest::newRow("course server error")
        << false << "/groups$" << 500
        << "Could not load Software Engineering 2026: the server answered with status 500: "
           "An error occurred.";
    // The anchored pattern matches the course list alone and not the longer paths below it, which
    // belong to single courses.
    QTest::newRow("reload refused")
        << true << "^/api/v1/courses$" << 401
        << "Could not reload the courses: " + QString::fromLatin1(tokenRefusedText);
}

void TestViewModels::loadAndReloadOutcomes() {
    QFETCH(bool, reload);
    QFETCH(QString, failPath);
    QFETCH(int, failStatus);
    QFETCH(QString, message);

    start(test::testData(QStringLiteral("preferences_one_course.json")));
    awaitTask(m_notifier->setPrefs(m_sandbox->host(), m_sandbox->token()));
    // The failure is planned only after the credentials are set, so no request made by setPrefs
    // can use it up before the action under test.
    if (failStatus == 401)
        m_sandbox->failNext(failPath, Failure::invalidToken());
    else if (failStatus == 500)
        m_sandbox->failNext(failPath, Failure::serverError());

    CourseListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy loaded(&model, &CourseListModel::courseLoaded);
    QSignalSpy loadFailed(&model, &CourseListModel::courseLoadFailed);
    QSignalSpy reloadFailed(&model, &CourseListModel::reloadFailed);
    QSignalSpy notified(m_notifier.get(), &ServerInfoNotifier::changed);

    if (reload) {
        model.reloadCourses();
        // The reload runs asynchronously; the wait turns the event loop until the failure is
        // reported or ten seconds have passed.
        QTRY_COMPARE_WITH_TIMEOUT(reloadFailed.count(), 1, 10000);
        QCOMPARE(reloadFailed.first().at(0).toString(), message);
        // The list stays as it was.
        QCOMPARE(ids(model), QStringList{test::seeded::courseId});
        return;
    }

    model.loadCourse(0);
    // Checked before the event loop turns again: the flag must be up as soon as loadCourse
    // returns, since it is what makes the second tap harmless.
    QVERIFY(model.loading());
    // A second tap while loading starts nothing.
    model.loadCourse(0);
    // Waiting for the sum of both signals ends the wait on either outcome, so an unexpected one
    // need not run out the twenty seconds.
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count() + loadFailed.count(), 1, 20000);
    QVERIFY(!model.loading());
    if (message.isEmpty()) {
        QCOMPARE(loaded.first(), (QVariantList{test::seeded::courseId, test::seeded::courseName}));
        // The signal alone would not prove that the course was read, so the students held by the
        // notifier are checked as well.
        QVERIFY(!m_notifier->courseInfo(test::seeded::text::courseId)->students().empty());
    } else {
        QCOMPARE(loadFailed.first().at(0).toString(), message);
    }
    // Had the second tap started a load of its own, its signal could arrive after the first; this
    // pause gives it time to show up in the count.
    QTest::qWait(100);
    QCOMPARE(loaded.count() + loadFailed.count(), 1);
}

void TestViewModels::failureTexts_data() {
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("text");

    QTest::newRow("no credentials")
        << std::make_exception_ptr(NoCredentials()) << "no Canvas server or token is set";
    // Status and message are joined by a colon. The next row, with an empty message, must end
    // after the status without a dangling colon.
    QTest::newRow("server message")
        << std::make_exception_ptr(HttpError(403, "user not authorized", QUrl()))
        << "the server answered with status 403: user not authorized";
    QTest::newRow("no server message") << std::make_exception_ptr(HttpError(502, "", QUrl()))
                                       << "the server answered with status 502";
    QTest::newRow("unreachable") << std::make_exception_ptr(
                                        NetworkError(QNetworkReply::ConnectionRefusedError,
                                                     "Connection refused"))
                                 << "the server cannot be reached (Connection refused)";
    // The detail "no data for 60 s" must not reach the user, unlike the network error above, whose
    // detail is shown in brackets.
    QTest::newRow("time-out") << std::make_exception_ptr(TimeoutError("no data for 60 s"))
                              << "the server did not answer in time";
    // The inner text is taken from the exception itself, so rewording FormatError does not break
    // this row; only the sentence around it is fixed.
    QTest::newRow("unreadable reply") << std::make_exception_ptr(FormatError("[0].id", "missing"))
                                      << "the server's reply cannot be read (" +
                                             QString(FormatError("[0].id", "missing").what()) + ")";
    // An exception of a type without its own wording falls back to its what() text.
    QTest::newRow("anything else")
        << std::make_exception_ptr(std::out_of_range("no such course")) << "no such course";
}

void TestViewModels::failureTexts() {
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, text);
    QCOMPARE(failureText(error), text);
}

// An expected error text that may say anything but must say something.
const QString someError = QStringLiteral("<some error>");

// Each text is tried both as a host name and as a token. An empty expectation means accepted,
// someError means refused with whatever wording, and other texts must match exactly.
void TestViewModels::validation_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hostnameError");
    QTest::addColumn<QString>("tokenError");

    QTest::newRow("empty") << ""
                           << "No hostname provided"
                           << "No token provided";
    // Blanks around the text do not count, so this input is treated just like an empty one.
    QTest::newRow("blanks only") << " \t\n"
                                 << "No hostname provided"
                                 << "No token provided";
    QTest::newRow("host name") << "canvas.example.edu"
                               << ""
                               << "";
    QTest::newRow("pasted address, line break after it") << " https://canvas.example.edu/\n"
                                                         << ""
                                                         << "";
    // The same text may be fine for one field and not for the other: a token may hold any of these
    // printable characters, a host name may not.
    QTest::newRow("not a host, but printable") << "not a host/name?" << someError << "";
    // In an address, what stands before the @ is user information, so the host here would be
    // other.example and not the Canvas name a reader sees first.
    QTest::newRow("user info") << "canvas.example.edu@other.example" << someError << "";
    QTest::newRow("user and password") << "user:password@canvas.example.edu" << someError << "";
    // Over plain http the token would travel unencrypted. The https address above is accepted, so
    // it is the scheme that is refused and not the presence of one.
    QTest::newRow("plain http") << "http://canvas.example.edu" << someError << "";
    // In HTTP a CR LF ends a header line, so such a value could start a header of its own. Line
    // breaks at the ends are merely trimmed; inside the text they are an error.
    QTest::newRow("CR LF inside") << "abc\r\nX-Injected: 1" << someError << someError;
    QTest::newRow("tab inside") << "abc\tdef" << someError << someError;
    // The character is invisible on screen, so the user would see a correct-looking value; both
    // fields have to report it.
    QTest::newRow("zero-width space inside") << "abc\u200bdef" << someError << someError;
}

void TestViewModels::validation() {
    QFETCH(QString, text);
    QFETCH(QString, hostnameError);
    QFETCH(QString, tokenError);
    // The QtTest macros return from the function they stand in, here the lambda. A failed check
    // therefore does not end the test by itself, which is why currentTestFailed() is asked between
    // the two calls.
    const auto check = [](const QString& error, const QString& expected) {
        if (expected == someError)
            QVERIFY2(!error.isEmpty(), "no error text");
        else
            QCOMPARE(error, expected);
    };
    check(ServerPrefsState::validateHostname(text), hostnameError);
    if (QTest::currentTestFailed())
        return;
    check(ServerPrefsState::validateToken(text), tokenError);
}

void TestViewModels::submitStoresWhatPassed() {
    start({});
    // Requests from starting the state are forgotten, so the later check for an empty list
    // concerns the refused submit alone.
    m_sandbox->clearRequests();
    ServerPrefsState form;
    QSignalSpy accepted(&form, &ServerPrefsState::accepted);
    QSignalSpy errorsChanged(&form, &ServerPrefsState::errorsChanged);

    // Either would take the token somewhere it must not go.
    QVERIFY(!form.submit("me@" + m_sandbox->host(), m_sandbox->token() + "\r\nX-Injected: 1"));
    // Both errors are set by the same submit, so the user need not correct one field to learn
    // about the other.
    QVERIFY(!form.hostnameError().isEmpty());
    QVERIFY(!form.tokenError().isEmpty());
    // Nothing may be stored after a refusal, neither in the notifier nor by way of a request to
    // the server.
    QVERIFY(!m_notifier->server());
    QVERIFY(!m_notifier->token());
    QVERIFY(m_sandbox->requests().isEmpty());

    // Editing a field takes its own error away.
    errorsChanged.clear();
    form.clearHostnameError();
    QVERIFY(form.hostnameError().isEmpty());
    QVERIFY(!form.tokenError().isEmpty());
    QCOMPARE(errorsChanged.count(), 1);
    form.clearTokenError();
    QVERIFY(form.tokenError().isEmpty());
    QCOMPARE(errorsChanged.count(), 2);

    // Nothing has been stored yet, so the form offers the transport's default.
    QCOMPARE(form.initialRequests(), CanvasTransport::defaultRequestsInFlight);
    // Section -1 is the part after the last colon, so "localhost:8443" would give "8443".
    const QString port = m_sandbox->host().section(':', -1);
    // Blanks, scheme, capitals and the trailing slash are all there to be cleaned up: the stored
    // host must be "localhost:" with the port, and the token must lose its blank and line break.
    // The 5 is the number of requests in flight.
    QVERIFY(form.submit(" https://LocalHost:" + port + "/ ", " " + m_sandbox->token() + "\n", 5));
    // submit() returning true means only that the input passed; storing it takes longer, and
    // accepted reports its end.
    QTRY_COMPARE_WITH_TIMEOUT(accepted.count(), 1, 10000);
    QCOMPARE(m_notifier->server().value_or(QString()), "localhost:" + port);
    QCOMPARE(m_notifier->token().value_or(QString()), m_sandbox->token());
    QCOMPARE(m_notifier->requestsInFlight(), 5);

    // The choice outlives the run.
    m_state.reset();
    // With state and notifier both gone, the next start() has to build them from what was stored,
    // as a new run of the program would.
    m_notifier.reset();
    start({});
    QCOMPARE(m_notifier->requestsInFlight(), 5);
    QCOMPARE(ServerPrefsState().initialRequests(), 5);
}

// The switch applies at once, without a submit, and outlives the run; on
// until switched off.
void TestViewModels::notificationSwitchIsKept() {
    start({});
    ServerPrefsState form;
    // Nothing is stored for this setting yet, so the value seen here is the default.
    QVERIFY(form.notifyNewWork());
    QSignalSpy changed(&form, &ServerPrefsState::notifyNewWorkChanged);
    form.setNotifyNewWork(false);
    QCOMPARE(changed.count(), 1);
    // The notifier already has the new value although submit() was never called on the form.
    QVERIFY(!m_notifier->notifyNewWork());

    m_state.reset();
    m_notifier.reset();
    start({});
    QVERIFY(!m_notifier->notifyNewWork());
    // A form made afresh must read the kept value too and not begin with its default.
    QVERIFY(!ServerPrefsState().notifyNewWork());
}

void TestViewModels::credentialsMissing_data() {
    QTest::addColumn<std::optional<QString>>("host");
    QTest::addColumn<std::optional<QString>>("token");
    QTest::addColumn<bool>("missing");

    const std::optional<QString> none;
    QTest::newRow("neither") << none << none << true;
    QTest::newRow("host only") << std::optional<QString>("h") << none << true;
    QTest::newRow("token only") << none << std::optional<QString>("t") << true;
    QTest::newRow("both") << std::optional<QString>("h") << std::optional<QString>("t") << false;
    // What counts is whether a value is present, not whether it has any characters, so an empty
    // token is not reported as missing.
    QTest::newRow("empty token counts as set")
        << std::optional<QString>("h") << std::optional<QString>("") << false;
}

void TestViewModels::credentialsMissing() {
    QFETCH(std::optional<QString>, host);
    QFETCH(std::optional<QString>, token);
    QFETCH(bool, missing);

    start({});
    // On fresh stores nothing is set, so the comparison after setPrefs sees a real change in the
    // rows that expect false.
    QVERIFY(m_state->credentialsMissing());
    awaitTask(m_notifier->setPrefs(host, token));
    QCOMPARE(m_state->credentialsMissing(), missing);
}

void TestViewModels::coursePageTitle_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::newRow("named") << "Programming 1"
                           << "4711"
                           << "Programming 1 (4711)";
    // The placeholder is shown like any other name; the id behind it still tells such courses
    // apart.
    QTest::newRow("no name from the server") << "<unknown>"
                                             << "12"
                                             << "<unknown> (12)";
}

void TestViewModels::coursePageTitle() {
    QFETCH(QString, name);
    QFETCH(QString, id);
    QFETCH(QString, title);
    // The page is used without start(): the title depends only on the name and id set on it.
    SingleCoursePageState page;
    QSignalSpy changed(&page, &SingleCoursePageState::courseChanged);
    page.setName(name);
    page.setCourseId(id);
    QCOMPARE(page.title(), title);
    // Each setter signals once. The title depends on both values, so a view bound to it must hear
    // of either.
    QCOMPARE(changed.count(), 2);
}

void TestViewModels::cellSize_data() {
    QTest::addColumn<QSizeF>("window");
    QTest::addColumn<QSizeF>("cell");
    // A cell takes half the width and 1/2.2 of the height: 2000 by 1000 gives 1000 by about 454.5.
    QTest::newRow("twice as wide as high") << QSizeF(2000, 1000) << QSizeF(1000, 1000 / 2.2);
    QTest::newRow("3:2") << QSizeF(1200, 800) << QSizeF(600, 800 / 2.2);
    QTest::newRow("portrait") << QSizeF(600, 1200) << QSizeF(300, 1200 / 2.2);
    QTest::newRow("not laid out yet") << QSizeF(0, 0) << QSizeF(0, 0);
}

void TestViewModels::cellSize() {
    QFETCH(QSizeF, window);
    QFETCH(QSizeF, cell);
    const QSizeF size = SingleCoursePageState::cellSizeFor(window);
    QCOMPARE(size, cell);
    // A window without area would make this divide by zero. Otherwise (w/2)/(h/2.2) equals 1.1
    // w/h: for 1200 by 800 that is 600/363.6, or 1.65.
    if (!window.isEmpty())
        QCOMPARE(size.width() / size.height(), 1.1 * window.width() / window.height());
}

void TestViewModels::windowFitsTheScreen_data() {
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QRect>("expected");
    // The screen's free area is 0,0 1920x1050; the window's least size 640x480.
    QTest::newRow("fits") << QRect(100, 80, 1200, 800) << QRect(100, 80, 1200, 800);
    QTest::newRow("larger than the screen") << QRect(0, 0, 2560, 1400) << QRect(0, 0, 1920, 1050);
    // The size fits, but the position lies beyond the right edge, so the window is centred:
    // (1920-1200)/2 = 360 and (1050-800)/2 = 125.
    QTest::newRow("on a screen that is gone")
        << QRect(2500, 100, 1200, 800) << QRect(360, 125, 1200, 800);
    // The window grows to the least size from its top left corner, which stays where it was saved.
    QTest::newRow("smaller than allowed") << QRect(10, 10, 300, 200) << QRect(10, 10, 640, 480);
}

void TestViewModels::windowFitsTheScreen() {
    QFETCH(QRect, saved);
    QFETCH(QRect, expected);
    // Free area and least size are passed in, so the rule can be tested without a real screen.
    QCOMPARE(WindowPlacement::fitted(saved, QRect(0, 0, 1920, 1050), QSize(640, 480)), expected);
}

void TestViewModels::reloadFailuresShowOnce() {
    start(test::testData(QStringLiteral("preferences_one_course.json")));
    awaitTask(m_notifier->setPrefs(m_sandbox->host(), m_sandbox->token()));
    // The intervals belong to the class and not to one page. They are set before the page starts
    // its reloads and put back at the end, or later tests would inherit them.
    SingleCoursePageState::setReloadIntervalsForTesting(std::chrono::milliseconds(40),
                                                        std::chrono::milliseconds(40));
    // The count of -1 makes every matching request fail until clearFailures() is called.
    m_sandbox->failNext("/students/submissions$", Failure::serverError(), -1);
    QSignalSpy snackBars(m_state.get(), &AppState::failed);

    {
        SingleCoursePageState page;
        QSignalSpy problems(&page, &SingleCoursePageState::reloadProblemChanged);
        page.setCourseId(test::seeded::courseId);
        // Setting the course may signal as well; from here on only changes caused by the reloads
        // are counted.
        problems.clear();
        page.initState();
        QTRY_VERIFY_WITH_TIMEOUT(!page.reloadProblem().isEmpty(), 10000);
        QVERIFY2(page.reloadProblem().contains("500"), qPrintable(page.reloadProblem()));
        // Failing again and again: still the one problem, and no snack bars.
        QTest::qWait(400);
        // At 40 ms apart there is time for several failed reloads in the pause, and repeating the
        // same problem must not signal again.
        QCOMPARE(problems.count(), 1);
        QCOMPARE(snackBars.count(), 0);

        // The next good reload clears it.
        m_sandbox->clearFailures();
        QTRY_VERIFY_WITH_TIMEOUT(page.reloadProblem().isEmpty(), 10000);
        // The second change is the text becoming empty, so problem and recovery make one signal
        // each.
        QCOMPARE(problems.count(), 2);
        page.dispose();
    }
    SingleCoursePageState::setReloadIntervalsForTesting({}, {});
    QTest::qWait(200); // the last reloads end before the state goes
}

// When Canvas refuses locking the configuration, the course page says
// students can download it, and why.
void TestViewModels::exposureShowsOnTheCoursePage() {
    // The root's copy as seeded, unlocked.
    QVERIFY(m_sandbox->loadData(CanvasSandbox::defaultSeedFile()));
    start(test::testData(QStringLiteral("preferences_one_course.json")));
    // Takes the right to edit files from the teacher role in the sandbox's data. The data is
    // shared by all tests, hence the reload of the seed at the end.
    for (auto& role : m_sandbox->data()["roles"])
        if (role["label"] == "TeacherEnrollment")
            role["permissions"]["manage_files_edit"] = false;
    awaitTask(m_notifier->setPrefs(m_sandbox->host(), m_sandbox->token()));
    {
        SingleCoursePageState page;
        page.setCourseId(test::seeded::courseId);
        // Before initState() there is no sync result, so the page must not warn of anything yet.
        QCOMPARE(page.exposureText(), QString());
        QSignalSpy changed(&page, &SingleCoursePageState::syncChanged);
        page.initState();
        QTRY_VERIFY_WITH_TIMEOUT(!page.exposureText().isEmpty(), 10000);
        QVERIFY(changed.count() > 0);
        // The text must hold the server's own reason as well as the warning, so the user can tell
        // what to ask an administrator for.
        QVERIFY2(page.exposureText().startsWith(
                     "Students can download the grading configuration: Canvas refused it") &&
                     page.exposureText().contains("user not authorized to perform that action"),
                 qPrintable(page.exposureText()));
        page.dispose();
    }
    QTest::qWait(200); // the last reloads end before the state goes
    QVERIFY(m_sandbox->loadData(CanvasSandbox::defaultSeedFile())); // the role as seeded
}

void TestViewModels::reloadsDoNotOverlap() {
    start(test::testData(QStringLiteral("preferences_one_course.json")));
    awaitTask(m_notifier->setPrefs(m_sandbox->host(), m_sandbox->token()));
    // The ungraded reload takes far longer than its period.
    m_sandbox->failNext("/students/submissions$", Failure::delayed(1500), -1);
    m_sandbox->clearRequests();
    SingleCoursePageState::setReloadIntervalsForTesting(std::chrono::milliseconds(60),
                                                        std::chrono::milliseconds(60));
    // Each whole read of the ungraded work starts by listing the assignments.
    auto asked = [&] {
        // Counts requests instead of signals, because a reload that overlaps another would show on
        // the server even if the page kept quiet about it.
        int count = 0;
        for (const auto& request : m_sandbox->requests())
            count += request.path.endsWith("/assignment_groups");
        return count;
    };
    {
        SingleCoursePageState page;
        page.setCourseId(test::seeded::courseId);
        page.initState();
        // Sixteen turns came while the first pages were on their way: one reload.
        QTest::qWait(1000);
        // This holds only while the pause of 1000 ms stays below the delay of 1500 ms; with a
        // longer pause the first reload could end and a second one properly begin.
        QCOMPARE(asked(), 1);
        page.dispose();
    }
    SingleCoursePageState::setReloadIntervalsForTesting({}, {});
    // The delay was set without a limit and would slow down every later test that reads
    // submissions.
    m_sandbox->clearFailures();
}

void TestViewModels::settingsWithoutKeyring() {
    // An unset variable reads as 0, so an ordinary run skips this test, in which storing the token
    // has to fail.
    if (qEnvironmentVariableIntValue("VELMORA_TEST_NO_KEYRING") != 1)
        QSKIP("runs in its own ctest entry, without a D-Bus session");
    start({});
    // The state still starts without a keyring and keeps the error for display.
    QVERIFY(!m_notifier->startupError().isEmpty());

    ServerPrefsState form;
    QSignalSpy accepted(&form, &ServerPrefsState::accepted);
    QSignalSpy rejected(&form, &ServerPrefsState::rejected);
    // The input itself is valid, so submit() returns true; the failure to store it comes later
    // through rejected.
    QVERIFY(form.submit(m_sandbox->host(), m_sandbox->token()));
    QTRY_COMPARE_WITH_TIMEOUT(rejected.count(), 1, 30000);
    // Not a success: the form stays open and says why.
    const QString message = rejected.first().at(0).toString();
    QVERIFY2(message.contains("keyring"), qPrintable(message));
    QVERIFY2(form.tokenError().contains("keyring"), qPrintable(form.tokenError()));
    // Once refused, the form must be usable again, so that the user can try a second time.
    QVERIFY(!form.busy());
    // Leaves time for an accepted signal that might wrongly follow the rejection.
    QTest::qWait(200);
    QCOMPARE(accepted.count(), 0);
}

// The macro needs only the class declaration, so a test may be defined after it. It makes a core
// application without a GUI, and the tests run without a display.
QTEST_GUILESS_MAIN(TestViewModels)
// A model made while no application state exists (before main made it, in a
// QML tool) shows nothing, and what it is asked to do changes nothing.
void TestViewModels::modelsWithoutState() {
    // This test does not call start(), and it relies on cleanup() having ended the state of the
    // test before it.
    QVERIFY(!AppState::instance());
    CourseListModel courses;
    courses.reloadCourses();
    // There are no rows, so index 0 is already out of range here and in the call below; both must
    // return without touching anything.
    courses.toggleFavorite(0);
    courses.loadCourse(0);
    QCOMPARE(courses.rowCount(), 0);

    SingleCoursePageState page;
    // The page has an id but no notifier to look it up in, so its texts must come out empty and
    // the calls below must do nothing.
    page.setCourseId(QStringLiteral("9"));
    page.reloadNow();
    page.retrySync();
    QVERIFY(page.cachedText().isEmpty());
    QVERIFY(page.nobodysWork().isEmpty());
    QVERIFY(!page.syncFailed());

    const ServerPrefsState form;
    QVERIFY(form.initialHostname().isEmpty());
}

#include "tst_view_models.moc"
