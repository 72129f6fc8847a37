#include "allocation/work_split.h"

#include <QtTest>
#include <algorithm>
#include <cstdlib>
#include <random>

using namespace velmora;

using Entry = WorkSplit::Entry;
using Grader = WorkSplit::Grader;
using Scope = WorkSplit::Scope;

namespace {

// "Ann:3,Bob:1@g1": entries named Ann and Bob with 3 and 1 ungraded
// submissions, Bob claimed by g1. Ids are 1, 2, … in the order given.
std::vector<Entry> entries(const QString& text) {
    std::vector<Entry> list;
    for (const QString& item : text.split(u',', Qt::SkipEmptyParts)) {
        const QStringList claim = item.split(u'@');
        const QStringList parts = claim[0].split(u':');
        Entry entry;
        entry.id = std::to_string(list.size() + 1);
        entry.sortName = parts[0].toStdString();
        entry.ungraded = parts[1].toInt();
        if (claim.size() > 1)
            entry.graderId = claim[1].toStdString();
        list.push_back(entry);
    }
    return list;
}

// "g1:1,g2:0.5"; "nan" and "inf" are weights too.
std::vector<Grader> graders(const QString& text) {
    std::vector<Grader> list;
    for (const QString& item : text.split(u',', Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(u':');
        list.push_back({parts[0].toStdString(), std::strtod(qPrintable(parts[1]), nullptr)});
    }
    return list;
}

template <typename Count> QString counts(const WorkSplit::Result& result, Count count) {
    QStringList out;
    for (const WorkSplit::Share& share : result.shares)
        out << QString::number(count(share));
    return out.join(u',');
}

const Entry& entryWithId(const std::vector<Entry>& list, const std::string& id) {
    return *std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.id == id; });
}

// Every claim names an entry in scope, each such entry once, in list order,
// and every share adds up what it keeps and what the claims give it.
void checkConsistent(const std::vector<Entry>& list, const std::vector<Grader>& staff, Scope scope,
                     const WorkSplit::Result& result) {
    QVERIFY(result.ok());
    QCOMPARE(result.shares.size(), staff.size());

    std::vector<std::string> inScope;
    for (const Entry& entry : list)
        if (scope == Scope::all || !entry.graderId)
            inScope.push_back(entry.id);
    std::vector<std::string> claimed;
    for (const WorkSplit::Claim& claim : result.claims)
        claimed.push_back(claim.entryId);
    QVERIFY(std::is_sorted(result.claims.begin(), result.claims.end(),
                           [&](const WorkSplit::Claim& a, const WorkSplit::Claim& b) {
                               return WorkSplit::listsBefore(entryWithId(list, a.entryId),
                                                             entryWithId(list, b.entryId));
                           }));
    std::sort(inScope.begin(), inScope.end());
    std::sort(claimed.begin(), claimed.end());
    QCOMPARE(claimed, inScope);

    for (std::size_t i = 0; i < staff.size(); ++i) {
        const WorkSplit::Share& share = result.shares[i];
        QCOMPARE(share.graderId, staff[i].id);
        int added = 0, addedUngraded = 0, kept = 0, keptUngraded = 0;
        for (const WorkSplit::Claim& claim : result.claims)
            if (claim.graderId == share.graderId) {
                ++added;
                addedUngraded += entryWithId(list, claim.entryId).ungraded;
            }
        for (const Entry& entry : list)
            if (scope == Scope::unclaimed && entry.graderId == share.graderId) {
                ++kept;
                keptUngraded += entry.ungraded;
            }
        QCOMPARE(share.addedEntries, added);
        QCOMPARE(share.addedUngraded, addedUngraded);
        QCOMPARE(share.entries, kept + added);
        QCOMPARE(share.ungraded, keptUngraded + addedUngraded);
    }
}

// A course for entriesOf: staff 90 and 91; students 1 to 4; groups 301, 302.
// Assignment modes: A byStudent, B byGroup, C single, D autograded, E has no
// configuration entry.
CourseInfo exampleCourse() {
    CourseInfo course("Physics");
    const auto person = [](const char* id, const char* type, const char* name) {
        Enrollment enrollment;
        enrollment.userId = id;
        enrollment.type = type;
        User user;
        user.id = id;
        user.name = name;
        enrollment.user = std::make_shared<const User>(user);
        return std::make_shared<const Enrollment>(enrollment);
    };
    course.fileEnrollments(
        {person("90", "TaEnrollment", "Tara"), person("91", "TeacherEnrollment", "Tom"),
         person("1", "StudentEnrollment", "Zed"), person("2", "StudentEnrollment", "Amy"),
         person("3", "StudentEnrollment", "Bo"), person("4", "StudentEnrollment", "Cy")});
    course.fileGroups({std::make_shared<Group>(Group{"Team Z", "301", 2, {}}),
                       std::make_shared<Group>(Group{"Team A", "302", 2, {}})});

    ConfigFile config;
    const auto mode = [&config](const char* id, Grading grading) {
        config.assignments.insert_or_assign(id, AssignmentGrading{id, grading, "90"});
    };
    mode("A", Grading::byStudent);
    mode("B", Grading::byGroup);
    mode("C", Grading::single);
    mode("D", Grading::autograded);
    // 77 was staff once: the claim no longer leads anywhere.
    config.students.insert_or_assign("1", StudentGrading{"1", "90"});
    config.students.insert_or_assign("2", StudentGrading{"2", "77"});
    config.students.insert_or_assign("3", StudentGrading{"3", std::nullopt});
    config.groups.insert_or_assign("302", GroupGrading{"302", "91"});
    course.setConfigFile(config);

    std::vector<SubmissionPtr> submissions;
    const auto add = [&submissions](const char* assignment, const char* user,
                                    std::optional<std::string> group) {
        Submission submission;
        submission.id = std::to_string(submissions.size() + 1);
        submission.assignmentId = assignment;
        submission.userId = user;
        submission.groupId = std::move(group);
        submissions.push_back(std::make_shared<const Submission>(submission));
    };
    add("A", "1", "301");
    add("A", "1", "301");
    add("A", "2", "302");
    add("A", "99", "302"); // not a student of the course
    add("B", "1", "301");
    add("B", "3", "301");
    add("B", "2", std::nullopt);
    add("B", "4", "302");
    add("B", "4", "399"); // not a group of the course
    for (const char* other : {"C", "D", "E"}) {
        add(other, "3", "301");
        add(other, "4", "302");
    }
    course.setUngradedSubmissions(std::move(submissions));
    return course;
}

} // namespace

class TestWorkSplit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void divides_data();
    void divides();
    void balancesUngradedWork_data();
    void balancesUngradedWork();
    void sameResultWhateverTheInputOrder();
    void refuses_data();
    void refuses();
    void entriesOfCourse_data();
    void entriesOfCourse();
    void previewMatchesTheDistribution_data();
    void previewMatchesTheDistribution();
};

void TestWorkSplit::divides_data() {
    QTest::addColumn<QString>("entries");
    QTest::addColumn<QString>("graders");
    QTest::addColumn<bool>("all"); // scope: all entries, or only unclaimed ones
    QTest::addColumn<QString>("added");
    QTest::addColumn<QString>("held");

    const QString six = "a:1,b:1,c:1,d:1,e:1,f:1";
    QTest::newRow("equal weights") << six << "g1:1,g2:1,g3:1" << true << "2,2,2"
                                   << "2,2,2";
    QTest::newRow("tied remainders go to the first given") << "a:1,b:1,c:1,d:1,e:1"
                                                           << "g1:1,g2:1,g3:1" << true << "2,2,1"
                                                           << "2,2,1";
    QTest::newRow("half load") << six << "g1:1,g2:0.5" << true << "4,2"
                               << "4,2";
    // 7 · (0.5, 1, 1.5) / 3 = 1.17, 2.33, 3.5: the spare entry goes to the largest remainder.
    QTest::newRow("largest remainder, not order") << "a:1,b:1,c:1,d:1,e:1,f:1,g:1"
                                                  << "g1:0.5,g2:1,g3:1.5" << true << "1,2,4"
                                                  << "1,2,4";
    // 3 · (1, 2) / 3 is exact: no remainder to hand out.
    QTest::newRow("exact thirds") << "a:1,b:1,c:1"
                                  << "g1:0.1,g2:0.2" << true << "1,2"
                                  << "1,2";
    QTest::newRow("weight 0 gets nothing") << "a:9,b:1,c:1,d:1,e:1"
                                           << "g1:1,g2:0,g3:1" << true << "3,0,2"
                                           << "3,0,2";
    QTest::newRow("fewer entries than graders") << "a:4,b:2"
                                                << "g1:1,g2:1,g3:1" << true << "1,1,0"
                                                << "1,1,0";
    QTest::newRow("no entries") << ""
                                << "g1:1,g2:1" << true << "0,0"
                                << "0,0";

    // Claimed by g1, g2 and gx (not taking part); c, e and f are unclaimed.
    const QString claimed = "a:2@g1,b:3@g2,c:1,d:4@gx,e:5,f:0";
    QTest::newRow("only unclaimed, kept work counted") << claimed << "g1:1,g2:1" << false << "2,1"
                                                       << "3,2";
    QTest::newRow("all, claims of others too") << claimed << "g1:1,g2:1" << true << "3,3"
                                               << "3,3";
    QTest::newRow("only unclaimed, none left") << "a:2@g1,b:3@g2"
                                               << "g1:1,g2:1" << false << "0,0"
                                               << "1,1";
}

void TestWorkSplit::divides() {
    QFETCH(QString, entries);
    QFETCH(QString, graders);
    QFETCH(bool, all);
    QFETCH(QString, added);
    QFETCH(QString, held);

    const std::vector<Entry> list = ::entries(entries);
    const std::vector<Grader> staff = ::graders(graders);
    const Scope scope = all ? Scope::all : Scope::unclaimed;
    const WorkSplit::Result result = WorkSplit::divide(list, staff, scope);

    checkConsistent(list, staff, scope, result);
    QCOMPARE(counts(result, [](const WorkSplit::Share& s) { return s.addedEntries; }), added);
    QCOMPARE(counts(result, [](const WorkSplit::Share& s) { return s.entries; }), held);
}

void TestWorkSplit::balancesUngradedWork_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("graders");
    QTest::addColumn<int>("maxUngraded");
    QTest::addColumn<bool>("heaviestNamesFirst");
    QTest::addColumn<int>("seed");

    QTest::newRow("4 equal TAs") << 300 << "g1:1,g2:1,g3:1,g4:1" << 12 << false << 1;
    QTest::newRow("mixed weights") << 500 << "g1:1,g2:1,g3:0.5,g4:0.5,g5:2" << 20 << false << 2;
    // A split in name order (the first third to the first grader, …) would
    // give the first grader nearly all the work.
    QTest::newRow("work sorted by name") << 90 << "g1:1,g2:1,g3:1" << 30 << true << 3;
    QTest::newRow("few entries, uneven") << 9 << "g1:1,g2:2" << 10 << false << 4;
}

// Within the counts the weights fix, the ungraded work per unit of weight
// differs between graders by no more than what one entry brings.
void TestWorkSplit::balancesUngradedWork() {
    QFETCH(int, count);
    QFETCH(QString, graders);
    QFETCH(int, maxUngraded);
    QFETCH(bool, heaviestNamesFirst);
    QFETCH(int, seed);

    std::mt19937 random(static_cast<unsigned>(seed));
    std::uniform_int_distribution<int> work(0, maxUngraded);
    std::vector<Entry> list;
    for (int k = 0; k < count; ++k) {
        const QString name = QStringLiteral("Student %1").arg(k, 4, 10, QLatin1Char('0'));
        list.push_back({std::to_string(k + 1), name.toStdString(), std::nullopt, work(random)});
    }
    if (heaviestNamesFirst) // names are made in list order
        std::sort(list.begin(), list.end(),
                  [](const Entry& a, const Entry& b) { return a.ungraded > b.ungraded; });
    const std::vector<Grader> staff = ::graders(graders);
    const WorkSplit::Result result = WorkSplit::divide(list, staff, Scope::all);
    checkConsistent(list, staff, Scope::all, result);

    int heaviest = 0;
    for (const Entry& entry : list)
        heaviest = std::max(heaviest, entry.ungraded);
    double lightest = 1e9, heaviestShare = 0, lightestWeight = 1e9;
    for (std::size_t i = 0; i < staff.size(); ++i) {
        const double perWeight = result.shares[i].ungraded / staff[i].weight;
        lightest = std::min(lightest, perWeight);
        heaviestShare = std::max(heaviestShare, perWeight);
        lightestWeight = std::min(lightestWeight, staff[i].weight);
    }
    const double tolerance = heaviest / lightestWeight;
    if (heaviestShare - lightest > tolerance)
        QFAIL(qPrintable(QStringLiteral("ungraded per weight from %1 to %2, more apart than %3")
                             .arg(lightest)
                             .arg(heaviestShare)
                             .arg(tolerance)));
}

void TestWorkSplit::sameResultWhateverTheInputOrder() {
    // Equal names make the id decide; 10 sorts after 9.
    std::vector<Entry> list;
    for (int k = 1; k <= 40; ++k)
        list.push_back({std::to_string(k), k % 3 ? "Same Name" : "Name " + std::to_string(k % 7),
                        k % 5 ? std::nullopt : std::optional<std::string>("g2"), k * 7 % 11});
    const std::vector<Grader> staff = graders("g1:1,g2:0.5,g3:1.5");

    const auto claims = [&](const std::vector<Entry>& input) {
        QStringList out;
        for (const WorkSplit::Claim& claim :
             WorkSplit::divide(input, staff, Scope::unclaimed).claims)
            out << QString::fromStdString(claim.entryId + ">" + claim.graderId);
        return out;
    };
    const QStringList first = claims(list);
    QCOMPARE(claims(list), first);
    std::mt19937 random(7);
    for (int round = 0; round < 5; ++round) {
        std::shuffle(list.begin(), list.end(), random);
        QCOMPARE(claims(list), first);
    }
    // 7 and 11 share a name: 7 comes first, as a number, not as text.
    const auto at = [&](const char* id) {
        return std::find_if(first.begin(), first.end(),
                            [&](const QString& claim) { return claim.startsWith(id); });
    };
    QVERIFY(at("7>") != first.end() && at("11>") != first.end() && at("7>") < at("11>"));
}

void TestWorkSplit::refuses_data() {
    QTest::addColumn<QString>("graders");

    QTest::newRow("nobody") << "";
    QTest::newRow("every weight 0") << "g1:0,g2:0";
    QTest::newRow("below a thousandth") << "g1:0.0004";
    QTest::newRow("negative weight") << "g1:1,g2:-0.5";
    QTest::newRow("not a number") << "g1:1,g2:nan";
    QTest::newRow("infinite") << "g1:inf";
    QTest::newRow("listed twice") << "g1:1,g2:1,g1:0.5";
}

void TestWorkSplit::refuses() {
    QFETCH(QString, graders);
    const WorkSplit::Result result =
        WorkSplit::divide(entries("a:1,b:2"), ::graders(graders), Scope::all);
    QVERIFY(!result.ok());
    QVERIFY(result.claims.empty() && result.shares.empty());
}

void TestWorkSplit::entriesOfCourse_data() {
    QTest::addColumn<bool>("groups");
    QTest::addColumn<QStringList>("expected"); // id name grader ungraded, in course order

    // Student 1: two of A. Student 2: one of A; the claim of 77 (no longer
    // staff) is no claim. Student 3: released. Student 4: B, C, D and E only.
    QTest::newRow("students") << false
                              << QStringList{"1 Zed 90 2", "2 Amy - 1", "3 Bo - 0", "4 Cy - 0"};
    // Group 301: B by students 1 and 3. Group 302: B by student 4 (the one of
    // student 2 has no group).
    QTest::newRow("groups") << true << QStringList{"301 Team_Z - 2", "302 Team_A 91 1"};
}

void TestWorkSplit::entriesOfCourse() {
    QFETCH(bool, groups);
    QFETCH(QStringList, expected);

    const CourseInfo course = exampleCourse();
    QStringList actual;
    for (const Entry& entry :
         WorkSplit::entriesOf(course, groups ? WorkSplit::Kind::groups : WorkSplit::Kind::students))
        actual << QString::fromStdString(entry.id + " " + entry.sortName + " " +
                                         entry.graderId.value_or("-") + " " +
                                         std::to_string(entry.ungraded))
                      .replace(QStringLiteral("Team "), QStringLiteral("Team_"));
    QCOMPARE(actual, expected);
}

void TestWorkSplit::previewMatchesTheDistribution_data() {
    QTest::addColumn<bool>("gradedAsGroup"); // B is a group assignment graded as one
    QTest::newRow("every submission on its own") << false;
    // Students 1 and 3 of group 301 hand in B: one entry in the queue.
    QTest::newRow("a group graded as one") << true;
}

// What the preview says a grader will hold is what the distribution puts in
// their queue once the claims are applied.
void TestWorkSplit::previewMatchesTheDistribution() {
    QFETCH(bool, gradedAsGroup);
    for (const auto kind : {WorkSplit::Kind::students, WorkSplit::Kind::groups}) {
        CourseInfo course = exampleCourse();
        if (gradedAsGroup) {
            auto assignment = std::make_shared<Assignment>();
            assignment->id = "B";
            assignment->groupCategoryId = "9";
            course.fileAssignmentGroups(
                {std::make_shared<AssignmentGroup>(AssignmentGroup{"Labs", {assignment}})});
            course.assignUngradedSubmissions();
        }
        const std::vector<Grader> staff = graders("90:1,91:1");
        const WorkSplit::Result result = WorkSplit::divide(course, kind, staff, Scope::unclaimed);
        QVERIFY(result.ok());

        ConfigFile config = course.configFile();
        for (const WorkSplit::Claim& claim : result.claims) {
            if (kind == WorkSplit::Kind::students)
                config.students.insert_or_assign(claim.entryId,
                                                 StudentGrading{claim.entryId, claim.graderId});
            else
                config.groups.insert_or_assign(claim.entryId,
                                               GroupGrading{claim.entryId, claim.graderId});
        }
        course.setConfigFile(config);
        course.assignUngradedSubmissions();

        const std::string followed = kind == WorkSplit::Kind::students ? "A" : "B";
        for (const WorkSplit::Share& share : result.shares) {
            const SubmissionQueue queue = course.ungraded(share.graderId);
            const auto queued =
                std::count_if(queue->begin(), queue->end(), [&](const SubmissionPtr& submission) {
                    return submission->assignmentId == followed;
                });
            QCOMPARE(share.ungraded, static_cast<int>(queued));
        }
    }
}

QTEST_GUILESS_MAIN(TestWorkSplit)
#include "tst_work_split.moc"
