// How one listing of rows becomes another: replaying the removals and
// insertions on the old listing gives the new one, rows that stay are not
// removed, and moved rows fall back to replacing what lies between.
#include "views/components/row_changes.h"

#include <QtTest>

using velmora::RowChanges;

namespace {

std::vector<QString> rows(const QString& letters) {
    std::vector<QString> out;
    for (const QChar letter : letters)
        out.emplace_back(letter);
    return out;
}

QString joined(const std::vector<QString>& listing) {
    QString out;
    for (const QString& row : listing)
        out += row;
    return out;
}

} // namespace

class TestRowChanges : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replaysToTheNewListing_data();
    void replaysToTheNewListing();
};

void TestRowChanges::replaysToTheNewListing_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("removed");  // rows removed in all
    QTest::addColumn<int>("inserted"); // rows inserted in all

    QTest::newRow("same") << "abcdef" << "abcdef" << 0 << 0;
    QTest::newRow("empty to some") << "" << "abc" << 0 << 3;
    QTest::newRow("some to empty") << "abc" << "" << 3 << 0;
    // One row comes in above, one leaves below: the rows between stay.
    QTest::newRow("in above, out below") << "acdefg" << "abcdef" << 1 << 1;
    QTest::newRow("several runs") << "abcdefghij" << "axcdeyzfhj" << 3 << 3;
    QTest::newRow("out at both ends") << "abcdef" << "bcde" << 2 << 0;
    // A row that moved: everything between the first and last difference.
    QTest::newRow("moved") << "abcdef" << "aecdbf" << 4 << 4;
    QTest::newRow("swapped neighbours") << "abcd" << "acbd" << 2 << 2;
}

void TestRowChanges::replaysToTheNewListing() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, removed);
    QFETCH(int, inserted);
    const std::vector<QString> old = rows(before);
    const std::vector<QString> now = rows(after);
    const RowChanges changes = RowChanges::between(old, now);

    std::vector<QString> listing = old;
    int lastFirst = int(old.size());
    int removedRows = 0;
    for (const auto& [first, last] : changes.removals) {
        QVERIFY(first <= last && last < lastFirst); // last run first, no overlap
        listing.erase(listing.begin() + first, listing.begin() + last + 1);
        removedRows += last - first + 1;
        lastFirst = first;
    }
    // What stays is what the kept pairs name, in order.
    QCOMPARE(listing.size(), changes.kept.size());
    for (size_t i = 0; i < listing.size(); ++i) {
        const auto [oldRow, newRow] = changes.kept[i];
        QCOMPARE(listing[i], old[size_t(oldRow)]);
        QCOMPARE(now[size_t(newRow)], old[size_t(oldRow)]);
    }
    int insertedRows = 0;
    int nextFirst = 0;
    for (const auto& [first, last] : changes.insertions) {
        QVERIFY(first >= nextFirst && first <= last); // first run first
        listing.insert(listing.begin() + first, now.begin() + first, now.begin() + last + 1);
        insertedRows += last - first + 1;
        nextFirst = last + 1;
    }
    QCOMPARE(joined(listing), after);
    QCOMPARE(removedRows, removed);
    QCOMPARE(insertedRows, inserted);
}

QTEST_APPLESS_MAIN(TestRowChanges)
#include "tst_row_changes.moc"
