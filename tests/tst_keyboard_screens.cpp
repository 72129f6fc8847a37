// The application from the keyboard alone: Tab reaches course rows, the
// lists (one stop each, Up and Down inside), radio rows and every other
// control, each with its focus ring shown; Enter or Space acts on the row,
// Delete releases it; Escape and Alt+Left go back.
// Seeded course 31207, against the Canvas sandbox.
#include "canvas_sandbox.h"
#include "sync/config_sync.h"
#include "views/shell/color_scheme_state.h"
#include "screen_fixture.h"
#include "seeded_ids.h"
#include "url_catcher.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>
#include <algorithm>
#include <memory>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using velmora::sandbox::CanvasSandbox;
using velmora::test::isShown;
using velmora::test::ScreenHarness;
using velmora::test::UrlCatcher;

namespace {

const QString courseId = velmora::test::seeded::courseId;
// The sandbox's token belongs to this staff member.
const QString me = velmora::test::seeded::me;

// The focus ring drawn for `item`: its own, or its row's for a radio button.
QQuickItem* ringOf(QQuickItem* item) {
    for (QQuickItem* owner : {item, item->parentItem()}) {
        if (!owner)
            continue;
        const auto children = owner->childItems();
        for (QQuickItem* child : children)
            if (QByteArray(child->metaObject()->className()).startsWith("FocusRing"))
                return child;
    }
    return nullptr;
}

// Whether the focus indicator of `item` is shown: a FocusRing of its own or
// of its background, or Material's focus state on its background.
bool ringShown(QQuickItem* item) {
    if (QQuickItem* ring = ringOf(item))
        return isShown(ring);
    const auto background = item->property("background").value<QQuickItem*>();
    if (!background)
        return false;
    if (QQuickItem* ring = ringOf(background))
        return isShown(ring);
    const auto children = background->childItems();
    return std::any_of(children.begin(), children.end(), [](QQuickItem* child) {
        return child->inherits("QQuickMaterialRipple") && child->property("active").toBool() &&
               isShown(child);
    });
}

// The list (by name) that holds `item`, or an empty text.
QString listOf(QQuickItem* item) {
    for (QQuickItem* up = item; up; up = up->parentItem())
        if (up->inherits("QQuickListView"))
            return up->objectName();
    return {};
}

// Whether an item under `root` whose name starts with `prefix` is shown.
bool shownWithPrefix(QQuickItem* root, const QString& prefix) {
    if (root->objectName().startsWith(prefix) && isShown(root))
        return true;
    const auto children = root->childItems();
    return std::any_of(children.begin(), children.end(),
                       [&](QQuickItem* child) { return shownWithPrefix(child, prefix); });
}

} // namespace

class TestKeyboardScreens : public QObject, velmora::test::ScreenFixture {
    Q_OBJECT
public:
    TestKeyboardScreens()
        : ScreenFixture(QStringLiteral("VelmoraKeyboardScreens")) {}

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void keyboardRoad();
    void tabWalkShowsEveryStop();
    void deleteNamesAColleaguesClaim();
    void findNarrowsAndEscapeClears();
    void progressChartAndTable_data();
    void progressChartAndTable();

private:
    QQuickItem* focused() const { return m_app->window()->activeFocusItem(); }
    QString focusName() const { return focused() ? focused()->objectName() : QString(); }
    // Presses Tab until the focus is on an item whose name starts with
    // `prefix`, then (in a list) Down until `wanted` accepts it, and checks
    // that its focus ring is shown inside the window. Returns the item, or null.
    QQuickItem* tabTo(const QString& prefix,
                      const std::function<bool(QQuickItem*)>& wanted = nullptr);
    // Presses Down in the focused list until the current row's name starts
    // with `prefix` and `wanted` accepts it, then checks its ring as tabTo().
    QQuickItem* arrowTo(const QString& prefix,
                        const std::function<bool(QQuickItem*)>& wanted = nullptr);
    // The Tab stops of the course page, from the first one round to it again;
    // each must be shown with its ring.
    QList<QQuickItem*> walkStops();
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(m_app->window(), key, modifiers);
    }
    // Waits until `page` is the top page and the stack has come to rest.
    void settle(const QString& page);

    UrlCatcher m_browser;
    // The look of every window of this run, chosen per case; not kept.
    std::unique_ptr<ColorSchemeState> m_scheme;
};

void TestKeyboardScreens::initTestCase() {
    if (const QString why = velmora::test::screensUnavailable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY(startScreens());
    QDesktopServices::setUrlHandler("https", &m_browser, "open");
    // Made before any window, so that the windows' QML takes this one.
    m_scheme = std::make_unique<ColorSchemeState>(nullptr);
    m_scheme->setChoice(QStringLiteral("light"));
}

void TestKeyboardScreens::cleanupTestCase() {
    QDesktopServices::unsetUrlHandler("https");
}

void TestKeyboardScreens::init() {
    renewApp();
}

void TestKeyboardScreens::cleanup() {
    endApp();
    m_scheme->setChoice(QStringLiteral("light"));
    QVERIFY(reseed());
}

QQuickItem* TestKeyboardScreens::tabTo(const QString& prefix,
                                       const std::function<bool(QQuickItem*)>& wanted) {
    // A list is one stop: Tab reaches its current row, Down the wanted one.
    const auto found = [&] {
        QQuickItem* item = focused();
        return item && item->objectName().startsWith(prefix);
    };
    for (int i = 0; i < 300 && !found(); ++i)
        key(Qt::Key_Tab);
    if (!found()) {
        qWarning() << "Tab did not reach" << prefix << "; the focus is on" << focusName();
        return nullptr;
    }
    return arrowTo(prefix, wanted);
}

QQuickItem* TestKeyboardScreens::arrowTo(const QString& prefix,
                                         const std::function<bool(QQuickItem*)>& wanted) {
    const auto found = [&] {
        QQuickItem* item = focused();
        return item && item->objectName().startsWith(prefix) && (!wanted || wanted(item));
    };
    for (int i = 0; i < 300 && !found(); ++i)
        key(Qt::Key_Down);
    if (!found()) {
        qWarning() << "Down did not reach" << prefix << "; the focus is on" << focusName();
        return nullptr;
    }
    // The list scrolls the current row into sight at its next layout.
    QTest::qWait(50);
    QQuickItem* item = focused();
    if (!item) {
        qWarning() << "the focus left" << prefix;
        return nullptr;
    }
    QQuickItem* ring = ringOf(item);
    if (!ring || !isShown(ring)) {
        qWarning() << "no focus ring shown on" << item->objectName();
        return nullptr;
    }
    const QRectF where = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
    if (!QRectF(QPointF(0, 0), m_app->window()->size()).contains(where)) {
        qWarning() << "the focus ring of" << item->objectName() << "lies outside the window"
                   << where;
        return nullptr;
    }
    return item;
}

void TestKeyboardScreens::settle(const QString& page) {
    QTRY_COMPARE_WITH_TIMEOUT(m_app->currentPage(), page, 20000);
    QTRY_VERIFY(!m_app->find("pageStack")->property("busy").toBool());
    // A refresh that rebuilds the lists would take the current row away.
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().client().busy(), 20000);
}

void TestKeyboardScreens::keyboardRoad() {
    QVERIFY(startApp());
    QQuickWindow* window = m_app->window();
    window->resize(1024, 768);
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QVERIFY(m_app->shownItem("courseRow_" + courseId));

    // Open the course.
    QVERIFY(tabTo("courseRow_" + courseId));
    key(Qt::Key_Return);
    settle("singleCoursePage");
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->find("progressDialog")->property("visible").toBool(), 20000);
    QVERIFY(m_app->scrollTo("studentsList", "50441"));
    QVERIFY(m_app->shownItem("claimLabel_50441"));

    // Open an assignment: its group opens first, with Space on its row.
    QVERIFY(tabTo("assignmentGroupRow_"));
    key(Qt::Key_Space);
    // The list builds the new rows at its next layout.
    QTRY_VERIFY(shownWithPrefix(m_app->item("assignmentsList"), "assignmentRow_"));
    QQuickItem* assignment = arrowTo("assignmentRow_");
    QVERIFY(assignment);
    const QString assignmentId = assignment->objectName().section('_', 1);
    const QString assignmentName = assignment->property("text").toString();
    key(Qt::Key_Return);
    settle("assignmentPage");
    QCOMPARE(m_app->currentTitle(), assignmentName);

    // Pick another mode with Space on its radio button.
    QObject* grading = m_app->find("assignmentPageState");
    const bool wasSingle = grading->property("grading").toInt() == int(Grading::single);
    const Grading picked = wasSingle ? Grading::byStudent : Grading::single;
    QVERIFY(tabTo(wasSingle ? "gradingOption_byStudent" : "gradingOption_single"));
    key(Qt::Key_Space);
    QTRY_COMPARE(grading->property("grading").toInt(), int(picked));

    // Back, then claim a student nobody holds with Enter on its row.
    key(Qt::Key_Escape);
    settle("singleCoursePage");
    QQuickItem* student = tabTo(
        "studentRow_", [](QQuickItem* row) { return !row->property("claimed").toBool(); });
    QVERIFY(student);
    const QString studentKey = student->objectName().section('_', 1);
    const std::string studentId = studentKey.toStdString();
    QQuickItem* claim = m_app->item("claimLabel_" + studentKey);
    QVERIFY(claim && !claim->property("claimed").toBool());
    key(Qt::Key_Enter, Qt::KeypadModifier);
    QTRY_VERIFY(claim->property("claimed").toBool());

    // Both changes reach Canvas.
    QTRY_COMPARE_WITH_TIMEOUT(m_app->notifier().sync().unsavedChanges(), 0, 10000);
    const ConfigFile config = m_app->notifier().courseInfo(courseId.toStdString())->configFile();
    QCOMPARE(config.assignments.at(assignmentId.toStdString()).grading, picked);
    QCOMPARE(config.students.at(studentId).graderId, std::optional<std::string>(me.toStdString()));

    // Open my queue from the staff panel and the oldest work from it.
    QVERIFY(tabTo("staffRow_"));
    QVERIFY(arrowTo("staffRow_" + me));
    key(Qt::Key_Space);
    settle("staffPage");
    QVERIFY(m_app->shownItem("queueRow_0"));
    QVERIFY(tabTo("queueRow_0"));
    key(Qt::Key_Return);
    QTRY_COMPARE(m_browser.urls.size(), 1);
    QVERIFY(m_browser.urls.first().path().endsWith("/gradebook/speed_grader"));

    // Alt+Left and Escape go back one page each.
    key(Qt::Key_Left, Qt::AltModifier);
    settle("singleCoursePage");
    key(Qt::Key_Escape);
    settle("homePage");
    QCOMPARE(m_app->depth(), 1);
}

QList<QQuickItem*> TestKeyboardScreens::walkStops() {
    QList<QQuickItem*> stops;
    key(Qt::Key_Tab);
    QQuickItem* first = focused();
    if (!first) {
        qWarning("Tab focuses nothing");
        return {};
    }
    for (QQuickItem* item = first; stops.size() < 400;) {
        stops << item;
        QTest::qWait(20);
        const QString name = item->objectName().isEmpty()
                                 ? QString::fromLatin1(item->metaObject()->className()) + " in " +
                                       listOf(item)
                                 : item->objectName();
        if (!isShown(item))
            qWarning() << "the focus is on" << name << "which is not shown";
        else if (!ringShown(item))
            qWarning() << "no focus ring shown on" << name;
        if (!isShown(item) || !ringShown(item))
            return {};
        key(Qt::Key_Tab);
        item = focused();
        if (!item || item == first)
            break;
    }
    return stops;
}

// Tab from the first control of the course page round to it again: each stop
// is shown with its ring, and each list is one stop whatever it holds.
void TestKeyboardScreens::tabWalkShowsEveryStop() {
    openSeededCourse(QSize(1600, 1200));
    QQuickWindow* window = m_app->window();
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    auto* students = qobject_cast<QAbstractItemModel*>(m_app->find("studentsModel"));
    QVERIFY(students && students->rowCount() >= 100);
    // The notices' buttons are stops too: they come with the ungraded work.
    QVERIFY(m_app->shownItem("nobodysWork"));
    // The mouse rests away from the page: a hovered control shows a state of its own.
    QTest::mouseMove(window, QPoint(window->width() - 1, window->height() - 1));

    const auto stopsPerList = [](const QList<QQuickItem*>& stops) {
        QMap<QString, int> lists;
        for (QQuickItem* stop : stops)
            if (const QString list = listOf(stop); !list.isEmpty())
                ++lists[list];
        return lists;
    };
    const QList<QQuickItem*> all = walkStops();
    QVERIFY(!all.isEmpty());
    const QMap<QString, int> one{
        {"assignmentsList", 1}, {"studentsList", 1}, {"groupsList", 1}, {"staffList", 1}};
    QCOMPARE(stopsPerList(all), one);
    // Each filter segment is a stop of its own.
    QVERIFY(std::any_of(all.begin(), all.end(), [](QQuickItem* stop) {
        return stop->objectName() == "students_filter_unclaimed";
    }));

    // Fewer students listed, and an open student: as many stops as before.
    const int listed = students->rowCount();
    students->setProperty("filter", 2);
    QTRY_VERIFY(students->rowCount() < listed);
    QTest::mouseMove(window, QPoint(window->width() - 1, window->height() - 1));
    const QList<QQuickItem*> mine = walkStops();
    QCOMPARE(mine.size(), all.size());
    QCOMPARE(stopsPerList(mine), one);
}

// Delete on a student's row releases the student; a colleague's claim is
// named in the snack bar.
void TestKeyboardScreens::deleteNamesAColleaguesClaim() {
    openSeededCourse(QSize(1600, 1200));
    QQuickWindow* window = m_app->window();
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    const QString elena = velmora::test::seeded::elena;
    QVERIFY(m_app->scrollTo("studentsList", elena));
    QVERIFY(m_app->shownItem("claimLabel_" + elena));
    QCOMPARE(m_app->item("claimLabel_" + elena)->property("text").toString(), QString("claimed"));
    QVERIFY(tabTo("studentRow_"));
    QVERIFY(arrowTo("studentRow_" + elena));
    key(Qt::Key_Delete);
    QObject* snackBar = m_app->find("snackBar");
    QTRY_VERIFY(snackBar->property("opened").toBool());
    QCOMPARE(snackBar->property("text").toString(),
             QString("Released Elena Rossi, claimed by Pedro Silva"));
    QCOMPARE(m_app->item("claimLabel_" + elena)->property("text").toString(), QString("claim"));
    // Enter claims her back.
    key(Qt::Key_Return);
    QTRY_COMPARE(m_app->item("claimLabel_" + elena)->property("text").toString(),
                 QString("claimed"));
}

// Ctrl+F puts the keyboard in the search of the panel that holds it (the
// students' otherwise); typing narrows the rows; Escape clears the search
// and only then goes back.
void TestKeyboardScreens::findNarrowsAndEscapeClears() {
    openSeededCourse(QSize(1600, 1200));
    QQuickWindow* window = m_app->window();
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    settle("singleCoursePage");
    // Gone with the page, should a key go back.
    const QPointer<QAbstractItemModel> students =
        qobject_cast<QAbstractItemModel*>(m_app->find("studentsModel"));
    QVERIFY(students);
    const int everyone = students->rowCount();
    const auto course = m_app->notifier().courseInfo(courseId.toStdString());
    const GroupPtr basalt = course ? course->group("70234") : nullptr;
    QVERIFY(basalt && !basalt->memberIds.empty() && int(basalt->memberIds.size()) < everyone);

    key(Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE(focusName(), QString("studentsSearch"));
    for (const char c : std::string("BASALT"))
        QTest::keyClick(window, c);
    QTRY_COMPARE(students->rowCount(), int(basalt->memberIds.size()));
    QVERIFY(m_app->shownItem("studentRow_" + QString::fromStdString(basalt->memberIds.front())));
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(window, 'z');
    QTRY_COMPARE(students->rowCount(), 0);
    QQuickItem* empty = m_app->shownItem("studentsEmptyText");
    QVERIFY(empty);
    QCOMPARE(empty->property("text").toString(), QString("Nothing matches \u201cBASALTzzz\u201d"));

    key(Qt::Key_Escape);
    QTRY_VERIFY(!students || students->rowCount() == everyone);
    QTest::qWait(100);
    QCOMPARE(m_app->currentPage(), QString("singleCoursePage"));
    QVERIFY(students);
    QCOMPARE(m_app->item("studentsSearch")->property("text").toString(), QString());
    QVERIFY(!isShown(m_app->item("studentsEmptyText")));

    // From the groups list, Ctrl+F searches the groups.
    QVERIFY(tabTo("groupRow_"));
    key(Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE(focusName(), QString("groupsSearch"));

    // Escape in an empty search goes back as anywhere else.
    key(Qt::Key_Escape);
    settle("homePage");
}

// "Progress" from the course page's menu and from a grader's page: today's
// column is the course's ungraded work or the grader's queue, drawn in the
// scheme's colours without a QML warning; Tab and Space turn it into the
// table, whose rows a screen reader reads as a day and its figure.
void TestKeyboardScreens::progressChartAndTable_data() {
    QTest::addColumn<QString>("grader"); // empty: the course's chart
    QTest::addColumn<QString>("scheme");
    QTest::newRow("course, light") << QString() << "light";
    QTest::newRow("grader, dark") << me << "dark";
}

void TestKeyboardScreens::progressChartAndTable() {
    QFETCH(QString, grader);
    QFETCH(QString, scheme);
    QTest::failOnWarning(QRegularExpression(R"(\.qml:\d+)"));
    m_scheme->setChoice(scheme);
    QVERIFY(startApp());
    QQuickWindow* window = m_app->window();
    window->resize(1024, 768);
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QVERIFY(m_app->click("courseRow_" + courseId));
    settle("singleCoursePage");
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->find("progressDialog")->property("visible").toBool(), 20000);
    const auto info = m_app->notifier().courseInfo(courseId.toStdString());
    QTRY_VERIFY_WITH_TIMEOUT(!info->ungraded(me.toStdString())->empty(), 20000);

    QObject* dialog = nullptr;
    if (grader.isEmpty()) {
        QVERIFY(m_app->click("courseMenuButton"));
        QVERIFY(m_app->click("progressItem"));
        dialog = m_app->find("progressChartDialog");
    } else {
        QVERIFY(m_app->click("staffRow_" + grader));
        settle("staffPage");
        QVERIFY(m_app->click("graderProgressButton"));
        dialog = m_app->find("graderProgressDialog");
    }
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    auto* chart = qobject_cast<QQuickItem*>(velmora::test::findUnder(dialog, "progressChart"));
    QVERIFY(chart && isShown(chart));
    QTRY_COMPARE_WITH_TIMEOUT(chart->property("counts").toList().size(), 28, 20000);
    const QVariantList counts = chart->property("counts").toList();
    const QStringList days = chart->property("labels").toStringList();
    QCOMPARE(days.size(), counts.size());
    const std::size_t queued =
        grader.isEmpty() ? info->ungradedEntries() : info->ungraded(grader.toStdString())->size();
    QVERIFY(queued > 0);
    QCOMPARE(counts.last().toInt(), int(queued));

    // Today's column in its own colour, the days before in the bars', on the
    // dialog's light or dark ground.
    QTest::qWait(200);
    const QImage shot = window->grabWindow();
    const QRect area = chart->mapRectToScene(QRectF(0, 0, chart->width(), chart->height()))
                           .toAlignedRect()
                           .intersected(shot.rect());
    const auto shows = [&](const QColor& color) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (shot.pixelColor(x, y).rgb() == color.rgb())
                    return true;
        return false;
    };
    QVERIFY(shows(chart->property("todayColor").value<QColor>()));
    if (std::any_of(counts.begin(), counts.end() - 1,
                    [](const QVariant& c) { return c.toInt() > 0; }))
        QVERIFY(shows(chart->property("barColor").value<QColor>()));
    const qreal ground = shot.pixelColor(area.right() - 1, area.top()).lightnessF();
    QVERIFY2(scheme == "dark" ? ground < 0.3 : ground > 0.7, qPrintable(QString::number(ground)));

    QVERIFY(tabTo("progressViewToggle"));
    key(Qt::Key_Space);
    QTRY_VERIFY(!isShown(chart));
    // The newest day first: the second row is yesterday.
    QQuickItem* row = tabTo("progressRow_");
    QVERIFY(row);
    row = arrowTo("progressRow_1");
    QVERIFY(row);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(row);
    QVERIFY(node && node->isValid());
    QCOMPARE(node->text(QAccessible::Name),
             days[days.size() - 2] + ": " + counts[counts.size() - 2].toString() + " ungraded");
}

QTEST_MAIN(TestKeyboardScreens)
#include "tst_keyboard_screens.moc"
