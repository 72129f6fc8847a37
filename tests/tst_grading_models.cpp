// The grading panels' models without QML: the assignments tree and its
// subtitles, the assignment page's options and grader, the students and groups
// trees with their filters, claims and releases, what a rebuild keeps, the
// selection with the actions on it, and moving a grader's work elsewhere.
//
// One small course is filed straight into the application state. The current
// user, where a case needs one, is the sandbox's default teacher (users/self).
#include "views/shell/app_state.h"
#include "views/grading/assignment_page_state.h"
#include "views/grading/assignments_tree_model.h"
#include "await_task.h"
#include "canvas_sandbox.h"
#include "views/grading/groups_tree_model.h"
#include "keychain_entry.h"
#include "model_fixture.h"
#include "seeded_ids.h"
#include "test_data.h"
#include "views/staff/rebalance_state.h"
#include "app/server_info_notifier.h"
#include "views/course/single_course_page_state.h"
#include "views/course/split_state.h"
#include "views/grading/students_tree_model.h"

#include <QAbstractItemModelTester>
#include <map>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace velmora;
using velmora::sandbox::CanvasSandbox;
using velmora::test::awaitTask;
using velmora::test::testData;

namespace {

// The groups panel's model, or the students panel's.
std::unique_ptr<TreeListModel> claimModel(bool groups) {
    // Both panels come back as their common base, so one test body can set the course, filter,
    // sort order and search of either. Tests that claim or release cast back to the concrete model
    // first.
    if (groups)
        return std::make_unique<GroupsTreeModel>();
    return std::make_unique<StudentsTreeModel>();
}

// This id must match the one in the JSON that start() gives the notifier; info() looks the course
// up by it.
const std::string course = "5001";
// The sandbox's default teacher: the current user when there is one.
const std::string me = velmora::test::seeded::me.toStdString();
const std::string other = "50419";

// Staff: the current user, another TA, and a TA the server sent without user.
// Students in this order: 101 Alice, 102 Bob, 103 Cara, 104 Dan, 105 Eve. Dan's
// login is not visible to the viewer (Canvas leaves it out).
const QByteArray enrollments = testData(QStringLiteral("grading_models/enrollments.json"));

// In map order, not by name: Zeta comes before Alpha. Member 999 is no
// student of the course; Empty has no members, Ghost counts 4 and lists none.
const QByteArray groups = testData(QStringLiteral("grading_models/groups.json"));
// One list per group, matched by position and not by id: start() hands them out in the order of
// groupsById(). The first is for group 1 (Zeta), the second for 2 (Alpha), the third for the
// memberless 3, the fourth for 4 (Ghost) and the last for 5 (Solo). A group added to the JSON
// needs a list at its place here, since the lookup is not bounds-checked.
const std::vector<std::vector<std::string>> members = {
    {"101", "102"}, {"101", "999", "103"}, {}, {}, {"105"}};

// Only the final is handed in by group (group set 6).
const QByteArray assignmentGroups = testData(QStringLiteral("grading_models/assignment_groups.json"));

// Alice is mine, Bob another grader's, Cara released, Dan's grader is no staff
// member, Eve has no entry. Group 1 is the other grader's, 2 released, the
// memberless 3 mine, 5 mine.
const QByteArray config = testData(QStringLiteral("grading_models/config.json"));

// Splits a JSON array into its elements, the form in which the setters of the course data take it.
// Text that is not JSON makes the parser throw, which ends the test.
std::vector<Json> elements(const QByteArray& text) {
    return json::parse(text.constData()).get<std::vector<Json>>();
}

// Every listed row as text: indented by depth, the claim label of claimable
// rows in brackets, a second line after " / ".
QStringList rows(const QAbstractItemModel& model, bool claimable) {
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex at = model.index(row, 0);
        // Depth becomes two blanks per level, so a flat list of strings shows the tree: "Bob (bob)
        // [claimed]" is followed by "  groups: Zeta".
        const int depth = at.data(TreeListModel::DepthRole).toInt();
        QString line =
            QString(depth * 2, QLatin1Char(' ')) + at.data(TreeListModel::TextRole).toString();
        // Only top-level rows can be claimed. The assignments tree passes false because its rows
        // have no claim label to show.
        if (claimable && depth == 0)
            line += " [" + at.data(TreeListModel::ClaimLabelRole).toString() + "]";
        if (const QString detail = at.data(TreeListModel::DetailRole).toString(); !detail.isEmpty())
            line += " / " + detail;
        result << line;
    }
    return result;
}

// The selected state of every row as a view learns it from the model's
// signals, to hold against what the model says at the end.
class SelectedMirror {
public:
    // Reads the rows present now and then changes its copy only when a signal says so, so a
    // selection change that the model forgets to announce leaves a difference. The connections
    // hold a pointer to the mirror and have no context object: they last as long as the model, and
    // the mirror has to live until the model's last change. A model reset is not followed.
    explicit SelectedMirror(const QAbstractItemModel& model)
        : m_model(model) {
        // For an empty model the last row is -1 and the loop does not run.
        reread(0, model.rowCount() - 1, true);
        QObject::connect(
            &model, &QAbstractItemModel::rowsInserted,
            [this](const QModelIndex&, int first, int last) { reread(first, last, true); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex&, int first, int last) {
                             // The signal comes after the rows have left the model, so only their
                             // former positions can be used; first 1 and last 2 drop two states.
                             m_shown.remove(first, last - first + 1);
                         });
        QObject::connect(
            &model, &QAbstractItemModel::dataChanged,
            [this](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                // An empty role list means in Qt that all roles may have changed, so it has to be
                // treated like one naming the selected role.
                if (roles.isEmpty() || roles.contains(TreeListModel::SelectedRole))
                    reread(first.row(), last.row(), false);
            });
    }
    QList<bool> shown() const { return m_shown; }

private:
    bool at(int row) const {
        return m_model.index(row, 0).data(TreeListModel::SelectedRole).toBool();
    }
    // Serves new rows and changed ones. When inserting, the rows must be taken in ascending order:
    // row first + 1 has its right place only once the state of row first is in.
    void reread(int first, int last, bool insert) {
        for (int row = first; row <= last; ++row)
            if (insert)
                m_shown.insert(row, at(row));
            else
                m_shown[row] = at(row);
    }
    const QAbstractItemModel& m_model;
    QList<bool> m_shown;
};

// "s:101", "g:1", "a:13": the stored grader of a student, group or
// assignment entry; "-" when released, "none" without an entry.
QString storedGrader(const ConfigFile& config, const QString& entry) {
    const std::string id = entry.mid(2).toStdString();
    // Two levels of optional keep three answers apart: the outer one is empty without an entry,
    // the inner one is empty when the entry was released. Merging them would hide whether a
    // refused release had created an entry.
    std::optional<std::optional<std::string>> grader;
    // A generic lambda, because the entries of students, groups and assignments are different
    // types that share only a graderId.
    const auto find = [&](const auto& entries) {
        if (const auto held = entries.find(id); held != entries.end())
            grader = held->second.graderId;
    };
    if (entry.startsWith("s:"))
        find(config.students);
    else if (entry.startsWith("g:"))
        find(config.groups);
    else
        find(config.assignments);
    if (!grader)
        return "none";
    return *grader ? QString::fromStdString(**grader) : QString("-");
}

// Sections 7000 "Fixture" (the staff's), 7001 "Lab A", 7002 "Lab B" and the
// empty 7003 "Lab C". Alice is in Lab A, Bob in Lab A and Lab B, Cara and Dan
// in Lab B; Eve's enrollment names no section. With `oneSection` only the
// first, and every student in it.
void placeInSections(CourseInfo& info, bool oneSection = false) {
    // Makes a section of the fixture course; the sections are filed before the enrollments that
    // refer to them.
    const auto section = [](const char* id, const char* name) {
        return std::make_shared<const Section>(Section{id, name, course});
    };
    info.fileSections({section("7000", "Fixture")});
    if (!oneSection)
        info.fileSections(
            {section("7001", "Lab A"), section("7002", "Lab B"), section("7003", "Lab C")});
    // Canvas makes one enrollment per person and section.
    const auto enrol = [&info](EnrollmentPtr enrollment, const char* sectionId) {
        // Works on a copy, so the enrollment passed in stays as it was and one student can be
        // filed twice. Bob gets one enrollment for 7001 and another for 7002, which puts him in
        // both sections.
        Enrollment copy = *enrollment;
        copy.courseSectionId = sectionId;
        info.fileEnrollments({std::make_shared<const Enrollment>(copy)});
    };
    for (const EnrollmentPtr& member : info.staff())
        enrol(member, "7000");
    const std::vector<std::pair<const char*, const char*>> places =
        oneSection ? std::vector<std::pair<const char*, const char*>>{{"101", "7000"},
                                                                      {"102", "7000"},
                                                                      {"103", "7000"},
                                                                      {"104", "7000"},
                                                                      {"105", "7000"}}
                   : std::vector<std::pair<const char*, const char*>>{
                         {"101", "7001"}, {"102", "7001"}, {"102", "7002"},
                         {"103", "7002"}, {"104", "7002"}};
    // Eve (105) is in the list only when the course has one section. Otherwise her enrollment from
    // the JSON stays as it is, without a section, which tests rows that have none to show.
    for (const auto& [student, sectionId] : places)
        enrol(info.student(student), sectionId);
}

void expandAll(TreeListModel& model) {
    // The keys are collected before the first node is opened: setExpanded() changes the list of
    // nodes, so opening them inside the loop over nodes() would pull that list away from under it.
    QStringList keys;
    for (const TreeListModel::Node& node : model.nodes())
        if (node.depth == 0)
            keys << node.key;
    for (const QString& key : keys)
        model.setExpanded(key, true);
}

} // namespace

// QObject has to be the first base for the meta-object compiler. The fixture is the second one and
// supplies the sandbox, the stores, the notifier and the state that the tests use.
class TestGradingModels : public QObject, velmora::test::ModelFixture {
    Q_OBJECT
public:
    TestGradingModels()
        : ModelFixture(QStringLiteral("VelmoraGradingModels")) {}

private Q_SLOTS:
    // QtTest calls these three by name: initTestCase() once before the tests, init() and cleanup()
    // around each test function, and around each row of one that has a _data slot. State built by
    // start() therefore does not carry over from one row to the next.
    void initTestCase();
    void init();
    void cleanup();

    void assignmentsTree();
    void assignmentPageEntries();
    void assignmentPageControls_data();
    void assignmentPageControls();
    void assignmentPageGradeBy();
    void groupSetNote_data();
    void groupSetNote();
    void nobodysWorkNamesTheMissingGroupSet();
    void studentRows_data();
    void studentRows();
    void groupRows_data();
    void groupRows();
    void folding_data();
    void folding();
    void searchAndSort_data();
    void searchAndSort();
    void sections_data();
    void sections();
    void groupSets();
    void claimAndRelease_data();
    void claimAndRelease();
    void noCourseData();
    void rebuildKeepsRowsAndExpansion();
    void selection_data();
    void selection();
    void selectionActions_data();
    void selectionActions();
    void rebalance_data();
    void rebalance();

private:
    // The application state with the fixture course filed; with `signedIn`
    // the sandbox's default teacher is the current user.
    void start(bool signedIn);
    // Dereferences the lookup without a check, so it may be used only after start(), which
    // verifies that the course is there.
    CourseInfo& info() const { return *m_notifier->courseInfo(course); }
};

void TestGradingModels::initTestCase() {
    // A reason returned here skips the whole class, while a sandbox that does not start counts as
    // a failure. Skipping has to come first, since without the preparation there is nothing to
    // start.
    if (const QString why = prepareModels(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY(startSandbox());
}

void TestGradingModels::init() {
    // New stores for each case: claims, preferences and undo steps kept from an earlier one would
    // change the expected rows.
    QVERIFY(m_stores.renew());
}

void TestGradingModels::cleanup() {
    // The state was built on a raw pointer to the notifier, so it goes first. The wait then lets
    // running uploads finish before endState() takes down the rest.
    m_state.reset();
    // Uploads of the fixture course (unknown to the sandbox) end first.
    QTest::qWait(100);
    endState();
}

void TestGradingModels::start(bool signedIn) {
    // The notifier begins with a list naming one course, which is what makes courseInfo() return
    // something for it below.
    QVERIFY(startNotifier(R"({"courses":[{"id":"5001","name":"Fixture"}],"favorites":[]})"));
    if (signedIn) {
        // Host and token have to be set before the user can be asked for. Without these calls
        // user() stays empty, which is the signed-out case that several rows test.
        awaitTask(m_notifier->setPrefs(m_sandbox->host(), m_sandbox->token()));
        awaitTask(m_notifier->getSelf());
        QVERIFY(m_notifier->user());
        QCOMPARE(m_notifier->user()->id, me);
    }
    QVERIFY(m_notifier->courseInfo(course));

    info().setEnrollments(elements(enrollments));
    info().setGroups(elements(groups));
    // Members are set by hand and not through the JSON of the groups. The counter runs along with
    // the map, so the n-th group gets the n-th list of members.
    size_t i = 0;
    for (const auto& [id, group] : info().groupsById())
        group->memberIds = members[i++];
    info().setAssignmentGroups(elements(assignmentGroups));
    info().setConfigFile(ConfigFile::fromJson(json::parse(config.constData())));
    // Created last, over a notifier that already holds people, groups, assignments and claims, so
    // a model made after start() finds a filled course on its first setCourseId().
    m_state = std::make_unique<AppState>(m_notifier.get());
}

void TestGradingModels::assignmentsTree() {
    start(true); // changes are stamped with the user
    AssignmentsTreeModel model;
    // The tester listens to the model's signals and checks after each that row counts, indexes and
    // parents agree. In this mode an inconsistency fails the test, even where no comparison below
    // would notice it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setCourseId(QString::fromStdString(course));
    // Counts the assignment groups, including the one without assignments, and not the assignments
    // in them.
    QCOMPARE(model.heading(), QString("Assignment Groups (3)"));
    // Groups start collapsed; a group without assignments has no expander.
    QCOMPARE(rows(model, false), (QStringList{"Homework", "Exams", "Empty group"}));
    QCOMPARE(model.index(0, 0).data(TreeListModel::HasChildrenRole).toBool(), true);
    QCOMPARE(model.index(2, 0).data(TreeListModel::HasChildrenRole).toBool(), false);

    expandAll(model);
    // The detail line joins the mode and the moderation mark, and either can stand alone: HW 1
    // shows only "Moderated" since it has no mode. A single-grader assignment without a known
    // grader says "unassigned" where the name would be.
    QCOMPARE(rows(model, false), (QStringList{
                                     "Homework",
                                     "  HW 1 / Moderated", // no entry: no mode
                                     "  HW 2 / Not specified",
                                     "  HW 3 / Assigned to a single grader (Tom Assistant)",
                                     "  HW 4 / Assigned to a single grader (unassigned)",
                                     "  HW 5 / Assigned to a single grader (unassigned)",
                                     "  HW 6 / Assigned to a single grader (unassigned)",
                                     "Exams",
                                     "  Final / Grader assigned per group · Moderated",
                                     "Empty group",
                                 }));
    // Only assignment rows carry an id to open.
    QCOMPARE(model.index(0, 0).data(TreeListModel::TargetIdRole).toString(), QString());
    QCOMPARE(model.index(1, 0).data(TreeListModel::TargetIdRole).toString(), QString("11"));
    QCOMPARE(model.index(1, 0).data(TreeListModel::KindRole).toString(), QString("assignment"));

    // A new mode shows at the change report, and so does the work to grade.
    std::vector<SubmissionPtr> waiting;
    // Two submissions for assignment 12 and one for 21. All are by the same user, so the expected
    // "2 to grade" shows that submissions are counted and not people.
    for (const auto& [id, assignment] : {std::pair{"1", "12"}, {"2", "12"}, {"3", "21"}}) {
        auto submission = std::make_shared<Submission>();
        submission->id = id;
        submission->assignmentId = assignment;
        submission->userId = "901";
        waiting.push_back(submission);
    }
    info().setUngradedSubmissions(waiting);
    // Filing the submissions comes before this call because its change report is what makes the
    // tree read both the new mode and the counts.
    m_notifier->setGrading(course, "11", {"11", Grading::single, me});
    QCOMPARE(model.index(1, 0).data(TreeListModel::DetailRole).toString(),
             QString("Assigned to a single grader (Ada Teacher) · Moderated"));
    QStringList badges;
    for (int row = 0; row < model.rowCount(); ++row)
        badges << model.index(row, 0).data(TreeListModel::BadgeRole).toString();
    // Row 2 is HW 2 (assignment 12) and row 8 the Final (21). The headings at rows 0 and 7 stay
    // without a badge: the counts are not added up per group.
    QCOMPARE(badges, (QStringList{"", "", "2 to grade", "", "", "", "", "", "1 to grade", ""}));
}

void TestGradingModels::assignmentPageEntries() {
    start(false);
    AssignmentPageState page;
    page.setCourseId(QString::fromStdString(course));
    page.setAssignmentId("13");
    // The position in this list equals the numeric value of the Grading mode: gradingIndex() is
    // compared with int(Grading::single), which is 2, "Assigned to a single grader". Reordering
    // one without the other would store a different mode than the one marked.
    QCOMPARE(page.optionLabels(),
             (QStringList{"Not specified", "Autograded", "Assigned to a single grader",
                          "Grader assigned per student", "Grader assigned per group"}));
    // "Unassigned" first, then the staff in course order; no user: the user id.
    QCOMPARE(page.graderLabels(),
             (QStringList{"Unassigned", "Ada Teacher", "Tom Assistant", "50430"}));
    QCOMPARE(page.gradingIndex(), int(Grading::single));
    // Entry 0 is "Unassigned", so staff count from 1, and Tom Assistant as the second of them is
    // 2.
    QCOMPARE(page.graderIndex(), 2);
    QCOMPARE(page.graderText(), QString("Tom Assistant"));
    QCOMPARE(page.moderationText(), QString());

    // A grader who is no staff member selects nothing, and a page opened on
    // it shows no grader.
    page.setAssignmentId("14");
    // -1 means that no entry of the drop-down fits, which is different from 0, a choice of
    // "Unassigned".
    QCOMPARE(page.graderIndex(), -1);
    AssignmentPageState opened;
    opened.setCourseId(QString::fromStdString(course));
    opened.setAssignmentId("14");
    QCOMPARE(opened.graderText(), QString("Unassigned"));
    // Moderated grading is marked on the page.
    page.setAssignmentId("21");
    QCOMPARE(page.moderationText(), QString("Moderated"));

    // An unknown course: all five options, "Not specified", only "Unassigned".
    AssignmentPageState unknown;
    unknown.setCourseId("999999");
    unknown.setAssignmentId("13");
    // The page has to remain usable without course data: it falls back to the undefined mode and
    // keeps its options.
    QCOMPARE(unknown.gradingIndex(), int(Grading::undefined));
    QCOMPARE(unknown.graderLabels(), QStringList{"Unassigned"});
    QCOMPARE(unknown.optionLabels().size(), 5);
}

void TestGradingModels::assignmentPageControls_data() {
    QTest::addColumn<QString>("assignment");
    // "choose N" marks option N, "pick N" picks drop-down entry N
    // (0 Unassigned, 1 Ada Teacher 50412, 2 Tom Assistant 50419).
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<int>("grading");
    QTest::addColumn<QString>("graderId"); // empty: null
    QTest::addColumn<int>("marked");

    const int single = int(Grading::single);
    // "choose 1" marks Autograded, which has no grader. Picking Tom then implies the single-grader
    // mode, since that is the mode in which a grader is stored for the assignment itself.
    QTest::newRow("picking a grader while autograded switches to single")
        << "11" << QStringList{"choose 1", "pick 2"} << single << "50419" << single;
    // Assignment 13 starts out with Tom. Switching to Autograded drops him, and going back does
    // not restore him, because he was never picked during this visit.
    QTest::newRow("single again without touching the box: no grader")
        << "13" << QStringList{"choose 1", "choose 2"} << single << "" << single;
    // The pick survives a detour: "choose 3" stores the per-student mode without a grader, but the
    // page still remembers Ada and stores her again when the single mode returns.
    QTest::newRow("single takes the grader picked during this visit")
        << "11" << QStringList{"pick 1", "choose 3", "choose 2"} << single << "50412" << single;
    QTest::newRow("other modes store no grader")
        << "13" << QStringList{"pick 1", "choose 4"} << int(Grading::byGroup) << "" << 4;
    QTest::newRow("the undefined entry clears the grader")
        << "13" << QStringList{"pick 0"} << single << "" << single;
    // Choosing "Not specified" does not remove the entry. It stays with the undefined mode, which
    // differs from an assignment that has no entry at all.
    QTest::newRow("not specified is stored as an entry")
        << "11" << QStringList{"choose 1", "choose 0"} << int(Grading::undefined) << "" << 0;
}

void TestGradingModels::assignmentPageControls() {
    QFETCH(QString, assignment);
    QFETCH(QStringList, actions);
    QFETCH(int, grading);
    QFETCH(QString, graderId);
    QFETCH(int, marked);

    start(true); // changes are stamped with the user
    AssignmentPageState page;
    page.setCourseId(QString::fromStdString(course));
    page.setAssignmentId(assignment);
    for (const QString& action : actions) {
        // The part after the first blank is the number: "pick 2" gives 2.
        const int n = action.section(' ', 1).toInt();
        if (action.startsWith("pick"))
            page.pickGrader(n);
        else
            page.chooseGrading(n);
    }
    const auto& modes = info().configFile().assignments;
    const auto entry = modes.find(assignment.toStdString());
    // Checked before the entry is used below: the actions must have left one under the
    // assignment's id, even if there was none to begin with.
    QVERIFY(entry != modes.end());
    QCOMPARE(entry->second.assignmentId, assignment.toStdString());
    QCOMPARE(int(entry->second.grading), grading);
    // An absent grader is turned into the empty text that the data rows use for null.
    QCOMPARE(QString::fromStdString(entry->second.graderId.value_or("")), graderId);
    QCOMPARE(page.gradingIndex(), marked);
}

// The grade-by date: typed, set in one step from the due date and the
// course's days (in the course's zone, kept per course on this computer),
// cleared; each a change of the entry that leaves its mode alone and that
// Undo takes back.
void TestGradingModels::assignmentPageGradeBy() {
    start(true); // changes are stamped with the user
    // Due at 22:30 UTC on the 5th: the 6th in Auckland.
    m_notifier->store().setCourses({Course::fromJson(json::parse(
        R"({"id":")" + course + R"(","name":"Fixture","time_zone":"Pacific/Auckland"})"))});
    // Replaces the assignments with just the two needed: 13 with a due date and 12 without one.
    info().setAssignmentGroups(
        {json::parse(R"({"name":"Homework","assignments":[{"id":13,"name":"HW 3",)"
                     R"("due_at":"2027-01-05T22:30:00Z"},{"id":12,"name":"HW 2"}]})")});
    // Reads the date from the stored config and not from the page, so a page that shows a date
    // without storing it is caught. A missing entry and an entry without a date both give an empty
    // text.
    const auto gradeBy = [this](const char* id) -> QString {
        const auto& entries = info().configFile().assignments;
        const auto entry = entries.find(id);
        if (entry == entries.end() || !entry->second.gradeBy)
            return {};
        return QString::fromStdString(AssignmentGrading::dateText(*entry->second.gradeBy));
    };
    AssignmentPageState page;
    page.setCourseId(QString::fromStdString(course));
    page.setAssignmentId("13");
    QVERIFY(page.hasDueDate());
    QCOMPARE(page.gradeByDays(), 14);
    QCOMPARE(page.gradeByDate(), QString());

    page.useDefaultGradeBy();
    // 22:30Z on the 5th is 11:30 on the 6th in Auckland, and 14 days later is the 20th. Counting
    // from the UTC date would give the 19th.
    QCOMPARE(gradeBy("13"), QString("2027-01-20"));
    QCOMPARE(page.gradeByDate(), QString("2027-01-20"));
    // Refers into the stored config, so it is used only until the next change; the checks further
    // down look the entry up again.
    const AssignmentGrading& entry = info().configFile().assignments.at("13");
    QCOMPARE(entry.grading, Grading::single);
    QCOMPARE(entry.graderId, std::optional<std::string>("50419"));
    QVERIFY(entry.stamp && entry.stamp->changedBy == me);

    // A mode chosen afterwards keeps the date.
    page.chooseGrading(int(Grading::byStudent));
    QCOMPARE(info().configFile().assignments.at("13").grading, Grading::byStudent);
    QCOMPARE(gradeBy("13"), QString("2027-01-20"));

    // The course's days, chosen once, count from then on, for this course only.
    page.setGradeByDays(7);
    QCOMPARE(page.gradeByDays(), 7);
    QCOMPARE(m_notifier->gradeByDays("other course"), 14);
    // Written to JSON and read back, the preferences hold the chosen number for this course alone.
    // Courses on the default of 14 are not listed.
    QCOMPARE(Preferences::fromJson(m_notifier->prefs()->toJson()).gradeByDays,
             (std::map<std::string, int>{{course, 7}}));
    page.useDefaultGradeBy();
    // The same local due date, the 6th, plus 7 days.
    QCOMPARE(gradeBy("13"), QString("2027-01-13"));

    // A date that does not exist and one in another notation are both refused. The return value
    // tells so, and the stored date must stay what it was.
    QVERIFY(!page.setGradeBy("2027-02-30"));
    QVERIFY(!page.setGradeBy("13/01/2027"));
    QCOMPARE(gradeBy("13"), QString("2027-01-13"));
    // Blanks around a typed date are accepted and do not reach the stored value.
    QVERIFY(page.setGradeBy(" 2027-03-01 "));
    QCOMPARE(gradeBy("13"), QString("2027-03-01"));
    QVERIFY(m_notifier->sync().canUndo(course));
    // Takes back just the last change, the typed date. The mode chosen earlier was a change of its
    // own and has to survive.
    m_notifier->sync().undo(course);
    QCOMPARE(gradeBy("13"), QString("2027-01-13"));
    QCOMPARE(info().configFile().assignments.at("13").grading, Grading::byStudent);

    // Clearing removes the date but keeps the entry, so the per-student mode is still there
    // afterwards.
    page.clearGradeBy();
    QCOMPARE(gradeBy("13"), QString());
    QCOMPARE(page.gradeByText(), QString());
    QCOMPARE(info().configFile().assignments.at("13").grading, Grading::byStudent);

    // Without a due date the default does nothing; a date typed keeps the mode.
    page.setAssignmentId("12");
    QVERIFY(!page.hasDueDate());
    page.useDefaultGradeBy();
    QCOMPARE(gradeBy("12"), QString());
    QVERIFY(page.setGradeBy("2027-01-12"));
    QCOMPARE(gradeBy("12"), QString("2027-01-12"));
    // A date can be stored while the mode is undefined; setting it must not choose a mode.
    QCOMPARE(info().configFile().assignments.at("12").grading, Grading::undefined);
}

void TestGradingModels::groupSetNote_data() {
    QTest::addColumn<QString>("assignment");
    QTest::addColumn<QList<int>>("choices");
    QTest::addColumn<bool>("noted");

    const int byGroup = int(Grading::byGroup);
    // The Final (21) is in the group mode from the start and has a group set, so no choice is made
    // here. Assignment 11 has none and has to be switched to the group mode to get the note.
    QTest::newRow("group mode with a group set") << "21" << QList<int>{} << false;
    QTest::newRow("group mode without a group set") << "11" << QList<int>{byGroup} << true;
    QTest::newRow("another mode without a group set") << "13" << QList<int>{} << false;
    // The note follows the current mode: it appears with the first choice and must be gone after
    // the second.
    QTest::newRow("leaving the group mode")
        << "11" << QList<int>{byGroup, int(Grading::byStudent)} << false;
}

void TestGradingModels::groupSetNote() {
    QFETCH(QString, assignment);
    QFETCH(QList<int>, choices);
    QFETCH(bool, noted);

    start(false);
    AssignmentPageState page;
    page.setCourseId(QString::fromStdString(course));
    page.setAssignmentId(assignment);
    for (const int option : choices)
        page.chooseGrading(option);
    QCOMPARE(page.groupSetNote(),
             noted ? QString("This assignment has no group set in Canvas: its work cannot be "
                             "given out by group. Set a group set on the assignment in Canvas, "
                             "or pick another mode.")
                   : QString());
}

void TestGradingModels::nobodysWorkNamesTheMissingGroupSet() {
    start(true); // changes are stamped with the user
    // Puts HW 1 into the group mode although it has no group set, so there is no group whose
    // grader could be asked for its work.
    m_notifier->setGrading(course, "11", {"11", Grading::byGroup, std::nullopt});
    // As Canvas sends them with their group: none for individual work, the
    // released group 2 for Cara's final.
    const auto submission = [](const char* id, const char* assignment, const char* user,
                               Json group) {
        return std::make_shared<const Submission>(
            Submission::fromJson({{"id", id},
                                  {"assignment_id", assignment},
                                  {"user_id", user},
                                  {"workflow_state", "submitted"},
                                  {"submitted_at", "2024-03-01T17:45:12Z"},
                                  {"group", std::move(group)}}));
    };
    // The two entries have different reasons: the first has null for its group, the second names
    // group 2, which exists but was released.
    info().setUngradedSubmissions(
        {submission("1", "11", "101", {{"id", nullptr}, {"name", nullptr}}),
         submission("2", "21", "103", {{"id", 2}, {"name", "Alpha"}})});

    SingleCoursePageState page;
    page.setCourseId(QString::fromStdString(course));
    // The final is graded once per group: its entry is the group's.
    QCOMPARE(page.nobodysWork(), (QStringList{"Alice — HW 1: no group set in Canvas",
                                              "Alpha — Final: group not claimed"}));
}

void TestGradingModels::studentRows_data() {
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("filter");
    QTest::addColumn<bool>("expanded");
    QTest::addColumn<QStringList>("rows");

    // The first element is the student's own row and the others are its child rows. Rows for a
    // collapsed tree take element 0, rows for an expanded one take the whole list.
    const QStringList alice{"Alice (alice) [claimed]", "  groups: Zeta Alpha",
                            "  graded by: Ada Teacher"};
    const QStringList bob{"Bob (bob) [claimed]", "  groups: Zeta", "  graded by: Tom Assistant"};
    // Cara's claim was released and so she has no "graded by" line; Eve, who has no entry at all,
    // looks the same.
    const QStringList cara{"Cara (cara) [claim]", "  groups: Alpha"};
    // No login is visible, so no brackets follow Dan's name. He is in no group, and his grader is
    // shown as an id because no staff member has it.
    const QStringList dan{"Dan [claimed]", "  graded by: 77777"};
    const QStringList eve{"Eve (eve) [claim]", "  groups: Solo"};
    const int all = int(StudentGroupFilter::all);
    const int unclaimed = int(StudentGroupFilter::unclaimed);
    const int mine = int(StudentGroupFilter::mine);

    QTest::newRow("all, collapsed")
        << true << all << false << QStringList{alice[0], bob[0], cara[0], dan[0], eve[0]};
    QTest::newRow("all, expanded") << true << all << true << alice + bob + cara + dan + eve;
    QTest::newRow("unclaimed: no entry or a released one")
        << true << unclaimed << true << cara + eve;
    QTest::newRow("mine") << true << mine << true << alice;
    // Without a user there is no "mine" to compare with. The filter then shows what "unclaimed"
    // shows, not an empty list.
    QTest::newRow("mine without a current user: the unclaimed")
        << false << mine << true << cara + eve;
    QTest::newRow("all without a current user")
        << false << all << true << alice + bob + cara + dan + eve;
}

void TestGradingModels::studentRows() {
    QFETCH(bool, signedIn);
    QFETCH(int, filter);
    QFETCH(bool, expanded);
    QFETCH(QStringList, rows);

    start(signedIn);
    StudentsTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setCourseId(QString::fromStdString(course));
    model.setFilterIndex(filter);
    if (expanded)
        expandAll(model);
    // The global qualifier is needed because the fetched column hides the helper of the same name.
    QCOMPARE(::rows(model, true), rows);
    // Every student is counted under every filter.
    QCOMPARE(model.heading(), QString("Students (5)"));
}

void TestGradingModels::groupRows_data() {
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QStringList>("rows");

    const QStringList zeta{"Zeta (2 members) [claimed] / graded by: Tom Assistant", "  Alice",
                           "  Bob"};
    // Member 999 is counted and listed, but as a bare id, since no student of the course can
    // supply a name.
    const QStringList alpha{"Alpha (3 members) [claim]", "  Alice", "  999", "  Cara"};
    // The number 4 comes from the group itself and not from its list of members, which is empty.
    // No child rows can be shown for it.
    const QStringList ghost{"Ghost (4 members) [claim]"};
    const QStringList solo{"Solo (1 members) [claimed] / graded by: Ada Teacher", "  Eve"};

    // By name.
    QTest::newRow("all") << true << int(StudentGroupFilter::all) << alpha + ghost + solo + zeta;
    // Alpha was released and Ghost has no entry; both count as unclaimed.
    QTest::newRow("unclaimed") << true << int(StudentGroupFilter::unclaimed) << alpha + ghost;
    // The memberless group 3 is mine too, but has no node.
    QTest::newRow("mine") << true << int(StudentGroupFilter::mine) << solo;
    QTest::newRow("mine without a current user")
        << false << int(StudentGroupFilter::mine) << alpha + ghost;
}

void TestGradingModels::groupRows() {
    QFETCH(bool, signedIn);
    QFETCH(int, filter);
    QFETCH(QStringList, rows);

    start(signedIn);
    GroupsTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setCourseId(QString::fromStdString(course));
    model.setFilterIndex(filter);
    expandAll(model);
    QCOMPARE(::rows(model, true), rows);
    // The memberless group counts; a group listing no ids has no expander.
    QCOMPARE(model.heading(), QString("Student Groups (5)"));
    // The "mine" filter hides Ghost and rowOf() then gives a negative row, so the check is made
    // only where the group is listed.
    const int ghost = model.rowOf("4");
    if (ghost >= 0)
        QCOMPARE(model.index(ghost, 0).data(TreeListModel::HasChildrenRole).toBool(), false);
}

void TestGradingModels::folding_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("part");
    QTest::addColumn<bool>("found");

    // Both texts go through the same folding before the search, so it does not matter which side
    // has the capitals or the accents: "renée" is found in "Renee" as "zoe" is in "Zoë".
    QTest::newRow("case") << "Ana RUIZ" << "ruiz" << true;
    QTest::newRow("accents both ways") << "Zoë Ångström" << "zoe ang" << true;
    QTest::newRow("accent searched") << "Renee" << "renée" << true;
    QTest::newRow("sharp s folds") << "Straße" << "STRASSE" << false;
    QTest::newRow("other scripts kept") << "李 小龍" << "小龍" << true;
    QTest::newRow("Arabic marks aside") << "مُحَمَّد" << "محمد" << true;
    QTest::newRow("different letters") << "Lena" << "lina" << false;
}

void TestGradingModels::folding() {
    QFETCH(QString, text);
    QFETCH(QString, part);
    QFETCH(bool, found);
    QCOMPARE(TreeListModel::folded(text).contains(TreeListModel::folded(part)), found);
}

void TestGradingModels::searchAndSort_data() {
    QTest::addColumn<bool>("groups");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("sort");
    QTest::addColumn<QStringList>("rows"); // the top-level rows
    QTest::addColumn<QString>("emptyText");

    const int all = int(StudentGroupFilter::all);
    const int unclaimed = int(StudentGroupFilter::unclaimed);
    const int mine = int(StudentGroupFilter::mine);
    const int byName = int(TreeListModel::SortOrder::name);
    // By grader, the unclaimed come first and keep their name order: Eve ("Adams, Eve"), then
    // Cara. After them come 77777 for Dan, "Assistant, Tom" for Bob and "Teacher, Ada" for Alice.
    const int byGrader = int(TreeListModel::SortOrder::grader);
    // Eve has the login e.adams here, not the one of the fixture file; searchAndSort() files her
    // again with it.
    const QString alice = "Alice (alice) [claimed]", bob = "Bob (bob) [claimed]",
                  cara = "Cara (cara) [claim]", dan = "Dan [claimed]",
                  eve = "Eve (e.adams) [claim]";
    const QString zeta = "Zeta (2 members) [claimed] / graded by: Tom Assistant",
                  alpha = "Alpha (3 members) [claim]", ghost = "Ghost (4 members) [claim]",
                  solo = "Solo (1 members) [claimed] / graded by: Ada Teacher";

    // Eve's sortable name is "Adams, Eve".
    QTest::newRow("students by sortable name")
        << false << all << "" << byName << QStringList{eve, alice, bob, cara, dan} << "";
    QTest::newRow("name, any case") << false << all << "ALI" << byName << QStringList{alice} << "";
    QTest::newRow("login") << false << all << "e.ad" << byName << QStringList{eve} << "";
    QTest::newRow("SIS id") << false << all << "s-77" << byName << QStringList{cara} << "";
    // The search looks at the names of a student's groups too: Alice and Bob are found as the
    // members of Zeta.
    QTest::newRow("group name")
        << false << all << "zeta" << byName << QStringList{alice, bob} << "";
    QTest::newRow("blanks around the search") << false << all << "  solo " << byName
                                              << QStringList{eve} << "";
    QTest::newRow("beside the filter")
        << false << unclaimed << "car" << byName << QStringList{cara} << "";
    QTest::newRow("nothing matches")
        << false << all << "xyz" << byName << QStringList{} << "Nothing matches \u201cxyz\u201d";
    // Bob exists but is not mine. The text names the search, although it is the filter that leaves
    // him out.
    QTest::newRow("a match the filter leaves out")
        << false << mine << "bob" << byName << QStringList{} << "Nothing matches \u201cbob\u201d";
    // Unclaimed first; then by the grader's sortable name ("Assistant, Tom"
    // before "Teacher, Ada"); a grader who is no staff member by id.
    QTest::newRow("students by grader")
        << false << all << "" << byGrader << QStringList{eve, cara, dan, bob, alice} << "";
    QTest::newRow("groups by name")
        << true << all << "" << byName << QStringList{alpha, ghost, solo, zeta} << "";
    QTest::newRow("group by a member's name")
        << true << all << "CARA" << byName << QStringList{alpha} << "";
    // A group is found through its members, and upper or lower case does not matter: S-7731
    // belongs to Cara, who is in Alpha. Solo is found through Eve's login in the same way.
    QTest::newRow("group by a member's SIS id")
        << true << all << "S-7731" << byName << QStringList{alpha} << "";
    QTest::newRow("group by a member's login")
        << true << all << "e.adams" << byName << QStringList{solo} << "";
    QTest::newRow("groups by grader")
        << true << all << "" << byGrader << QStringList{alpha, ghost, zeta, solo} << "";
    QTest::newRow("groups, search and filter")
        << true << unclaimed << "alice" << byName << QStringList{alpha} << "";
}

void TestGradingModels::searchAndSort() {
    QFETCH(bool, groups);
    QFETCH(int, filter);
    QFETCH(QString, search);
    QFETCH(int, sort);
    QFETCH(QStringList, rows);
    QFETCH(QString, emptyText);

    start(true);
    // Only Eve is sent again, with a new login and sortable name. The other four stay filed, as
    // the heading below still counts five.
    info().setEnrollments(elements(R"([{"user_id": 105, "type": "StudentEnrollment", "user":)"
                                   R"( {"id": 105, "name": "Eve", "login_id": "e.adams",)"
                                   R"( "sortable_name": "Adams, Eve"}}])"));
    const std::unique_ptr<TreeListModel> model = claimModel(groups);
    QAbstractItemModelTester tester(model.get(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    model->setCourseId(QString::fromStdString(course));
    model->setFilterIndex(filter);
    model->setSortOrderIndex(sort);
    model->setSearch(search);
    QCOMPARE(::rows(*model, true), rows);
    QCOMPARE(model->emptyText(), emptyText);
    // The search narrows what is listed, not what is counted.
    QCOMPARE(model->heading(), groups ? QString("Student Groups (5)") : QString("Students (5)"));

    // Cleared, the filter alone decides again: the rows found are among them.
    model->setSearch({});
    // The text is for an empty list only, so it must go as soon as rows are shown again.
    QCOMPARE(model->emptyText(), QString());
    const QStringList unsearched = ::rows(*model, true);
    // A search may only remove rows: whatever it found has to be in the list without it, written
    // the same way.
    for (const QString& row : rows)
        QVERIFY2(unsearched.contains(row), qPrintable(row));
}

void TestGradingModels::sections_data() {
    QTest::addColumn<bool>("oneSection");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("section"); // "" for all sections
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("rows"); // the top-level rows
    QTest::addColumn<QString>("emptyText");

    const int all = int(StudentGroupFilter::all);
    const int unclaimed = int(StudentGroupFilter::unclaimed);
    const int mine = int(StudentGroupFilter::mine);
    // The part after the slash is the list of a student's sections. Bob has two, and Eve's row
    // ends without a slash because she has none.
    const QString alice = "Alice (alice) [claimed] / Lab A",
                  bob = "Bob (bob) [claimed] / Lab A, Lab B", cara = "Cara (cara) [claim] / Lab B",
                  dan = "Dan [claimed] / Lab B", eve = "Eve (eve) [claim]";

    QTest::newRow("all sections, each row naming its own")
        << false << all << "" << "" << QStringList{alice, bob, cara, dan, eve} << "";
    QTest::newRow("one section")
        << false << all << "7001" << "" << QStringList{alice, bob} << "";
    QTest::newRow("a student in two sections is in each")
        << false << all << "7002" << "" << QStringList{bob, cara, dan} << "";
    QTest::newRow("beside Unclaimed") << false << unclaimed << "7002" << "" << QStringList{cara}
                                      << "";
    QTest::newRow("beside Mine") << false << mine << "7001" << "" << QStringList{alice} << "";
    // The reason given depends on what narrows the list. Here the filter is named, with a search
    // text the search is, and with neither of them the section.
    QTest::newRow("Mine, none of mine in the section")
        << false << mine << "7002" << "" << QStringList{} << "Nothing claimed by you";
    QTest::newRow("beside the search")
        << false << all << "7002" << "BOB" << QStringList{bob} << "";
    QTest::newRow("a match outside the section")
        << false << all << "7001" << "cara" << QStringList{}
        << "Nothing matches \u201ccara\u201d";
    // Typing a section's name works like picking it: Bob, Cara and Dan are the students enrolled
    // in Lab B.
    QTest::newRow("the search finds a section's name")
        << false << all << "" << "lab b" << QStringList{bob, cara, dan} << "";
    QTest::newRow("a section without students")
        << false << all << "7003" << "" << QStringList{} << "No students in Lab C";
    // A course of one section names it nowhere, and has no section box.
    QTest::newRow("one section in the course")
        << true << all << "" << ""
        << QStringList{"Alice (alice) [claimed]", "Bob (bob) [claimed]", "Cara (cara) [claim]",
                       "Dan [claimed]", eve}
        << "";
    // A single section is not shown on the rows, so matching its name would list students for a
    // reason nobody can see.
    QTest::newRow("its name is no search match")
        << true << all << "" << "fixture" << QStringList{} << "Nothing matches \u201cfixture\u201d";
}

void TestGradingModels::sections() {
    QFETCH(bool, oneSection);
    QFETCH(int, filter);
    QFETCH(QString, section);
    QFETCH(QString, search);
    QFETCH(QStringList, rows);
    QFETCH(QString, emptyText);

    start(true);
    placeInSections(info(), oneSection);
    StudentsTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setCourseId(QString::fromStdString(course));
    QStringList choices;
    // The entry for all sections has an empty id, so its text starts with the blank that joins id
    // and name.
    for (const QVariant& choice : model.sectionChoices())
        choices << choice.toMap().value("id").toString() + " " +
                       choice.toMap().value("name").toString();
    // With one section there is nothing to choose and the list is empty. Otherwise the sections
    // follow the entry for all, including Lab C, which has no students.
    const QStringList offered = oneSection
                                    ? QStringList()
                                    : QStringList({" All sections", "7000 Fixture", "7001 Lab A",
                                                   "7002 Lab B", "7003 Lab C"});
    QCOMPARE(choices, offered);

    model.setFilterIndex(filter);
    model.setSearch(search);
    model.setSection(section);
    QCOMPARE(::rows(model, true), rows);
    QCOMPARE(model.emptyText(), emptyText);
    QCOMPARE(model.heading(), QString("Students (5)"));

    // Select all and the actions on the selection take the rows shown.
    model.selectAllShown();
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown << model.index(row, 0).data(TreeListModel::TargetIdRole).toString();
    // The rows are collapsed, so there is one per student, and the selection must hold the same
    // ids in the same order.
    QCOMPARE(model.selectedIds(), shown);

    // Back to all sections, the filter and the search decide alone again.
    model.setSection({});
    const QStringList unnarrowed = ::rows(model, true);
    for (const QString& row : rows)
        QVERIFY2(unnarrowed.contains(row), qPrintable(row));
}

void TestGradingModels::groupSets() {
    start(true);
    // Zeta and Solo (both claimed) are project teams, Alpha and Ghost lab
    // groups; the memberless group is in no set.
    const std::map<std::string, std::pair<std::string, std::string>> sets{
        {"1", {"61", "Project Teams"}},
        {"5", {"61", "Project Teams"}},
        {"2", {"62", "Lab Groups"}},
        {"4", {"62", ""}}}; // the name comes with another of the set's groups
    // Groups that the table does not name keep an empty category; the memberless group 3 is the
    // one. The ids are the map's keys, so this does not depend on the order of the groups.
    for (const auto& [id, group] : info().groupsById())
        if (const auto set = sets.find(id); set != sets.end()) {
            group->categoryId = set->second.first;
            group->categoryName = set->second.second;
        }

    GroupsTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setCourseId(QString::fromStdString(course));
    QStringList listed;
    for (const QVariant& set : model.groupSets()) {
        const QVariantMap map = set.toMap();
        listed << map["id"].toString() + ":" + map["name"].toString() + ":" +
                      map["groups"].toString();
    }
    // Written as id, name and number of groups. Set 62 has its name from Alpha, since Ghost came
    // without one. The groups in no set are offered under an empty id.
    QCOMPARE(listed, (QStringList{"61:Project Teams:2", "62:Lab Groups:2", ":Groups in no set:1"}));

    // The first set shows until another is picked; every group still counts.
    const QString zeta = "Zeta (2 members) [claimed] / graded by: Tom Assistant",
                  alpha = "Alpha (3 members) [claim]", ghost = "Ghost (4 members) [claim]",
                  solo = "Solo (1 members) [claimed] / graded by: Ada Teacher";
    QCOMPARE(model.groupSet(), QString("61"));
    QCOMPARE(::rows(model, true), (QStringList{solo, zeta}));
    QCOMPARE(model.heading(), QString("Student Groups (5)"));
    // Both groups of the first set are claimed, so nothing is left here, although Alpha and Ghost
    // in the other set are unclaimed. The set limits the filter and is not left because of it.
    model.setFilter(StudentGroupFilter::unclaimed);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.emptyText(), QString("Nothing unclaimed"));
    model.setFilter(StudentGroupFilter::all);
    QCOMPARE(model.emptyText(), QString());

    // Selecting all shown takes one set's groups; picking another set drops them.
    model.selectAllShown();
    // The ids follow the order shown, by name: Solo (5) before Zeta (1).
    QCOMPARE(model.selectedIds(), (QStringList{"5", "1"}));
    QSignalSpy setChanged(&model, &GroupsTreeModel::groupSetsChanged);
    model.setGroupSet("62");
    QCOMPARE(setChanged.size(), 1);
    QCOMPARE(::rows(model, true), (QStringList{alpha, ghost}));
    // Selected groups that are no longer shown must not stay selected, or the next action would
    // change claims that the user cannot see.
    QCOMPARE(model.selectedCount(), 0);
    model.selectAllShown();
    QCOMPARE(model.selectedIds(), (QStringList{"2", "4"}));
    model.assignSelected("50419");
    // Alpha was selected and now has Tom. Zeta had him already and Solo keeps Ada, so the
    // assignment did not reach the set that is hidden.
    QCOMPARE(info().configFile().groups.at("2").graderId, std::optional<std::string>("50419"));
    QCOMPARE(info().configFile().groups.at("1").graderId, std::optional<std::string>("50419"));
    QCOMPARE(info().configFile().groups.at("5").graderId, std::optional<std::string>("50412"));
    // Puts Alpha and Ghost back to having no grader, so that the split below has something to give
    // out.
    model.undoClaim();

    // A set the course no longer has shows the first.
    model.setGroupSet("999");
    QCOMPARE(model.groupSet(), QString("61"));

    // A split of the lab groups leaves the project teams as they were.
    SplitState split;
    split.setCourseId(QString::fromStdString(course));
    split.setGroups(true);
    split.setGroupSet("62");
    // The shares follow the order of the staff: the first is Ada, who takes everything. A text
    // that is not empty says that something was changed.
    QVERIFY(!split.apply({1.0, 0.0, 0.0}, false).isEmpty());
    const auto& claims = info().configFile().groups;
    QCOMPARE(claims.at("2").graderId, std::optional<std::string>("50412"));
    QCOMPARE(claims.at("4").graderId, std::optional<std::string>("50412"));
    // Zeta is in the other set and keeps Tom, although the shares would have given it to Ada.
    QCOMPARE(claims.at("1").graderId, std::optional<std::string>("50419"));
}

void TestGradingModels::claimAndRelease_data() {
    QTest::addColumn<bool>("groups");
    QTest::addColumn<bool>("claim");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("graderId"); // of the stored entry; empty: null
    QTest::addColumn<QStringList>("node"); // the node's rows afterwards, expanded

    QTest::newRow("claim another grader's student")
        << false << true << "102" << true << "50412"
        << QStringList{"Bob (bob) [claimed]", "  groups: Zeta", "  graded by: Ada Teacher"};
    QTest::newRow("claim a student without entry")
        << false << true << "105" << true << "50412"
        << QStringList{"Eve (eve) [claimed]", "  groups: Solo", "  graded by: Ada Teacher"};
    // Eve has no entry before the attempt, so the test can show that the refusal did not create
    // one.
    QTest::newRow("claim without a current user is refused")
        << false << true << "105" << false << ""
        << QStringList{"Eve (eve) [claim]", "  groups: Solo"};
    QTest::newRow("release my student")
        << false << false << "101" << true << ""
        << QStringList{"Alice (alice) [claim]", "  groups: Zeta Alpha"};
    QTest::newRow("release a claim by a grader who is no staff member")
        << false << false << "104" << true << "" << QStringList{"Dan [claim]"};
    QTest::newRow("claim another grader's group")
        << true << true << "1" << true << "50412"
        << QStringList{"Zeta (2 members) [claimed] / graded by: Ada Teacher", "  Alice", "  Bob"};
    QTest::newRow("claim a released group")
        << true << true << "2" << true << "50412"
        << QStringList{"Alpha (3 members) [claimed] / graded by: Ada Teacher", "  Alice", "  999",
                       "  Cara"};
    QTest::newRow("release a group")
        << true << false << "5" << true << "" << QStringList{"Solo (1 members) [claim]", "  Eve"};
}

void TestGradingModels::claimAndRelease() {
    QFETCH(bool, groups);
    QFETCH(bool, claim);
    QFETCH(QString, id);
    QFETCH(bool, signedIn);
    QFETCH(QString, graderId);
    QFETCH(QStringList, node);

    start(signedIn);
    const std::unique_ptr<TreeListModel> model = claimModel(groups);
    QAbstractItemModelTester tester(model.get(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    model->setCourseId(QString::fromStdString(course));
    // Opened first, because the expected rows include the children, where a student's grader line
    // is found.
    model->setExpanded(id, true);
    // The spies start after the preparation and count only the signals of the one action below.
    QSignalSpy notified(m_notifier.get(), &ServerInfoNotifier::changed);
    QSignalSpy told(&m_notifier->work(), &BackgroundWork::failed);

    // Just one of the two casts succeeds, depending on the panel. The pointers decide below whose
    // claim() or release() is called.
    auto* students = qobject_cast<StudentsTreeModel*>(model.get());
    auto* groupsModel = qobject_cast<GroupsTreeModel*>(model.get());
    if (students)
        claim ? students->claim(id) : students->release(id);
    else
        claim ? groupsModel->claim(id) : groupsModel->release(id);
    if (!signedIn) {
        // Nobody to stamp the change with: nothing is stored, and the user is told why.
        QCOMPARE(notified.size(), 0);
        // Looks only among the students, which is enough as the signed-out data row claims one.
        QVERIFY(!info().configFile().students.contains(id.toStdString()));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.at(0).at(0).toString().contains("which user you are"),
                 qPrintable(told.at(0).at(0).toString()));
        QCOMPARE(::rows(*model, true).mid(model->rowOf(id), node.size()), node);
        return;
    }
    // One action means one change report, whether it is a claim or a release.
    QCOMPARE(notified.size(), 1);

    // The entry stays, filed under the id, with the grader or none.
    const std::string key = id.toStdString();
    std::optional<std::string> stored;
    if (groups) {
        const auto& entries = info().configFile().groups;
        // A release keeps the entry and empties its grader, so the key has to be there in both
        // cases. The id inside the entry must equal the key it is filed under.
        QVERIFY(entries.contains(key));
        QCOMPARE(entries.at(key).groupId, key);
        stored = entries.at(key).graderId;
    } else {
        const auto& entries = info().configFile().students;
        QVERIFY(entries.contains(key));
        QCOMPARE(entries.at(key).studentId, key);
        stored = entries.at(key).graderId;
    }
    QCOMPARE(QString::fromStdString(stored.value_or("")), graderId);
    // Tells a grader who is absent from one stored as an empty text, which the comparison above
    // cannot.
    QCOMPARE(stored.has_value(), !graderId.isEmpty());

    const int row = model->rowOf(id);
    QVERIFY(row >= 0);
    QCOMPARE(::rows(*model, true).mid(row, node.size()), node);
    // The node's rows end there.
    const int next = row + int(node.size());
    // The next row, if there is one, must be on the top level again; a leftover child row, such as
    // an old grader line, would be found here.
    if (next < model->rowCount())
        QCOMPARE(model->index(next, 0).data(TreeListModel::DepthRole).toInt(), 0);
    // A released or unowned claim lists under "Unclaimed".
    model->setFilter(StudentGroupFilter::unclaimed);
    // The id is listed under "Unclaimed" exactly when no grader is stored, so the filter is tested
    // in both directions.
    QCOMPARE(model->rowOf(id) >= 0, graderId.isEmpty());
}

void TestGradingModels::noCourseData() {
    start(false);
    StudentsTreeModel students;
    GroupsTreeModel groups;
    AssignmentsTreeModel assignments;
    // The id belongs to no course the notifier holds. The models must show nothing and must also
    // take a change of filter in that state.
    for (TreeListModel* model :
         std::initializer_list<TreeListModel*>{&students, &groups, &assignments}) {
        model->setCourseId("999999");
        QCOMPARE(model->rowCount(), 0);
        model->setFilter(StudentGroupFilter::mine);
        QCOMPARE(model->rowCount(), 0);
    }
    QCOMPARE(students.heading(), QString("Students (0)"));
    QCOMPARE(groups.heading(), QString("Student Groups (0)"));
    QCOMPARE(assignments.heading(), QString("Assignment Groups (0)"));
}

void TestGradingModels::rebuildKeepsRowsAndExpansion() {
    start(true);
    StudentsTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setCourseId(QString::fromStdString(course));
    model.setExpanded("101", true);
    // Connected after the course is set and Alice is opened, so the rows inserted by that are not
    // counted.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // Eve is collapsed: her new grader line adds no row, her label changes.
    model.claim("105");
    // Three counts in one sum: none of the three signals may come, because a collapsed node has
    // the same rows before and after.
    QCOMPARE(reset.size() + removed.size() + inserted.size(), 0);
    const int eve = model.rowOf("105");
    QVERIFY(!changed.isEmpty());
    // Takes the range of the last report; it may cover more rows than Eve's but has to include
    // hers.
    const QModelIndex first = changed.last().at(0).toModelIndex();
    const QModelIndex last = changed.last().at(1).toModelIndex();
    QVERIFY(first.row() <= eve && eve <= last.row());
    QCOMPARE(model.index(eve, 0).data(TreeListModel::ClaimLabelRole).toString(),
             QString("claimed"));
    // What was expanded stays so, and a change of an expanded node moves only its rows.
    QCOMPARE(rows(model, true).mid(0, 3),
             (QStringList{"Alice (alice) [claimed]", "  groups: Zeta Alpha",
                          "  graded by: Ada Teacher"}));
    model.release("101");
    QCOMPARE(reset.size(), 0);
    // Alice loses her "graded by" line, a single row, while her groups line stays. A model that
    // replaced the whole node would remove more or reset, and a view would lose its place.
    QCOMPARE(removed.size(), 1);
    QCOMPARE(model.isExpanded("101"), true);
    QCOMPARE(rows(model, true).mid(0, 3),
             (QStringList{"Alice (alice) [claim]", "  groups: Zeta Alpha", "Bob (bob) [claimed]"}));

    // Under "Unclaimed" a claim takes the student's rows out; the rest stay.
    model.setFilter(StudentGroupFilter::unclaimed);
    QCOMPARE(rows(model, true),
             (QStringList{"Alice (alice) [claim]", "  groups: Zeta Alpha", "Cara (cara) [claim]"}));
    // Taken after the filter was set, since that removes rows too and would spoil the count.
    const int removedBefore = int(removed.size());
    model.claim("101");
    QCOMPARE(reset.size(), 0);
    // Alice's own row and her groups line leave together, so two rows make one signal.
    QCOMPARE(int(removed.size()), removedBefore + 1);
    QCOMPARE(rows(model, true), QStringList{"Cara (cara) [claim]"});
    // Back in the list, still expanded.
    model.release("101");
    // Whether a node is open is remembered by its key even while the filter hides it, so the child
    // row returns with it.
    QCOMPARE(rows(model, true),
             (QStringList{"Alice (alice) [claim]", "  groups: Zeta Alpha", "Cara (cara) [claim]"}));
}

void TestGradingModels::selection_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("selected");

    // Students list as 101 Alice, 102 Bob, 103 Cara, 104 Dan, 105 Eve. Steps:
    // "click ID", "ctrl ID", "shift ID", "ctrlshift ID" (ID/N: the node's Nth
    // child row), "all", "clear", "expand ID", "filter N", and "give ID
    // GRADER", a change of the claim made elsewhere ("-": released), and
    // "section ID" ("-": all sections; the sections of placeInSections()).
    QTest::newRow("a click selects one row")
        << QStringList{"click 102", "click 104"} << QStringList{"104"};
    QTest::newRow("ctrl toggles rows")
        << QStringList{"click 102", "ctrl 104", "ctrl 102"} << QStringList{"104"};
    QTest::newRow("shift selects the range from the last click")
        << QStringList{"click 102", "shift 104"} << QStringList{"102", "103", "104"};
    // The ctrl-click on 101 becomes the new start of the range. Shift then selects 101 to 103 and
    // drops 104, which was selected before.
    QTest::newRow("shift upwards from a ctrl-click replaces the selection")
        << QStringList{"click 104", "ctrl 101", "shift 103"} << QStringList{"101", "102", "103"};
    // The range runs from the last ctrl-click, 104, to 105 and is added to the selection, so 101
    // stays.
    QTest::newRow("ctrl and shift add the range")
        << QStringList{"click 101", "ctrl 104", "ctrlshift 105"}
        << QStringList{"101", "104", "105"};
    QTest::newRow("shift without a click selects one row")
        << QStringList{"shift 103"} << QStringList{"103"};
    // 101/2 is the second child row of Alice. A click there selects Alice herself, and the range
    // to 103 starts at her.
    QTest::newRow("child rows stand for their student")
        << QStringList{"expand 101", "click 101/2", "shift 103"}
        << QStringList{"101", "102", "103"};
    QTest::newRow("select all shown takes the filter's rows")
        << QStringList{"filter 1", "all"} << QStringList{"103", "105"};
    // Only Cara and Eve remain under filter 1. Going back to filter 0 shows the others again but
    // does not select them again.
    QTest::newRow("rows the filter hides leave the selection")
        << QStringList{"all", "filter 1", "filter 0"} << QStringList{"103", "105"};
    QTest::newRow("rows the section hides leave the selection")
        << QStringList{"all", "section 7001", "section -"} << QStringList{"101", "102"};
    // Bob, the start of the range, is not listed under filter 1. Measuring from his old row would
    // select rows the user did not mean.
    QTest::newRow("a hidden anchor makes shift a click")
        << QStringList{"click 102", "filter 1", "shift 105"} << QStringList{"105"};
    // Releasing Alice, whose node is open, takes out her grader line and moves the rows below up
    // by one. A selection kept by row number would now mark the wrong students.
    QTest::newRow("a refresh keeps the selection by id")
        << QStringList{"expand 101", "click 102", "ctrl 105", "give 101 -", "give 103 50419"}
        << QStringList{"102", "105"};
    QTest::newRow("rows a refresh takes out leave the selection")
        << QStringList{"filter 1", "all", "give 105 50412"} << QStringList{"103"};
    QTest::newRow("clear") << QStringList{"all", "clear"} << QStringList{};
}

void TestGradingModels::selection() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, selected);

    start(true);
    placeInSections(info());
    StudentsTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setCourseId(QString::fromStdString(course));
    // Made before the first step, so that it has to learn all later changes through the signals.
    SelectedMirror mirror(model);
    QSignalSpy changed(&model, &TreeListModel::selectionChanged);

    for (const QString& step : steps) {
        const QString verb = step.section(' ', 0, 0);
        const QString what = step.section(' ', 1, 1);
        // The row of the node plus the number of the child: "101/2" is two rows below Alice.
        // Without a slash the second part is empty and counts as 0.
        const int row = model.rowOf(what.section('/', 0, 0)) + what.section('/', 1, 1).toInt();
        if (verb == "click")
            model.clickRow(row);
        else if (verb == "ctrl")
            model.toggleRow(row);
        else if (verb == "shift" || verb == "ctrlshift")
            model.extendToRow(row, verb == "ctrlshift");
        else if (verb == "all")
            model.selectAllShown();
        else if (verb == "clear")
            model.clearSelection();
        else if (verb == "expand")
            model.setExpanded(what, true);
        else if (verb == "filter")
            model.setFilterIndex(what.toInt());
        else if (verb == "section")
            model.setSection(what == "-" ? QString() : what);
        else if (verb == "give") {
            const QString grader = step.section(' ', 2, 2);
            // Goes through the notifier's sync and not through the model, as a change from another
            // part of the application would. The model has to follow by itself.
            m_notifier->sync().setStudentClaims(
                course, {{what.toStdString(),
                          grader == "-" ? std::nullopt : std::optional(grader.toStdString())}});
        } else
            QFAIL(qPrintable("unknown step " + step));
    }
    QCOMPARE(model.selectedIds(), selected);
    QCOMPARE(model.selectedCount(), selected.size());
    QVERIFY(!changed.isEmpty());

    // Every row, children too, shows its student's state, and a view that
    // follows the signals shows the same.
    QList<bool> expected;
    // A child row reports the id of its student, so it is expected to be marked whenever the
    // student is.
    for (int row = 0; row < model.rowCount(); ++row)
        expected << selected.contains(
            model.index(row, 0).data(TreeListModel::TargetIdRole).toString());
    QList<bool> actual;
    for (int row = 0; row < model.rowCount(); ++row)
        actual << model.index(row, 0).data(TreeListModel::SelectedRole).toBool();
    QCOMPARE(actual, expected);
    // The rows have the right state if asked, as just shown; this shows that a view which was told
    // of the changes agrees.
    QCOMPARE(mirror.shown(), expected);
}

void TestGradingModels::selectionActions_data() {
    QTest::addColumn<bool>("groups");
    QTest::addColumn<QStringList>("selection");
    // "claim", "release" or "assign GRADER".
    QTest::addColumn<QString>("action");
    // The snack bar's text with Undo; empty when nothing changes.
    QTest::addColumn<QString>("message");
    // The plain snack bar's text when nothing changes.
    QTest::addColumn<QString>("notice");
    // Entries as storedGrader() reads them afterwards.
    QTest::addColumn<QStringList>("after");

    // Bob is Tom's already and is not counted, so three selected students give a message about
    // two. His entry is listed all the same, to show that it stays.
    QTest::newRow("assign students to another grader, leaving out that grader's own")
        << false << QStringList{"101", "102", "105"} << "assign 50419"
        << "Assigned 2 students to Tom Assistant"
        << "" << QStringList{"s:101=50419", "s:102=50419", "s:105=50419"};
    QTest::newRow("claim students for me") << false << QStringList{"102", "103"} << "claim"
                                           << "Claimed 2 students"
                                           << "" << QStringList{"s:102=50412", "s:103=50412"};
    QTest::newRow("release students, one of a grader who is no staff member")
        << false << QStringList{"101", "102", "104"} << "release"
        << "Released 3 students"
        << "" << QStringList{"s:101=-", "s:102=-", "s:104=-"};
    QTest::newRow("assign to a staff member without a user: named by id")
        << false << QStringList{"103"} << "assign 50430"
        << "Assigned 1 student to 50430"
        << "" << QStringList{"s:103=50430"};
    // The selection is in the order shown, Alpha (2) before Zeta (1), because it is compared with
    // selectedIds(). Assigning to the current user is worded as a claim.
    QTest::newRow("assign groups to me is a claim")
        << true << QStringList{"2", "1"} << "assign 50412"
        << "Claimed 2 groups"
        << "" << QStringList{"g:1=50412", "g:2=50412"};
    QTest::newRow("release one group") << true << QStringList{"5"} << "release"
                                       << "Released 1 group"
                                       << "" << QStringList{"g:5=-"};
    // Eve still has no entry afterwards: "none" differs from "-", so a release that stored an
    // empty entry for her would fail.
    QTest::newRow("releasing the unclaimed changes nothing")
        << false << QStringList{"103", "105"} << "release"
        << ""
        << "No selected student is claimed" << QStringList{"s:103=-", "s:105=none"};
    QTest::newRow("giving a grader their own groups changes nothing")
        << true << QStringList{"1"} << "assign 50419"
        << ""
        << "Every selected group is Tom Assistant's already" << QStringList{"g:1=50419"};
}

void TestGradingModels::selectionActions() {
    QFETCH(bool, groups);
    QFETCH(QStringList, selection);
    QFETCH(QString, action);
    QFETCH(QString, message);
    QFETCH(QString, notice);
    QFETCH(QStringList, after);

    start(true);
    std::unique_ptr<ClaimTreeModel> model;
    if (groups)
        model = std::make_unique<GroupsTreeModel>();
    else
        model = std::make_unique<StudentsTreeModel>();
    model->setCourseId(QString::fromStdString(course));
    for (const QString& id : selection)
        model->toggleRow(model->rowOf(id));
    QCOMPARE(model->selectedIds(), selection);

    QStringList before;
    // The keys come from the expected list: for "s:101=50419" the part before the equals sign is
    // looked up, which gives "s:101=50412" before the action.
    for (const QString& entry : after)
        before << entry.section('=', 0, 0) + "=" +
                      storedGrader(info().configFile(), entry.section('=', 0, 0));
    QSignalSpy changes(&m_notifier->sync(), &ConfigSync::configChanged);
    QSignalSpy claimed(model.get(), &ClaimTreeModel::claimChanged);
    QSignalSpy noticed(model.get(), &ClaimTreeModel::notice);

    // Generic because the two models are used through their concrete types. Both need the same
    // three methods under the same names.
    const auto act = [&](auto* tree) {
        if (action == "claim")
            tree->claimSelected();
        else if (action == "release")
            tree->releaseSelected();
        else
            tree->assignSelected(action.section(' ', 1));
    };
    if (auto* students = qobject_cast<StudentsTreeModel*>(model.get()))
        act(students);
    else
        act(qobject_cast<GroupsTreeModel*>(model.get()));

    QStringList stored;
    for (const QString& entry : after)
        stored << entry.section('=', 0, 0) + "=" +
                      storedGrader(info().configFile(), entry.section('=', 0, 0));
    QCOMPARE(stored, after);
    if (message.isEmpty()) {
        // Nothing to change: no change, no Undo, the selection stays.
        QCOMPARE(changes.size(), 0);
        QCOMPARE(claimed.size(), 0);
        QCOMPARE(noticed.size(), 1);
        QCOMPARE(noticed.first().first().toString(), notice);
        QCOMPARE(model->selectedIds(), selection);
        return;
    }
    // The whole selection goes into one change, so that a single Undo can take it back.
    QCOMPARE(changes.size(), 1);
    QCOMPARE(claimed.size(), 1);
    QCOMPARE(claimed.first().first().toString(), message);
    QCOMPARE(noticed.size(), 0);
    QCOMPARE(model->selectedCount(), 0);

    // Undo puts every entry back in one change.
    model->undoClaim();
    QCOMPARE(changes.size(), 2);
    QStringList restored;
    for (const QString& entry : after)
        restored
            << entry.section('=', 0, 0) + "=" +
                   storedGrader(info().configFile(), entry.section('=', 0, 0)).replace("none", "-");
    // Undo gives a student who had no entry one without a grader. To compare, "none" is read as
    // "-" on both sides: Eve counts as restored although her entry now exists.
    QCOMPARE(restored, before.replaceInStrings("none", "-"));
}

void TestGradingModels::rebalance_data() {
    // Claims set before, as storedGrader() entries: the fixture's own are
    // students 101 me, 102 Tom, 103 released, 104 77777; groups 1 Tom, 2
    // released, 3 and 5 me; single-grader assignments 13 Tom, 16 50430.
    QTest::addColumn<QStringList>("setup");
    // "move COUNT students|groups to TARGET", or "release".
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("grader");
    // The dialog's preview of a move, or what releasing all gives up.
    QTest::addColumn<QString>("shown");
    // The snack bar's text; empty when nothing may change.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("after");

    // With Bob from the fixture Tom holds four students: Alice, Bob, Cara and Eve. The last two by
    // name go to Ada, who holds none after the setup gave Alice away.
    QTest::newRow("move the last students by name")
        << QStringList{"s:101=50419", "s:103=50419", "s:105=50419"} << "move 2 students to 50412"
        << "50419"
        << "Tom Assistant: 4 \u2192 2 students; Ada Teacher: 0 \u2192 2"
        << "Moved 2 students from Tom Assistant to Ada Teacher"
        << QStringList{"s:101=50419", "s:102=50419", "s:103=50412", "s:105=50412"};
    // Tom holds Zeta (1) and Alpha (2). By name Zeta is last and moves; by id it would have been
    // Alpha. Ada's two are Solo and the memberless group 3.
    QTest::newRow("groups go by name, not by course order")
        << QStringList{"g:2=50419"} << "move 1 groups to 50412"
        << "50419"
        << "Tom Assistant: 2 \u2192 1 groups; Ada Teacher: 2 \u2192 3"
        << "Moved 1 group from Tom Assistant to Ada Teacher"
        << QStringList{"g:1=50412", "g:2=50419"};
    QTest::newRow("move all to a staff member without a user")
        << QStringList{} << "move 2 groups to 50430"
        << "50412"
        << "Ada Teacher: 2 \u2192 0 groups; 50430: 0 \u2192 2"
        << "Moved 2 groups from Ada Teacher to 50430" << QStringList{"g:3=50430", "g:5=50430"};
    // Tom holds only Bob. Asking for two does not move the one he has: the request is refused as a
    // whole and the preview stays empty.
    QTest::newRow("more than held moves nothing") << QStringList{} << "move 2 students to 50412"
                                                  << "50419"
                                                  << ""
                                                  << "" << QStringList{"s:102=50419"};
    QTest::newRow("nobody moves work to themselves") << QStringList{} << "move 1 students to 50419"
                                                     << "50419"
                                                     << ""
                                                     << "" << QStringList{"s:102=50419"};
    // 77777 is the grader of a claim but not on the staff, so it cannot receive work.
    QTest::newRow("no target on the staff: nothing") << QStringList{} << "move 1 students to 77777"
                                                     << "50419"
                                                     << ""
                                                     << "" << QStringList{"s:102=50419"};
    // Tom has Bob and Eve, group 1 and assignment 13. Alice and assignment 16 are in the expected
    // list because they are other graders' and must not be touched.
    QTest::newRow("release all: students, groups and single-grader assignments")
        << QStringList{"s:105=50419"} << "release"
        << "50419"
        << "2 students, 1 group and 1 assignment"
        << "Released 2 students, 1 group and 1 assignment of Tom Assistant"
        << QStringList{"s:101=50412", "s:102=-", "s:105=-", "g:1=-", "a:13=-", "a:16=50430"};
    QTest::newRow("release all of a grader holding one assignment")
        << QStringList{} << "release"
        << "50430"
        << "1 assignment"
        << "Released 1 assignment of 50430" << QStringList{"a:13=50419", "a:16=-"};
    // The setup takes away all that Ada has: Alice goes to Tom and groups 3 and 5 are released. An
    // empty summary then goes with no change at all.
    QTest::newRow("release all of a grader holding nothing")
        << QStringList{"s:101=50419", "g:3=-", "g:5=-"} << "release"
        << "50412"
        << ""
        << "" << QStringList{"s:101=50419"};
}

void TestGradingModels::rebalance() {
    QFETCH(QStringList, setup);
    QFETCH(QString, action);
    QFETCH(QString, grader);
    QFETCH(QString, shown);
    QFETCH(QString, message);
    QFETCH(QStringList, after);

    start(true);
    std::vector<ConfigSync::Claim> students;
    std::vector<ConfigSync::Claim> groupClaims;
    for (const QString& entry : setup) {
        // For "s:103=50419" the id is 103, after the two characters that tell the kind, and the
        // grader is what follows the equals sign. A dash means a claim without grader.
        const std::string id = entry.section('=', 0, 0).mid(2).toStdString();
        const QString who = entry.section('=', 1);
        ConfigSync::Claim claim{id, who == "-" ? std::nullopt : std::optional(who.toStdString())};
        (entry.startsWith("g:") ? groupClaims : students).push_back(claim);
    }
    // The claims of the setup are stored as one change per kind, before the spy is connected, so
    // they are not counted below.
    if (!students.empty())
        m_notifier->sync().setStudentClaims(course, students);
    if (!groupClaims.empty())
        m_notifier->sync().setGroupClaims(course, groupClaims);

    RebalanceState state;
    state.setCourseId(QString::fromStdString(course));
    state.setGraderId(grader);
    const bool move = action.startsWith("move");
    if (move) {
        // The words of "move 2 students to 50412" are numbered from 0: the count is word 1, the
        // kind word 2 and the target word 4.
        state.setCount(action.section(' ', 1, 1).toInt());
        state.setGroups(action.section(' ', 2, 2) == "groups");
        state.setTargetId(action.section(' ', 4, 4));
        QCOMPARE(state.preview(), shown);
    } else {
        QCOMPARE(state.releaseSummary(), shown);
    }

    // A copy and not a reference: it must still hold the old graders after the move, for the
    // comparisons at the end.
    const ConfigFile beforeConfig = info().configFile();
    QSignalSpy changes(&m_notifier->sync(), &ConfigSync::configChanged);
    QCOMPARE(move ? state.move() : state.releaseAll(), message);
    QStringList stored;
    for (const QString& entry : after)
        stored << entry.section('=', 0, 0) + "=" +
                      storedGrader(info().configFile(), entry.section('=', 0, 0));
    QCOMPARE(stored, after);
    QCOMPARE(changes.size(), message.isEmpty() ? 0 : 1);
    QCOMPARE(state.canUndo(), !message.isEmpty());
    if (message.isEmpty()) {
        // Compares the complete config, so a refused action may not leave a trace in entries that
        // the data row does not name either.
        QCOMPARE(info().configFile(), beforeConfig);
        return;
    }

    // Undo: every entry holds its grader again, in one change.
    state.undo();
    QCOMPARE(changes.size(), 2);
    QVERIFY(!state.canUndo());
    for (const QString& entry : after) {
        const QString key = entry.section('=', 0, 0);
        // The key is put in front of both sides so that a failed comparison tells which entry it
        // was.
        QCOMPARE(key + "=" + storedGrader(info().configFile(), key),
                 key + "=" + storedGrader(beforeConfig, key));
    }
    // With the claims restored, the counts and so the text must be the same as before the action.
    QCOMPARE(move ? state.preview() : state.releaseSummary(), shown);
}

QTEST_GUILESS_MAIN(TestGradingModels)
#include "tst_grading_models.moc"
