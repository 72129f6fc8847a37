/*
 * Walks a PageTrail from a first URL, handing it one "link" header per page, and checks which
 * pages were read and why the walk was refused, if it was. The rows of walk_data() script those
 * headers through nextLink() and page(); walk() plays them and compares the outcome.
 */
#include "canvas/page_trail.h"

#include "json/format_error.h"
#include <QtTest>

using namespace velmora;

class TestPageTrail : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void walk_data();
    void walk();
};

namespace {

const QString host = QStringLiteral("canvas.test");
const QString first = QStringLiteral("https://canvas.test/api/v1/courses/1/users?per_page=100");

QByteArray nextLink(const QString& url) {
    return "<" + url.toUtf8() + R"(>; rel="next")";
}

// The first URL already has a query, so the page number is joined with "&": page(2) ends in
// "?per_page=100&page=2".
QString page(int n) {
    return first + QStringLiteral("&page=%1").arg(n);
}

} // namespace

void TestPageTrail::walk_data() {
    QTest::addColumn<QByteArrayList>("links"); // the "link" header of each page read
    QTest::addColumn<int>("maxPages");
    QTest::addColumn<QStringList>("read");    // the pages walked, in order
    QTest::addColumn<QString>("refusal");     // a part of the FormatError; empty: none

    QTest::newRow("one page") << QByteArrayList{QByteArray()} << 10 << QStringList{first}
                              << QString();
    QTest::newRow("next pages to the end")
        << QByteArrayList{nextLink(page(2)), nextLink(page(3)), QByteArray()} << 10
        << QStringList{first, page(2), page(3)} << QString();
    // The limit counts the first page too: with 2 allowed, page 2 is still read, and as it names
    // no next page nothing is refused.
    QTest::newRow("the last page allowed")
        << QByteArrayList{nextLink(page(2)), QByteArray()} << 2 << QStringList{first, page(2)}
        << QString();
    // Same limit, but page 2 links to a third: the refusal comes from that link, after both
    // allowed pages were read.
    QTest::newRow("past the most pages")
        << QByteArrayList{nextLink(page(2)), nextLink(page(3))} << 2
        << QStringList{first, page(2)} << QStringLiteral("longer than 2 pages");
    QTest::newRow("back to a page read")
        << QByteArrayList{nextLink(page(2)), nextLink(page(3)), nextLink(page(2))} << 10
        << QStringList{first, page(2), page(3)} << QStringLiteral("was already read");
    QTest::newRow("another host")
        << QByteArrayList{nextLink(QStringLiteral("https://elsewhere.test/api/v1/x?page=2"))} << 10
        << QStringList{first} << QStringLiteral("not on the Canvas host");
    QTest::newRow("plain http")
        << QByteArrayList{nextLink(QStringLiteral("http://canvas.test/api/v1/x?page=2"))} << 10
        << QStringList{first} << QStringLiteral("not on the Canvas host");
    // The expected part stops right after "access_token=", so it leaves open what stands in place
    // of the value; the last check in walk() makes sure the value itself is absent.
    QTest::newRow("another host, named without its key")
        << QByteArrayList{nextLink(QStringLiteral("https://files.test/x?access_token=secret123"))}
        << 10 << QStringList{first} << QStringLiteral("https://files.test/x?access_token=");
}

void TestPageTrail::walk() {
    QFETCH(QByteArrayList, links);
    QFETCH(int, maxPages);
    QFETCH(QStringList, read);
    QFETCH(QString, refusal);

    PageTrail trail(QUrl(first), host, maxPages);
    QStringList walked;
    QString refused;
    try {
        // The page is noted before its link is followed, so a page whose link is refused still
        // counts as read. The loop ends when advance() returns false or throws, or when the
        // headers run out.
        for (const QByteArray& link : links) {
            walked << trail.current().toString();
            if (!trail.advance(link))
                break;
        }
    } catch (const FormatError& error) {
        refused = QString::fromUtf8(error.what());
    }
    QCOMPARE(walked, read);
    if (refusal.isEmpty())
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
    else
        QVERIFY2(refused.contains(refusal), qPrintable(refused));
    QVERIFY2(!refused.contains(QLatin1String("secret123")), qPrintable(refused));
}

QTEST_GUILESS_MAIN(TestPageTrail)
#include "tst_page_trail.moc"
