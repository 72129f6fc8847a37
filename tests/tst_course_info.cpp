/*
 * Runs one CourseInfo per test through JSON elements, a configuration and ungraded submissions,
 * and checks what it then holds. Enrollments, groups and assignment groups are filed first. The
 * configuration says how each assignment is graded and who claims which student or group. A
 * distribution run joins the two, putting each submission into a staff member's queue, listing it
 * as unassigned with a reason, or leaving it out when it is autograded. Helpers turn lists into
 * short comma-separated strings, so one comparison covers both content and order.
 */
#include "course/course_info.h"

#include "test_data.h"

#include <QtTest>

using namespace velmora;

namespace {

std::vector<Json> elements(const char* json) {
    // The parsed array needs a name of its own: both iterators must point into the same value, and
    // it must live until the elements are copied out.
    const Json array = Json::parse(json);
    return {array.begin(), array.end()};
}

// The elements of a whole list reply kept under tests/data.
std::vector<Json> elementsIn(const char* file) {
    // The result of testData is a temporary that lives to the end of this statement, so the
    // pointer stays good while the text is parsed.
    return elements(test::testData(QString::fromLatin1(file)).constData());
}

// Gives "userId/role" for each enrollment in list order, so a comparison fails on a wrong order as
// well as on a wrong entry.
QString ids(const std::vector<EnrollmentPtr>& list) {
    QStringList out;
    for (const auto& e : list)
        out << QString::fromStdString(e->userId + "/" + e->role);
    return out.join(u',');
}

// An empty queue gives an empty string, which the data rows write as "".
QString ids(const SubmissionList& list) {
    QStringList out;
    for (const auto& s : list)
        out << QString::fromStdString(s->id);
    return out.join(u',');
}

// Builds the record through Submission::fromJson, the reader used for JSON, rather than setting
// fields. All work made here has the same submitted_at, so the time cannot tell two submissions
// apart.
SubmissionPtr submission(const char* id, const char* assignment, const char* user,
                         const char* group = nullptr) {
    Json json = {{"id", id},
                 {"assignment_id", assignment},
                 {"user_id", user},
                 {"workflow_state", "submitted"},
                 {"submitted_at", "2024-03-01T17:45:12Z"}};
    // Without a group the key is still present, holding JSON null. Both branches are spelled as
    // Json because the conditional needs one common type.
    json["group"] = group ? Json{{"id", group}, {"name", "Team"}} : Json(nullptr);
    return std::make_shared<const Submission>(Submission::fromJson(json));
}

// Only "-" means no grader. Any other text is taken as an id, whether or not such a person exists,
// which lets the rows name non-staff.
std::optional<std::string> grader(const QString& text) {
    if (text == u"-")
        return std::nullopt;
    return text.toStdString();
}

// "50:11,51:-" → claims keyed by the id before the colon; "-" is a released claim.
template <typename Record> IdMap<Record> claims(const QString& text) {
    IdMap<Record> map;
    // SkipEmptyParts makes an empty column an empty map. Otherwise the empty text would count as
    // one pair without a colon, and parts[1] would be out of range.
    for (const QString& pair : text.split(u',', Qt::SkipEmptyParts)) {
        const auto parts = pair.split(u':');
        // The id is both the key and the record's first field. "50:-" still makes an entry, one
        // without a grader, so a released claim differs from a student who has no entry at all.
        map[parts[0].toStdString()] = Record{parts[0].toStdString(), grader(parts[1])};
    }
    return map;
}

} // namespace

// Each test builds its own CourseInfo, so no slot depends on another having run. A slot ending in
// _data supplies the rows for the slot of the same name.
class TestCourseInfo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newAggregateIsEmpty();
    void filesEnrollmentsByType();
    void refilingKeepsPlaceAndNeverRemoves();
    void assignmentGroupsFiledByName();
    void unreadableElementKeepsEarlierOnes();
    void distribution_data();
    void distribution();
    void groupModeNeedsAGroupSet_data();
    void groupModeNeedsAGroupSet();
    void queuesFollowModeChangesAndStaff();
};

void TestCourseInfo::newAggregateIsEmpty() {
    const CourseInfo course("Algebra");
    QCOMPARE(course.name(), std::string("Algebra"));
    QVERIFY(course.staff().empty() && course.students().empty() && course.groups().empty() &&
            course.assignmentGroups().empty());
    // Looking up an unknown id, the empty one included, gives a null pointer and not an error.
    QVERIFY(!course.ta("1") && !course.student("1") && !course.group("1") &&
            !course.assignment("1") && !course.ta(""));
    // Unlike the lookups above, ungraded() gives a list even for an unknown id, so its result can
    // be dereferenced without a null check.
    const SubmissionQueue first = course.ungraded("1");
    QVERIFY(first && first->empty());
    QVERIFY(course.ungraded("1") != first); // a new list every time, never stored
    QVERIFY(course.ungradedByGrader().empty());
    QVERIFY(!course.configUpdatedAt());
    QVERIFY(course.configFile() == ConfigFile());
}

void TestCourseInfo::filesEnrollmentsByType() {
    CourseInfo course("c");
    course.setEnrollments(elementsIn("enrollments_every_type.json"));
    // The text shows the role, while the filing goes by the type. User 2 appears here and in the
    // staff list below: one person may hold both kinds of enrollment.
    QCOMPARE(ids(course.students()), QStringLiteral("1/StudentEnrollment,2/StudentEnrollment"));
    QCOMPARE(ids(course.staff()), QStringLiteral("2/TaEnrollment,3/TeacherEnrollment"));
    QVERIFY(course.ta("2") && course.student("2"));
    // Neither lookup finds 4, and 5 is not a TA either; the two lists compared above leave both
    // out as well.
    QVERIFY(!course.ta("4") && !course.student("4") && !course.ta("5"));

    // The getter hands out a copy.
    auto staff = course.staff();
    staff.clear();
    QCOMPARE(course.staff().size(), size_t(2));
}

void TestCourseInfo::refilingKeepsPlaceAndNeverRemoves() {
    CourseInfo course("c");
    // User 1 comes twice with different roles, so the role tells which record survived. The later
    // one wins but takes the earlier one's place, ahead of user 2.
    course.setEnrollments(elements(R"([
        {"user_id":1,"type":"StudentEnrollment","role":"first"},
        {"user_id":2,"type":"StudentEnrollment","role":"StudentEnrollment"},
        {"user_id":1,"type":"StudentEnrollment","role":"later"}])"));
    QCOMPARE(ids(course.students()), QStringLiteral("1/later,2/StudentEnrollment"));

    // A second load without student 2 leaves 2 in place.
    course.setEnrollments(elements(R"([{"user_id":1,"type":"StudentEnrollment","role":"again"}])"));
    QCOMPARE(ids(course.students()), QStringLiteral("1/again,2/StudentEnrollment"));

    course.setGroups(elements(R"([{"id":8,"name":"A","members_count":2},
                                  {"id":9,"name":"B","members_count":1}])"));
    // The member ids are written through the pointer that group() returns, so this changes the
    // stored record itself. They are the mark that shows below whether the record was replaced.
    course.group("8")->memberIds = {"1", "2"};
    // Group 9 is not in this second list and still counts in the size below, as student 2 did.
    // Group 8 keeps the front place under its new name.
    course.setGroups(elements(R"([{"id":8,"name":"A2","members_count":2}])"));
    QCOMPARE(course.groups().size(), size_t(2));
    QCOMPARE(course.groups().front()->name, std::string("A2"));
    QVERIFY(course.group("8")->memberIds.empty()); // filed again: no members yet
}

// The name is the key for assignment groups, so a second "Labs" replaces the first in its place
// and two groups remain. The index by assignment id is separate from that list and is asked for
// 10, 11 and 20.
void TestCourseInfo::assignmentGroupsFiledByName() {
    CourseInfo course("c");
    course.setAssignmentGroups(elementsIn("assignment_groups_labs_twice.json"));
    const auto groups = course.assignmentGroups();
    QCOMPARE(groups.size(), size_t(2));
    QCOMPARE(groups[0]->name, std::string("Labs"));
    QCOMPARE(groups[0]->assignments.front()->id, std::string("11")); // the later group
    QVERIFY(course.assignment("10") && course.assignment("11") && course.assignment("20"));
    // The index holds the same record as the group.
    QCOMPARE(course.assignment("11").get(), groups[0]->assignments.front().get());
}

// Elements are filed one at a time, so an error part-way leaves the ones before it in place and
// the ones after it unfiled. The same is checked for all three setters.
void TestCourseInfo::unreadableElementKeepsEarlierOnes() {
    CourseInfo course("c");
    try {
        course.setEnrollments(elements(R"([
            {"user_id":1,"type":"StudentEnrollment"},
            {"user_id":2,"type":"StudentEnrollment"},
            {"user_id":3,"type":"StudentEnrollment","user":{"id":3}},
            {"user_id":4,"type":"StudentEnrollment"}])"));
        // QFAIL records the failure and returns from the function without throwing, so the handler
        // below does not swallow it.
        QFAIL("the unreadable enrollment was accepted");
    } catch (const FormatError& error) {
        // The key is the path to the missing value, with the element counted from zero: [2] is
        // user 3, whose user object has no name.
        QCOMPARE(error.key(), std::string("[2].user.name"));
    }
    // User 4 was readable but came after the error. The elements carry no role, and an absent role
    // reads as the text "null".
    QCOMPARE(ids(course.students()), QStringLiteral("1/null,2/null"));

    // Group 9 lacks members_count, so only group 8 is filed.
    QVERIFY_THROWS_EXCEPTION(FormatError, course.setGroups(elements(R"([
        {"id":8,"name":"A","members_count":2},{"id":9,"name":"B"}])")));
    QCOMPARE(course.groups().size(), size_t(1));

    // "Exams" has no assignments list. "Labs" came first and is filed whole, its assignment in the
    // index included, as the lookup of 10 shows.
    QVERIFY_THROWS_EXCEPTION(FormatError, course.setAssignmentGroups(elements(R"([
        {"name":"Labs","assignments":[{"id":10,"name":"Lab 1"}]},{"name":"Exams"}])")));
    QCOMPARE(course.assignmentGroups().size(), size_t(1));
    QVERIFY(course.assignment("10"));
}

// The first four columns are input, the last three the expected result. Each entry of "nobody" is
// a submission id and a reason, in the words of the table in distribution().
void TestCourseInfo::distribution_data() {
    // Staff: 11 (teacher), 12 (TA). 50, 51, 52 are students only; 99 is nobody's id.
    // Submissions of assignment "A": s1 (50, group 8), s2 (51, group 9), s3 (52, no group);
    // s4 is student 50's work for assignment "B", which has no configuration entry.
    QTest::addColumn<QString>("mode"); // mode of "A"; "none" for no entry
    // The grader named in the entry of "A", "-" for none. Rows of other modes may set it too, to
    // show that only the single mode reads it.
    QTest::addColumn<QString>("single");
    QTest::addColumn<QString>("students");
    QTest::addColumn<QString>("groups");
    QTest::addColumn<QString>("queue11");
    QTest::addColumn<QString>("queue12");
    // The work that goes to nobody, and why.
    QTest::addColumn<QString>("nobody");

    // Student 50 and group 8 are claimed by 11, but a claim counts for nothing while the
    // assignment has no mode.
    QTest::newRow("no entry") << "none"
                              << "-"
                              << "50:11"
                              << "8:11"
                              << ""
                              << ""
                              << "s1:mode,s2:mode,s3:mode,s4:mode";
    // An entry whose mode is undefined gives the same result as no entry, even with a grader named
    // in it.
    QTest::newRow("undefined") << "undefined"
                               << "11"
                               << "50:11"
                               << "8:11"
                               << ""
                               << ""
                               << "s1:mode,s2:mode,s3:mode,s4:mode";
    // Autograded work needs no person, so s1 to s3 are in no queue and not among the unassigned
    // either. Only s4 is left over.
    QTest::newRow("autograded") << "autograded"
                                << "11"
                                << "50:11"
                                << "8:11"
                                << ""
                                << ""
                                << "s4:mode";
    // Everything goes to 12, although 11 claims both student 50 and group 8. The queue keeps the
    // order in which the submissions were handed over.
    QTest::newRow("single, server order") << "single"
                                          << "12"
                                          << "50:11"
                                          << "8:11"
                                          << ""
                                          << "s1,s2,s3"
                                          << "s4:mode";
    QTest::newRow("single without grader") << "single"
                                           << "-"
                                           << ""
                                           << ""
                                           << ""
                                           << ""
                                           << "s1:single,s2:single,s3:single,s4:mode";
    // User 50 exists, but as a student. The reason is then "staff", not "single", since a grader
    // is named but cannot have a queue.
    QTest::newRow("single, grader not staff") << "single"
                                              << "50"
                                              << ""
                                              << ""
                                              << ""
                                              << ""
                                              << "s1:staff,s2:staff,s3:staff,s4:mode";
    // Student 50 is claimed by 12 and group 8 by 11; s1 belongs to both and goes to 12, as only
    // the student claims count in this mode.
    QTest::newRow("by student") << "byStudent"
                                << "11"
                                << "50:12,51:11,52:12"
                                << "8:11"
                                << "s2"
                                << "s1,s3"
                                << "s4:mode";
    // A released claim (50) and a missing one (52) give the same reason. The entry names 11 as
    // single grader, yet neither falls back to 11.
    QTest::newRow("by student, released and unclaimed") << "byStudent"
                                                        << "11"
                                                        << "50:-,51:12"
                                                        << ""
                                                        << ""
                                                        << "s2"
                                                        << "s1:student,s3:student,s4:mode";
    // 99 is unknown and 52 is a student. Both are claims by someone without a queue, so the reason
    // is "staff", while 52's own work has no claim.
    QTest::newRow("by student, claimed by non-staff") << "byStudent"
                                                      << "-"
                                                      << "50:99,51:52"
                                                      << ""
                                                      << ""
                                                      << ""
                                                      << "s1:staff,s2:staff,s3:student,s4:mode";
    // s1 follows group 8 to 12 and s2 follows group 9 to 11. s3 has no group and stays with
    // nobody, although student 52 is claimed by 11.
    QTest::newRow("by group") << "byGroup"
                              << "11"
                              << "50:11,51:11,52:11"
                              << "8:12,9:11"
                              << "s2"
                              << "s1"
                              << "s3:nogroup,s4:mode";
    QTest::newRow("by group, released and no group") << "byGroup"
                                                     << "-"
                                                     << ""
                                                     << "8:-,9:12"
                                                     << ""
                                                     << "s2"
                                                     << "s1:group,s3:nogroup,s4:mode";
    // Group 8 is claimed by an unknown person and group 9 by nobody, so s1 and s2 get different
    // reasons.
    QTest::newRow("by group, claimed by non-staff") << "byGroup"
                                                    << "-"
                                                    << ""
                                                    << "8:99"
                                                    << ""
                                                    << ""
                                                    << "s1:staff,s2:group,s3:nogroup,s4:mode";
}

// Setup order matters: setUngradedSubmissions hands the work out in the same call, so staff and
// configuration must be in place before it.
void TestCourseInfo::distribution() {
    QFETCH(QString, mode);
    QFETCH(QString, single);
    QFETCH(QString, students);
    QFETCH(QString, groups);
    QFETCH(QString, queue11);
    QFETCH(QString, queue12);
    QFETCH(QString, nobody);

    CourseInfo course("c");
    course.setEnrollments(elementsIn("enrollments_two_staff_three_students.json"));
    ConfigFile config;
    if (mode != u"none")
        config.assignments["A"] = {"A", gradingFromName(mode.toStdString()), grader(single)};
    config.students = claims<StudentGrading>(students);
    config.groups = claims<GroupGrading>(groups);
    course.setConfigFile(config);

    // s4 has the same student and group as s1 and differs only in its assignment. That "B" has no
    // entry is thus the whole reason it stays with nobody.
    course.setUngradedSubmissions({submission("s1", "A", "50", "8"),
                                   submission("s2", "A", "51", "9"), submission("s3", "A", "52"),
                                   submission("s4", "B", "50", "8")});

    QCOMPARE(ids(*course.ungraded("11")), queue11);
    QCOMPARE(ids(*course.ungraded("12")), queue12);
    // Every staff member has a queue, in staff order; nobody else has one.
    std::vector<std::string> owners;
    for (const auto& [id, queue] : course.ungradedByGrader())
        owners.push_back(id);
    // Both queues exist in every row, also where one or both are empty.
    QCOMPARE(owners, (std::vector<std::string>{"11", "12"}));
    QVERIFY(course.ungraded("50")->empty() && course.ungraded("99")->empty());

    QStringList unassigned;
    for (const CourseInfo::Unassigned& item : course.unassigned()) {
        // Indexed by the numeric value of NoGrader, so the words must stay in the order of the
        // enumerators. "groupset" has its own test below.
        static const char* const why[] = {"mode",    "single", "student", "group",
                                          "nogroup", "staff",  "groupset"};
        unassigned << QString::fromStdString(item.submission->id) + ':' + why[int(item.why)];
    }
    QCOMPARE(unassigned.join(','), nobody);
}

void TestCourseInfo::groupModeNeedsAGroupSet_data() {
    // Raw JSON pasted into the assignment's text, so the column can hold a number as well as null.
    QTest::addColumn<QByteArray>("groupSet"); // "group_category_id" of assignment "A"
    QTest::addColumn<QString>("queue11");
    QTest::addColumn<QString>("nobody");

    // Canvas names the group of group work; s2's group is nobody's.
    QTest::newRow("group set") << QByteArray("6101") << "s1"
                               << "s2:group";
    // Not "group not claimed": no claim could give this work a grader.
    QTest::newRow("no group set") << QByteArray("null") << ""
                                  << "s1:groupset,s2:groupset";
}

void TestCourseInfo::groupModeNeedsAGroupSet() {
    QFETCH(QByteArray, groupSet);
    QFETCH(QString, queue11);
    QFETCH(QString, nobody);

    CourseInfo course("c");
    course.setEnrollments(elements(R"([{"user_id":11,"type":"TeacherEnrollment"}])"));
    // The row's value goes between the two literals: with 6101 the text ends in
    // "group_category_id":6101}]}].
    const QByteArray assignmentGroups =
        R"([{"name":"Projects","assignments":[{"id":"A","name":"Pitch","group_category_id":)" +
        groupSet + "}]}]";
    // The group set is known only through the filed assignment. distribution() files none, and its
    // group rows still work, so an unknown assignment is not treated as one without a group set.
    course.setAssignmentGroups(elements(assignmentGroups.constData()));
    ConfigFile config;
    config.assignments["A"] = {"A", Grading::byGroup, std::nullopt};
    config.groups = claims<GroupGrading>("8:11");
    course.setConfigFile(config);
    if (groupSet == "null") {
        // What Canvas sends for individual work asked for with its group.
        const auto individual = [](const char* id, const char* user) {
            // Here "group" is an object whose id and name are null, unlike the plain null that
            // submission() writes. The expected reason is still the missing group set, not the
            // missing group.
            return std::make_shared<const Submission>(
                Submission::fromJson({{"id", id},
                                      {"assignment_id", "A"},
                                      {"user_id", user},
                                      {"workflow_state", "submitted"},
                                      {"submitted_at", "2024-03-01T17:45:12Z"},
                                      {"group", {{"id", nullptr}, {"name", nullptr}}}}));
        };
        course.setUngradedSubmissions({individual("s1", "50"), individual("s2", "51")});
    } else {
        course.setUngradedSubmissions(
            {submission("s1", "A", "50", "8"), submission("s2", "A", "51", "9")});
    }
    // Only group 8 is claimed, so with a group set s1 goes to 11 and s2, in group 9, is left.
    // Without one the queue is empty despite the claim.
    QCOMPARE(ids(*course.ungraded("11")), queue11);
    QStringList unassigned;
    for (const CourseInfo::Unassigned& item : course.unassigned())
        unassigned << QString::fromStdString(item.submission->id) +
                          (item.why == CourseInfo::NoGrader::noGroupSet       ? ":groupset"
                           : item.why == CourseInfo::NoGrader::groupUnclaimed ? ":group"
                                                                              : ":other");
    QCOMPARE(unassigned.join(','), nobody);
}

// Follows one aggregate through several runs. Filing staff or replacing the configuration does not
// touch the queues; they change when assignUngradedSubmissions or setUngradedSubmissions is
// called.
void TestCourseInfo::queuesFollowModeChangesAndStaff() {
    CourseInfo course("c");
    // No staff yet: a run leaves no queues.
    course.setUngradedSubmissions({submission("s1", "A", "50"), submission("s2", "A", "51")});
    QVERIFY(course.ungradedByGrader().empty());

    course.setEnrollments(elements(R"([{"user_id":11,"type":"TeacherEnrollment"},
                                       {"user_id":12,"type":"TaEnrollment"}])"));
    QVERIFY(course.ungradedByGrader().empty()); // staff filed after a run wait for the next run

    ConfigFile config;
    config.assignments["A"] = {"A", Grading::single, "11"};
    // This claim has no effect yet, since the mode is single and 11 gets both submissions. It
    // decides once the mode becomes byStudent.
    config.students["51"] = {"51", "12"};
    course.setConfigFile(config);
    course.assignUngradedSubmissions();
    // Keeps a share in the stored list, to show after the next run that a run puts new lists in
    // place instead of changing the old ones.
    const SubmissionQueue held = course.ungraded("11");
    QCOMPARE(ids(*held), QStringLiteral("s1,s2"));
    QCOMPARE(course.ungraded("11"), held); // the stored list itself

    // From single to by-student: the work moves at once, with no fallback for 50.
    config.assignments["A"] = {"A", Grading::byStudent, std::nullopt};
    course.setConfigFile(config);
    course.assignUngradedSubmissions();
    // Student 50 has no claim, so s1 leaves 11's queue and enters no other. Student 51's claim
    // takes s2 to 12.
    QCOMPARE(ids(*course.ungraded("11")), QString());
    QCOMPARE(ids(*course.ungraded("12")), QStringLiteral("s2"));
    QCOMPARE(ids(*held), QStringLiteral("s1,s2")); // a held list is no longer updated

    // Replacing the configuration alone leaves the queues as they were.
    course.setConfigFile(ConfigFile());
    QCOMPARE(ids(*course.ungraded("12")), QStringLiteral("s2"));
    // An empty list is a run as well: it empties the queues, but both staff members keep theirs.
    course.setUngradedSubmissions({});
    QVERIFY(course.ungraded("12")->empty());
    QCOMPARE(course.ungradedByGrader().size(), size_t(2));
}

QTEST_GUILESS_MAIN(TestCourseInfo)
#include "tst_course_info.moc"
