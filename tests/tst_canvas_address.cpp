/*
 * Checks how query parameters become percent-encoded text and how that text ends up in an https
 * address. Each row pairs parameters with the encoded text expected; the test compares the
 * encoder's output with it, then builds a whole address from the same parameters and compares that
 * too.
 */
#include "canvas/canvas_address.h"

#include <QtTest>

Q_DECLARE_METATYPE(velmora::QueryParams)

using namespace velmora;

class TestCanvasAddress : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void urlsAndQueries_data();
    void urlsAndQueries();
};

void TestCanvasAddress::urlsAndQueries_data() {
    QTest::addColumn<QueryParams>("query");
    QTest::addColumn<QByteArray>("encoded");

    // A list gives one key=value pair per element, and pairs keep the order they were given in.
    // The é is two bytes in UTF-8, so one character becomes %C3%A9.
    QTest::newRow("lists, reserved and non-ASCII characters")
        << QueryParams{{"state", QStringList{"active", "invited"}},
                       {"search_term", QString("a b&c=d/é")},
                       {"include", QStringList{"group"}},
                       {"per_page", QString("50")}}
        << QByteArray("state=active&state=invited&search_term=a%20b%26c%3Dd%2F%C3%A9"
                      "&include=group&per_page=50");
    QTest::newRow("brackets in the key")
        << QueryParams{{"include[]", QStringList{"users", "group_ids"}}}
        << QByteArray("include%5B%5D=users&include%5B%5D=group_ids");
    QTest::newRow("unreserved characters kept, empty value")
        << QueryParams{{"a-b_c.d~", QString("x-y_z.w~")}, {"empty", QString()}}
        << QByteArray("a-b_c.d~=x-y_z.w~&empty=");
    QTest::newRow("empty list leaves the key out")
        << QueryParams{{"none", QStringList{}}, {"per_page", QString("5")}}
        << QByteArray("per_page=5");
    QTest::newRow("no parameters") << QueryParams{} << QByteArray();
}

void TestCanvasAddress::urlsAndQueries() {
    QFETCH(QueryParams, query);
    QFETCH(QByteArray, encoded);
    QCOMPARE(CanvasAddress::encodeQuery(query), encoded);
    const QUrl url = CanvasAddress::url("localhost:8443", "/api/v1/courses/7/enrollments", query);
    QCOMPARE(url.toString(QUrl::FullyEncoded).toLatin1(),
             "https://localhost:8443/api/v1/courses/7/enrollments" +
                 (encoded.isEmpty() ? QByteArray() : "?" + encoded));
    // QUrl counts a bare "?" as a query, so this also fails if an empty parameter list leaves one
    // behind.
    QCOMPARE(url.hasQuery(), !query.empty());
}

QTEST_GUILESS_MAIN(TestCanvasAddress)
#include "tst_canvas_address.moc"
