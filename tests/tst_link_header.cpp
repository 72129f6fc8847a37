/*
 * Runs tables of Link headers through LinkHeader::next, which yields the address marked as next as
 * text, and LinkHeader::nextPage, which yields it as a QUrl after comparing it with the current
 * page. Each _data slot fills the table that its namesake reads row by row. A null QString in the
 * expected column stands for no result.
 */
#include "canvas/link_header.h"

#include "json/format_error.h"
#include <QtTest>

using namespace velmora;

class TestLinkHeader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nextLinkParsing_data();
    void nextLinkParsing();
    void nextPage_data();
    void nextPage();
};

void TestLinkHeader::nextLinkParsing_data() {
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("next"); // null: none

    QTest::newRow("canvas form")
        << QByteArray(R"(<https://h/a?page=1>; rel="current",<https://h/a?page=2>; rel="next",)"
                      R"(<https://h/a?page=1>; rel="first",<https://h/a?page=9>; rel="last")")
        << "https://h/a?page=2";
    QTest::newRow("none") << QByteArray() << QString();
    QTest::newRow("no next relation")
        << QByteArray(R"(<https://h/a?page=9>; rel="current",<https://h/a?page=1>; rel="first")")
        << QString();
    // Both links match, and the expected answer is page=5, so a search that stopped at the first
    // match would fail here.
    QTest::newRow("later next wins")
        << QByteArray(R"(<https://h/a?page=2>; rel="next",<https://h/a?page=5>; rel="next")")
        << "https://h/a?page=5";
    // This is an ordinary literal because a raw string would keep \t as a backslash and a letter
    // instead of a tab.
    QTest::newRow("blanks and tabs around commas")
        << QByteArray(
               "<https://h/a?page=1>; rel=\"current\" \t , \t<https://h/a?page=2>; rel=\"next\"")
        << "https://h/a?page=2";
    QTest::newRow("semicolon without blank")
        << QByteArray(R"(<https://h/a?page=2>;rel="next")") << QString();
    QTest::newRow("relation is case-sensitive")
        << QByteArray(R"(<https://h/a?page=2>; rel="Next")") << QString();
    QTest::newRow("unquoted relation") << QByteArray("<https://h/a?page=2>; rel=next") << QString();
    QTest::newRow("extra parameters")
        << QByteArray(R"(<https://h/a?p=2>; title="x"; rel="next")") << "https://h/a?p=2";
    // The comma splits the header even inside the angle brackets: the piece ending in ids=1
    // carries no relation, and the rest yields the address with x=2.
    QTest::newRow("url cut at its comma")
        << QByteArray(R"(<https://h/a?ids=1,https://h/b?x=2>; rel="next")") << "https://h/b?x=2";
    QTest::newRow("every angle bracket removed")
        << QByteArray(R"(<<https://h/a?p=<2>>>; rel="next")") << "https://h/a?p=2";
}

void TestLinkHeader::nextLinkParsing() {
    QFETCH(QByteArray, header);
    QFETCH(QString, next);
    const std::optional<QString> found = LinkHeader::next(header);
    QCOMPARE(found.has_value(), !next.isNull());
    if (found)
        QCOMPARE(*found, next);
}

void TestLinkHeader::nextPage_data() {
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("next"); // null: the end; "FormatError": refused

    const QByteArray current = "https://h/a?page=1&per_page=10";
    QTest::newRow("next page") << QByteArray(R"(<https://h/a?page=2&per_page=10>; rel="next")")
                               << "https://h/a?page=2&per_page=10";
    QTest::newRow("no link") << QByteArray() << QString();
    // A next link that repeats the current query counts as the end, so a caller following the
    // links stops instead of fetching the same page again.
    QTest::newRow("same query again")
        << QByteArray("<" + current + R"(>; rel="next")") << QString();
    QTest::newRow("relative") << QByteArray(R"(</a?page=2>; rel="next")") << "FormatError";
    // QUrl's default tolerant parsing would turn the blank into %20, so this row passes only if
    // nextPage is stricter.
    QTest::newRow("malformed") << QByteArray(R"(<https://h/a?page=2 x>; rel="next")")
                               << "FormatError";
}

void TestLinkHeader::nextPage() {
    QFETCH(QByteArray, header);
    QFETCH(QString, next);
    // Must stay equal to the text in nextPage_data, or the "same query again" row no longer
    // repeats the current query.
    const QUrl current("https://h/a?page=1&per_page=10");
    // The marker rows return early, as a second call outside the macro would let the exception
    // escape the test.
    if (next == QLatin1String("FormatError")) {
        QVERIFY_THROWS_EXCEPTION(FormatError, LinkHeader::nextPage(header, current));
        return;
    }
    const std::optional<QUrl> found = LinkHeader::nextPage(header, current);
    QCOMPARE(found.has_value(), !next.isNull());
    if (found)
        QCOMPARE(found->toString(QUrl::FullyEncoded), next);
}

QTEST_GUILESS_MAIN(TestLinkHeader)
#include "tst_link_header.moc"
