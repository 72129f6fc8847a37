/*
 * Checks how the list of submissions waiting to be graded is sorted, filtered, merged with later
 * reads and compared with per-assignment counts. The tables spell submissions, ids and counts as
 * short strings; helpers turn these into the real types, and the shown() overloads turn results
 * back into strings, so comparisons cover order as well as content. No state is shared between the
 * tests, so they can run in any order.
 */
#include "course/ungraded_work.h"

#include <QTest>

using namespace velmora;

namespace {

// "id:assignment" per submission, in order; "id:assignment*" marks a record
// read later than the one without the mark.
std::vector<SubmissionPtr> work(const QStringList& entries) {
    std::vector<SubmissionPtr> list;
    for (const QString& entry : entries) {
        auto submission = std::make_shared<Submission>();
        const QStringList parts = entry.split(':');
        submission->id = parts[0].toStdString();
        // QString::remove changes its string, so it works on a copy: the next line still needs the
        // star. "5:1*" becomes id 5, assignment 1 and grade "new".
        submission->assignmentId = QString(parts[1]).remove('*').toStdString();
        submission->grade = parts[1].endsWith('*') ? "new" : "";
        list.push_back(std::move(submission));
    }
    return list;
}

// Reverses work(): id 5, assignment 1 and grade "new" become "5:1*". Order is kept and nothing is
// sorted here, so a wrongly ordered result fails the comparison.
QStringList shown(const std::vector<SubmissionPtr>& list) {
    QStringList entries;
    for (const SubmissionPtr& submission : list)
        entries << QString::fromStdString(submission->id + ':' + submission->assignmentId +
                                          (submission->grade == "new" ? "*" : ""));
    return entries;
}

std::unordered_set<std::string> ids(const QStringList& list) {
    std::unordered_set<std::string> set;
    for (const QString& id : list)
        set.insert(id.toStdString());
    return set;
}

// "assignment=count" per listed assignment; a bare id has no count.
ListedAssignments listed(const QStringList& entries) {
    // The order of ids is kept, and waiting holds counts by id: "1=2" and "2" give the ids 1 and
    // 2, but a count for 1 only.
    ListedAssignments result;
    for (const QString& entry : entries) {
        const QStringList parts = entry.split('=');
        result.ids.push_back(parts[0].toStdString());
        // A bare id gets no entry instead of a zero, which keeps "no count given" apart from
        // "nothing waiting".
        if (parts.size() > 1)
            result.waiting.emplace(parts[0].toStdString(), parts[1].toInt());
    }
    return result;
}

QStringList shown(const std::vector<std::string>& list) {
    QStringList entries;
    for (const std::string& id : list)
        entries << QString::fromStdString(id);
    return entries;
}

} // namespace

class TestUngradedWork : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs the slot with the _data suffix first, then its namesake once per row; the
    // pairing is by name, so both must be renamed together.
    void tidiedOrdersAndFilters_data();
    void tidiedOrdersAndFilters();
    void changesMergeInReadOrder_data();
    void changesMergeInReadOrder();
    void countsPickAssignmentsToRead_data();
    void countsPickAssignmentsToRead();
    void assignmentsReadReplaceTheirWork();
};

void TestUngradedWork::tidiedOrdersAndFilters_data() {
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("current");
    QTest::addColumn<QStringList>("expected");
    // Compared as text, "10" and "200" would come before "9", so this row fails if ids are sorted
    // as strings.
    QTest::newRow("numeric order")
        << QStringList{"10:1", "9:1", "200:1", "11:1"} << QStringList{"1"}
        << QStringList{"9:1", "10:1", "11:1", "200:1"};
    // Within a single list the earlier record wins: the marked 5 comes later and is dropped.
    // Across separate reads it is the other way round, as the merge tests show.
    QTest::newRow("first of a repeated id kept")
        << QStringList{"5:1", "4:1", "5:1*"} << QStringList{"1"} << QStringList{"4:1", "5:1"};
    QTest::newRow("gone assignments dropped")
        << QStringList{"1:1", "2:2", "3:1"} << QStringList{"1"} << QStringList{"1:1", "3:1"};
    // An empty set of current assignments removes everything; it does not mean "no filter".
    QTest::newRow("none current") << QStringList{"1:1"} << QStringList{} << QStringList{};
}

void TestUngradedWork::tidiedOrdersAndFilters() {
    QFETCH(QStringList, list);
    QFETCH(QStringList, current);
    QFETCH(QStringList, expected);
    QCOMPARE(shown(tidied(work(list), ids(current))), expected);
}

void TestUngradedWork::changesMergeInReadOrder_data() {
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<QStringList>("firstWaiting");
    QTest::addColumn<QStringList>("firstSettled");
    QTest::addColumn<QStringList>("secondWaiting");
    QTest::addColumn<QStringList>("secondSettled");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("new work comes in")
        << QStringList{"1:1"} << QStringList{"3:1"} << QStringList{} << QStringList{}
        << QStringList{} << QStringList{"1:1", "3:1"};
    // The star shows which record survived: the result has to hold the one just read, not merely
    // the same id.
    QTest::newRow("read again replaces the held record")
        << QStringList{"1:1", "2:1"} << QStringList{"2:1*"} << QStringList{} << QStringList{}
        << QStringList{} << QStringList{"1:1", "2:1*"};
    QTest::newRow("settled work goes")
        << QStringList{"1:1", "2:1"} << QStringList{} << QStringList{"1"} << QStringList{}
        << QStringList{} << QStringList{"2:1"};
    // This row and the next fix the order from both sides. Applying all waiting lists last would
    // wrongly keep 4 here, and applying all settled lists last would wrongly drop it in the next
    // row.
    QTest::newRow("a later list settles what an earlier one found waiting")
        << QStringList{} << QStringList{"4:1"} << QStringList{} << QStringList{} << QStringList{"4"}
        << QStringList{};
    QTest::newRow("a later list brings back what an earlier one settled")
        << QStringList{"4:1"} << QStringList{} << QStringList{"4"} << QStringList{"4:1*"}
        << QStringList{} << QStringList{"4:1*"};
    // Only assignment 1 is passed as current, so assignment 9 loses both the held submission 2 and
    // the newly read 3.
    QTest::newRow("work of a gone assignment dropped")
        << QStringList{"1:1", "2:9"} << QStringList{"3:9"} << QStringList{} << QStringList{}
        << QStringList{} << QStringList{"1:1"};
}

void TestUngradedWork::changesMergeInReadOrder() {
    QFETCH(QStringList, held);
    QFETCH(QStringList, firstWaiting);
    QFETCH(QStringList, firstSettled);
    QFETCH(QStringList, secondWaiting);
    QFETCH(QStringList, secondSettled);
    QFETCH(QStringList, expected);
    const auto settled = [](const QStringList& list) {
        std::vector<std::string> result;
        for (const QString& id : list)
            result.push_back(id.toStdString());
        return result;
    };
    const SubmissionRead first{work(firstWaiting), settled(firstSettled)};
    const SubmissionRead second{work(secondWaiting), settled(secondSettled)};
    // The reads are passed by pointer, oldest first, so both must live through the call, and
    // swapping them would change the result.
    QCOMPARE(shown(withChanges(work(held), {&first, &second}, ids({"1"}))), expected);
}

void TestUngradedWork::countsPickAssignmentsToRead_data() {
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<QStringList>("assignments");
    QTest::addColumn<QStringList>("shortOfCount");
    QTest::addColumn<QStringList>("differing");
    QTest::newRow("counts match") << QStringList{"1:1", "2:2"} << QStringList{"1=1", "2=1"}
                                  << QStringList{} << QStringList{};
    // Assignment 1 holds one of two and assignment 2 none of one, so an assignment without any
    // held work still counts as short.
    QTest::newRow("Canvas counts more") << QStringList{"1:1"} << QStringList{"1=2", "2=1"}
                                        << QStringList{"1", "2"} << QStringList{"1", "2"};
    // Two are held where one is counted: nothing is lacking, yet the numbers differ, which is what
    // separates shortOf() from differingFrom().
    QTest::newRow("Canvas counts fewer")
        << QStringList{"1:1", "2:1"} << QStringList{"1=1"} << QStringList{} << QStringList{"1"};
    // Without a count there is nothing to compare with, so neither function picks assignment 1,
    // which has held work, or 2, which has none.
    QTest::newRow("no count given")
        << QStringList{"1:1"} << QStringList{"1", "2"} << QStringList{} << QStringList{};
}

void TestUngradedWork::countsPickAssignmentsToRead() {
    QFETCH(QStringList, held);
    QFETCH(QStringList, assignments);
    QFETCH(QStringList, shortOfCount);
    QFETCH(QStringList, differing);
    const ListedAssignments list = listed(assignments);
    QCOMPARE(shown(shortOf(work(held), list, list.ids)), shortOfCount);
    QCOMPARE(shown(differingFrom(work(held), list)), differing);
    // Only the assignments checked are compared.
    QCOMPARE(shown(shortOf(work(held), list, {})), QStringList{});
}

void TestUngradedWork::assignmentsReadReplaceTheirWork() {
    // Held entries of assignments 2 and 3 go whether or not they were read again, which leaves
    // 1:1. The read then adds 5 and 3, and the result comes out in id order, not in the order
    // read.
    const auto result = withAssignmentsRead(work({"1:1", "2:2", "3:2", "4:3"}), {"2", "3"},
                                            work({"5:2*", "3:2*"}), ids({"1", "2", "3"}));
    // Assignment 3 was read again and found empty; 2's work is what was read.
    QCOMPARE(shown(result), (QStringList{"1:1", "3:2*", "5:2*"}));
}

QTEST_GUILESS_MAIN(TestUngradedWork)
#include "tst_ungraded_work.moc"
