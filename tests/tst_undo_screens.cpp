// Undo that can be reached: Ctrl+Z and Ctrl+Shift+Z on the course page, the
// snack bar that stays while the pointer is over it, and the course menu's
// recent changes with colleagues' changes, against the Canvas sandbox.
#include "canvas_sandbox.h"
#include "course/course_info.h"
#include "screen_fixture.h"
#include "seeded_ids.h"

#include <QLocale>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using velmora::test::isShown;

namespace {

namespace seeded = velmora::test::seeded;
const QString courseId = seeded::courseId;
const QString elena = seeded::elena;
// Pedro Silva claims Elena Rossi in the seed.
const std::string pedro = "50419";

} // namespace

class TestUndoScreens : public QObject, velmora::test::ScreenFixture {
    Q_OBJECT
public:
    TestUndoScreens()
        : ScreenFixture(QStringLiteral("VelmoraUndoScreens")) {}

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void ctrlZUndoesAndRedoesAClaim();
    void textFieldKeepsItsOwnUndo();
    void snackBarStaysWhileHovered();
    void recentChangesShowColleagues();

private:
    QString text(const QString& name) const {
        QQuickItem* item = m_app->shownItem(name);
        return item ? item->property("text").toString()
                    : QStringLiteral("<not shown: %1>").arg(name);
    }
    Json uploaded() const {
        const QByteArray bytes = m_sandbox->fileContent(courseId.toLongLong(), "velmora_config.json");
        return Json::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())), nullptr,
                           false);
    }
    const ConfigFile& course() const {
        return m_app->notifier().courseInfo(courseId.toStdString())->configFile();
    }
    bool saved() const { return !m_app->notifier().hasUnsavedConfig(courseId.toStdString()); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(m_app->window(), key, modifiers);
    }
    // Claims Elena Rossi from Pedro Silva by her row's label, and waits until it is on Canvas.
    void claimElena();
};

void TestUndoScreens::initTestCase() {
    if (const QString why = velmora::test::screensUnavailable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY(startScreens());
}

void TestUndoScreens::init() {
    renewApp();
}

void TestUndoScreens::cleanup() {
    endApp();
    QVERIFY(reseed());
}

void TestUndoScreens::claimElena() {
    openSeededCourse(QSize(1600, 1200));
    // Keys reach the window that is active.
    m_app->window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_app->window()));
    QTRY_VERIFY(m_app->scrollTo("studentsList", elena));
    QVERIFY(m_app->click("studentsExpander_" + elena));
    QCOMPARE(text("graderLine_" + elena + "_text"), QString("graded by: Pedro Silva"));
    QVERIFY(m_app->click("claimLabel_" + elena));
    QTRY_COMPARE(text("graderLine_" + elena + "_text"), QString("graded by: Beatriz Mueller"));
    QTRY_VERIFY_WITH_TIMEOUT(saved(), 10000);
    QCOMPARE(uploaded()["students"][elena.toStdString()]["graderId"], seeded::text::me);
}

// Long after the snack bar has gone, Ctrl+Z takes the claim back (one
// upload), and Ctrl+Shift+Z and Ctrl+Y make it again.
void TestUndoScreens::ctrlZUndoesAndRedoesAClaim() {
    claimElena();
    QObject* snackBar = m_app->find("snackBar");
    QMetaObject::invokeMethod(snackBar, "close");
    QTRY_VERIFY(!snackBar->property("opened").toBool());
    const std::string id = elena.toStdString();

    key(Qt::Key_Z, Qt::ControlModifier);
    QTRY_COMPARE(text("graderLine_" + elena + "_text"), QString("graded by: Pedro Silva"));
    QTRY_VERIFY(snackBar->property("opened").toBool());
    QCOMPARE(snackBar->property("text").toString(), QString("Undid the change to 1 student"));
    QCOMPARE(snackBar->property("actionText").toString(), QString("Redo"));
    QTRY_VERIFY_WITH_TIMEOUT(saved(), 10000);
    QCOMPARE(uploaded()["students"][id]["graderId"], pedro);

    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(text("graderLine_" + elena + "_text"), QString("graded by: Beatriz Mueller"));
    QCOMPARE(snackBar->property("text").toString(), QString("Redid the change to 1 student"));
    QTRY_VERIFY_WITH_TIMEOUT(saved(), 10000);
    QCOMPARE(uploaded()["students"][id]["graderId"], seeded::text::me);

    key(Qt::Key_Z, Qt::ControlModifier);
    QTRY_COMPARE(text("graderLine_" + elena + "_text"), QString("graded by: Pedro Silva"));
    key(Qt::Key_Y, Qt::ControlModifier);
    QTRY_COMPARE(text("graderLine_" + elena + "_text"), QString("graded by: Beatriz Mueller"));
    key(Qt::Key_Y, Qt::ControlModifier);
    QTRY_COMPARE(snackBar->property("text").toString(), QString("Nothing to redo"));
}

// Ctrl+Z in a text field undoes the typing there, not the claim.
void TestUndoScreens::textFieldKeepsItsOwnUndo() {
    claimElena();
    QVERIFY(m_app->click("studentsSplitButton"));
    QTRY_VERIFY(m_app->find("studentsSplitDialog")->property("opened").toBool());
    QQuickItem* load = m_app->shownItem("splitLoad_" + seeded::me);
    QVERIFY(load);
    QQuickItem* field = load->property("contentItem").value<QQuickItem*>();
    QVERIFY(field);
    field->forceActiveFocus();
    QTRY_VERIFY(field->hasActiveFocus());
    const QString before = field->property("text").toString();
    key(Qt::Key_End);
    key(Qt::Key_5);
    QCOMPARE(field->property("text").toString(), before + "5");

    key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(field->property("text").toString(), before);
    QTest::qWait(200);
    QCOMPARE(course().students.at(elena.toStdString()).graderId,
             std::optional<std::string>(seeded::text::me));
}

// The pointer over the bar holds it past its time; once it leaves, the bar
// goes after the usual time.
void TestUndoScreens::snackBarStaysWhileHovered() {
    claimElena();
    QObject* snackBar = m_app->find("snackBar");
    // Short, yet long enough for a busy machine to move the pointer or the
    // focus onto the bar before it goes.
    const int shortTime = 800;
    QMetaObject::invokeMethod(snackBar, "show", Q_ARG(QString, "Took over Elena Rossi"),
                              Q_ARG(int, shortTime), Q_ARG(QString, "Undo"));
    QTRY_VERIFY(snackBar->property("opened").toBool());
    QQuickItem* label = m_app->shownItem("snackBarText");
    QVERIFY(label);
    const QPoint over = label->mapToScene(QPointF(8, label->height() / 2)).toPoint();
    QTest::mouseMove(m_app->window(), over);
    QTest::qWait(3 * shortTime);
    QVERIFY(snackBar->property("opened").toBool());
    // Over its button too.
    QQuickItem* action = m_app->shownItem("snackBarAction");
    QTest::mouseMove(m_app->window(),
                     action->mapToScene(QPointF(action->width() / 2, action->height() / 2)).toPoint());
    QTest::qWait(3 * shortTime);
    QVERIFY(snackBar->property("opened").toBool());

    QTest::mouseMove(m_app->window(), QPoint(4, 4));
    QTRY_VERIFY_WITH_TIMEOUT(!snackBar->property("opened").toBool(), 3 * shortTime);

    // F6 brings the keyboard to it; the focus holds it the same way, and
    // Escape closes it and gives the focus back.
    QQuickItem* focusedBefore = m_app->shownItem("courseMenuButton");
    focusedBefore->forceActiveFocus(Qt::TabFocusReason);
    QMetaObject::invokeMethod(snackBar, "show", Q_ARG(QString, "Took over Elena Rossi"),
                              Q_ARG(int, shortTime), Q_ARG(QString, "Undo"));
    QTRY_VERIFY(snackBar->property("opened").toBool());
    key(Qt::Key_F6);
    QTRY_VERIFY(action->hasActiveFocus());
    QTest::qWait(3 * shortTime);
    QVERIFY(snackBar->property("opened").toBool());
    key(Qt::Key_Escape);
    QTRY_VERIFY(!snackBar->property("opened").toBool());
    QCOMPARE(m_app->depth(), 2); // Escape did not leave the course page
    QTRY_COMPARE(m_app->window()->activeFocusItem(), focusedBefore);
}

// A colleague's change, as their copy writes the file, shows first with
// their name and the time in the user's locale; a user the course does not
// list shows as stored.
void TestUndoScreens::recentChangesShowColleagues() {
    const QDateTime colleagueTime = QDateTime::currentDateTimeUtc().addSecs(-120);
    const QDateTime strangerTime = colleagueTime.addSecs(-3600);
    for (auto& course : m_sandbox->data()["courses"]) {
        if (course["id"] != seeded::number::courseId)
            continue;
        for (auto& file : course["files"]) {
            if (file["display_name"] != "velmora_config.json")
                continue;
            Json config = Json::parse(file["content"].get<std::string>());
            config["students"][elena.toStdString()] = {
                {"studentId", elena.toStdString()},
                {"graderId", seeded::text::thea},
                {"changedAt", colleagueTime.toString(Qt::ISODateWithMs).toStdString()},
                {"changedBy", seeded::text::thea}};
            config["assignments"]["183301"]["changedAt"] =
                strangerTime.toString(Qt::ISODateWithMs).toStdString();
            config["assignments"]["183301"]["changedBy"] = "99999";
            file["content"] = config.dump();
            file["updated_at"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
            file["modified_at"] = file["updated_at"];
        }
    }
    openSeededCourse(QSize(1600, 1200));
    QVERIFY(m_app->click("courseMenuButton"));
    QVERIFY(m_app->click("recentChangesItem"));
    QTRY_VERIFY(m_app->find("recentChangesDialog")->property("opened").toBool());
    const auto when = [](const QDateTime& time) {
        return QLocale().toString(time.toLocalTime(), QLocale::ShortFormat);
    };
    QCOMPARE(text("recentChangeWhat_0"), QString("Elena Rossi claimed by Thea Wagner"));
    QCOMPARE(text("recentChangeBy_0"), "Thea Wagner · " + when(colleagueTime));
    QCOMPARE(text("recentChangeWhat_1"),
             QString("Homework 1: Requirements: Assigned to a single grader (Thea Wagner)"));
    QCOMPARE(text("recentChangeBy_1"), "99999 · " + when(strangerTime));
    QVERIFY(!m_app->item("recentChange_2")); // the seed's entries carry no stamps

    // This user's own change comes first once made.
    QVERIFY(m_app->click("recentChangesCloseButton"));
    QTRY_VERIFY(!m_app->find("recentChangesDialog")->property("visible").toBool());
    QVERIFY(m_app->scrollTo("studentsList", elena));
    QVERIFY(m_app->click("claimLabel_" + elena));
    QTRY_COMPARE(course().students.at(elena.toStdString()).graderId,
                 std::optional<std::string>(seeded::text::me));
    QTRY_VERIFY_WITH_TIMEOUT(saved(), 10000);
    QVERIFY(m_app->click("courseMenuButton"));
    QTRY_VERIFY(m_app->find("courseMenu")->property("opened").toBool());
    QVERIFY(m_app->click("recentChangesItem"));
    QTRY_COMPARE(text("recentChangeWhat_0"), QString("Elena Rossi claimed by Beatriz Mueller"));
    QVERIFY(text("recentChangeBy_0").startsWith("Beatriz Mueller · "));
    QCOMPARE(text("recentChangeWhat_1"),
             QString("Homework 1: Requirements: Assigned to a single grader (Thea Wagner)"));
}

QTEST_MAIN(TestUndoScreens)
#include "tst_undo_screens.moc"
