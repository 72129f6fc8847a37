/*
 * Checks the rules for where an access token may go: which typed hosts and tokens are accepted and
 * in what form, which URLs count as the configured Canvas host, when an Authorization header is
 * built, and which redirects are followed. Each check is a table of rows and a function that runs
 * once per row, calls AccessRules directly and compares the result with the row. Refusals are part
 * of the tables, marked by a null value or a special word. The rows share no state and open no
 * connection, so they may run in any order.
 */
#include "canvas/access_rules.h"
#include "canvas/canvas_address.h"
#include "canvas/canvas_errors.h"

#include <QtTest>

using namespace velmora;

// Qt Test pairs the slots by name: NAME_data fills the table, then NAME runs for each row. A
// renamed slot must keep its partner's name, and the names and types given to QFETCH must match
// the columns.
class TestAccessRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void canvasHost_data();
    void canvasHost();
    void canvasToken_data();
    void canvasToken();
    void tokenOnlyForTheCanvasHost_data();
    void tokenOnlyForTheCanvasHost();
    void authorizationFor_data();
    void authorizationFor();
    void redirectTarget_data();
    void redirectTarget();
};

void TestAccessRules::canvasHost_data() {
    QTest::addColumn<QString>("typed");
    // Null and empty differ here: QString() marks a refusal, while "" would be read as an
    // accepted, empty host.
    QTest::addColumn<QString>("host"); // null: refused

    QTest::newRow("plain") << "canvas.example.edu"
                           << "canvas.example.edu";
    QTest::newRow("with port") << "localhost:8443"
                               << "localhost:8443";
    QTest::newRow("upper case") << "Canvas.Example.EDU"
                                << "canvas.example.edu";
    QTest::newRow("IPv4 with port") << "127.0.0.1:8443"
                                    << "127.0.0.1:8443";
    QTest::newRow("IPv6 with port") << "[::1]:8443"
                                    << "[::1]:8443";
    QTest::newRow("IPv6 upper case") << "[2001:DB8::1]"
                                     << "[2001:db8::1]";
    // The accepted form is the ASCII (punycode) one, so the same name compares equal however it
    // was typed.
    QTest::newRow("international name") << "bücher.example"
                                        << "xn--bcher-kva.example";
    QTest::newRow("pasted address") << "https://canvas.example.edu"
                                    << "canvas.example.edu";
    // Several clean-ups at once: the blanks around go, the scheme is recognised in capitals, the
    // host becomes lower case and the single closing slash is dropped, but the port 8443 stays.
    QTest::newRow("pasted with slash, port and blanks") << " \tHTTPS://Canvas.Example.edu:8443/ \n"
                                                        << "canvas.example.edu:8443";

    QTest::newRow("empty") << "" << QString();
    QTest::newRow("blanks only") << " \t " << QString();
    // In a URL the text before @ is user information, so the host here would really be
    // other.example although the line begins with the Canvas name.
    QTest::newRow("user info") << "canvas.example.edu@other.example" << QString();
    QTest::newRow("user and password") << "user:password@canvas.example.edu" << QString();
    QTest::newRow("user info in a pasted address") << "https://me@canvas.example.edu/" << QString();
    QTest::newRow("backslash before @") << "canvas.example.edu\\@other.example" << QString();
    QTest::newRow("path") << "canvas.example.edu/api/v1" << QString();
    QTest::newRow("pasted address with path")
        << "https://canvas.example.edu:8443/some/path" << QString();
    QTest::newRow("query") << "canvas.example.edu?x=1" << QString();
    QTest::newRow("query after slash") << "https://canvas.example.edu/?x=1" << QString();
    QTest::newRow("fragment") << "canvas.example.edu#@other.example" << QString();
    QTest::newRow("http") << "http://canvas.example.edu" << QString();
    QTest::newRow("other scheme") << "ftp://canvas.example.edu" << QString();
    // Port numbers run from 1 to 65535 for a connection, so this row and the next lie just below
    // and well above the range.
    QTest::newRow("port 0") << "canvas.example.edu:0" << QString();
    QTest::newRow("port 70000") << "canvas.example.edu:70000" << QString();
    QTest::newRow("port not a number") << "canvas.example.edu:https" << QString();
    QTest::newRow("port missing") << "canvas.example.edu:" << QString();
    QTest::newRow("space inside") << "canvas example.edu" << QString();
    QTest::newRow("line break inside") << "canvas.example.edu\r\nX-Injected: 1" << QString();
    QTest::newRow("IPv6 without brackets") << "::1" << QString();
    QTest::newRow("IPv6 zone") << "[fe80::1%25eth0]" << QString();
    QTest::newRow("IPv4 out of range") << "256.1.1.1" << QString();
    QTest::newRow("IPv4 shorthand") << "127.1" << QString();
    QTest::newRow("empty label") << "canvas..example.edu" << QString();
    QTest::newRow("underscore") << "canvas_1.example.edu" << QString();
}

// Beyond the rule itself, each row is put through the other users of a typed host,
// CanvasAddress::url and isCanvasHost, so that they cannot disagree about what is acceptable.
void TestAccessRules::canvasHost() {
    QFETCH(QString, typed);
    QFETCH(QString, host);
    QString problem;
    const std::optional<QString> found = AccessRules::canvasHost(typed, &problem);
    if (host.isNull()) {
        // On failure the message shows the host that was accepted by mistake.
        QVERIFY2(!found, qPrintable(found.value_or(QString())));
        QVERIFY(!problem.isEmpty());
        QVERIFY_THROWS_EXCEPTION(InvalidCredentials, CanvasAddress::url(typed, "/x"));
        QVERIFY(!AccessRules::isCanvasHost(QUrl("https://canvas.example.edu/x"), typed));
        return;
    }
    QVERIFY2(found, qPrintable(problem));
    QCOMPARE(*found, host);
    // An accepted host must come back unchanged when checked again, so a stored result can be
    // passed through the rule any number of times.
    QCOMPARE(AccessRules::canvasHost(host), host);
    QCOMPARE(CanvasAddress::url(typed, "/x").toString(QUrl::FullyEncoded),
             "https://" + host + "/x");
}

void TestAccessRules::canvasToken_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("token"); // null: refused

    QTest::newRow("as Canvas shows it") << "7~AbC123xyz"
                                        << "7~AbC123xyz";
    QTest::newRow("blanks and line breaks around") << " \t7~AbC\r\n"
                                                   << "7~AbC";
    // Blanks are dropped only at the ends. A line break within the value would start a new header
    // line in the request, so the whole token is refused rather than shortened or repaired.
    QTest::newRow("CR LF inside") << "7~AbC\r\nX-Injected: 1" << QString();
    QTest::newRow("LF inside") << "7~AbC\nX-Injected: 1" << QString();
    QTest::newRow("next line (U+0085)") << "7~AbC\u0085X-Injected: 1" << QString();
    QTest::newRow("tab inside") << "7~AbC\tdef" << QString();
    // Joined from pieces because a plain string literal would be cut off at the NUL when
    // converted.
    QTest::newRow("NUL inside") << QString("7~AbC") + QChar(0) + "def" << QString();
    // DEL stands at the very end, yet it must be refused and not stripped like a blank. Letters
    // such as "def" placed after \x7f would be read as more hex digits of the escape.
    QTest::newRow("DEL inside") << "7~AbC\x7f" << QString();
    QTest::newRow("zero-width space inside") << "7~AbC\u200bdef" << QString();
}

void TestAccessRules::canvasToken() {
    QFETCH(QString, typed);
    QFETCH(QString, token);
    QString problem;
    const std::optional<QString> found = AccessRules::canvasToken(typed, &problem);
    if (token.isNull()) {
        QVERIFY(!found);
        QVERIFY(!problem.isEmpty());
        // A try block instead of QVERIFY_THROWS_EXCEPTION, since the message of the exception is
        // needed too.
        try {
            AccessRules::authorizationValue(typed);
            QFAIL("a header was built");
        } catch (const InvalidCredentials& error) {
            // Every refused row starts with 7~AbC, so finding that text would mean the error
            // repeats part of the token, which could then end up in a log or on screen.
            QVERIFY2(!QString::fromUtf8(error.what()).contains(QLatin1String("7~AbC")),
                     error.what());
        }
        return;
    }
    QVERIFY2(found, qPrintable(problem));
    QCOMPARE(*found, token);
    // The raw entry goes in, not the cleaned one: " \t7~AbC\r\n" must still give "Bearer 7~AbC".
    QCOMPARE(AccessRules::authorizationValue(typed), "Bearer " + token.toUtf8());
}

// The token column is a yes or no here: whether the URL belongs to the configured host. Scheme,
// host and port must all agree.
void TestAccessRules::tokenOnlyForTheCanvasHost_data() {
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("token");

    QTest::newRow("same host, default port") << "canvas.example.edu"
                                             << "https://canvas.example.edu/api/v1/x" << true;
    // 443 is the default port of https, so writing it out changes nothing.
    QTest::newRow("explicit 443") << "canvas.example.edu"
                                  << "https://canvas.example.edu:443/x" << true;
    QTest::newRow("host letter case") << "Canvas.Example.edu"
                                      << "https://canvas.example.EDU/x" << true;
    QTest::newRow("same host and port") << "localhost:8443"
                                        << "https://localhost:8443/x" << true;
    QTest::newRow("other port") << "localhost:8443"
                                << "https://localhost:9443/x" << false;
    // Without a port the URL means 443, which is not the configured 8443.
    QTest::newRow("default port vs configured") << "localhost:8443"
                                                << "https://localhost/x" << false;
    QTest::newRow("plain http") << "canvas.example.edu"
                                << "http://canvas.example.edu/x" << false;
    QTest::newRow("storage host") << "localhost:8443"
                                  << "https://127.0.0.1:8443/x" << false;
    // This row and the next rule out comparing by ending or by beginning: only the whole host name
    // counts.
    QTest::newRow("suffix of the host") << "example.edu"
                                        << "https://canvas.example.edu/x" << false;
    QTest::newRow("host as a prefix") << "canvas.example.edu"
                                      << "https://canvas.example.edu.evil.net/x" << false;
    QTest::newRow("nothing configured") << ""
                                        << "https://canvas.example.edu/x" << false;
}

void TestAccessRules::tokenOnlyForTheCanvasHost() {
    QFETCH(QString, configured);
    QFETCH(QString, url);
    QFETCH(bool, token);
    QCOMPARE(AccessRules::isCanvasHost(QUrl(url), configured), token);
}

void TestAccessRules::authorizationFor_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("expected"); // null: no header; "throws": refused

    QTest::newRow("Canvas host") << "canvas.example.edu"
                                 << " 7~AbC\n"
                                 << "https://canvas.example.edu/api/v1/x"
                                 << QByteArray("Bearer 7~AbC");
    QTest::newRow("storage host") << "canvas.example.edu"
                                  << "7~AbC"
                                  << "https://files.example.net/x" << QByteArray();
    // No header would be sent to this host anyway, but a malformed token is still an error and not
    // a silent "no header".
    QTest::newRow("bad token to storage host")
        << "canvas.example.edu"
        << "7~AbC\r\nX-Injected: 1"
        << "https://files.example.net/x" << QByteArray("throws");
    QTest::newRow("bad host") << "canvas.example.edu/path"
                              << "7~AbC"
                              << "https://canvas.example.edu/x" << QByteArray("throws");
    // Unlike isCanvasHost, which answers false for an empty host, building a header without one
    // must throw.
    QTest::newRow("no host") << ""
                             << "7~AbC"
                             << "https://canvas.example.edu/x" << QByteArray("throws");
}

// Three outcomes are told apart: an exception, no header, and a header with exact bytes. A null
// expected value is not equal to "throws", so it passes on to the comparison below.
void TestAccessRules::authorizationFor() {
    QFETCH(QString, host);
    QFETCH(QString, token);
    QFETCH(QString, url);
    QFETCH(QByteArray, expected);
    if (expected == "throws") {
        QVERIFY_THROWS_EXCEPTION(InvalidCredentials,
                                 AccessRules::authorizationFor(QUrl(url), host, token));
        return;
    }
    const std::optional<QByteArray> found = AccessRules::authorizationFor(QUrl(url), host, token);
    QCOMPARE(found.has_value(), !expected.isNull());
    if (found)
        QCOMPARE(*found, expected);
}

void TestAccessRules::redirectTarget_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QString>("target"); // null: refused

    QTest::newRow("absolute, other host")
        << "https://canvas.example.edu/files/1/download"
        << QByteArray("https://files.example.net/f?sig=1") << "https://files.example.net/f?sig=1";
    // Resolved against the directory of the current URL: from /a/b that is /a/, and ../ leads up
    // to /, giving /c?x=1.
    QTest::newRow("relative path") << "https://canvas.example.edu/a/b" << QByteArray("../c?x=1")
                                   << "https://canvas.example.edu/c?x=1";
    QTest::newRow("scheme-relative")
        << "https://canvas.example.edu/a" << QByteArray("//other.example/z")
        << "https://other.example/z";
    // The escape must survive as it is, neither decoded to a space nor encoded again to %2520.
    QTest::newRow("percent-encoded kept") << "https://canvas.example.edu/a" << QByteArray("/b%20c")
                                          << "https://canvas.example.edu/b%20c";
    QTest::newRow("https to http")
        << "https://canvas.example.edu/a" << QByteArray("http://canvas.example.edu/a") << QString();
    QTest::newRow("https to another scheme")
        << "https://canvas.example.edu/a" << QByteArray("ftp://canvas.example.edu/a") << QString();
    // Only leaving https is refused; moving from http up to https is allowed.
    QTest::newRow("http to https")
        << "http://canvas.example.edu/a" << QByteArray("https://canvas.example.edu/a")
        << "https://canvas.example.edu/a";
}

void TestAccessRules::redirectTarget() {
    QFETCH(QString, current);
    QFETCH(QByteArray, location);
    QFETCH(QString, target);
    if (target.isNull()) {
        try {
            AccessRules::redirectTarget(QUrl(current), location);
            QFAIL("the redirect was followed");
        } catch (const NetworkError& error) {
            // The code matters as well as the type, since NetworkError can carry other codes and a
            // different failure must not pass for a refusal.
            QCOMPARE(error.code(), QNetworkReply::InsecureRedirectError);
        }
        return;
    }
    QCOMPARE(AccessRules::redirectTarget(QUrl(current), location).toString(QUrl::FullyEncoded),
             target);
}

// No window is used, so the test runs without a display. The moc file is included below because
// the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestAccessRules)
#include "tst_access_rules.moc"
