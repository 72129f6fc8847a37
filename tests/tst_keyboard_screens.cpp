// The application from the keyboard alone: Tab reaches course rows, assignment
// rows, radio rows, claim labels, staff rows and queue rows, each with its
// focus ring shown; Enter or Space acts on it; Escape and Alt+Left go back.
// Seeded course 31207, against the Canvas sandbox.
#include "canvas_sandbox.h"
#include "sync/config_sync.h"
#include "screen_fixture.h"
#include "seeded_ids.h"
#include "url_catcher.h"

#include <QDesktopServices>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>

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

private:
    QQuickItem* focused() const { return m_app->window()->activeFocusItem(); }
    QString focusName() const { return focused() ? focused()->objectName() : QString(); }
    // Presses Tab until the focus is on an item whose name starts with
    // `prefix` and which `wanted` accepts, then checks that its focus ring is
    // shown inside the window. Returns the item, or null.
    QQuickItem* tabTo(const QString& prefix,
                      const std::function<bool(QQuickItem*)>& wanted = nullptr);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(m_app->window(), key, modifiers);
    }
    // Waits until `page` is the top page and the stack has come to rest.
    void settle(const QString& page);

    UrlCatcher m_browser;
};

void TestKeyboardScreens::initTestCase() {
    if (const QString why = velmora::test::screensUnavailable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY(startScreens());
    QDesktopServices::setUrlHandler("https", &m_browser, "open");
}

void TestKeyboardScreens::cleanupTestCase() {
    QDesktopServices::unsetUrlHandler("https");
}

void TestKeyboardScreens::init() {
    renewApp();
}

void TestKeyboardScreens::cleanup() {
    endApp();
}

QQuickItem* TestKeyboardScreens::tabTo(const QString& prefix,
                                       const std::function<bool(QQuickItem*)>& wanted) {
    const auto found = [&] {
        QQuickItem* item = focused();
        return item && item->objectName().startsWith(prefix) && (!wanted || wanted(item));
    };
    for (int i = 0; i < 300 && !found(); ++i)
        key(Qt::Key_Tab);
    if (!found()) {
        qWarning() << "Tab did not reach" << prefix << "; the focus is on" << focusName();
        return nullptr;
    }
    QQuickItem* item = focused();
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
    QVERIFY(m_app->shownItem("claimLabel_50441"));

    // Open an assignment: its group opens first, from its chevron.
    QVERIFY(tabTo("assignmentsExpander_"));
    key(Qt::Key_Space);
    // The list builds the new rows at its next layout.
    QTRY_VERIFY(shownWithPrefix(m_app->item("assignmentsList"), "assignmentRow_"));
    QQuickItem* assignment = tabTo("assignmentRow_");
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

    // Back, then claim a student nobody holds with Enter on its label.
    key(Qt::Key_Escape);
    settle("singleCoursePage");
    QQuickItem* claim = tabTo(
        "claimLabel_", [](QQuickItem* label) { return !label->property("claimed").toBool(); });
    QVERIFY(claim);
    const std::string studentId = claim->objectName().section('_', 1).toStdString();
    key(Qt::Key_Enter, Qt::KeypadModifier);
    QTRY_VERIFY(claim->property("claimed").toBool());

    // Both changes reach Canvas.
    QTRY_COMPARE_WITH_TIMEOUT(m_app->notifier().sync().unsavedChanges(), 0, 10000);
    const ConfigFile config = m_app->notifier().courseInfo(courseId.toStdString())->configFile();
    QCOMPARE(config.assignments.at(assignmentId.toStdString()).grading, picked);
    QCOMPARE(config.students.at(studentId).graderId, std::optional<std::string>(me.toStdString()));

    // Open my queue from the staff panel and the oldest work from it.
    QVERIFY(tabTo("staffRow_" + me));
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

QTEST_MAIN(TestKeyboardScreens)
#include "tst_keyboard_screens.moc"
