// The assignments, students and groups panels and the assignment grading page
// of the seeded course 31207, driven like a user does: real QML, mouse clicks,
// against the Canvas sandbox, down to the configuration file uploaded there.
#include "canvas_sandbox.h"
#include "course/course_info.h"
#include "views/shell/scene_graph_backend.h"
#include "await_task.h"
#include "screen_fixture.h"
#include "seeded_ids.h"
#include "views/components/tree_list_model.h"
#include "views/components/grade_by_text.h"

#include <QDateTime>
#include <QLocale>
#include <QQmlExpression>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using velmora::sandbox::CanvasSandbox;
using velmora::test::isShown;
using velmora::test::ScreenHarness;

namespace {

const QString courseId = velmora::test::seeded::courseId;
// The default token's user, Beatriz Mueller.
const std::string me = velmora::test::seeded::me.toStdString();

} // namespace

class TestGradingScreens : public QObject, velmora::test::ScreenFixture {
    Q_OBJECT
public:
    TestGradingScreens()
        : ScreenFixture(QStringLiteral("VelmoraGradingScreens")) {}

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void assignmentSetToSingleGrader();
    void assignmentPageShowsDueDateAndWork();
    void groupModeInOneUploadAndUndo();
    void gradeByDateInOneUploadEach();
    void claimAndReleaseStudent();
    void claimAndReleaseGroup();
    void sectionsShownWhereSeveral();
    void rebuildKeepsExpansionAndScroll();
    void unsavedChangeIsShownAndAskedAbout();
    void splitAmongStaffAndUndo();
    void splitKeepsToOneGroupSet();
    void splitBySectionAndUndo();
    void splitShowsWholeNames();
    void groupRowByNameDirection();
    void selectAssignAndUndo();
    void moveWorkFromStaffPanel();
    void moveChosenStudents();
    void newcomersGoToTheirSectionsGrader();

private:
    // Starts the application and opens the course page with its ungraded work.
    void openCourse();
    QString text(const QString& name) const {
        QQuickItem* item = m_app->shownItem(name);
        return item ? item->property("text").toString()
                    : QStringLiteral("<not shown: %1>").arg(name);
    }
    // The configuration file as the sandbox holds it now.
    Json uploaded() const;
    // The uploads to the course's files announced to the sandbox since its
    // requests were last cleared: one per upload of the configuration.
    int uploadsAnnounced() const {
        int count = 0;
        for (const auto& request : m_sandbox->requests())
            count += request.method == "POST" && request.path.endsWith(u"/31207/files");
        return count;
    }
    CourseInfo& course() const { return *m_app->notifier().courseInfo(courseId.toStdString()); }
};

void TestGradingScreens::initTestCase() {
    if (const QString why = velmora::test::screensUnavailable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY(startScreens());
}

void TestGradingScreens::init() {
    renewApp();
}

void TestGradingScreens::cleanup() {
    endApp();
    // Uploads changed the course's files: every test starts from the seed.
    QVERIFY(reseed());
}

void TestGradingScreens::openCourse() {
    openSeededCourse(QSize(1600, 1200));
    QTRY_VERIFY_WITH_TIMEOUT(!course().ungradedSubmissions().empty(), 10000);
    QTRY_VERIFY(m_app->notifier().user());
    QTRY_COMPARE(m_app->item("studentsCell")->mapToScene(QPointF(0, 0)).x(), 800.0);
}

Json TestGradingScreens::uploaded() const {
    const QByteArray bytes = m_sandbox->fileContent(courseId.toLongLong(), "velmora_config.json");
    try {
        return json::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
    } catch (...) {
        return Json();
    }
}

void TestGradingScreens::assignmentSetToSingleGrader() {
    openCourse();
    QCOMPARE(text("assignmentsHeading"), QString("Assignment Groups (4)"));
    // A tap on a group row opens no page: the whole row shows or hides the
    // assignments, as its expander does.
    QVERIFY(m_app->click("assignmentGroupRow_Labs"));
    QTRY_VERIFY(m_app->item("assignmentRow_183348"));
    QTest::qWait(300);
    QCOMPARE(m_app->depth(), 2);
    QVERIFY(m_app->click("assignmentGroupRow_Labs"));
    QTRY_VERIFY(!m_app->item("assignmentRow_183348"));
    QVERIFY(m_app->click("assignmentsExpander_Labs"));
    // Lab 3 is autograded; Lab 4 has no entry, so no subtitle.
    QCOMPARE(text("assignmentSubtitle_183340"), QString("Autograded"));
    QVERIFY(!isShown(m_app->item("assignmentSubtitle_183348")));
    // Beside the mode, the work to grade: as much as Canvas counts.
    for (const char* id : {"183328", "183335", "183340", "183371"}) {
        const auto count = course().assignmentsById().at(id)->needsGradingCount;
        QVERIFY(count);
        if (*count == 0)
            QVERIFY(!isShown(m_app->item(QStringLiteral("assignmentToGrade_") + id)));
        else
            QCOMPARE(text(QStringLiteral("assignmentToGrade_") + id),
                     QString::number(*count) + " to grade");
    }

    // Esther Abara (50429) is the fifth staff member, entry 5 after "Unassigned".
    const std::string grader = "50429";
    auto queued = [&] {
        size_t count = 0;
        for (const SubmissionPtr& submission : *course().ungraded(grader))
            count += submission->assignmentId == "183348";
        return count;
    };
    QCOMPARE(queued(), size_t(0));
    size_t lab4 = 0;
    for (const SubmissionPtr& submission : course().ungradedSubmissions())
        lab4 += submission->assignmentId == "183348";
    QVERIFY(lab4 > 0);

    QVERIFY(m_app->click("assignmentRow_183348"));
    QTRY_COMPARE(m_app->currentPage(), QString("assignmentPage"));
    QTRY_COMPARE(m_app->currentTitle(), QString("Lab 4: Profiling"));
    QCOMPARE(text("gradingCaption"), QString("Assignment grading"));
    const QStringList options{"undefined", "autograded", "single", "byStudent", "byGroup"};
    auto marked = [&] {
        QStringList on;
        for (const QString& option : options)
            if (m_app->item("gradingOption_" + option)->property("checked").toBool())
                on << option;
        return on;
    };
    QTRY_COMPARE(marked(), QStringList{"undefined"});
    QVERIFY(!isShown(m_app->item("groupSetNote")));

    // An option's label is part of it: a tap there picks it too. The lab is
    // individual work, so the group mode says why it cannot give it out.
    QVERIFY(m_app->click("gradingLabel_byGroup"));
    QTRY_COMPARE(marked(), QStringList{"byGroup"});
    QTRY_VERIFY(isShown(m_app->item("groupSetNote")));
    QVERIFY(text("groupSetNoteText").startsWith("This assignment has no group set in Canvas"));

    // Picking a grader while "Autograded" is marked switches to the single mode.
    QVERIFY(m_app->click("gradingOption_autograded"));
    QTRY_COMPARE(marked(), QStringList{"autograded"});
    QTRY_VERIFY(!isShown(m_app->item("groupSetNote")));
    QVERIFY(m_app->item("graderBox")->isEnabled());
    // Lab 4 has no grader: the drop-down says so in the app's word, and so
    // does its entry for none; every other entry names a staff member.
    QCOMPARE(m_app->item("graderBox")->property("displayText").toString(), QString("Unassigned"));
    QVERIFY(m_app->click("graderBox"));
    QTRY_VERIFY(m_app->item("graderEntry_0"));
    QCOMPARE(text("graderEntry_0"), QString("Unassigned"));
    const int entries = m_app->item("graderBox")->property("count").toInt();
    QCOMPARE(entries, int(course().staff().size()) + 1);
    for (int entry = 1; entry < entries; ++entry) {
        const EnrollmentPtr staff = course().staff()[size_t(entry - 1)];
        QCOMPARE(text("graderEntry_" + QString::number(entry)),
                 QString::fromStdString(staff->user ? staff->user->name : staff->userId));
    }
    QCOMPARE(text("graderEntry_5"), QString("Esther Abara"));
    QVERIFY(m_app->click("graderEntry_5"));
    QTRY_COMPARE(marked(), QStringList{"single"});
    QCOMPARE(m_app->item("graderBox")->property("displayText").toString(), QString("Esther Abara"));

    // The grader's queue holds the assignment's ungraded work.
    QCOMPARE(queued(), lab4);
    QTRY_VERIFY_WITH_TIMEOUT(uploaded()["assignments"].contains("183348"), 10000);
    Json entry = uploaded()["assignments"]["183348"];
    QCOMPARE(entry["changedBy"], me); // stamped by this user, after the listed members
    entry.erase("changedAt");
    entry.erase("changedBy");
    QCOMPARE(entry,
             json::parse(R"({"assignmentId":"183348","grading":"single","graderId":"50429"})"));

    QVERIFY(m_app->click(qobject_cast<QQuickItem*>(
        velmora::test::findUnder(m_app->find("assignmentPage"), "backButton"))));
    QTRY_COMPARE(m_app->depth(), 2);
    QCOMPARE(text("assignmentSubtitle_183348"),
             QString("Assigned to a single grader (Esther Abara)"));
}

void TestGradingScreens::claimAndReleaseStudent() {
    openCourse();
    QCOMPARE(text("studentsHeading"), QString("Students (120)"));
    // Elena Rossi is Pedro Silva's; "claimed" moves her to the current user.
    const QString elena = "50441";
    QVERIFY(m_app->scrollTo("studentsList", elena));
    QCOMPARE(text("studentRow_" + elena + "_text"), QString("Elena Rossi (erossi)"));
    QCOMPARE(text("claimLabel_" + elena), QString("claimed"));
    QVERIFY(m_app->click("studentsExpander_" + elena));
    QCOMPARE(text("graderLine_" + elena + "_text"), QString("graded by: Pedro Silva"));
    QVERIFY(text("groupsLine_" + elena + "_text").startsWith("groups: "));

    // Taking her over says from whom, and can be undone.
    QObject* snackBar = m_app->find("snackBar");
    QVERIFY(m_app->click("claimLabel_" + elena));
    QTRY_COMPARE(text("graderLine_" + elena + "_text"), QString("graded by: Beatriz Mueller"));
    QTRY_VERIFY(snackBar->property("opened").toBool());
    QCOMPARE(snackBar->property("text").toString(),
             QString("Took over Elena Rossi from Pedro Silva"));
    QVERIFY(m_app->click("snackBarAction"));
    QTRY_COMPARE(text("graderLine_" + elena + "_text"), QString("graded by: Pedro Silva"));
    QVERIFY(m_app->click("claimLabel_" + elena));
    QTRY_COMPARE(text("graderLine_" + elena + "_text"), QString("graded by: Beatriz Mueller"));
    QTRY_VERIFY_WITH_TIMEOUT(uploaded()["students"][elena.toStdString()]["graderId"] == me, 10000);

    // Released: red "claim", no grader line, listed under "Unclaimed", entry kept.
    QVERIFY(m_app->click("releaseIcon_" + elena));
    QTRY_COMPARE(text("claimLabel_" + elena), QString("claim"));
    const QColor red = m_app->item("claimLabel_" + elena)->property("color").value<QColor>();
    QVERIFY(red.red() > red.green());
    QTRY_VERIFY(!m_app->item("graderLine_" + elena));
    QTRY_VERIFY_WITH_TIMEOUT(uploaded()["students"][elena.toStdString()]["graderId"].is_null(),
                             10000);
    QCOMPARE(uploaded()["students"][elena.toStdString()]["studentId"], elena.toStdString());

    QVERIFY(m_app->click("students_filter_unclaimed"));
    QVERIFY(m_app->scrollTo("studentsList", elena));
    QVERIFY(m_app->shownItem("studentRow_" + elena));
    QTRY_VERIFY(!m_app->item("studentRow_50435")); // Abel Wagner stays claimed
    QCOMPARE(text("studentsHeading"), QString("Students (120)"));

    // Claimed again from "Unclaimed": green, and gone from the list.
    QVERIFY(m_app->click("students_filter_all"));
    QVERIFY(m_app->scrollTo("studentsList", elena));
    QVERIFY(m_app->click("claimLabel_" + elena));
    QTRY_COMPARE(text("claimLabel_" + elena), QString("claimed"));
    const QColor green = m_app->item("claimLabel_" + elena)->property("color").value<QColor>();
    QVERIFY(green.green() > green.red());
    QVERIFY(m_app->click("students_filter_mine"));
    QVERIFY(m_app->scrollTo("studentsList", elena));
    QVERIFY(m_app->shownItem("studentRow_" + elena));
    QTRY_VERIFY(!m_app->item("studentRow_50459")); // Pedro Silva's
}

// In a course of several sections the students panel names each student's
// and has the section box, whose pick narrows the list; the staff panel names
// each member's. A course of one section shows none of that.
void TestGradingScreens::sectionsShownWhereSeveral() {
    const QString oneSection = "31402"; // "Thesis Workshop"
    QVERIFY(startApp(R"({"courses":[{"id":"31207","name":"Software Engineering 2026"},)"
                     R"({"id":"31402","name":"Thesis Workshop"}],"favorites":[]})"));
    m_app->window()->resize(QSize(1600, 1200));
    enterCourse();

    const QString elena = velmora::test::seeded::elena;
    const std::vector<std::string>& sections = course().sectionsOf(elena.toStdString());
    QCOMPARE(sections.size(), std::size_t(1));
    const QString lab = QString::fromStdString(course().sectionName(sections.front()));
    QVERIFY(lab.startsWith("Lab "));
    QVERIFY(m_app->scrollTo("studentsList", elena));
    QCOMPARE(text("studentSections_" + elena), lab);
    // Rows carry their queue's bar: Thea's may lie below the panel's fold.
    int theaRow = 0;
    for (const EnrollmentPtr& member : course().staff()) {
        if (member->userId == velmora::test::seeded::text::thea)
            break;
        ++theaRow;
    }
    QVERIFY(QMetaObject::invokeMethod(m_app->item("staffList"), "positionViewAtIndex",
                                      Q_ARG(int, theaRow), Q_ARG(int, 0 /* Beginning */)));
    QTRY_COMPARE(text("staffSections_" + velmora::test::seeded::thea), QString("Lab B"));

    QQuickItem* box = m_app->shownItem("studentsSection");
    QVERIFY(box);
    QCOMPARE(box->property("displayText").toString(), QString("All sections"));
    const auto pick = [box](const QString& name) {
        int at = -1;
        QVERIFY(
            QMetaObject::invokeMethod(box, "find", Q_RETURN_ARG(int, at), Q_ARG(QString, name)));
        QVERIFY(at >= 0);
        box->setProperty("currentIndex", at);
        QVERIFY(QMetaObject::invokeMethod(box, "activated", Q_ARG(int, at)));
    };
    pick(lab == "Lab C" ? "Lab A" : "Lab C");
    QTRY_VERIFY(!m_app->item("studentRow_" + elena));
    QVERIFY(m_app->item("studentsList")->property("count").toInt() > 0);
    pick("All sections");
    QVERIFY(m_app->scrollTo("studentsList", elena));
    QVERIFY(m_app->shownItem("studentRow_" + elena));

    QVERIFY(m_app->click(qobject_cast<QQuickItem*>(
        velmora::test::findUnder(m_app->find("singleCoursePage"), "backButton"))));
    QTRY_COMPARE(m_app->currentPage(), QString("homePage"));
    QTRY_VERIFY(!m_app->find("pageStack")->property("busy").toBool());
    QVERIFY(m_app->click("courseRow_" + oneSection));
    QTRY_COMPARE_WITH_TIMEOUT(m_app->currentTitle(), "Thesis Workshop (" + oneSection + ")", 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->find("progressDialog")->property("visible").toBool(), 20000);
    const auto single = m_app->notifier().courseInfo(oneSection.toStdString());
    QVERIFY(single && !single->students().empty());
    QCOMPARE(single->sections().size(), std::size_t(1));
    const QString student = QString::fromStdString(single->students().front()->userId);
    QVERIFY(m_app->scrollTo("studentsList", student));
    QVERIFY(m_app->shownItem("studentRow_" + student));
    for (const QString& name : QStringList{"studentSections_" + student, "studentsSection",
                                           "staffSections_" + velmora::test::seeded::me}) {
        QQuickItem* item = m_app->item(name);
        QVERIFY2(item && !isShown(item), qPrintable(name));
    }
}

void TestGradingScreens::claimAndReleaseGroup() {
    openCourse();
    QCOMPARE(text("groupsHeading"), QString("Student Groups (20)"));
    // Team 02 Basalt is Rania de Vries's.
    const QString team = "70234";
    QCOMPARE(text("groupRow_" + team + "_text"), QString("Team 02 Basalt (10 members)"));
    QCOMPARE(text("groupGraderLine_" + team), QString("graded by: Rania de Vries"));

    QVERIFY(m_app->click("groupClaimLabel_" + team));
    QTRY_COMPARE(text("groupGraderLine_" + team), QString("graded by: Beatriz Mueller"));
    QCOMPARE(text("groupClaimLabel_" + team), QString("claimed"));
    QTRY_VERIFY_WITH_TIMEOUT(uploaded()["groups"][team.toStdString()]["graderId"] == me, 10000);

    // Members show by name under the expanded group.
    QVERIFY(m_app->click("groupsExpander_" + team));
    const GroupPtr group = course().group(team.toStdString());
    QVERIFY(group && !group->memberIds.empty());
    const QString first = QString::fromStdString(group->memberIds.front());
    QCOMPARE(text("memberRow_" + team + "_" + first + "_text"),
             QString::fromStdString(course().student(group->memberIds.front())->user->name));

    QVERIFY(m_app->click("groupReleaseIcon_" + team));
    QTRY_COMPARE(text("groupClaimLabel_" + team), QString("claim"));
    QTRY_VERIFY(!m_app->item("groupGraderLine_" + team));
    QTRY_VERIFY_WITH_TIMEOUT(uploaded()["groups"][team.toStdString()]["graderId"].is_null(), 10000);
    QCOMPARE(uploaded()["groups"][team.toStdString()]["groupId"], team.toStdString());

    // Under "Unclaimed" the group and its members show, Team 01 (mine) not.
    QVERIFY(m_app->click("groups_filter_unclaimed"));
    QVERIFY(m_app->shownItem("groupRow_" + team));
    QVERIFY(m_app->shownItem("memberRow_" + team + "_" + first));
    QTRY_VERIFY(!m_app->item("groupRow_70230"));
}

void TestGradingScreens::rebuildKeepsExpansionAndScroll() {
    openCourse();
    auto* list = m_app->item("studentsList");
    auto* model = qobject_cast<TreeListModel*>(m_app->find("studentsModel"));
    QVERIFY(list && model);
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 60),
                              Q_ARG(int, 1 /* ListView.Beginning */));
    const qreal scrolled = list->property("contentY").toReal();
    QVERIFY(scrolled > 0);
    const QString id = model->index(60, 0).data(TreeListModel::TargetIdRole).toString();
    const QString below = model->index(61, 0).data(TreeListModel::TargetIdRole).toString();
    QVERIFY(m_app->click("studentsExpander_" + id));
    QTRY_VERIFY(model->isExpanded(id));

    // Every claim rebuilds the panel; the list stays where it was, expanded.
    QVERIFY(m_app->click("claimLabel_" + id));
    QTRY_COMPARE(text("graderLine_" + id + "_text"), QString("graded by: Beatriz Mueller"));
    QCOMPARE(list->property("contentY").toReal(), scrolled);
    QVERIFY(m_app->click("claimLabel_" + below));
    QTRY_COMPARE(text("claimLabel_" + below), QString("claimed"));
    QCOMPARE(list->property("contentY").toReal(), scrolled);
    QVERIFY(isShown(m_app->item("graderLine_" + id)));
    QCOMPARE(model->rowOf(id), 60);
}

void TestGradingScreens::unsavedChangeIsShownAndAskedAbout() {
    openCourse();
    QTRY_COMPARE(text("syncText"), QString("Saved to Canvas"));
    QVERIFY(!isShown(m_app->item("retrySyncButton")));

    // Every announcement of the upload is refused while this runs.
    m_sandbox->failNext(
        "/courses/" + courseId + "/files$",
        sandbox::Failure::withStatus(
            403, R"({"errors":[{"message":"user not authorized to perform that action"}]})"),
        -1);
    const QString elena = "50441";
    QVERIFY(m_app->scrollTo("studentsList", elena));
    QVERIFY(m_app->click("claimLabel_" + elena));
    QTRY_VERIFY_WITH_TIMEOUT(text("syncText").startsWith("Not saved to Canvas: "), 10000);
    QVERIFY2(text("syncText").contains("403"), qPrintable(text("syncText")));
    QTRY_VERIFY(isShown(m_app->item("retrySyncButton")));
    QCOMPARE(text("claimLabel_" + elena), QString("claimed")); // the change is kept

    // Closing asks first; "Wait" keeps the window.
    m_app->window()->close();
    QTRY_VERIFY(m_app->find("unsavedDialog")->property("opened").toBool());
    QCOMPARE(m_app->find("unsavedDialog")->property("text").toString(),
             QString("1 change is not saved to Canvas yet"));
    QVERIFY(m_app->click("waitButton"));
    QTRY_VERIFY(!m_app->find("unsavedDialog")->property("visible").toBool());
    QVERIFY(m_app->window()->isVisible());

    // Retry once the server takes it again: saved, and closing asks nothing.
    m_sandbox->clearFailures();
    QVERIFY(m_app->click("retrySyncButton"));
    QTRY_COMPARE_WITH_TIMEOUT(text("syncText"), QString("Saved to Canvas"), 10000);
    QCOMPARE(uploaded()["students"][elena.toStdString()]["graderId"], me);
    m_app->window()->close();
    QTRY_VERIFY(!m_app->window()->isVisible());
}

// The page of an assignment says when it is due, in local time as the
// user's locale writes it, or that it has none; and how much of its work
// waits for a grade, the figure the panel shows beside it.
void TestGradingScreens::assignmentPageShowsDueDateAndWork() {
    // Lab 3 comes without a due date.
    Json* lab3 = nullptr;
    QString lab4Due;
    for (Json& seededCourse : m_sandbox->data()["courses"])
        for (Json& group : seededCourse["assignment_groups"])
            for (Json& assignment : group["assignments"]) {
                if (assignment["id"] == 183340)
                    lab3 = &assignment;
                if (assignment["id"] == 183348)
                    lab4Due = QString::fromStdString(assignment["due_at"].get<std::string>());
            }
    QVERIFY(lab3 && !lab4Due.isEmpty());
    (*lab3)["due_at"] = nullptr;
    openCourse();
    QVERIFY(m_app->click("assignmentsExpander_Labs"));

    const QDateTime due = QDateTime::fromString(lab4Due, Qt::ISODate).toLocalTime();
    QVERIFY(due.isValid());
    const QString panelFigure = text("assignmentToGrade_183348");
    QVERIFY2(panelFigure.endsWith(" to grade"), qPrintable(panelFigure));
    QVERIFY(m_app->click("assignmentRow_183348"));
    QTRY_COMPARE(m_app->currentTitle(), QString("Lab 4: Profiling"));
    QCOMPARE(text("assignmentDue"), "Due " + QLocale().toString(due.date(), QLocale::LongFormat) +
                                        " " + QLocale().toString(due.time(), QLocale::ShortFormat));
    QCOMPARE(text("assignmentPageToGrade"), panelFigure);

    QVERIFY(m_app->click(qobject_cast<QQuickItem*>(
        velmora::test::findUnder(m_app->find("assignmentPage"), "backButton"))));
    QTRY_COMPARE(m_app->depth(), 2);
    std::size_t lab3Waiting = 0;
    for (const SubmissionPtr& submission : course().ungradedSubmissions())
        lab3Waiting += submission->assignmentId == "183340";
    QVERIFY(m_app->click("assignmentRow_183340"));
    QTRY_COMPARE(m_app->currentTitle(), QString("Lab 3: Code Review"));
    QCOMPARE(text("assignmentDue"), QString("No due date"));
    QCOMPARE(text("assignmentPageToGrade"), lab3Waiting == 0
                                                ? QString("Nothing to grade")
                                                : QString::number(lab3Waiting) + " to grade");
}

// "Set mode for all…" of the Labs group gives every lab the single grader
// picked in one change and one upload, and leaves the lab whose mode only a
// newer version knows as it is, as the dialog says; Undo takes the change
// back in one more upload, except where the mode was changed since.
void TestGradingScreens::groupModeInOneUploadAndUndo() {
    openCourse();
    const std::string course31207 = courseId.toStdString();
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().hasUnsavedConfig(course31207), 10000);
    // Lab 2's mode is one a newer version set.
    {
        ConfigFile config = course().configFile();
        config.assignments.insert_or_assign(
            "183335", AssignmentGrading::fromJson(json::parse(
                          R"({"assignmentId":"183335","grading":"peerReview","graderId":null})")));
        course().setConfigFile(std::move(config));
    }
    const std::vector<std::string> labs{"183328", "183340", "183348", "183371"};
    // Each lab's mode and grader as held: "single 50429", "none" without an entry.
    const auto held = [&](const std::string& id) -> QString {
        const auto& modes = course().configFile().assignments;
        const auto entry = modes.find(id);
        if (entry == modes.end())
            return QString("none");
        const std::string_view name = entry->second.newerGrading
                                          ? std::string_view(*entry->second.newerGrading)
                                          : gradingName(entry->second.grading);
        return QString::fromUtf8(name.data(), qsizetype(name.size())) + " " +
               QString::fromStdString(entry->second.graderId.value_or("-"));
    };
    std::map<std::string, QString> before;
    for (const std::string& id : labs)
        before[id] = held(id) == "none" ? QString("undefined -") : held(id);

    QVERIFY(m_app->click("assignmentGroupMenu_Labs"));
    QVERIFY(m_app->click("setGroupModeItem_Labs"));
    QTRY_VERIFY(m_app->find("groupModeDialog")->property("opened").toBool());
    QCOMPARE(text("groupModeCount"), QString("Sets the mode of 4 assignments."));
    QCOMPARE(text("groupModeLeftAlone"),
             QString("1 assignment set by a newer version is left as it is."));
    // The grader can be picked once the single-grader mode is marked.
    QVERIFY(!m_app->item("groupModeGrader")->isEnabled());
    QVERIFY(m_app->click("groupModeOption_2"));
    QTRY_VERIFY(m_app->item("groupModeGrader")->isEnabled());
    QVERIFY(m_app->click("groupModeGrader"));
    QVERIFY(m_app->click("groupModeGraderEntry_5"));
    QTRY_COMPARE(m_app->item("groupModeGrader")->property("currentIndex").toInt(), 5);
    QTRY_VERIFY(!m_app->item("groupModeGrader")
                     ->property("popup")
                     .value<QObject*>()
                     ->property("visible")
                     .toBool());
    m_sandbox->clearRequests();
    QVERIFY(m_app->click("groupModeSet"));

    QObject* snackBar = m_app->find("snackBar");
    QTRY_VERIFY(snackBar->property("opened").toBool());
    QCOMPARE(snackBar->property("text").toString(),
             QString("Labs: 4 assignments set to Assigned to a single grader (Esther Abara)"));
    for (const std::string& id : labs)
        QCOMPARE(held(id), QString("single 50429"));
    QCOMPARE(held("183335"), QString("peerReview -"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().hasUnsavedConfig(course31207), 10000);
    QCOMPARE(uploadsAnnounced(), 1);
    Json file = uploaded();
    for (const std::string& id : labs) {
        QCOMPARE(file["assignments"][id]["grading"], "single");
        QCOMPARE(file["assignments"][id]["graderId"], "50429");
    }
    QCOMPARE(file["assignments"]["183335"]["grading"], "peerReview");

    // Lab 1 gets another mode meanwhile; Undo leaves it so.
    m_app->notifier().setGrading(course31207, "183328", {"183328", Grading::byStudent, std::nullopt});
    QVERIFY(snackBar->property("opened").toBool());
    QVERIFY(m_app->click("snackBarAction"));
    QCOMPARE(held("183328"), QString("byStudent -"));
    for (const std::string id : {"183340", "183348", "183371"})
        QCOMPARE(held(id), before[id]);
    QCOMPARE(held("183335"), QString("peerReview -"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().hasUnsavedConfig(course31207), 10000);
    file = uploaded();
    for (const std::string id : {"183340", "183348", "183371"})
        QCOMPARE(QString::fromStdString(file["assignments"][id]["grading"].get<std::string>() +
                                        " " +
                                        (file["assignments"][id]["graderId"].is_null()
                                             ? std::string("-")
                                             : file["assignments"][id]["graderId"].get<std::string>())),
                 before[id]);
}

// The page's "Grade by" date: the due date plus the course's 14 days in one
// step, a date typed, a date cleared; each one change and one upload, the
// mode left alone; a date past shows as overdue in the error colour.
void TestGradingScreens::gradeByDateInOneUploadEach() {
    openCourse();
    const std::string course31207 = courseId.toStdString();
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().hasUnsavedConfig(course31207), 10000);
    const auto held = [&]() -> std::optional<AssignmentGrading> {
        const auto& modes = course().configFile().assignments;
        const auto entry = modes.find("183348");
        return entry == modes.end() ? std::nullopt : std::optional(entry->second);
    };
    const std::optional<AssignmentGrading> before = held();
    const AssignmentPtr lab4 = course().assignment("183348");
    QVERIFY(lab4 && lab4->dueAt);
    // The seeded course counts its days in Amsterdam.
    const GradeByRule rule("Europe/Amsterdam");
    const std::int64_t now = DateTime::nowUtc().toEpochMicros();

    QVERIFY(m_app->click("assignmentsExpander_Labs"));
    QVERIFY(m_app->click("assignmentRow_183348"));
    QTRY_COMPARE(m_app->currentTitle(), QString("Lab 4: Profiling"));
    QCOMPARE(text("defaultGradeBy"), QString("Due date + 14 days"));
    QCOMPARE(text("gradeByStanding"), QString());

    m_sandbox->clearRequests();
    QVERIFY(m_app->click("defaultGradeBy"));
    const std::chrono::year_month_day byDefault =
        rule.dueDatePlus(lab4->dueAt->toEpochMicros(), 14);
    QTRY_COMPARE(text("gradeByField"),
                 QString::fromStdString(AssignmentGrading::dateText(byDefault)));
    QCOMPARE(text("gradeByStanding"), GradeByText::forStanding(rule.standing(byDefault, now)));
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().hasUnsavedConfig(course31207), 10000);
    QCOMPARE(uploadsAnnounced(), 1);
    Json file = uploaded();
    QCOMPARE(file["assignments"]["183348"]["gradeBy"], AssignmentGrading::dateText(byDefault));
    QCOMPARE(held()->grading, before ? before->grading : Grading::undefined);
    QCOMPARE(held()->graderId, before ? before->graderId : std::nullopt);

    // Three days past, typed.
    const std::string past = AssignmentGrading::dateText(
        std::chrono::year_month_day(std::chrono::sys_days(rule.day(now)) - std::chrono::days(3)));
    QQuickItem* field = m_app->item("gradeByField");
    field->setProperty("text", QString::fromStdString(past));
    QMetaObject::invokeMethod(field, "editingFinished");
    QTRY_COMPARE(text("gradeByStanding"), QString("overdue by 3 days"));
    QQuickWindow* window = m_app->window();
    QQmlExpression errorColour(qmlContext(window), window, QStringLiteral("Theme.error"));
    QCOMPARE(m_app->item("gradeByStanding")->property("color").value<QColor>(),
             errorColour.evaluate().value<QColor>());
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().hasUnsavedConfig(course31207), 10000);
    QCOMPARE(uploadsAnnounced(), 2);
    QCOMPARE(uploaded()["assignments"]["183348"]["gradeBy"], past);

    // Not a date: said so, nothing stored.
    field->setProperty("text", QString("31/01/2027"));
    QMetaObject::invokeMethod(field, "editingFinished");
    QTRY_COMPARE(text("gradeByStanding"), QString("Not a date: type it as 2027-01-12"));
    QCOMPARE(AssignmentGrading::dateText(*held()->gradeBy), past);

    QVERIFY(m_app->click("clearGradeBy"));
    QTRY_COMPARE(text("gradeByField"), QString());
    QVERIFY(!held()->gradeBy);
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().hasUnsavedConfig(course31207), 10000);
    QCOMPARE(uploadsAnnounced(), 3);
    QVERIFY(!uploaded()["assignments"]["183348"].contains("gradeBy"));
}

// The groups panel lists one group set at a time, and its split divides
// that set only.
void TestGradingScreens::splitKeepsToOneGroupSet() {
    openCourse();
    // The groups panel shows one set: the project teams, not the lab groups.
    std::vector<std::string> labs, teams;
    for (const GroupPtr& group : course().groups())
        (group->categoryName == "Lab Groups" ? labs : teams).push_back(group->id);
    QVERIFY(!labs.empty() && !teams.empty());
    QCOMPARE(m_app->shownItem("groupsGroupSet")->property("displayText").toString(),
             QString("Project Teams"));
    QVERIFY(m_app->shownItem("groupRow_" + QString::fromStdString(teams.front())));
    QVERIFY(!m_app->item("groupRow_" + QString::fromStdString(labs.front())));

    // A split of the teams leaves the lab groups unclaimed.
    for (const std::string& lab : labs) {
        const auto claim = course().configFile().groups.find(lab);
        QVERIFY(claim == course().configFile().groups.end() || !claim->second.graderId);
    }
    QVERIFY(m_app->click("groupsSplitButton"));
    QObject* dialog = m_app->find("groupsSplitDialog");
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(), QString("Split Project Teams among staff"));
    QVERIFY(m_app->click("splitApplyButton"));
    QTRY_VERIFY(m_app->find("snackBar")->property("opened").toBool());
    for (const std::string& team : teams) {
        const auto claim = course().configFile().groups.find(team);
        QVERIFY(claim != course().configFile().groups.end() && claim->second.graderId);
    }
    for (const std::string& lab : labs) {
        const auto claim = course().configFile().groups.find(lab);
        QVERIFY(claim == course().configFile().groups.end() || !claim->second.graderId);
    }
}

// The students panel's Split divides the unclaimed students among all staff
// in one upload; every staff member's queue follows; Undo puts it back.
void TestGradingScreens::splitAmongStaffAndUndo() {
    openCourse();
    const std::size_t staffCount = course().staff().size();
    std::size_t unclaimed = 0;
    for (const auto& student : course().students())
        unclaimed += !course().configFile().students.contains(student->userId) ||
                     !course().configFile().students.at(student->userId).graderId;
    QVERIFY(unclaimed > staffCount);
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().hasUnsavedConfig(courseId.toStdString()), 10000);
    m_sandbox->clearRequests();

    QVERIFY(m_app->click("studentsSplitButton"));
    QTRY_VERIFY(m_app->find("studentsSplitDialog")->property("opened").toBool());
    QVERIFY(m_app->click("splitApplyButton"));
    QObject* snackBar = m_app->find("snackBar");
    QTRY_VERIFY(snackBar->property("opened").toBool());
    QCOMPARE(snackBar->property("text").toString(),
             QString("Divided %1 students among %2 staff").arg(unclaimed).arg(staffCount));
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().hasUnsavedConfig(courseId.toStdString()), 10000);
    QCOMPARE(uploadsAnnounced(), 1);

    // Every student is claimed now, each staff member holds a fair share,
    // and each queue holds exactly the work of its students.
    std::map<std::string, int> held;
    for (const auto& student : course().students()) {
        const auto claim = course().configFile().students.find(student->userId);
        QVERIFY(claim != course().configFile().students.end() && claim->second.graderId);
        ++held[*claim->second.graderId];
    }
    QCOMPARE(held.size(), staffCount);
    for (const SubmissionPtr& submission : course().ungradedSubmissions()) {
        const auto mode = course().configFile().assignments.find(submission->assignmentId);
        if (mode == course().configFile().assignments.end() ||
            mode->second.grading != Grading::byStudent)
            continue;
        const std::string grader = *course().configFile().students.at(submission->userId).graderId;
        const auto queue = course().ungraded(grader);
        QVERIFY(std::find(queue->begin(), queue->end(), submission) != queue->end());
    }
    QCOMPARE(uploaded()["students"].size(), course().students().size());

    // Undo: the students are unclaimed again, on Canvas too.
    QCOMPARE(snackBar->property("text").toString(),
             QString("Divided %1 students among %2 staff").arg(unclaimed).arg(staffCount));
    QVERIFY(m_app->click("snackBarAction"));
    std::size_t localUnclaimed = 0;
    for (const auto& [id, claim] : course().configFile().students)
        localUnclaimed += !claim.graderId;
    QCOMPARE(localUnclaimed, unclaimed);
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().hasUnsavedConfig(courseId.toStdString()), 10000);
    QCOMPARE(uploadsAnnounced(), 2);
    const auto unclaimedOnCanvas = [&] {
        const Json file = uploaded();
        std::size_t count = 0;
        for (const auto& claim : file["students"])
            count += claim["graderId"].is_null();
        return count;
    };
    QTRY_COMPARE_WITH_TIMEOUT(unclaimedOnCanvas(), unclaimed, 10000);
}

// By section: each lab to its TA, the lab without staff to the grader chosen
// for it, a student in two labs to the smaller; the preview counts what each
// would hold; one upload, and Ctrl+Z takes it back on Canvas too.
void TestGradingScreens::splitBySectionAndUndo() {
    namespace seeded = velmora::test::seeded;
    const qint64 labA = 40111, labC = 40113;
    // A student of Lab C nobody has claimed is in Lab A too.
    qint64 twoLabs = 0;
    {
        const Json config = uploaded();
        const auto claimed = [&](const Json& enrollment) {
            const std::string id = std::to_string(enrollment["user_id"].get<qint64>());
            return config.contains("students") && config["students"].contains(id) &&
                   !config["students"][id]["graderId"].is_null();
        };
        auto& seed = m_sandbox->data();
        for (auto& stored : seed["courses"]) {
            if (stored["id"] != seeded::number::courseId)
                continue;
            auto& enrollments = stored["enrollments"];
            qint64 lastId = 0;
            Json copy;
            for (const auto& enrollment : enrollments) {
                lastId = std::max(lastId, enrollment["id"].get<qint64>());
                if (copy.is_null() && enrollment["course_section_id"] == labC &&
                    enrollment["role"] == "StudentEnrollment" && !claimed(enrollment))
                    copy = enrollment;
            }
            QVERIFY(!copy.is_null());
            twoLabs = copy["user_id"].get<qint64>();
            copy["id"] = lastId + 1;
            copy["course_section_id"] = labA;
            enrollments.push_back(copy);
        }
    }
    const std::string twoLabsId = std::to_string(twoLabs);
    openCourse();
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().hasUnsavedConfig(courseId.toStdString()), 10000);
    QCOMPARE(course().sectionsOf(twoLabsId).size(), std::size_t(2));
    m_sandbox->clearRequests();

    QVERIFY(m_app->click("studentsSplitButton"));
    QObject* dialog = m_app->find("studentsSplitDialog");
    QTRY_VERIFY(dialog->property("opened").toBool());
    QVERIFY(m_app->click("splitBySection"));
    QTRY_VERIFY(dialog->property("bySection").toBool());
    // The labs with their students and default graders; the section of
    // staff only is not among them.
    const QString pedro = "50419";
    const std::map<QString, QString> labs = {
        {"40111", "Pedro Silva"}, {"40112", "Thea Wagner"}, {"40113", "Nobody"}};
    const auto studentsIn = [&](const QString& lab) {
        int count = 0;
        for (const EnrollmentPtr& enrollment : course().enrollments())
            count += enrollment->courseSectionId == lab.toStdString() &&
                     course().studentsById().contains(enrollment->userId);
        return count;
    };
    QCOMPARE(studentsIn("40111"), studentsIn("40113") + 1);
    for (const auto& [lab, grader] : labs) {
        QCOMPARE(text("splitSectionStudents_" + lab), QString("%1 students").arg(studentsIn(lab)));
        QQuickItem* box = m_app->shownItem("splitSectionGrader_" + lab);
        QVERIFY(box);
        QCOMPARE(box->property("currentText").toString(), grader);
    }
    QVERIFY(!m_app->item("splitSectionStudents_40110"));
    // Lab C has no grader yet: the student in two labs goes with Lab A, and
    // with Lab C, the smaller, once it has one.
    const QString twoLabsName = QString::fromStdString(course().student(twoLabsId)->user->name);
    const QString note =
        "1 student in two sections goes to the smallest of their sections with a grader: ";
    QCOMPARE(text("splitSectionNote"), note + twoLabsName + " to Lab A");
    QVERIFY(QMetaObject::invokeMethod(dialog, "choose", Q_ARG(QVariant, QString::number(labC)),
                                      Q_ARG(QVariant, seeded::esther)));
    QTRY_COMPARE(m_app->shownItem("splitSectionGrader_40113")->property("currentText").toString(),
                 QString("Esther Abara"));
    QTRY_COMPARE(text("splitSectionNote"), note + twoLabsName + " to Lab C");

    // What each would hold: the students they hold now, and the unclaimed
    // students of their lab; and the work of those students that follows a claim.
    const std::map<std::string, std::string> labGrader = {
        {"40111", pedro.toStdString()}, {"40112", seeded::text::thea},
        {"40113", seeded::text::esther}};
    const auto& claims = course().configFile().students;
    const auto claimOf = [&](const std::string& student) -> std::optional<std::string> {
        const auto claim = claims.find(student);
        if (claim == claims.end() || !claim->second.graderId ||
            !course().staffById().contains(*claim->second.graderId))
            return std::nullopt;
        return claim->second.graderId;
    };
    std::map<std::string, std::string> expectedGrader; // every student after the split
    std::size_t unclaimed = 0;
    for (const auto& student : course().students()) {
        const std::string& id = student->userId;
        if (const auto claim = claimOf(id)) {
            expectedGrader[id] = *claim;
            continue;
        }
        ++unclaimed;
        const auto& sections = course().sectionsOf(id);
        QVERIFY(!sections.empty());
        expectedGrader[id] = labGrader.at(id == twoLabsId ? std::to_string(labC) : sections.front());
    }
    std::map<std::string, int> students, ungraded;
    for (const auto& [student, grader] : expectedGrader)
        ++students[grader];
    for (const SubmissionPtr& submission : course().ungradedSubmissions()) {
        const auto mode = course().configFile().assignments.find(submission->assignmentId);
        if (mode != course().configFile().assignments.end() &&
            mode->second.grading == Grading::byStudent && expectedGrader.contains(submission->userId))
            ++ungraded[expectedGrader[submission->userId]];
    }
    QVERIFY(ungraded[seeded::text::esther] > 0);
    // Staff who would hold no students are not listed.
    for (const auto& member : course().staff()) {
        const std::string& id = member->userId;
        if (students[id] == 0) {
            QVERIFY(!isShown(m_app->item("splitSectionPreview_" + QString::fromStdString(id))));
            continue;
        }
        QCOMPARE(text("splitSectionPreview_" + QString::fromStdString(id)),
                 QString("%1: %2 %3, %4 ungraded")
                     .arg(QString::fromStdString(member->user->name))
                     .arg(students[id])
                     .arg(students[id] == 1 ? "student" : "students")
                     .arg(ungraded[id]));
    }

    QVERIFY(m_app->click("splitApplyButton"));
    QObject* snackBar = m_app->find("snackBar");
    QTRY_VERIFY(snackBar->property("opened").toBool());
    QCOMPARE(snackBar->property("text").toString(),
             QString("Gave %1 students to 3 graders by section").arg(unclaimed));
    for (const auto& [student, grader] : expectedGrader)
        QCOMPARE(claimOf(student), std::optional<std::string>(grader));
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().hasUnsavedConfig(courseId.toStdString()), 10000);
    QCOMPARE(uploadsAnnounced(), 1);
    QCOMPARE(uploaded()["students"][twoLabsId]["graderId"], seeded::text::esther);

    // Ctrl+Z: the students are unclaimed again, on Canvas too.
    QMetaObject::invokeMethod(snackBar, "close");
    QTRY_VERIFY(!snackBar->property("opened").toBool());
    // Keys reach the window that is active.
    m_app->window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_app->window()));
    QTest::keyClick(m_app->window(), Qt::Key_Z, Qt::ControlModifier);
    QTRY_VERIFY(!claimOf(twoLabsId));
    std::size_t localUnclaimed = 0;
    for (const auto& student : course().students())
        localUnclaimed += !claimOf(student->userId);
    QCOMPARE(localUnclaimed, unclaimed);
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().hasUnsavedConfig(courseId.toStdString()), 10000);
    QCOMPARE(uploadsAnnounced(), 2);
    QVERIFY(uploaded()["students"][twoLabsId]["graderId"].is_null());
}

// Students picked with click, Shift-click and Ctrl-click go to another grader
// in one upload from the selection bar; Undo gives each back its grader.
void TestGradingScreens::selectAssignAndUndo() {
    openCourse();
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().hasUnsavedConfig(courseId.toStdString()), 10000);
    auto* model = qobject_cast<TreeListModel*>(m_app->find("studentsModel"));
    QVERIFY(model && model->rowCount() > 8);
    const auto idAt = [&](int row) {
        return model->index(row, 0).data(TreeListModel::TargetIdRole).toString();
    };
    QQuickItem* list = m_app->item("studentsList");
    QVERIFY(list);
    const auto clickWith = [&](const QString& id, Qt::KeyboardModifiers modifiers) {
        // The row in full view first, as the user would scroll it.
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, model->rowOf(id)),
                                  Q_ARG(int, 4 /* ListView.Contain */));
        QQuickItem* row = m_app->shownItem("studentRow_" + id);
        if (!row)
            return false;
        const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
        QTest::mouseClick(m_app->window(), Qt::LeftButton, modifiers, centre.toPoint());
        return true;
    };
    const ConfigFile unchanged = course().configFile();
    QVERIFY(clickWith(idAt(2), Qt::NoModifier));
    QVERIFY(clickWith(idAt(4), Qt::ShiftModifier));
    QVERIFY(clickWith(idAt(7), Qt::ControlModifier));
    const QStringList picked{idAt(2), idAt(3), idAt(4), idAt(7)};
    QTRY_COMPARE(model->selectedIds(), picked);
    QVERIFY(m_app->item("studentRow_" + idAt(3))->property("selected").toBool());
    QVERIFY(!m_app->item("studentRow_" + idAt(5))->property("selected").toBool());
    QCOMPARE(text("students_selectedCount"), QString("4 selected"));
    // Clicks on rows only select.
    QCOMPARE(course().configFile(), unchanged);
    // Space toggles the row last clicked.
    QTest::keyClick(m_app->window(), Qt::Key_Space);
    QCOMPARE(model->selectedIds(), picked.mid(0, 3));
    QTest::keyClick(m_app->window(), Qt::Key_Space);
    QCOMPARE(model->selectedIds(), picked);

    // Esther Abara takes them; those that were hers already are left out.
    const std::string esther = "50429";
    std::map<QString, std::optional<std::string>> before;
    int moving = 0;
    for (const QString& id : picked) {
        const auto& claims = course().configFile().students;
        const auto held = claims.find(id.toStdString());
        before[id] = held == claims.end() ? std::nullopt : held->second.graderId;
        moving += before[id] != esther;
    }
    QVERIFY(moving > 0);
    m_sandbox->clearRequests();
    QVERIFY(m_app->click("students_assignSelected"));
    QTRY_VERIFY(m_app->find("students_assignMenu")->property("opened").toBool());
    QVERIFY(m_app->click("students_assignTo_" + QString::fromStdString(esther)));
    QObject* snackBar = m_app->find("snackBar");
    QTRY_VERIFY(snackBar->property("opened").toBool());
    QCOMPARE(snackBar->property("text").toString(),
             QString("Assigned %1 students to Esther Abara").arg(moving));
    QCOMPARE(model->selectedCount(), 0);
    QTRY_VERIFY(!isShown(m_app->item("studentsActionBar")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().hasUnsavedConfig(courseId.toStdString()), 10000);
    QCOMPARE(uploadsAnnounced(), 1);
    for (const QString& id : picked)
        QCOMPARE(uploaded()["students"][id.toStdString()]["graderId"], esther);

    // Undo: each student has its grader again, here and on Canvas.
    QVERIFY(m_app->click("snackBarAction"));
    for (const QString& id : picked) {
        // A student without an entry before may be left without one.
        const auto& claims = course().configFile().students;
        const auto held = claims.find(id.toStdString());
        QCOMPARE(held == claims.end() ? std::nullopt : held->second.graderId, before[id]);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().hasUnsavedConfig(courseId.toStdString()), 10000);
    QCOMPARE(uploadsAnnounced(), 2);
    for (const QString& id : picked) {
        const Json stored = uploaded()["students"][id.toStdString()]["graderId"];
        QCOMPARE(stored, before[id] ? Json(*before[id]) : Json());
    }

    // Ctrl+A in the focused list selects every student shown.
    QVERIFY(clickWith(idAt(1), Qt::NoModifier));
    QTest::keyClick(m_app->window(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(model->selectedCount(), model->rowCount());
    // The claim label still claims at once and leaves the selection alone.
    // Read afresh each time: a claim puts a new configuration in place.
    const auto graderOf = [&](int row) -> std::optional<std::string> {
        const auto& claims = course().configFile().students;
        const auto held = claims.find(idAt(row).toStdString());
        return held == claims.end() ? std::nullopt : held->second.graderId;
    };
    int other = 0;
    while (graderOf(other) == me)
        ++other;
    QVERIFY(other < 8);
    QVERIFY(m_app->scrollTo("studentsList", idAt(other)));
    QVERIFY(m_app->click("claimLabel_" + idAt(other)));
    QTRY_COMPARE(graderOf(other), std::optional(me));
    QCOMPARE(model->selectedCount(), model->rowCount());
}

// "Move work…" on Pedro Silva's staff row moves two of his students to the
// first other staff member in one upload, as its preview said; Undo puts
// them back.
void TestGradingScreens::moveWorkFromStaffPanel() {
    openCourse();
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().hasUnsavedConfig(courseId.toStdString()), 10000);
    const auto held = [&](const std::string& grader) {
        int count = 0;
        for (const auto& [id, claim] : course().configFile().students)
            count += claim.graderId == grader;
        return count;
    };
    const std::string pedro = "50419";
    const int pedros = held(pedro);
    const int mine = held(me);
    QVERIFY(pedros >= 2);

    QVERIFY(m_app->click("moveWork_" + QString::fromStdString(pedro)));
    QTRY_VERIFY(m_app->find("rebalanceDialog")->property("opened").toBool());
    QVERIFY(!m_app->item("rebalanceMove")->isEnabled());
    QVERIFY(m_app->click("rebalanceCount"));
    QTest::keyClick(m_app->window(), Qt::Key_Up);
    QTest::keyClick(m_app->window(), Qt::Key_Up);
    QCOMPARE(text("rebalancePreview"), QString("Pedro Silva: %1 \u2192 %2 students; "
                                               "Beatriz Mueller: %3 \u2192 %4")
                                           .arg(pedros)
                                           .arg(pedros - 2)
                                           .arg(mine)
                                           .arg(mine + 2));
    m_sandbox->clearRequests();
    QVERIFY(m_app->click("rebalanceMove"));
    QObject* snackBar = m_app->find("snackBar");
    QTRY_VERIFY(snackBar->property("opened").toBool());
    QCOMPARE(snackBar->property("text").toString(),
             QString("Moved 2 students from Pedro Silva to Beatriz Mueller"));
    QCOMPARE(held(pedro), pedros - 2);
    QCOMPARE(held(me), mine + 2);
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().hasUnsavedConfig(courseId.toStdString()), 10000);
    int mineOnCanvas = 0;
    const Json file = uploaded();
    for (const auto& claim : file["students"])
        mineOnCanvas += claim["graderId"] == me;
    QCOMPARE(mineOnCanvas, mine + 2);

    QVERIFY(m_app->click("snackBarAction"));
    QCOMPARE(held(pedro), pedros);
    QCOMPARE(held(me), mine);
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().hasUnsavedConfig(courseId.toStdString()), 10000);
    int announces = 0;
    for (const auto& request : m_sandbox->requests())
        announces += request.method == "POST" && request.path.endsWith(u"/31207/files");
    QCOMPARE(announces, 2);
}

// Ticking students in "Move work…" moves those and no others: the count
// follows the ticks, and the move is one upload that Undo takes back.
void TestGradingScreens::moveChosenStudents() {
    openCourse();
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().hasUnsavedConfig(courseId.toStdString()), 10000);
    const std::string pedro = "50419";
    const auto graderOf = [&](const std::string& student) {
        const auto claim = course().configFile().students.find(student);
        return claim == course().configFile().students.end() ? std::string()
                                                             : claim->second.graderId.value_or("");
    };
    QVERIFY(m_app->click("moveWork_" + QString::fromStdString(pedro)));
    QTRY_VERIFY(m_app->find("rebalanceDialog")->property("opened").toBool());
    QObject* state = m_app->find("rebalanceState");
    const QVariantList choices = state->property("choices").toList();
    QVERIFY(choices.size() >= 4);
    // The count ticks the last ones by name, as before.
    QVERIFY(m_app->click("rebalanceCount"));
    QTest::keyClick(m_app->window(), Qt::Key_Up);
    QTRY_COMPARE(state->property("picked").toStringList(),
                 QStringList{choices.last().toMap()["id"].toString()});
    QTRY_VERIFY(m_app->item("rebalanceChoice_" + choices.last().toMap()["id"].toString())
                    ->property("checked")
                    .toBool());
    // The first and third by name instead.
    const QString first = choices[0].toMap()["id"].toString();
    const QString third = choices[2].toMap()["id"].toString();
    QObject* list = m_app->find("rebalanceChoices");
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QTest::qWait(50);
    QVERIFY(m_app->click("rebalanceChoice_" + choices.last().toMap()["id"].toString()));
    QTRY_VERIFY(state->property("picked").toStringList().isEmpty());
    QCOMPARE(m_app->item("rebalanceCount")->property("value").toInt(), 0);
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    QTest::qWait(50);
    QVERIFY(m_app->click("rebalanceChoice_" + first));
    QVERIFY(m_app->click("rebalanceChoice_" + third));
    QTRY_COMPARE(state->property("picked").toStringList(), (QStringList{first, third}));
    QCOMPARE(m_app->item("rebalanceCount")->property("value").toInt(), 2);
    QVERIFY(text("rebalancePreview").startsWith(
        QString("Pedro Silva: %1 \u2192 %2 students").arg(choices.size()).arg(choices.size() - 2)));

    m_sandbox->clearRequests();
    QVERIFY(m_app->click("rebalanceMove"));
    QObject* snackBar = m_app->find("snackBar");
    QTRY_VERIFY(snackBar->property("opened").toBool());
    QCOMPARE(snackBar->property("text").toString(),
             QString("Moved 2 students from Pedro Silva to Beatriz Mueller"));
    for (const QVariant& choice : choices) {
        const QString id = choice.toMap()["id"].toString();
        QCOMPARE(graderOf(id.toStdString()), id == first || id == third ? me : pedro);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().hasUnsavedConfig(courseId.toStdString()), 10000);
    QCOMPARE(uploaded()["students"][first.toStdString()]["graderId"], me);
    QCOMPARE(uploaded()["students"][third.toStdString()]["graderId"], me);

    QVERIFY(m_app->click("snackBarAction"));
    QCOMPARE(graderOf(first.toStdString()), pedro);
    QCOMPARE(graderOf(third.toStdString()), pedro);
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().hasUnsavedConfig(courseId.toStdString()), 10000);
    int announces = 0;
    for (const auto& request : m_sandbox->requests())
        announces += request.method == "POST" && request.path.endsWith(u"/31207/files");
    QCOMPARE(announces, 2);
    QCOMPARE(uploaded()["students"][first.toStdString()]["graderId"], pedro);
}

// Long names and right-to-left names in the split dialog of the least
// window: each whole, on as many lines as it takes, and what the member would
// hold under the name's start.
void TestGradingScreens::splitShowsWholeNames() {
    const QString longName = QStringLiteral("Maximiliane Theodora Konstantina Wagner-Oppenheimer");
    const QString hebrew = QStringLiteral("בטריס מילר");
    const QString arabic = QStringLiteral("إستر أبارا");
    namespace seeded = velmora::test::seeded;
    QVERIFY(reseedRenamed({{seeded::number::thea, longName},
                           {seeded::number::me, hebrew},
                           {seeded::number::esther, arabic}}));
    openSeededCourse(QSize(640, 480));
    QVERIFY(m_app->click("panelTab_students"));
    QVERIFY(m_app->click("studentsSplitButton"));
    QTRY_VERIFY(m_app->find("studentsSplitDialog")->property("opened").toBool());

    const struct {
        QString id;
        QString name;
        bool rightToLeft;
    } members[] = {{seeded::thea, longName, false},
                   {seeded::me, hebrew, true},
                   {seeded::esther, arabic, true}};
    for (const auto& member : members) {
        QQuickItem* name = m_app->shownItem("splitName_" + member.id);
        QQuickItem* preview = m_app->shownItem("splitPreview_" + member.id);
        QVERIFY2(name && preview, qPrintable(member.id));
        QCOMPARE(name->property("text").toString(), member.name);
        QVERIFY2(!name->property("truncated").toBool(), qPrintable(member.name));
        QTRY_VERIFY(!preview->property("text").toString().isEmpty());
        const QRectF shown = velmora::test::paintedText(name);
        const QRectF held = velmora::test::paintedText(preview);
        QVERIFY2(shown.width() <= name->width() + 0.5, qPrintable(member.name));
        if (member.rightToLeft)
            QVERIFY2(std::abs(shown.right() - held.right()) < 1,
                     qPrintable(QStringLiteral("%1: %2 and %3").arg(member.name)
                                    .arg(shown.right()).arg(held.right())));
        else
            QVERIFY2(std::abs(shown.left() - held.left()) < 1, qPrintable(member.name));
    }
    // The long name takes more than one line rather than losing its end.
    QVERIFY(m_app->item("splitName_" + seeded::thea)->property("lineCount").toInt() > 1);
}

// A group named in a right-to-left script has its grader line under the
// name's start, at the right; a left-to-right one at the left.
void TestGradingScreens::groupRowByNameDirection() {
    const QString arabic = QStringLiteral("فريق الشفق");
    QVERIFY(reseedRenamed({}, {{70230, arabic}}));
    openCourse();
    for (const QString& group : {QStringLiteral("70230"), QStringLiteral("70234")}) {
        QQuickItem* claim = m_app->shownItem("groupClaimLabel_" + group);
        QVERIFY2(claim, qPrintable(group));
        if (!m_app->item("groupGraderLine_" + group))
            QVERIFY(m_app->click(claim));
        QQuickItem* grader = m_app->shownItem("groupGraderLine_" + group);
        QQuickItem* name = m_app->shownItem("groupRow_" + group + "_text");
        QVERIFY2(grader && name, qPrintable(group));
        QTRY_VERIFY(isShown(grader));
        const QRectF shown = velmora::test::paintedText(name);
        const QRectF line = velmora::test::paintedText(grader);
        if (group == "70230") {
            QVERIFY2(name->property("text").toString().startsWith(arabic),
                     qPrintable(name->property("text").toString()));
            QVERIFY2(std::abs(shown.right() - line.right()) < 1,
                     qPrintable(QStringLiteral("%1 and %2").arg(shown.right()).arg(line.right())));
        } else {
            QVERIFY2(std::abs(shown.left() - line.left()) < 1,
                     qPrintable(QStringLiteral("%1 and %2").arg(shown.left()).arg(line.left())));
        }
    }
}

// A student who joins a section after its students went to a grader is
// named on the notice of nobody's work with the section; one tap gives them
// to the section's grader in one upload, and Undo takes that back.
void TestGradingScreens::newcomersGoToTheirSectionsGrader() {
    using velmora::test::awaitTask;
    namespace number = velmora::test::seeded::number;
    const std::string id = courseId.toStdString();
    const std::string labB = "40112";
    const std::string thea = velmora::test::seeded::text::thea;
    openCourse();
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().hasUnsavedConfig(id), 10000);
    // Lab B went to Thea Wagner, as a split by section gives it.
    std::vector<ConfigSync::Claim> claims;
    for (const EnrollmentPtr& enrollment : course().enrollments())
        if (enrollment->type == "StudentEnrollment" && enrollment->courseSectionId == labB)
            claims.push_back({enrollment->userId, thea});
    QVERIFY(!claims.empty());
    m_app->notifier().sync().setStudentClaims(id, claims);
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().hasUnsavedConfig(id), 10000);
    QTRY_VERIFY(!isShown(m_app->item("newcomersText_40112")));

    // Then a student joins Lab B and hands in work graded per student.
    const qint64 newcomer = m_sandbox->addUser("Nora Quist");
    QVERIFY(m_sandbox->enroll(std::stoll(labB), newcomer) != 0);
    for (auto& stored : m_sandbox->data()["courses"])
        if (stored["id"] == number::courseId)
            stored["submissions"].push_back(
                {{"id", 9990001},
                 {"assignment_id", 183310},
                 {"user_id", newcomer},
                 {"workflow_state", "submitted"},
                 {"submitted_at", QDateTime::currentDateTimeUtc()
                                      .addSecs(-60)
                                      .toString(Qt::ISODate)
                                      .toStdString()},
                 {"submission_type", "online_text_entry"},
                 {"body", "<p>Late to the lab</p>"},
                 {"attempt", 1}});
    // The page's refresh finds work of a student it does not know: the
    // course's people are read again, once.
    m_sandbox->clearRequests();
    const auto enrollmentReads = [&] {
        int reads = 0;
        for (const auto& request : m_sandbox->requests())
            reads += request.path.endsWith(u"/31207/enrollments") &&
                     !request.query.hasQueryItem("page");
        return reads;
    };
    awaitTask(m_app->notifier().getUngraded(id, CourseLoader::Refresh::changes));
    QTRY_COMPARE(text("newcomersText_40112"), QString("Lab B: 1 student unclaimed"));
    QCOMPARE(text("giveNewcomersButton_40112"), QString("Give to Thea Wagner"));
    awaitTask(m_app->notifier().getUngraded(id, CourseLoader::Refresh::changes));
    QCOMPARE(enrollmentReads(), 1);

    m_sandbox->clearRequests();
    // The line is clicked once the lines are placed apart and it is in view.
    const auto inView = [&] {
        std::vector<QRectF> placed;
        for (const QQuickItem* line : m_app->item("newcomerLines")->childItems()) {
            const QRectF at(line->position(), line->size());
            if (at.isEmpty())
                continue;
            for (const QRectF& other : placed)
                if (other.intersects(at))
                    return false;
            placed.push_back(at);
        }
        QQuickItem* list = m_app->item("newcomers");
        QQuickItem* button = m_app->item("giveNewcomersButton_40112");
        const QRectF shown(list->mapToScene(QPointF(0, 0)), list->size());
        return button && shown.contains(button->mapToScene(
                             QPointF(button->width() / 2, button->height() / 2)));
    };
    QTRY_VERIFY(inView());
    QVERIFY(m_app->click("giveNewcomersButton_40112"));
    QObject* snackBar = m_app->find("snackBar");
    QTRY_VERIFY(snackBar->property("opened").toBool());
    QCOMPARE(snackBar->property("text").toString(),
             QString("Gave 1 student of Lab B to Thea Wagner"));
    QTRY_VERIFY(!isShown(m_app->item("newcomersText_40112")));
    const std::string newId = std::to_string(newcomer);
    QCOMPARE(course().configFile().students.at(newId).graderId, std::optional(thea));
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->notifier().hasUnsavedConfig(id), 10000);
    QCOMPARE(uploadsAnnounced(), 1);
    QCOMPARE(uploaded()["students"][newId]["graderId"], thea);

    // Undo: the newcomer is unclaimed again, and named again.
    QVERIFY(m_app->click("snackBarAction"));
    QVERIFY(!course().configFile().students.at(newId).graderId);
    QTRY_COMPARE(text("newcomersText_40112"), QString("Lab B: 1 student unclaimed"));
    QTRY_VERIFY_WITH_TIMEOUT(uploaded()["students"][newId]["graderId"].is_null(), 10000);

    // The keys take the same step: Ctrl+Shift+Z gives it again, Ctrl+Z takes it back.
    m_app->window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_app->window()));
    QTest::keyClick(m_app->window(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(course().configFile().students.at(newId).graderId, std::optional(thea));
    QTRY_VERIFY(!isShown(m_app->item("newcomersText_40112")));
    QTest::keyClick(m_app->window(), Qt::Key_Z, Qt::ControlModifier);
    QTRY_VERIFY(!course().configFile().students.at(newId).graderId);
    QTRY_COMPARE(text("newcomersText_40112"), QString("Lab B: 1 student unclaimed"));
}

QTEST_MAIN(TestGradingScreens)
#include "tst_grading_screens.moc"
