// What a screen reader finds on every page: each control the user can act on
// (buttons, check boxes, radio buttons, text fields, lists' rows with an
// action) must have a name, and an icon-only button is named by what it does.
// The pages are opened as a user does, against the Canvas sandbox; on each
// the accessibility tree of the window is walked from its root.
#include "canvas_sandbox.h"
#include "views/shell/scene_graph_backend.h"
#include "screen_fixture.h"
#include "seeded_ids.h"

#include <QAccessible>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>
#include <functional>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using velmora::sandbox::CanvasSandbox;
using velmora::test::ScreenHarness;

namespace {

const QString courseId = velmora::test::seeded::courseId;
// The default token's user, Beatriz Mueller.
const QString me = velmora::test::seeded::me;

bool actedOn(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Link:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::ListItem:
        return true;
    default:
        return false;
    }
}

// Each shown control acted on that has no name: its role and the objectName
// of the item behind it, or its class when it has none.
QStringList unnamedControls(QQuickWindow* window) {
    QStringList unnamed;
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node,
                                                               int depth) {
        if (!node || !node->isValid() || depth > 200)
            return;
        const QAccessible::State state = node->state();
        if (state.invisible || state.offscreen)
            return;
        if (actedOn(node->role()) && node->text(QAccessible::Name).trimmed().isEmpty()) {
            QObject* object = node->object();
            const QString what = object
                                     ? (object->objectName().isEmpty()
                                            ? QString::fromLatin1(object->metaObject()->className())
                                            : object->objectName())
                                     : QStringLiteral("?");
            unnamed << QStringLiteral("%1 (role %2)").arg(what).arg(int(node->role()));
        }
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(window), 0);
    return unnamed;
}

// A name for the item in a failure message: its objectName, or its class
// with the nearest named ancestor's.
QString described(QQuickItem* item) {
    QString path = QString::fromLatin1(item->metaObject()->className());
    for (QQuickItem* up = item; up; up = up->parentItem()) {
        if (!up->objectName().isEmpty())
            return path + QStringLiteral(" in ") + up->objectName();
    }
    return path;
}

bool actionable(QQuickItem* item) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
    return node && node->isValid() && actedOn(node->role()) &&
           !node->text(QAccessible::Name).trimmed().isEmpty();
}

// Each shown item that takes clicks (a mouse area or a tap handler) and is
// not part of a control a screen reader can name and act on: neither it nor
// the item it lies on has such a role, and none
// of them names such a control that does the same ("sameAs", for a label or
// a row whose tap repeats its radio button or chevron).
QStringList clickableWithoutRole(QQuickItem* root) {
    QStringList found;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (!item->isVisible() || !item->isEnabled() || item->opacity() == 0)
            return;
        bool takesClicks = qstrcmp(item->metaObject()->className(), "QQuickMouseArea") == 0 ||
                           qstrcmp(item->metaObject()->className(), "QQuickMouseArea_QML_0") == 0;
        for (QObject* child : item->children()) {
            if (qstrcmp(child->metaObject()->className(), "QQuickTapHandler") == 0 &&
                child->property("enabled").toBool())
                takesClicks = true;
        }
        if (takesClicks) {
            bool named = false;
            QQuickItem* up = item;
            for (int level = 0; up && level < 2 && !named; ++level, up = up->parentItem()) {
                const auto same =
                    qobject_cast<QQuickItem*>(up->property("sameAs").value<QObject*>());
                named = actionable(up) || (same && same->isVisible() && actionable(same));
            }
            if (!named)
                found << described(item);
        }
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(root);
    found.removeDuplicates();
    return found;
}

} // namespace

class TestAccessibility : public QObject, velmora::test::ScreenFixture {
    Q_OBJECT
public:
    TestAccessibility()
        : ScreenFixture(QStringLiteral("VelmoraAccessibility")) {}

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void everyControlIsNamed_data();
    void everyControlIsNamed();

};

void TestAccessibility::initTestCase() {
    if (const QString why = velmora::test::screensUnavailable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY(startScreens());
}

void TestAccessibility::cleanup() {
    endApp();
    QVERIFY(reseed());
}

void TestAccessibility::everyControlIsNamed_data() {
    QTest::addColumn<QString>("page");
    // The objectNames to click, in order, from the home page.
    QTest::addColumn<QStringList>("road");

    QTest::newRow("home") << "homePage" << QStringList{};
    QTest::newRow("settings") << "serverPrefsView" << QStringList{"settingsButton"};
    QTest::newRow("course") << "singleCoursePage" << QStringList{"courseRow_" + courseId};
    QTest::newRow("assignment") << "assignmentPage"
                                << QStringList{"courseRow_" + courseId, "assignmentsExpander_Labs",
                                               "assignmentRow_183348"};
    QTest::newRow("queue") << "staffPage" << QStringList{"courseRow_" + courseId, "staffRow_" + me};
    QTest::newRow("report") << "reportPage"
                            << QStringList{"courseRow_" + courseId, "generateReport"};
}

void TestAccessibility::everyControlIsNamed() {
    QFETCH(QString, page);
    QFETCH(QStringList, road);
    renewApp();
    QVERIFY(startApp());
    m_app->window()->resize(1600, 1200);
    QTRY_VERIFY(!m_app->find("pageStack")->property("busy").toBool());
    for (const QString& step : road) {
        QVERIFY2(m_app->click(step), qPrintable(step));
        QTRY_VERIFY(!m_app->find("pageStack")->property("busy").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->find("progressDialog")->property("visible").toBool(),
                                 20000);
    }
    QTRY_COMPARE(m_app->currentPage(), page);
    // A bare window has no accessible children: the walk must find the page.
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(m_app->window());
    QVERIFY(root && root->childCount() > 0);
    const QStringList unnamed = unnamedControls(m_app->window());
    QVERIFY2(unnamed.isEmpty(), qPrintable("no name: " + unnamed.join(QStringLiteral("\n  "))));
    const QStringList hidden = clickableWithoutRole(m_app->window()->contentItem());
    QVERIFY2(hidden.isEmpty(),
             qPrintable("takes clicks, no role: " + hidden.join(QStringLiteral("\n  "))));
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
