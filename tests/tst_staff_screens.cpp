// The staff panel, a grader's queue page and the grader report, driven like a
// user does: real QML, mouse clicks, against the Canvas sandbox's seeded
// course. Browser addresses are caught, never opened; documents go to a
// temporary home directory.
#include "canvas_sandbox.h"
#include "views/shell/scene_graph_backend.h"
#include "screen_fixture.h"
#include "seeded_ids.h"
#include "url_catcher.h"
#include "course/grade_by_rule.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlExpression>
#include <QQuickWindow>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>
#include <algorithm>

// These tests run the velmora application in-process against one local Canvas server and compare
// what the screens show with the model behind them. The server is started once and lives through
// the run, while every test row gets a new application from init() and leaves through cleanup(),
// which puts the seed data and the documents directory back. Most tests enter through
// openCourse(), which skips the settings form; claimRoad() goes through that form by hand. After
// each page change settle() has to run before the next click. Expected figures are mostly computed
// from the live course object, so they follow the seed.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using velmora::sandbox::CanvasSandbox;
using velmora::sandbox::Failure;
using velmora::test::isShown;
using velmora::test::ScreenHarness;

namespace {

const QString courseId = velmora::test::seeded::courseId;
const QString courseName = velmora::test::seeded::courseName;
// The sandbox's default user, who opens the course.
const QString me = velmora::test::seeded::me;
const QStringList seededStaff{"Beatriz Mueller", "Rania de Vries", "Pedro Silva",
                              "Thea Wagner",     "Esther Abara",   "Ayumi Lopez"};

// Runs the external pdftotext tool and blocks until it ends, for at most 30 seconds. If the tool
// cannot be started the result is empty, so a check for some text in the PDF fails.
QString pdfText(const QString& file) {
    QProcess process;
    // The "-" sends the text to standard output instead of a file beside the PDF, which would
    // upset the later listing of the documents directory.
    process.start("pdftotext", {file, "-"});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The model holds std::string, while the screens and Qt's checks work with QString; the bytes are
// read as UTF-8.
QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// The row of a list model whose `role` (by name) holds `value`; -1 if none.
int rowWhere(const QAbstractItemModel* model, const QByteArray& role, const QString& value) {
    // Role numbers belong to the model, so the number is looked up by name; -1 stands for a role
    // the model does not have.
    const int roleId = model->roleNames().key(role, -1);
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data(roleId).toString() == value)
            return row;
    return -1;
}

// Scrolls the list so that the row is in view.
void showRow(QObject* list, int row) {
    // A list view creates items only for rows in or near the visible part, so a row further down
    // has no item to click until the view is moved. The mode 1 is ListView.Center.
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 1));
}

} // namespace

using velmora::test::UrlCatcher;

class TestStaffScreens : public QObject, velmora::test::ScreenFixture {
    Q_OBJECT
public:
    TestStaffScreens()
        : ScreenFixture(QStringLiteral("VelmoraStaffScreens")) {}

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void staffPanelAndQueue();
    void overdueOnPanelAndQueue();
    void rowsByNameDirection();
    void reportSaveAndReload();
    void ungradedFiguresAgree();
    void reportFailures_data();
    void reportFailures();
    void claimRoad();

private:
    // The application with the sandbox's credentials stored and the seeded
    // course open on its page.
    void openCourse();
    // Waits until `page` is the top page and has come to rest, so that
    // clicks land where its items are.
    void settle(const QString& page);
    // Asks the notifier anew on every call, so a check that polls through it sees the course as it
    // is at that moment.
    std::shared_ptr<CourseInfo> course() const {
        return m_app->notifier().courseInfo(courseId.toStdString());
    }
    // A missing item gives an empty string instead of a crash, so QTRY_COMPARE can go on polling
    // until the item has been created.
    QString textOf(const QString& name) const {
        QObject* object = m_app->find(name);
        return object ? object->property("text").toString() : QString();
    }
    // A missing list gives -1, which keeps it apart from a list that is there but empty.
    int countOf(const QString& list) const {
        QObject* object = m_app->find(list);
        return object ? object->property("count").toInt() : -1;
    }
    QObject* snackBar() const { return m_app->find("snackBar"); }
    // Searched below the given page because the staff page and the assignment page both have an
    // item of this name.
    QQuickItem* backButton(const QString& page) const {
        return qobject_cast<QQuickItem*>(
            velmora::test::findUnder(m_app->find(page), QStringLiteral("backButton")));
    }
    QString documents() const { return m_home.path() + "/Documents"; }

    QTemporaryDir m_home;
    UrlCatcher m_browser;
    // Local files the app asks the desktop to open.
    UrlCatcher m_viewer;
};

void TestStaffScreens::initTestCase() {
    if (const QString why = velmora::test::screensUnavailable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY(startScreens());
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documents());
    QDesktopServices::setUrlHandler("https", &m_browser, "open");
    QDesktopServices::setUrlHandler("file", &m_viewer, "open");
}

void TestStaffScreens::cleanupTestCase() {
    // The handlers are members of this object, so QDesktopServices must let go of them before it
    // is destroyed.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("file");
}

void TestStaffScreens::init() {
    renewApp();
    m_browser.urls.clear();
    m_viewer.urls.clear();
}

void TestStaffScreens::cleanup() {
    endApp();
    QVERIFY(reseed());
    QFile::remove(documents());
    QDir(documents()).removeRecursively();
}

void TestStaffScreens::openCourse() {
    QVERIFY(startApp());
    m_app->window()->resize(1200, 800);
    QVERIFY(m_app->click("courseRow_" + courseId));
    QTRY_COMPARE_WITH_TIMEOUT(m_app->currentTitle(), courseName + " (" + courseId + ")", 30000);
    settle("singleCoursePage");
    // The page's first reload of ungraded work has filled the queues.
    QTRY_VERIFY_WITH_TIMEOUT(!course()->ungraded(me.toStdString())->empty(), 20000);
}

void TestStaffScreens::settle(const QString& page) {
    // The page name is awaited before the top item is fetched, since until then the stack's
    // current item may still be the page being left.
    QTRY_COMPARE_WITH_TIMEOUT(m_app->currentPage(), page, 10000);
    QObject* stack = m_app->find("pageStack");
    auto* top = stack->property("currentItem").value<QQuickItem*>();
    // A page in transition can be off its place or partly transparent. Only with the stack idle,
    // the position at 0,0 and the opacity at 1 do clicks hit the items they aim at.
    QTRY_VERIFY_WITH_TIMEOUT(!stack->property("busy").toBool() && top->x() == 0 && top->y() == 0 &&
                                 top->opacity() == 1,
                             10000);
    // The course list's modal progress dialog takes every click until it is gone.
    if (QObject* dialog = m_app->find("progressDialog"))
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), 10000);
}

void TestStaffScreens::staffPanelAndQueue() {
    openCourse();
    QTRY_COMPARE(textOf("staffHeading"), QString("Course Staff (6)"));
    // A copy, so that the size and the iterators used below stay the same even if the course is
    // updated meanwhile.
    const SubmissionList queue = *course()->ungraded(me.toStdString());
    QTRY_COMPARE(textOf("staffUngraded_" + me), QString::number(queue.size()) + " ungraded");
    const ConfigFile& config = course()->configFile();
    // graderId is optional; an empty one never equals the id, so students without a grader are not
    // counted.
    const auto mine =
        std::count_if(config.students.begin(), config.students.end(),
                      [](const auto& claim) { return claim.second.graderId == "50412"; });
    QCOMPARE(textOf("staffStudents_" + me), QString::number(mine) + " students");
    QCOMPARE(textOf("staffIdentity_" + me), QString("bmueller@staff (E50412)"));
    // The star on the current user's row only.
    QVERIFY(isShown(m_app->shownItem("staffStar_" + me)));
    QVERIFY(!isShown(m_app->item("staffStar_50417")));

    QVERIFY(m_app->click("staffRow_" + me));
    settle("staffPage");
    QTRY_COMPARE(m_app->currentTitle(), QString("Beatriz Mueller"));
    QCOMPARE(textOf("queueHeading"), QString("Grading Queue"));
    QTRY_COMPARE(countOf("queueList"), int(queue.size()));
    QCOMPARE(textOf("queueTotal"), QString::number(queue.size()) + " ungraded");
    // The time, then how long ago in words (the seed's work is days old).
    QTRY_VERIFY(m_app->item("queueRowTime_0"));
    // The text must end in a middle dot followed by, for example, "12 days ago" or "yesterday".
    // Seed data from today would fail here.
    QVERIFY2(
        textOf("queueRowTime_0").contains(QRegularExpression(" +· +(\\d+ days ago|yesterday)$")),
        qPrintable(textOf("queueRowTime_0")));
    QCOMPARE(countOf("claimedStudentsList"), int(mine));
    QVERIFY(isShown(m_app->item("claimedStudents")));
    // Only sections with entries show: she holds no assignment.
    QVERIFY(!isShown(m_app->item("claimedAssignments")));

    // The top row is the oldest submission; a tap opens it in SpeedGrader.
    const SubmissionPtr oldest = *std::min_element(
        queue.begin(), queue.end(), [](const SubmissionPtr& a, const SubmissionPtr& b) {
            return a->submittedAt.toEpochMicros() < b->submittedAt.toEpochMicros();
        });
    QVERIFY(m_app->click("queueRow_0"));
    // Exactly one address: a tap that opened the page twice would fail as well.
    QTRY_COMPARE(m_browser.urls.size(), 1);
    QCOMPARE(m_browser.urls.first(),
             QUrl("https://" + m_sandbox->host() + "/courses/" + courseId +
                  "/gradebook/speed_grader?assignment_id=" + text(oldest->assignmentId) +
                  "&student_id=" + text(oldest->userId)));

    // Staff rows are on the course page, so the test has to go back before it can open the second
    // member.
    QVERIFY(m_app->click(backButton("staffPage")));
    settle("singleCoursePage");

    // A member who holds groups only.
    const auto groups =
        std::count_if(config.groups.begin(), config.groups.end(),
                      [](const auto& claim) { return claim.second.graderId == "50417"; });
    // Guards the seed: with no groups for this member the list checks below would prove nothing.
    QVERIFY(groups > 0);
    QVERIFY(m_app->click("staffRow_50417"));
    settle("staffPage");
    QTRY_COMPARE(m_app->currentTitle(), QString("Rania de Vries"));
    QCOMPARE(textOf("claimedHeading"), QString("Claimed Items"));
    QTRY_COMPARE(countOf("claimedGroupsList"), int(groups));
    QVERIFY(isShown(m_app->item("claimedGroups")));
    QVERIFY(!isShown(m_app->item("claimedStudents")));
    QVERIFY(!isShown(m_app->item("claimedAssignments")));
}

// Work past its grade-by date: counted on the staff row, and named on the
// queue's row in the theme's error colour.
void TestStaffScreens::overdueOnPanelAndQueue() {
    openCourse();
    const SubmissionList queue = *course()->ungraded(me.toStdString());
    const SubmissionPtr oldest = *std::min_element(
        queue.begin(), queue.end(), [](const SubmissionPtr& a, const SubmissionPtr& b) {
            return a->submittedAt.toEpochMicros() < b->submittedAt.toEpochMicros();
        });
    const auto overdue = std::count_if(queue.begin(), queue.end(), [&](const SubmissionPtr& s) {
        return s->assignmentId == oldest->assignmentId;
    });
    QVERIFY(!isShown(m_app->item("staffOverdue_" + me)));
    // Due three days ago in the course's days.
    const GradeByRule rule("Europe/Amsterdam");
    m_app->notifier().setGradeBy(
        courseId.toStdString(), oldest->assignmentId,
        std::chrono::year_month_day(
            std::chrono::sys_days(rule.day(DateTime::nowUtc().toEpochMicros())) -
            std::chrono::days(3)));
    QTRY_COMPARE(textOf("staffOverdue_" + me), QString::number(overdue) + " overdue");

    QVERIFY(m_app->click("staffRow_" + me));
    settle("staffPage");
    QTRY_VERIFY(m_app->item("queueRowGradeBy_0"));
    QCOMPARE(textOf("queueRowGradeBy_0"), QString("overdue by 3 days"));
    QQuickWindow* window = m_app->window();
    QQmlExpression errorColour(qmlContext(window), window, QStringLiteral("Theme.error"));
    QCOMPARE(m_app->item("queueRowGradeBy_0")->property("color").value<QColor>(),
             errorColour.evaluate().value<QColor>());
}

// "Ungraded" is one figure per staff member on every screen: the staff
// panel, the split preview (beside the work that split divides, named so)
// and the report, whose summary adds up to its total.
void TestStaffScreens::ungradedFiguresAgree() {
    openCourse();
    QTRY_COMPARE(textOf("staffHeading"), QString("Course Staff (6)"));
    const std::vector<EnrollmentPtr> staff = course()->staff();
    // "N ungraded" on the panel, nothing at 0.
    QList<int> panel;
    for (const EnrollmentPtr& member : staff) {
        showRow(m_app->find("staffList"), int(panel.size()));
        QTRY_VERIFY(m_app->find("staffUngraded_" + text(member->userId)));
        const QString line = textOf("staffUngraded_" + text(member->userId));
        QVERIFY2(line.isEmpty() || line.endsWith(" ungraded"), qPrintable(line));
        panel << line.section(' ', 0, 0).toInt();
    }

    QVERIFY(m_app->click("studentsSplitButton"));
    QTRY_VERIFY(m_app->find("studentsSplitDialog")->property("opened").toBool());
    const QRegularExpression previewed(R"(, (\d+) ungraded in this split · (\d+) ungraded$)");
    bool partOnly = false;
    for (qsizetype i = 0; i < qsizetype(staff.size()); ++i) {
        const QString line = textOf("splitPreview_" + text(staff[size_t(i)]->userId));
        const QRegularExpressionMatch match = previewed.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        QCOMPARE(match.captured(2).toInt(), panel[i]);
        partOnly |= match.captured(1).toInt() != panel[i];
    }
    // The seed has work the split does not divide: the two figures differ.
    QVERIFY(partOnly);
    QVERIFY(m_app->click("splitCancelButton"));
    QTRY_VERIFY(!m_app->find("studentsSplitDialog")->property("visible").toBool());

    QVERIFY(m_app->click("generateReport"));
    settle("reportPage");
    int queued = 0;
    for (qsizetype i = 0; i < qsizetype(staff.size()); ++i) {
        const QString figures = textOf("reportFigures_" + QString::number(i));
        QVERIFY2(figures.contains("Ungraded in queue: " + QString::number(panel[i]) + " · "),
                 qPrintable(figures));
        queued += panel[i];
    }
    // "Label: N" lines; the total is nobody's work, the staff queues and the
    // autograded work, and the staff queues are the members' lines.
    QMap<QString, int> summary;
    for (const QString& line : textOf("reportSummary").split(u'\n'))
        if (const qsizetype colon = line.indexOf(": "); colon > 0)
            summary.insert(line.left(colon), line.mid(colon + 2).toInt());
    for (const char* label : {"Ungraded submissions", "Going to nobody", "In staff queues",
                              "Autograded"})
        QVERIFY2(summary.contains(label), qPrintable(textOf("reportSummary")));
    QCOMPARE(summary["In staff queues"], queued);
    QVERIFY(summary["Autograded"] > 0);
    QCOMPARE(summary["Going to nobody"] + summary["In staff queues"] + summary["Autograded"],
             summary["Ungraded submissions"]);
}

// Names in right-to-left scripts: a staff row's lines and a queue row's
// details sit under the name's start, at the right; a left-to-right name
// keeps them at the left.
void TestStaffScreens::rowsByNameDirection() {
    namespace seeded = velmora::test::seeded;
    // Every student gets an Arabic name, so the queue's titles are Arabic.
    QFile seedFile(CanvasSandbox::defaultSeedFile());
    QVERIFY(seedFile.open(QIODevice::ReadOnly));
    QMap<qint64, QString> names;
    const QJsonArray users = QJsonDocument::fromJson(seedFile.readAll())["users"].toArray();
    for (const QJsonValue& user : users)
        if (!user["login_id"].toString().endsWith("@staff"))
            names.insert(user["id"].toInteger(), QStringLiteral("ليلى حداد ") +
                                                     QString::number(user["id"].toInteger()));
    names.insert(seeded::number::me, QStringLiteral("בטריס מילר"));
    names.insert(seeded::number::esther, QStringLiteral("إستر أبارا"));
    QVERIFY(reseedRenamed(names));
    openCourse();

    // Side by side: the same right edge for a right-to-left name, the same
    // left edge otherwise.
    const auto together = [](QQuickItem* name, QQuickItem* detail, bool rightToLeft) {
        const QRectF a = velmora::test::paintedText(name);
        const QRectF b = velmora::test::paintedText(detail);
        const qreal gap = rightToLeft ? a.right() - b.right() : a.left() - b.left();
        if (std::abs(gap) < 1)
            return true;
        qWarning() << name->property("text").toString() << a << detail->objectName() << b;
        return false;
    };
    const struct {
        QString id;
        bool rightToLeft;
    } staff[] = {{seeded::me, true}, {seeded::esther, true}, {seeded::thea, false}};
    const std::vector<EnrollmentPtr> members = course()->staff();
    for (const auto& member : staff) {
        // Rows carry their queue's bar: a row may lie below the panel's fold.
        const auto at = std::find_if(members.begin(), members.end(), [&](const EnrollmentPtr& e) {
            return e->userId == member.id.toStdString();
        });
        QVERIFY(at != members.end());
        QVERIFY(QMetaObject::invokeMethod(m_app->item("staffList"), "positionViewAtIndex",
                                          Q_ARG(int, int(at - members.begin())),
                                          Q_ARG(int, 0 /* Beginning */)));
        QQuickItem* name = m_app->shownItem("staffName_" + member.id);
        QQuickItem* identity = m_app->shownItem("staffIdentity_" + member.id);
        QVERIFY2(name && identity, qPrintable(member.id));
        QVERIFY(together(name, identity, member.rightToLeft));
        if (QQuickItem* ungraded = m_app->shownItem("staffUngraded_" + member.id))
            QVERIFY(together(name, ungraded, member.rightToLeft));
    }

    QVERIFY(QMetaObject::invokeMethod(m_app->item("staffList"), "positionViewAtBeginning"));
    QVERIFY(m_app->click("staffRow_" + me));
    settle("staffPage");
    // The first rows of the queue: students' work by their Arabic names,
    // group work by the group's name.
    QTRY_VERIFY(m_app->item("queueRowTitle_0"));
    int arabicRows = 0;
    for (int row = 0; row < 6; ++row) {
        QQuickItem* title = m_app->item("queueRowTitle_" + QString::number(row));
        QQuickItem* time = m_app->item("queueRowTime_" + QString::number(row));
        if (!title || !isShown(title))
            break;
        QVERIFY(time);
        const bool arabic = title->property("text").toString().contains(QStringLiteral("ليلى"));
        arabicRows += arabic;
        QVERIFY(together(title, time, arabic));
    }
    QVERIFY(arabicRows > 0);
}

void TestStaffScreens::reportSaveAndReload() {
    openCourse();
    QVERIFY(m_app->click("generateReport"));
    settle("reportPage");
    QTRY_COMPARE(m_app->currentTitle(), QString("Grader Report"));
    QCOMPARE(textOf("reportHeading"), "Report for Course " + courseName);
    QCOMPARE(countOf("reportList"), seededStaff.size());
    // Under the current user's name (the first), the figures of her queue;
    // below the list, the course's.
    const QString queueLine =
        "Ungraded in queue: " + QString::number(course()->ungraded(me.toStdString())->size()) +
        " · Oldest: ";
    QTRY_VERIFY2(textOf("reportFigures_0").contains(queueLine),
                 qPrintable(textOf("reportFigures_0")));
    const QString nobodyLine = "Going to nobody: " + QString::number(course()->unassigned().size());
    QVERIFY2(textOf("reportSummary").contains(nobodyLine), qPrintable(textOf("reportSummary")));

    // "Save to PDF" asks where, proposing the course's name and today's date
    // in the documents folder.
    QObject* report = m_app->find("reportPageState");
    const QString file = documents() + "/" + courseName + " staff report " +
                         QDate::currentDate().toString(Qt::ISODate) + ".pdf";
    QObject* saveDialog = m_app->find("reportSaveDialog");
    QVERIFY(m_app->click("savePdf"));
    QTRY_VERIFY(saveDialog->property("visible").toBool());
    QCOMPARE(saveDialog->property("selectedFile").toUrl(), QUrl::fromLocalFile(file));
    QCOMPARE(saveDialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(documents()));
    // Qt's own dialog saves, with the name whole in its field.
    {
        velmora::test::FileDialogFace face;
        QTRY_VERIFY((face = velmora::test::shownFileDialog(m_app->window())).buttons.size() == 2);
        QVERIFY2(face.buttons.contains("Save"), qPrintable(face.buttons.join(", ")));
        QVERIFY(face.nameField);
        QCOMPARE(face.nameField->property("text").toString(), QFileInfo(file).fileName());
        QVERIFY(face.nameField->property("contentWidth").toReal() <=
                face.nameField->width() - face.nameField->property("leftPadding").toReal() -
                    face.nameField->property("rightPadding").toReal());
    }
    QMetaObject::invokeMethod(saveDialog, "reject");
    QTRY_VERIFY(!saveDialog->property("visible").toBool());
    QVERIFY(!QFileInfo::exists(file));
    // The file the dialog would give.
    QMetaObject::invokeMethod(report, "saveTo", Q_ARG(QUrl, QUrl::fromLocalFile(file)),
                              Q_ARG(bool, false));
    QTRY_VERIFY(QFileInfo::exists(file));
    QString saved = pdfText(file);
    QVERIFY(saved.contains("Report for Course " + courseName));
    for (const QString& name : seededStaff)
        QVERIFY2(saved.contains(name), qPrintable(name));
    QVERIFY(saved.contains(queueLine));
    QVERIFY(saved.contains(nobodyLine));

    // The snack bar names the file and opens it on request.
    QTRY_VERIFY(snackBar()->property("opened").toBool());
    QCOMPARE(snackBar()->property("text").toString(), "Saved " + file);
    // Over the page, not over its buttons.
    {
        auto* bar = snackBar()->property("contentItem").value<QQuickItem*>();
        QVERIFY(bar);
        const auto sceneRect = [](QQuickItem* item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        const QRectF shown = sceneRect(bar->parentItem());
        for (const char* button : {"savePdf", "reloadReport"})
            QVERIFY2(!shown.intersects(sceneRect(m_app->item(button))), button);
    }
    QVERIFY(m_app->click("snackBarAction"));
    QCOMPARE(m_viewer.urls, QList<QUrl>{QUrl::fromLocalFile(file)});
    QVERIFY(m_browser.urls.isEmpty());
    // Gone, so that it covers no button.
    QTRY_VERIFY(!snackBar()->property("visible").toBool());

    // A new teaching assistant on the server shows after "Reload".
    auto& data = m_sandbox->data();
    data["users"].push_back({{"id", 50999},
                             {"name", "Nadia Newhire"},
                             {"sortable_name", "Newhire, Nadia"},
                             {"short_name", "Nadia"},
                             {"login_id", "nnewhire@staff"},
                             {"sis_user_id", "E50999"}});
    for (auto& course : data["courses"])
        if (course["id"] == 31207)
            course["enrollments"].push_back({{"id", 899999},
                                             {"user_id", 50999},
                                             {"role", "TaEnrollment"},
                                             {"enrollment_state", "active"},
                                             {"course_section_id", 40110}});
    QVERIFY(m_app->click("reloadReport"));
    QTRY_COMPARE_WITH_TIMEOUT(countOf("reportList"), seededStaff.size() + 1, 20000);
    QCOMPARE(report->property("staffNames").toStringList().last(), QString("Nadia Newhire"));
    QCOMPARE(m_app->currentPage(), QString("reportPage"));

    // Saved again through the dialog, onto the same name: the page asks
    // before replacing the file, and "Cancel" keeps it as it was.
    QObject* replaceDialog = m_app->find("reportReplaceDialog");
    for (const char* answer : {"reportReplaceCancel", "reportReplaceButton"}) {
        QVERIFY(m_app->click("savePdf"));
        QTRY_VERIFY(saveDialog->property("visible").toBool());
        QMetaObject::invokeMethod(saveDialog, "accept");
        QTRY_VERIFY(replaceDialog->property("opened").toBool());
        QCOMPARE(textOf("reportReplaceQuestion"),
                 QString("\u201C%1\u201D is already in %2. Replace it?")
                     .arg(QFileInfo(file).fileName(), documents()));
        QVERIFY(!pdfText(file).contains("Nadia Newhire"));
        QVERIFY(m_app->click(answer));
        QTRY_VERIFY(!replaceDialog->property("visible").toBool());
    }
    QTRY_VERIFY(pdfText(file).contains("Nadia Newhire"));
    QCOMPARE(QDir(documents()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(file).fileName()});
}

void TestStaffScreens::reportFailures_data() {
    QTest::addColumn<QString>("button"); // empty: saved where a dialog would say
    QTest::addColumn<QString>("message");

    QTest::newRow("file cannot be written")
        << ""
        << "Could not save the PDF: cannot write %1/report.pdf: ";
    QTest::newRow("reload refused by the server")
        << "reloadReport"
        << "Could not reload the course: the server answered with status 500: An error occurred.";
}

void TestStaffScreens::reportFailures() {
    QFETCH(QString, button);
    QFETCH(QString, message);

    openCourse();
    QVERIFY(m_app->click("generateReport"));
    settle("reportPage");
    // A plain file where the documents directory should be.
    QFile blocker(documents());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_sandbox->failNext("/courses/" + courseId + "/enrollments$", Failure::serverError());

    if (button.isEmpty())
        QMetaObject::invokeMethod(m_app->find("reportPageState"), "saveTo",
                                  Q_ARG(QUrl, QUrl::fromLocalFile(documents() + "/report.pdf")),
                                  Q_ARG(bool, false));
    else
        QVERIFY(m_app->click(button));
    QTRY_VERIFY_WITH_TIMEOUT(snackBar()->property("opened").toBool(), 10000);
    const QString shown = snackBar()->property("text").toString();
    if (message.contains("%1"))
        message = message.arg(documents());
    QVERIFY2(shown.startsWith(message), qPrintable(shown));
    // The page stays usable, with its list.
    QCOMPARE(m_app->currentPage(), QString("reportPage"));
    QCOMPARE(countOf("reportList"), seededStaff.size());
    QVERIFY(QFileInfo(documents()).isFile());
}

void TestStaffScreens::claimRoad() {
    // Settings form: the first start asks for host and token.
    QVERIFY(m_app->launch());
    m_app->window()->resize(1200, 800);
    QTRY_COMPARE_WITH_TIMEOUT(m_app->currentPage(), QString("serverPrefsView"), 3000);
    QVERIFY(m_app->type("hostnameField", m_sandbox->host()));
    QVERIFY(m_app->type("tokenField", m_sandbox->token()));
    QVERIFY(m_app->click("submitButton"));
    QTRY_COMPARE_WITH_TIMEOUT(m_app->depth(), 1, 10000);
    settle("homePage");

    // Reload the courses and open the seeded one.
    QVERIFY(m_app->click("reloadButton"));
    QVERIFY(m_app->click("courseRow_" + courseId));
    QTRY_COMPARE_WITH_TIMEOUT(m_app->currentTitle(), courseName + " (" + courseId + ")", 30000);
    settle("singleCoursePage");
    QTRY_VERIFY_WITH_TIMEOUT(!course()->ungraded(me.toStdString())->empty(), 20000);

    // An assignment without a grading mode, and a student nobody has claimed
    // who has ungraded work in it.
    const std::string assignment = "183348";
    std::string student;
    const ConfigFile& config = course()->configFile();
    for (const SubmissionPtr& submission : course()->ungradedSubmissions()) {
        const auto claim = config.students.find(submission->userId);
        if (submission->assignmentId == assignment &&
            (claim == config.students.end() || !claim->second.graderId) &&
            course()->student(submission->userId)) {
            student = submission->userId;
            break;
        }
    }
    QVERIFY2(!student.empty(), "the seed has no unclaimed student with work in 183348");
    const auto workOf = [&](const SubmissionList& list) {
        return std::count_if(list.begin(), list.end(), [&](const SubmissionPtr& s) {
            return s->assignmentId == assignment && s->userId == student;
        });
    };
    const auto studentWork = workOf(course()->ungradedSubmissions());
    QCOMPARE(workOf(*course()->ungraded(me.toStdString())), 0);

    const QString studentsBefore = textOf("staffStudents_" + me);
    const int claimedBefore = studentsBefore.section(' ', 0, 0).toInt();
    const int queuedBefore = int(course()->ungraded(me.toStdString())->size());
    QTRY_COMPARE(textOf("staffUngraded_" + me), QString::number(queuedBefore) + " ungraded");

    // Per-student grading for the assignment, on its page.
    QString group;
    for (const AssignmentGroupPtr& candidate : course()->assignmentGroups())
        for (const AssignmentPtr& member : candidate->assignments)
            if (member->id == assignment)
                group = text(candidate->name);
    QVERIFY(!group.isEmpty());
    auto* assignments = qobject_cast<QAbstractItemModel*>(m_app->find("assignmentsModel"));
    QVERIFY(assignments);
    showRow(m_app->find("assignmentsList"), rowWhere(assignments, "key", group));
    QVERIFY(m_app->click("assignmentsExpander_" + group));
    QTRY_VERIFY(rowWhere(assignments, "key", text(assignment)) >= 0);
    showRow(m_app->find("assignmentsList"), rowWhere(assignments, "key", text(assignment)));
    QVERIFY(m_app->click("assignmentRow_" + text(assignment)));
    settle("assignmentPage");
    QVERIFY(m_app->click("gradingOption_byStudent"));
    QTRY_VERIFY(course()->configFile().assignments.at(assignment).grading == Grading::byStudent);
    QVERIFY(m_app->click(backButton("assignmentPage")));
    settle("singleCoursePage");

    // Claim the student in the students panel.
    auto* students = qobject_cast<QAbstractItemModel*>(m_app->find("studentsModel"));
    QVERIFY(students);
    const int studentRow = rowWhere(students, "key", text(student));
    QVERIFY(studentRow >= 0);
    showRow(m_app->find("studentsList"), studentRow);
    QVERIFY(m_app->click("claimLabel_" + text(student)));
    QTRY_COMPARE(course()->configFile().students.at(student).graderId,
                 std::optional<std::string>("50412"));

    // The staff panel counts the claim and the student's work.
    const int queued = int(course()->ungraded(me.toStdString())->size());
    QCOMPARE(workOf(*course()->ungraded(me.toStdString())), studentWork);
    QVERIFY(queued >= queuedBefore + studentWork);
    QTRY_COMPARE(textOf("staffStudents_" + me), QString::number(claimedBefore + 1) + " students");
    QTRY_COMPARE(textOf("staffUngraded_" + me), QString::number(queued) + " ungraded");

    // The queue page lists it; a tap opens it in SpeedGrader.
    QVERIFY(m_app->click("staffRow_" + me));
    settle("staffPage");
    QTRY_COMPARE(countOf("queueList"), queued);
    auto* queue = qobject_cast<QAbstractItemModel*>(m_app->find("staffPageState"));
    QVERIFY(queue);
    const int studentRole = queue->roleNames().key("studentId");
    const int assignmentRole = queue->roleNames().key("assignmentId");
    int row = -1;
    for (int r = 0; r < queue->rowCount() && row < 0; ++r)
        if (queue->index(r, 0).data(studentRole).toString() == text(student) &&
            queue->index(r, 0).data(assignmentRole).toString() == text(assignment))
            row = r;
    QVERIFY(row >= 0);
    showRow(m_app->find("queueList"), row);
    QVERIFY(m_app->click("queueRow_" + QString::number(row)));
    QTRY_COMPARE(m_browser.urls.size(), 1);
    QCOMPARE(m_browser.urls.first(), QUrl("https://" + m_sandbox->host() + "/courses/" + courseId +
                                          "/gradebook/speed_grader?assignment_id=" +
                                          text(assignment) + "&student_id=" + text(student)));
    QVERIFY(m_app->click(backButton("staffPage")));
    settle("singleCoursePage");

    // Export the report where the dialog proposes.
    QVERIFY(m_app->click("generateReport"));
    settle("reportPage");
    QVERIFY(m_app->click("savePdf"));
    QObject* saveDialog = m_app->find("reportSaveDialog");
    QTRY_VERIFY(saveDialog->property("visible").toBool());
    QMetaObject::invokeMethod(saveDialog, "accept");
    const QString file = documents() + "/" + courseName + " staff report " +
                         QDate::currentDate().toString(Qt::ISODate) + ".pdf";
    QTRY_VERIFY(QFileInfo::exists(file));
    QVERIFY(pdfText(file).contains("Report for Course " + courseName));
}

// Supplies main(), which creates the application object and runs the tests. The include after it
// is needed because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestStaffScreens)
#include "tst_staff_screens.moc"
