// The course page's layout from the least window (640 × 480) to a large one:
// the two-column grid or one panel at a time under tabs, every panel whole
// inside the window, panels that keep what was done in them when the form
// changes, the tabs from the keyboard, and a page that holds still while the
// course is reloaded or a colleague's change comes in. Seeded course 31207,
// against the Canvas sandbox.
#include "canvas_sandbox.h"
#include "views/shell/scene_graph_backend.h"
#include "screen_fixture.h"
#include "seeded_ids.h"
#include "views/components/tree_list_model.h"
#include "app/credential_store.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QPointer>
#include <QQuickStyle>
#include <QScreen>
#include <QSettings>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>
#include <nlohmann/json.hpp>

// Drives the real application window against a sandbox server and judges the course page by scene
// rectangles, object names and model rows. init() renews the application for each test and
// cleanup() ends it and seeds the sandbox again, so a test may change the server's data. Most
// tests begin with openCourse(), which sizes the window, enters the course and waits for the
// student rows; show() then brings up a panel in either form. sceneRect() puts items in window
// coordinates, so that cells, scroll bars and popups can be compared with each other.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using velmora::sandbox::CanvasSandbox;
using velmora::test::isShown;
using velmora::test::ScreenHarness;

namespace {

const QString courseId = velmora::test::seeded::courseId;

// Object names only, looked up when a test needs them. The first of `controls` has to be the
// heading: panelsFitTheWindow() compares first() across the panels and measures last() as the
// list.
struct Panel {
    QString cell;
    QString tab;
    // What must be at hand inside the panel; the list comes last.
    QStringList controls;
};

// The order matters: it is the order of the tabs, which tabsFromTheKeyboard() checks by index, and
// other tests take panels[1] as the students and panels[2] as the groups.
const QList<Panel> panels{
    {"assignmentsCell", "panelTab_assignments", {"assignmentsHeading", "assignmentsList"}},
    {"studentsCell",
     "panelTab_students",
     {"studentsHeading", "studentsSelectAll", "studentsSplitButton", "students_filter_mine",
      "studentsList"}},
    {"groupsCell",
     "panelTab_groups",
     {"groupsHeading", "groupsSelectAll", "groupsSplitButton", "groups_filter_mine", "groupsList"}},
    {"staffCell", "panelTab_staff", {"staffHeading", "generateReport", "staffList"}},
};

// Scene coordinates let items with different parents be compared. The result is a snapshot, to be
// taken again after a scroll or a resize.
QRectF sceneRect(const QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Whether `inner` lies inside `outer`, give or take rounding.
bool inside(const QRectF& inner, const QRectF& outer) {
    // Half a pixel is allowed on each side: in a window 640 wide, a right edge at 640.4 passes and
    // one at 640.6 does not.
    return outer.adjusted(-0.5, -0.5, 0.5, 0.5).contains(inner);
}

// Neighbours that touch do not overlap: cells from 0 to 960 and from 960 to 1920 have no width in
// common. A rectangle without width or height overlaps nothing, so callers must rule that out
// first.
bool overlap(const QRectF& a, const QRectF& b) {
    const QRectF common = a.intersected(b);
    return common.width() > 0.5 && common.height() > 0.5;
}

QString describe(const QRectF& rect) {
    return QStringLiteral("%1,%2 %3x%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

// The vertical scroll bar attached to a list.
QQuickItem* scrollBarOf(QQuickItem* list) {
    const auto children = list->childItems();
    // Only direct children are searched, where an attached bar sits. The comparison of height and
    // width tells a vertical bar from a horizontal one, so a bar not yet laid out (0 by 0) is not
    // found.
    for (QQuickItem* child : children)
        if (child->inherits("QQuickScrollBar") && child->height() > child->width())
            return child;
    return nullptr;
}

// An item without an accessible interface gives an empty name, so the caller's comparison fails
// instead of the test crashing.
QString accessibleName(QQuickItem* item) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
    return face ? face->text(QAccessible::Name) : QString();
}

} // namespace

// Qt Test runs the private slots in the order declared, with init() and cleanup() around each test
// and around each row that a _data() slot supplies.
class TestLayoutScreens : public QObject, velmora::test::ScreenFixture {
    Q_OBJECT
public:
    TestLayoutScreens()
        : ScreenFixture(QStringLiteral("VelmoraLayoutScreens")) {}

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void panelsFitTheWindow_data();
    void panelsFitTheWindow();
    void panelsKeepStateAcrossForms();
    void tabsFromTheKeyboard();
    void windowPlacementBetweenRuns();
    void noticesHoldDuringReload();
    void rowStaysUnderThePointer();
    void popupsDrawnOpaque_data();
    void popupsDrawnOpaque();

private:
    // Starts the application at `size` and opens the course page.
    void openCourse(QSize size);
    // Waits for the window and the page to take `size`.
    void resize(QSize size);
    // Asks the page which form it has taken, not the window's size, so that tests can compare the
    // form with the one they expect.
    bool single() const { return isShown(m_app->item("panelTabs")); }
    // Shows the panel (its tab when the panels show one at a time).
    void show(const Panel& panel);
    // Checks that the list's scroll bar covers no row's content or expander.
    void checkScrollBarBeside(const QString& listName);

};

void TestLayoutScreens::initTestCase() {
    // A skip in initTestCase() skips every test of the class, so a machine that cannot show
    // screens reports a reason, not failures.
    if (const QString why = velmora::test::screensUnavailable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY(startScreens());
}

// Nothing is shown yet: the test itself starts the application, which leaves it room to store
// credentials or settings first.
void TestLayoutScreens::init() {
    renewApp();
}

// Runs after a failed test as well. The application ends before the sandbox is seeded again, so it
// is not at work on data being replaced.
void TestLayoutScreens::cleanup() {
    endApp();
    QVERIFY(reseed());
}

void TestLayoutScreens::openCourse(QSize size) {
    QVERIFY(startApp());
    // Sized before the course is entered, so that the page opens in the form under test and does
    // not change over from another one.
    resize(size);
    enterCourse();
    // The students panel may be on a tab not shown: its rows exist all the
    // same, the first ones by name; Elena Rossi's lies further down.
    auto* students = qobject_cast<TreeListModel*>(m_app->find("studentsModel"));
    QVERIFY(students);
    // The model lists a student before the view has built the row, so both are waited for. The
    // name of the first row is worked out anew at each try, in case another student comes to the
    // top meanwhile.
    QTRY_VERIFY(students->rowOf("50441") >= 0);
    QTRY_VERIFY(m_app->find(
        "studentRow_" + students->index(0, 0).data(TreeListModel::TargetIdRole).toString()));
}

void TestLayoutScreens::resize(QSize size) {
    m_app->window()->resize(size);
    // resize() only asks the window system, and the content item follows the window in a step of
    // its own. Measuring between the two would give the old layout.
    QTRY_COMPARE(m_app->window()->size(), size);
    QTRY_COMPARE(m_app->window()->contentItem()->size(), QSizeF(size));
    // The bindings of the page follow at once; a moment for the lists' layout.
    QTest::qWait(100);
}

void TestLayoutScreens::show(const Panel& panel) {
    // The grid has no tabs to click; there the cell only has to be shown, so callers can use
    // show() in both forms.
    if (single())
        QVERIFY(m_app->click(panel.tab));
    QVERIFY2(m_app->shownItem(panel.cell), qPrintable(panel.cell));
}

void TestLayoutScreens::checkScrollBarBeside(const QString& listName) {
    QQuickItem* list = m_app->shownItem(listName);
    QVERIFY2(list, qPrintable(listName));
    QQuickItem* bar = scrollBarOf(list);
    QVERIFY2(bar, qPrintable(listName + ": no scroll bar"));
    const QRectF barRect = sceneRect(bar);
    // A bar without width would pass every overlap check below, so its size and place are settled
    // first.
    QVERIFY2(barRect.width() > 0 && inside(barRect, sceneRect(list)),
             qPrintable(describe(barRect)));
    auto* contentItem = list->property("contentItem").value<QQuickItem*>();
    int rows = 0;
    const auto delegates = contentItem->childItems();
    for (QQuickItem* row : delegates) {
        // The content item may hold children that are not rows; those have no "rowContent" and are
        // passed over, as are rows out of sight.
        auto* content = qobject_cast<QQuickItem*>(velmora::test::findUnder(row, "rowContent"));
        if (!content || !isShown(row))
            continue;
        ++rows;
        QVERIFY2(!overlap(sceneRect(content), barRect),
                 qPrintable(row->objectName() + " " + describe(sceneRect(content)) + " under " +
                            describe(barRect)));
        // The row itself gives the name of its expander, so this works for each of the lists. A
        // row may have none, or a hidden one.
        const QString expanderName = row->property("expanderName").toString();
        auto* expander = qobject_cast<QQuickItem*>(velmora::test::findUnder(row, expanderName));
        if (expander && expander->isVisible())
            QVERIFY2(!overlap(sceneRect(expander), barRect), qPrintable(expanderName));
    }
    // Without this, a list with no rows in sight would pass with nothing compared.
    QVERIFY2(rows > 0, qPrintable(listName + ": no rows"));
}

void TestLayoutScreens::panelsFitTheWindow_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("tabs");

    // `tabs` is the form expected at that size. The rows fix tabs at 640 × 480 and the grid at
    // 1024 × 768, but not the point between them where the page changes over.
    QTest::newRow("least window") << QSize(640, 480) << true;
    QTest::newRow("1024x768") << QSize(1024, 768) << false;
    QTest::newRow("1920x1080") << QSize(1920, 1080) << false;
}

void TestLayoutScreens::panelsFitTheWindow() {
    QFETCH(QSize, size);
    QFETCH(bool, tabs);
    openCourse(size);
    QCOMPARE(single(), tabs);

    const QRectF window(QPointF(0, 0), QSizeF(size));
    // Cells already visited. In the grid each new cell is compared with those before it, so four
    // panels give 0 + 1 + 2 + 3 = 6 comparisons, one for each pair.
    QList<QRectF> seen;
    for (const Panel& panel : panels) {
        show(panel);
        QQuickItem* cell = m_app->item(panel.cell);
        const QRectF rect = sceneRect(cell);
        QVERIFY2(inside(rect, window), qPrintable(panel.cell + " at " + describe(rect)));
        for (const QString& name : panel.controls) {
            QQuickItem* control = m_app->shownItem(name);
            QVERIFY2(control, qPrintable(name + " not shown"));
            QVERIFY2(inside(sceneRect(control), rect),
                     qPrintable(name + " at " + describe(sceneRect(control)) + " outside " +
                                describe(rect)));
        }
        // Room for a few rows under the heading and filter.
        QVERIFY2(m_app->item(panel.controls.last())->height() >= 120,
                 qPrintable(panel.controls.last()));

        // Tabs show their panel alone; the grid all of them, side by side.
        const auto shown = [&](const Panel& other) {
            return isShown(m_app->item(other.cell));
        };
        if (tabs) {
            // show() has already found this panel's cell shown, so a count of 1 means that the
            // other three are hidden.
            QCOMPARE(int(std::count_if(panels.begin(), panels.end(), shown)), 1);
            const QString current = m_app->item("panelTabs")
                                        ->property("currentItem")
                                        .value<QQuickItem*>()
                                        ->objectName();
            QCOMPARE(current, panel.tab);
        } else {
            QVERIFY(std::all_of(panels.begin(), panels.end(), shown));
            for (const QRectF& other : std::as_const(seen))
                QVERIFY2(!overlap(rect, other),
                         qPrintable(panel.cell + " over " + describe(other)));
        }
        seen.append(rect);
    }

    // The headings: the same inset, height and baseline in their cells; no
    // list's scroll bar over its rows.
    QRectF first;
    qreal baseline = 0;
    for (int i = 0; i < int(panels.size()); ++i) {
        show(panels[i]);
        QQuickItem* heading = m_app->shownItem(panels[i].controls.first());
        QVERIFY(heading);
        // Measured from the heading's own cell, since the cells lie in different places in the
        // grid.
        const QRectF rect = heading->mapRectToItem(
            m_app->item(panels[i].cell), QRectF(0, 0, heading->width(), heading->height()));
        // The first panel sets the measure for the rest. baselineOffset() counts from the top of
        // the heading, so equal tops and equal offsets put the text at the same height in each
        // cell.
        if (i == 0) {
            first = rect;
            baseline = heading->baselineOffset();
        } else {
            QCOMPARE(rect.topLeft(), first.topLeft());
            QCOMPARE(rect.height(), first.height());
            QCOMPARE(heading->baselineOffset(), baseline);
        }
        checkScrollBarBeside(panels[i].controls.last());
    }
    // An expanded student's lines and their buttons stay clear of it too.
    show(panels[1]);
    auto* students = qobject_cast<TreeListModel*>(m_app->find("studentsModel"));
    QVERIFY(students);
    const QString top = students->index(0, 0).data(TreeListModel::TargetIdRole).toString();
    QVERIFY(m_app->click("studentsExpander_" + top));
    // The model expands first and the list lays out the new lines after, hence the short wait
    // before the bar is measured again.
    QTRY_VERIFY(students->isExpanded(top));
    QTest::qWait(50);
    checkScrollBarBeside("studentsList");
}

void TestLayoutScreens::panelsKeepStateAcrossForms() {
    openCourse(QSize(1920, 1080));
    QVERIFY(!single());
    // Becomes null if the list is destroyed, so a page that rebuilds its panels fails the
    // comparison in check() and leaves no dangling pointer.
    QPointer<QQuickItem> list = m_app->item("studentsList");
    auto* students = qobject_cast<TreeListModel*>(m_app->find("studentsModel"));
    QVERIFY(list && students);

    // A student expanded, the list scrolled, the groups filtered.
    QMetaObject::invokeMethod(list.data(), "positionViewAtIndex", Q_ARG(int, 30),
                              Q_ARG(int, 1 /* ListView.Beginning */));
    const qreal scrolled = list->property("contentY").toReal();
    QVERIFY(scrolled > 0);
    // Row 30 now stands at the top of the view, so its lines open below it and contentY stays the
    // same. The student is kept by id, which holds even if row numbers shift.
    const QString id = students->index(30, 0).data(TreeListModel::TargetIdRole).toString();
    QVERIFY(m_app->click("studentsExpander_" + id));
    QTRY_VERIFY(students->isExpanded(id));
    QVERIFY(m_app->click("groups_filter_unclaimed"));
    QObject* groups = m_app->find("groupsModel");
    QTRY_COMPARE(groups->property("filter").toInt(), 1);

    const auto check = [&] {
        // The same list, not a new one, where it was.
        QCOMPARE(m_app->item("studentsList"), list.data());
        QVERIFY(students->isExpanded(id));
        QCOMPARE(list->property("contentY").toReal(), scrolled);
        // Either line will do: it proves that the expansion is drawn, not only remembered by the
        // model.
        QVERIFY(isShown(m_app->item("graderLine_" + id)) ||
                isShown(m_app->item("groupsLine_" + id)));
        QCOMPARE(groups->property("filter").toInt(), 1);
    };
    resize(QSize(640, 480));
    QVERIFY(single());
    // The expanded lines can be seen only on the students' tab, so it is opened before check().
    // The groups' filter is read from their model and needs no tab.
    show(panels[1]);
    check();
    show(panels[2]);
    QTRY_VERIFY(m_app->item("groups_filter_unclaimed")->property("selected").toBool());

    resize(QSize(1920, 1080));
    QVERIFY(!single());
    check();
    // Half of 1920: the students are back in the right-hand column of two equal ones.
    QCOMPARE(sceneRect(m_app->item("studentsCell")).x(), 960.0);
}

void TestLayoutScreens::tabsFromTheKeyboard() {
    openCourse(QSize(640, 480));
    QQuickItem* tabs = m_app->item("panelTabs");
    QVERIFY(single());
    QCOMPARE(accessibleName(tabs), QString("Course panels"));

    // Tab reaches the current tab; the others are left out of the chain.
    QQuickWindow* window = m_app->window();
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    const auto focusName = [&] {
        QQuickItem* focused = window->activeFocusItem();
        return focused ? focused->objectName() : QString();
    };
    for (int i = 0; i < 100 && focusName() != "panelTab_assignments"; ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        // Checked after each press, so a walk that stops at any other tab on its way fails here
        // even if it reaches the current one later.
        QVERIFY(!focusName().startsWith("panelTab_") || focusName() == "panelTab_assignments");
    }
    QCOMPARE(focusName(), QString("panelTab_assignments"));

    struct Step {
        Qt::Key key;
        int index;
    };
    // Each index is the one expected after the key, starting from 0. Right from 3 stays at 3 and
    // Left from 0 stays at 0, so the tabs do not wrap round; Return leaves the current tab as it
    // is.
    const Step steps[] = {{Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Left, 1},
                          {Qt::Key_End, 3},   {Qt::Key_Right, 3}, {Qt::Key_Home, 0},
                          {Qt::Key_Left, 0},  {Qt::Key_Return, 0}};
    for (const Step& step : steps) {
        QTest::keyClick(window, step.key);
        const Panel& panel = panels[step.index];
        // Compared without waiting: the panel, the index and the focus must all have changed by
        // the time keyClick() returns.
        QCOMPARE(tabs->property("currentIndex").toInt(), step.index);
        QCOMPARE(focusName(), panel.tab);
        QVERIFY2(isShown(m_app->item(panel.cell)), qPrintable(panel.cell));
        QQuickItem* tab = m_app->item(panel.tab);
        QCOMPARE(accessibleName(tab), tab->property("text").toString());
    }
}

void TestLayoutScreens::windowPlacementBetweenRuns() {
    // This test calls launch() and quit() itself, because one data directory has to last through
    // several runs.
    m_app->store(m_sandbox->host(), m_sandbox->token());
    QVERIFY(m_app->launch());
    const QRect placed(60, 40, 900, 620);
    m_app->window()->setGeometry(placed);
    // The window must really have taken this place before quit(), or the next run would be
    // compared with a place it never had.
    QTRY_COMPARE(m_app->window()->geometry(), placed);
    m_app->quit();

    // The next run opens where the last one was left.
    QVERIFY(m_app->launch());
    QTRY_COMPARE(m_app->window()->geometry(), placed);
    QTRY_COMPARE(m_app->window()->contentItem()->size(), QSizeF(placed.size()));

    // Maximised, it opens maximised, and returns to the same place after.
    m_app->window()->showMaximized();
    QTRY_COMPARE(m_app->window()->visibility(), QWindow::Maximized);
    m_app->quit();
    QVERIFY(m_app->launch());
    QTRY_COMPARE(m_app->window()->visibility(), QWindow::Maximized);
    // The place from before maximising has to outlive the run: 900 × 620 at 60,40 must come back,
    // not the size of the screen.
    m_app->window()->showNormal();
    QTRY_COMPARE(m_app->window()->geometry(), placed);
    m_app->quit();

    // A place off this screen (a screen unplugged since) comes onto it.
    QFile file(m_app->dataDirectory() + "/window.json");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"x":4000,"y":3000,"width":5000,"height":700,"maximized":false})");
    file.close();
    QVERIFY(m_app->launch());
    const QRect available = m_app->window()->screen()->availableGeometry();
    QTRY_VERIFY2(available.contains(m_app->window()->geometry()),
                 qPrintable(describe(m_app->window()->geometry())));
    // Each dimension is treated by itself: 700 fits and is kept, while 5000 is cut to the width
    // available. The screen must therefore offer at least 700 in height and no more than 5000 in
    // width.
    QCOMPARE(m_app->window()->height(), 700);
    QCOMPARE(m_app->window()->width(), available.width());
}

// While the course held from earlier in the run is brought up to date from a
// slow server, the notice of the work that goes to nobody keeps its place,
// and so does the list below it.
void TestLayoutScreens::noticesHoldDuringReload() {
    openCourse(QSize(1600, 1200));
    QVERIFY(m_app->shownItem("nobodysWork"));
    // The places to compare with are taken only when no request is under way, so they are those of
    // the page at rest.
    QTRY_VERIFY(!m_app->notifier().client().busy());
    const QRectF listAt = sceneRect(m_app->item("studentsList"));
    const QRectF bannerAt = sceneRect(m_app->item("nobodysWork"));
    // Looked for inside the course page, so that a button of the same name on another page cannot
    // be clicked instead.
    QVERIFY(m_app->click(qobject_cast<QQuickItem*>(
        velmora::test::findUnder(m_app->find("singleCoursePage"), "backButton"))));
    QTRY_COMPARE(m_app->currentPage(), QString("homePage"));
    QTRY_VERIFY(!m_app->find("pageStack")->property("busy").toBool());

    // Slowed only after the first load, which need not be slow; the reload then lasts long enough
    // to be watched.
    m_sandbox->setLatency(150);
    enterCourse();
    QQuickItem* banner = m_app->shownItem("nobodysWork");
    QVERIFY(banner);
    QQuickItem* list = m_app->item("studentsList");
    QVERIFY(QMetaObject::invokeMethod(m_app->find("singleCoursePageState"), "reloadNow"));
    // The loop below runs only while the client is busy. Entered too early, it would end at once
    // and prove nothing.
    QTRY_VERIFY(m_app->notifier().client().busy());
    QStringList moved;
    QElapsedTimer waited;
    waited.start();
    while (m_app->notifier().client().busy() && waited.elapsed() < 20000) {
        QTest::qWait(5);
        // Each sample is compared with the places from the first visit. Differences are collected
        // instead of failing at once, so the message can show every place the two moved to.
        if (!isShown(banner) || sceneRect(banner) != bannerAt || sceneRect(list) != listAt)
            moved << QStringLiteral("notice %1, list %2")
                         .arg(isShown(banner) ? describe(sceneRect(banner)) : "hidden",
                              describe(sceneRect(list)));
    }
    // Tells a finished reload from a loop that ran out of its 20 seconds.
    QVERIFY(!m_app->notifier().client().busy());
    // Samples come about every 5 ms, so one wrong place would otherwise be listed many times.
    moved.removeDuplicates();
    QVERIFY2(moved.isEmpty(), qPrintable(moved.join("; ")));
}

// A colleague's change lists a student above the rows shown and takes one
// below them out: the row under the pointer stays where it is.
void TestLayoutScreens::rowStaysUnderThePointer() {
    openCourse(QSize(1600, 1200));
    QQuickWindow* window = m_app->window();
    auto* model = qobject_cast<TreeListModel*>(m_app->find("studentsModel"));
    QVERIFY(model);
    // Under this filter, releasing a student adds a row and claiming one takes a row away, which
    // are the two changes wanted.
    QVERIFY(m_app->click("students_filter_unclaimed"));
    QTRY_COMPARE(model->filterIndex(), 1);
    QTRY_VERIFY(!m_app->notifier().client().busy());
    QQuickItem* list = m_app->item("studentsList");
    const QString firstKey = model->index(0, 0).data(TreeListModel::KeyRole).toString();
    QQuickItem* first = m_app->shownItem("studentRow_" + firstKey);
    QVERIFY(first && model->rowCount() > 20);
    // Leaves about four rows above the view, so there is a scroll position to adjust when a row
    // comes in above. originY is added because a ListView's content need not begin at 0: with
    // originY 0 and rows 50 high, contentY becomes 200.
    list->setProperty("contentY", list->property("originY").toReal() + 4 * first->height());

    // The row under the middle of the list, with the pointer there.
    const QPoint point = sceneRect(list).center().toPoint();
    const auto rowAt = [&]() -> QQuickItem* {
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString key = model->index(row, 0).data(TreeListModel::KeyRole).toString();
            QQuickItem* item = m_app->item("studentRow_" + key);
            // Rows far from the view may have no item, and a point between two rows belongs to
            // none, so callers must expect null.
            if (item && isShown(item) && sceneRect(item).contains(point))
                return item;
        }
        return nullptr;
    };
    // The first move ends a pixel away, so the second is a real movement even if the pointer
    // already rested at `point`.
    QTest::mouseMove(window, point + QPoint(1, 1));
    QTest::mouseMove(window, point);
    QObject* pointer = velmora::test::findUnder(list, "rowListPointer");
    QVERIFY(pointer);
    QTRY_VERIFY(pointer->property("hovered").toBool());
    QTRY_VERIFY(rowAt());
    QQuickItem* held = rowAt();
    // The name and the height are kept for the comparison, as the list may give the student
    // another item during the reload.
    const QString heldName = held->objectName();
    const qreal heldY = sceneRect(held).y();

    // A student claimed before the held one (in the order of the list) is
    // released, and the last one listed is claimed, by Thea Wagner.
    const auto& nodes = model->nodes();
    const QString heldKey = heldName.section('_', 1);
    QString released;
    QString claimed;
    bool before = true;
    // nodes() also holds students that the filter leaves out. `released` keeps its first match,
    // while `claimed` is overwritten by each later one and ends as the last. Nodes deeper than 0
    // are lines within a student.
    for (const TreeListModel::Node& node : nodes) {
        if (node.depth != 0)
            continue;
        if (node.key == heldKey)
            before = false;
        else if (before && node.graderId && released.isEmpty())
            released = node.targetId;
        else if (!before && !node.graderId)
            claimed = node.targetId;
    }
    QVERIFY(!released.isEmpty() && !claimed.isEmpty());
    // Not listed yet, so its appearance later can only come from the change made below.
    QVERIFY(model->rowOf(released) < 0);
    const std::string stamp =
        QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    const std::string thea = velmora::test::seeded::text::thea;
    // Edits the sandbox's data directly, past the application, which has to learn of the change by
    // reloading.
    for (auto& course : m_sandbox->data()["courses"]) {
        if (course["id"] != velmora::test::seeded::number::courseId)
            continue;
        for (auto& file : course["files"]) {
            if (file["display_name"] != "velmora_config.json")
                continue;
            // The configuration is kept as JSON text inside the file's entry, so it is parsed,
            // changed and written back as text.
            auto config = nlohmann::ordered_json::parse(file["content"].get<std::string>());
            config["students"][released.toStdString()] = {{"studentId", released.toStdString()},
                                                          {"graderId", nullptr},
                                                          {"changedAt", stamp},
                                                          {"changedBy", thea}};
            config["students"][claimed.toStdString()] = {{"studentId", claimed.toStdString()},
                                                         {"graderId", thea},
                                                         {"changedAt", stamp},
                                                         {"changedBy", thea}};
            file["content"] = config.dump();
            // A minute ahead, because these times have whole seconds: a change within the same
            // second as an earlier save would otherwise carry the same time.
            const QString later =
                QDateTime::currentDateTimeUtc().addSecs(60).toString(Qt::ISODate);
            file["updated_at"] = later.toStdString();
            file["modified_at"] = later.toStdString();
        }
    }
    QVERIFY(QMetaObject::invokeMethod(m_app->find("singleCoursePageState"), "reloadNow"));
    QTRY_VERIFY_WITH_TIMEOUT(model->rowOf(released) >= 0 && model->rowOf(claimed) < 0, 10000);
    QTest::qWait(100);
    // With no row at the point the name is empty and the test stops here, before the next line
    // uses the item.
    QCOMPARE(rowAt() ? rowAt()->objectName() : QString(), heldName);
    QCOMPARE(sceneRect(rowAt()).y(), heldY);
}

void TestLayoutScreens::popupsDrawnOpaque_data() {
    QTest::addColumn<QString>("panelTab");
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("popupName");

    // At 640 × 480 the split button is on the students' tab, which must be opened first. An empty
    // `panelTab` means that the opener can be reached without that.
    QTest::newRow("split dialog") << "panelTab_students" << "studentsSplitButton"
                                  << "studentsSplitDialog";
    QTest::newRow("course menu") << "" << "courseMenuButton" << "courseMenu";
}

void TestLayoutScreens::popupsDrawnOpaque() {
    QFETCH(QString, panelTab);
    QFETCH(QString, opener);
    QFETCH(QString, popupName);
    // Stored before the application starts, so that it comes up in the dark scheme.
    QSettings(m_app->options().settingsFile, QSettings::IniFormat)
        .setValue(CredentialStore::colorSchemeKey, QStringLiteral("dark"));
    openCourse(QSize(640, 480));
    QCOMPARE(m_app->window()->color(), QColor("#151218"));
    if (!panelTab.isEmpty())
        QVERIFY(m_app->click(panelTab));
    QTest::qWait(300);
    // The page without the popup, taken after the tab has settled; it shows later which points can
    // tell anything.
    const QImage behind = m_app->window()->grabWindow();
    QVERIFY(m_app->click(opener));

    QObject* popup = m_app->find(popupName);
    QVERIFY(popup);
    QTRY_VERIFY(popup->property("opened").toBool());
    auto* background = popup->property("background").value<QQuickItem*>();
    QVERIFY(background);
    const QColor colour = background->property("color").value<QColor>();
    QVERIFY2(colour.alpha() == 255, qPrintable(colour.name(QColor::HexArgb)));
    // While the popup is still fading or growing in, its pixels are mixed with the page and its
    // rectangle is too small, so both must reach 1.
    QTRY_COMPARE(popup->property("opacity").toReal(), 1.0);
    QTRY_COMPARE(popup->property("scale").toReal(), 1.0);
    const QImage image = m_app->window()->grabWindow();

    // Points halfway into the popup's padding along each padded edge, where
    // nothing but the background lies. Those where the page behind differs
    // from the background show whether the popup hides it.
    const QRectF rect = sceneRect(background);
    QList<QPointF> points;
    // Half the padding is the middle of the band: a topPadding of 24 puts the points 12 below the
    // edge. A padding under 6 gives less than 3, and that edge is left out as too thin.
    const auto band = [&](const char* side) { return popup->property(side).toReal() / 2; };
    const qreal top = band("topPadding"), bottom = band("bottomPadding");
    const qreal left = band("leftPadding"), right = band("rightPadding");
    // Starts and ends 6 short of the corners: a popup from 100 to 400 gives x = 106, 114 and so on
    // up to 386, 36 points along an edge.
    for (qreal x = rect.left() + 6; x < rect.right() - 6; x += 8) {
        if (top >= 3)
            points << QPointF(x, rect.top() + top);
        if (bottom >= 3)
            points << QPointF(x, rect.bottom() - bottom);
    }
    for (qreal y = rect.top() + 6; y < rect.bottom() - 6; y += 8) {
        if (left >= 3)
            points << QPointF(rect.left() + left, y);
        if (right >= 3)
            points << QPointF(rect.right() - right, y);
    }
    // The sum over the three channels: (30,30,30) and (34,28,33) are 4 + 2 + 3 = 9 apart.
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue());
    };
    // The grabbed picture counts device pixels, the points do not: at a ratio of 2, the point
    // 100,50 is the pixel 200,100.
    const qreal ratio = image.devicePixelRatio();
    int telling = 0;
    for (const QPointF& point : points) {
        const QPoint pixel = (point * ratio).toPoint();
        // Where the page already had nearly the popup's colour, a see-through popup would look the
        // same. As this limit of 12 is above the 6 allowed below, a point that still shows the
        // page unchanged is sure to fail.
        if (distance(behind.pixelColor(pixel), colour) <= 12)
            continue;
        ++telling;
        const QColor seen = image.pixelColor(pixel);
        QVERIFY2(distance(seen, colour) <= 6,
                 qPrintable(QStringLiteral("%1 at %2,%3, the background is %4")
                                .arg(seen.name(), QString::number(point.x()),
                                     QString::number(point.y()), colour.name())));
    }
    // Guards against passing with every point skipped.
    QVERIFY2(telling >= 3, qPrintable(QString::number(telling)));
}

// Supplies main() for this test program. The .moc has to be included after the class, since a
// class with Q_OBJECT is declared in a .cpp here.
QTEST_MAIN(TestLayoutScreens)
#include "tst_layout_screens.moc"
