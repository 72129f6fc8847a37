/*
 * Drives CanvasTransport through real requests to a local sandbox server and checks both what
 * comes back and what was sent. A test usually scripts answers for a path with failNext(), awaits
 * a transport coroutine, then compares the reply or exception with the requests the sandbox
 * recorded. Answers scripted for the same path are served in the order they were queued. One
 * sandbox serves the whole run, and init() wipes its scripts, records and latency before each
 * test. Replies the sandbox cannot produce come from HostileServer or a bare QTcpServer, while the
 * request gate and the JSON reader are also tested without a server.
 */
#include "await_task.h"
#include "canvas/canvas_errors.h"
#include "support/local_errors.h"
#include "canvas_sandbox.h"
#include "canvas/canvas_transport.h"
#include "support/failure_text.h"
#include "hostile_server.h"
#include "isolated_options.h"
#include "canvas/request_gate.h"
#include "app/server_info_notifier.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <set>

// QTest looks up a column's type in Qt's meta-type system, so types used in addColumn and QFETCH
// are declared here, at global scope and ahead of their first use.
Q_DECLARE_METATYPE(velmora::QueryParams)
Q_DECLARE_METATYPE(velmora::sandbox::Failure)
Q_DECLARE_METATYPE(velmora::test::HostileServer::Options)

using namespace velmora;
using velmora::sandbox::CanvasSandbox;
using velmora::sandbox::Failure;
using velmora::test::awaitTask;
using velmora::test::HostileServer;
using namespace std::chrono_literals;

namespace {

// A 200 page with the given JSON body and "link" header (none when empty).
Failure page(const QByteArray& body, const QByteArray& link = {}) {
    Failure failure = Failure::withStatus(200, body);
    if (!link.isEmpty())
        failure.headers.append({QByteArray("Link"), link});
    return failure;
}

// The location goes out exactly as given, so a relative one such as "/hop/c" is left for the
// transport to resolve against the address that answered.
Failure redirect(const QString& location) {
    Failure failure = Failure::withStatus(302, {});
    failure.headers.append({QByteArray("Location"), location.toUtf8()});
    return failure;
}

// Ids are compared as text, in list order and with duplicates kept; the paging test relies on both
// when it looks for reordered or repeated elements.
std::vector<std::string> idsOf(const std::vector<Json>& elements) {
    std::vector<std::string> ids;
    for (const Json& element : elements)
        ids.push_back(json::textForm(element, "id"));
    return ids;
}

// Gives one entry per request in order of arrival, not a joined string. The path carries no query,
// so a request for /t/one?x=1 appears as "/t/one".
QStringList joinedPaths(const QList<sandbox::RecordedRequest>& requests) {
    QStringList paths;
    for (const auto& request : requests)
        paths << request.path;
    return paths;
}

// Same JSON types all the way down (1 is not 1.0, an unsigned is not a
// signed integer), same member order, same values.
bool sameJson(const Json& a, const Json& b) {
    // The type has to be compared first because == on JSON numbers converts between them: 1 == 1.0
    // holds although the types differ.
    if (a.type() != b.type())
        return false;
    if (a.is_object()) {
        // The loop below tests only y against its end, so equal sizes are what keep x from running
        // past its own.
        if (a.size() != b.size())
            return false;
        auto x = a.items().begin();
        // Members are paired by position, so {"a":1,"b":2} and {"b":2,"a":1} already differ at the
        // first pair.
        for (auto y = b.items().begin(); y != b.items().end(); ++x, ++y) {
            if (x.key() != y.key() || !sameJson(x.value(), y.value()))
                return false;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!sameJson(a[i], b[i]))
                return false;
        }
        return true;
    }
    // -0.0 == 0.0 is true, so the sign bit is compared on its own; otherwise a reader that loses
    // the minus would go unnoticed.
    if (a.is_number_float())
        return std::signbit(a.get<double>()) == std::signbit(b.get<double>()) && a == b;
    return a == b;
}

// A Qt message handler is a plain function pointer and can hold no state, so the captured lines
// live here. Tests clear the list before they install the handler.
QStringList messages;
// Nothing is passed on to the previous handler, so log lines do not reach the test output while
// this one is installed.
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    messages << text;
}

} // namespace

// QTest runs a slot that has a "_data" partner once for each row of its table, with init() called
// before each of those runs. initTestCase() runs once, ahead of them all.
class TestCanvasTransport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void urlsAndQueries();

    void pagingBothStyles_data();
    void pagingBothStyles();
    void linkEdgeCases_data();
    void linkEdgeCases();
    void pagingThatNeverEndsFails_data();
    void pagingThatNeverEndsFails();
    void throttlingIsWaitedOut_data();
    void throttlingIsWaitedOut();
    void requestsInFlightAreBounded_data();
    void requestsInFlightAreBounded();
    void givenBackPlaceGoesOutFirst();
    void busySpansTheWholeWork_data();
    void busySpansTheWholeWork();
    void httpErrorRule_data();
    void httpErrorRule();
    void brokenReplies_data();
    void brokenReplies();
    void timeOut();
    void repliesThatNeverEnd_data();
    void repliesThatNeverEnd();

    void redirectsDecideTheTokenAtEveryHop();
    void redirectLimit();
    void tokenTrimmedAndNeverLogged();
    void unusableCredentialsSendNothing_data();
    void unusableCredentialsSendNothing();
    void untrustedCertificateFails();
    void repeatedHeaderLines();
    void charsetDecoding_data();
    void charsetDecoding();
    void bodyReadAsTheParserReadsIt_data();
    void bodyReadAsTheParserReadsIt();
    void multipartBodyOrder();
    void uploadSequence_data();
    void uploadSequence();

    void notifierWithoutCredentialsSendsNothing();
    void notifierForwardsWithItsCredentials();

private:
    // These are the credentials the sandbox accepts. Tests for padded or malformed ones build
    // their own from the same host and token.
    CanvasTransport::Credentials login() const { return {m_sandbox.host(), m_sandbox.token()}; }
    // Builds the address on the sandbox's Canvas host, the host for which the transport sends the
    // token.
    QUrl canvas(const QString& path, const QueryParams& query = {}) const {
        return CanvasAddress::url(m_sandbox.host(), path, query);
    }
    // The same kind of address as text, for use in a Location header.
    QString canvasText(const QString& path) const { return "https://" + m_sandbox.host() + path; }
    // Each call makes a new transport, so the gate's pace and the busy state of one test do not
    // reach the next. The options are the CA file that makes the sandbox's certificate acceptable,
    // the transfer time-out, three retries after throttling and the pause before a retry.
    std::unique_ptr<CanvasTransport> transport(std::chrono::milliseconds timeout = 20s) const {
        // Throttling is waited out after a few milliseconds here.
        return std::make_unique<CanvasTransport>(
            CanvasTransport::Options{m_sandbox.caFile(), timeout, 3, 5ms});
    }

    // Shared by all tests because it is started only once. Whatever a test scripts or records here
    // stays until it is cleared.
    CanvasSandbox m_sandbox;
};

// If a check fails in here, QTest runs none of the test functions, so a sandbox that cannot start
// is reported once and not by every test.
void TestCanvasTransport::initTestCase() {
    // A value inherited from the shell would make default-built transports accept that CA, and
    // untrustedCertificateFails() needs one that accepts none.
    qunsetenv("VELMORA_CA_FILE");
    // Moves the standard config and data locations to test directories, away from the user's own
    // files.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY2(m_sandbox.start(), qPrintable(m_sandbox.errorString()));
}

// Scripts can outlive their test. After "429 beyond the retries" the page queued behind the four
// throttled answers is still waiting, and it would answer the next row's first request for /t/two.
void TestCanvasTransport::init() {
    m_sandbox.clearFailures();
    m_sandbox.clearRequests();
    // Undoes the delay that busySpansTheWholeWork() sets.
    m_sandbox.setLatency(0);
}

void TestCanvasTransport::urlsAndQueries() {
    // A list value becomes one query item per entry under the same key, while a string becomes a
    // single item. The search term holds a blank, "&", "=" and a non-ASCII letter, which would
    // break the query apart if they were not encoded.
    const QueryParams query{{"state", QStringList{"active", "invited"}},
                            {"search_term", QString("a b&c=d/é")},
                            {"include", QStringList{"group"}},
                            {"per_page", QString("50")}};
    // What the server reads back: every value, in order, without brackets.
    auto client = transport();
    awaitTask(client->get(canvas("/api/v1/courses/31207/enrollments", query), login()));
    // value(0) yields an empty request when nothing arrived, so the comparisons below fail
    // normally instead of reading past the end of the list.
    const auto received = m_sandbox.requests().value(0).query;
    QCOMPARE(received.allQueryItemValues("state"), (QStringList{"active", "invited"}));
    QCOMPARE(received.queryItemValue("search_term", QUrl::FullyDecoded), QString("a b&c=d/é"));
    // Two items for state and one each for search_term, include and per_page make five; an
    // unencoded "&" in the search term would add a sixth.
    QCOMPARE(received.queryItems().size(), 5);
}

// The rows cover two ways of building next links. The test passes only a path and a query, so the
// transport has to cope with both without being told which one it meets.
void TestCanvasTransport::pagingBothStyles_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QueryParams>("query");

    QTest::newRow("bookmark: enrollments")
        << "/api/v1/courses/31207/enrollments"
        << QueryParams{{"state", QStringList{"active"}}, {"include", QStringList{"group_ids"}}};
    QTest::newRow("bookmark: submissions") << "/api/v1/courses/31207/students/submissions"
                                           << QueryParams{{"student_ids", QStringList{"all"}},
                                                          {"include", QStringList{"group"}},
                                                          {"workflow_state", QString("submitted")}};
    QTest::newRow("numbered: groups") << "/api/v1/courses/31207/groups" << QueryParams{};
    QTest::newRow("numbered: courses") << "/api/v1/courses" << QueryParams{};
}

void TestCanvasTransport::pagingBothStyles() {
    QFETCH(QString, path);
    QFETCH(QueryParams, query);
    auto client = transport();

    // One page holding everything is the reference; small pages must give the
    // same elements in the same order.
    QueryParams whole = query;
    whole.emplace_back("per_page", QString("100"));
    std::vector<Json> reference;
    for (const Json& element : awaitTask(client->getPaginated(canvas(path, whole), login())))
        reference.push_back(element);
    // Splits the list into several pages whatever its length. With 20 elements, 20 / 9 + 1 gives 3
    // per page.
    const std::size_t perPage = std::max<std::size_t>(1, reference.size() / 9 + 1);
    // Asks for more than three full pages, so that middle pages are covered as well as the first
    // and the last. With 20 elements and 3 per page, 20 > 9 holds.
    QVERIFY2(reference.size() > perPage * 3, "too little data to page");

    // Drops the record of the reference fetch, which would otherwise be counted as a page below.
    m_sandbox.clearRequests();
    QueryParams paged = query;
    paged.emplace_back("per_page", QString::number(perPage));
    const std::vector<Json> all = awaitTask(client->getPaginated(canvas(path, paged), login()));
    QCOMPARE(idsOf(all), idsOf(reference));
    const auto ids = idsOf(all);
    // Matching the reference does not rule out duplicates, since both lists could hold the same
    // one. A set keeps each id once, so equal sizes mean that no id is repeated.
    QCOMPARE(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
    const auto requests = m_sandbox.requests();
    // The page count rounded up: 20 elements at 3 per page give (20 + 2) / 3 = 7 requests. One
    // more would mean the transport asked again after the last page.
    QCOMPARE(std::size_t(requests.size()), (all.size() + perPage - 1) / perPage);
    // Pages reached through a next link must carry the token just like the first request.
    for (const auto& request : requests) {
        QCOMPARE(request.path, path);
        QCOMPARE(request.header("authorization"), "Bearer " + m_sandbox.token().toUtf8());
    }
}

// The rows fix how the "link" header is read. An address that must not be followed shows up as an
// extra path in "visited", or as extra elements.
void TestCanvasTransport::linkEdgeCases_data() {
    QTest::addColumn<QByteArray>("firstLink"); // the first page's "link" header
    QTest::addColumn<QByteArray>("firstBody");
    QTest::addColumn<QStringList>("visited"); // paths asked for, in order
    QTest::addColumn<int>("elements");

    // {H} stands for the sandbox's Canvas host. The first page is /t/one?x=1.
    QTest::newRow("no link header")
        << QByteArray() << QByteArray("[1,2]") << QStringList{"/t/one"} << 2;
    // Links are present, but none has rel="next", so the list is complete after one page.
    QTest::newRow("last page: no next")
        << QByteArray(
               R"(<https://{H}/t/one?x=1>; rel="current",<https://{H}/t/one?x=0>; rel="first")")
        << QByteArray("[1]") << QStringList{"/t/one"} << 1;
    // The next link has another path but the query x=1 that was just read. The equal query alone
    // ends the list, without an error.
    QTest::newRow("same query elsewhere ends paging")
        << QByteArray(R"(<https://{H}/t/two?x=1>; rel="next")") << QByteArray("[1]")
        << QStringList{"/t/one"} << 1;
    // An empty page ends the list even though a next link is offered, so /t/two is not requested.
    QTest::newRow("empty page with a next link")
        << QByteArray(R"(<https://{H}/t/two?x=2>; rel="next")") << QByteArray("[]")
        << QStringList{"/t/one"} << 0;
    // With two next links in one header the last one counts: /t/two is read and /t/three is not.
    QTest::newRow("later next followed")
        << QByteArray(
               R"(<https://{H}/t/three?x=3>; rel="next",<https://{H}/t/two?x=2>; rel="next")")
        << QByteArray("[1]") << QStringList{"/t/one", "/t/two"} << 2;
    // A next link is recognised only with a blank after the semicolon. Without it the page counts
    // as the last one.
    QTest::newRow("semicolon without blank") << QByteArray(R"(<https://{H}/t/two?x=2>;rel="next")")
                                             << QByteArray("[1]") << QStringList{"/t/one"} << 1;
    QTest::newRow("url cut at a comma")
        << QByteArray(R"(<https://{H}/t/three?ids=1,https://{H}/t/two?x=2>; rel="next")")
        << QByteArray("[1]") << QStringList{"/t/one", "/t/two"} << 2;
}

void TestCanvasTransport::linkEdgeCases() {
    QFETCH(QByteArray, firstLink);
    QFETCH(QByteArray, firstBody);
    QFETCH(QStringList, visited);
    QFETCH(int, elements);
    const QByteArray host = m_sandbox.host().toUtf8();

    // The pattern is matched against the path without its query, so it fits /t/one?x=1. replace()
    // works in place, hence the copy; an empty link stays empty and adds no header.
    m_sandbox.failNext("^/t/one$", page(firstBody, QByteArray(firstLink).replace("{H}", host)));
    // The second page ends the list (it points back at itself).
    m_sandbox.failNext("^/t/two$", page("[2]", "<https://" + host + "/t/two?x=2>; rel=\"next\""));
    // No row expects this page. It is scripted so that a wrongly followed link would succeed and
    // appear in the visited paths and the element count.
    m_sandbox.failNext("^/t/three$", page("[3]"));

    auto client = transport();
    const std::vector<Json> all =
        awaitTask(client->getPaginated(canvas("/t/one", {{"x", QString("1")}}), login()));
    QCOMPARE(int(all.size()), elements);
    // Shows where paging stopped, which the element count alone cannot: an extra request for an
    // empty page would leave the count unchanged.
    QCOMPARE(joinedPaths(m_sandbox.requests()), visited);
}

// In contrast to a next link with the page's own query, these links are errors: the whole call
// fails and the elements read so far are not returned.
void TestCanvasTransport::pagingThatNeverEndsFails_data() {
    QTest::addColumn<QByteArray>("oneLink"); // /t/one's next link; /t/two points back at /t/one
    QTest::addColumn<QStringList>("visited");
    // A piece of text that the error message must contain.
    QTest::addColumn<QString>("problem");

    // Page one (x=1) leads to page two (x=2), which leads back to x=1. That address has been read
    // before, so the third request is not sent.
    QTest::newRow("cycle between two pages")
        << QByteArray("https://{H}/t/two?x=2") << QStringList{"/t/one", "/t/two"} << "already read";
    // The address is refused before anything is sent, so only the first page is in the record.
    QTest::newRow("plain http next page")
        << QByteArray("http://{H}/t/two?x=2") << QStringList{"/t/one"} << "https";
    QTest::newRow("next page on another host")
        << QByteArray("https://127.0.0.2:1/t/two?x=2") << QStringList{"/t/one"} << "Canvas host";
}

void TestCanvasTransport::pagingThatNeverEndsFails() {
    QFETCH(QByteArray, oneLink);
    QFETCH(QStringList, visited);
    QFETCH(QString, problem);
    const QByteArray host = m_sandbox.host().toUtf8();
    const QByteArray link = "<" + QByteArray(oneLink).replace("{H}", host) + ">; rel=\"next\"";
    // A count of -1 keeps the answer in place for every request, so a transport that went on
    // following would keep circling between the two pages.
    m_sandbox.failNext("^/t/one$", page("[1]", link), -1);
    m_sandbox.failNext("^/t/two$", page("[2]", "<https://" + host + "/t/one?x=1>; rel=\"next\""),
                       -1);

    auto client = transport();
    try {
        awaitTask(client->getPaginated(canvas("/t/one", {{"x", QString("1")}}), login()));
        QFAIL("a list that never ends was accepted");
    } catch (const FormatError& error) {
        // The type alone does not tell a cycle from a refused address, since all the rows expect
        // FormatError; the text does.
        QVERIFY2(QString::fromUtf8(error.what()).contains(problem), error.what());
    }
    QCOMPARE(joinedPaths(m_sandbox.requests()), visited);
}

void TestCanvasTransport::throttlingIsWaitedOut_data() {
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<int>("times");  // how often the page is throttled
    QTest::addColumn<int>("status"); // 0: the list is read in the end

    QTest::newRow("429 once") << Failure::tooManyRequests() << 1 << 0;
    // This 403 is treated as throttling and retried like a 429. A 403 without the rate-limit
    // answer is a plain error, as httpErrorRule() shows.
    QTest::newRow("403 rate limit, three times") << Failure::rateLimited() << 3 << 0;
    // Four throttled answers use up the first attempt and its three retries, so the 429 itself
    // becomes the error.
    QTest::newRow("429 beyond the retries") << Failure::tooManyRequests() << 4 << 429;
}

void TestCanvasTransport::throttlingIsWaitedOut() {
    QFETCH(Failure, failure);
    QFETCH(int, times);
    QFETCH(int, status);
    const QByteArray host = m_sandbox.host().toUtf8();
    // The first page is answered normally and the throttling hits the second one, so the element
    // already read has to survive the retries.
    m_sandbox.failNext("^/t/one$", page("[1]", "<https://" + host + "/t/two?x=2>; rel=\"next\""));
    // The throttled answers are queued ahead of the page. With fewer than four of them a retry
    // reaches the page; with four it stays unused.
    m_sandbox.failNext("^/t/two$", failure, times);
    m_sandbox.failNext("^/t/two$", page("[2]"));

    auto client = transport();
    try {
        const auto all =
            awaitTask(client->getPaginated(canvas("/t/one", {{"x", QString("1")}}), login()));
        // A list that arrives in a row expecting an error fails here, because that row's status is
        // not 0.
        QCOMPARE(status, 0);
        QCOMPARE(all.size(), std::size_t(2));
    } catch (const HttpError& error) {
        QCOMPARE(error.status(), status);
    }
    // Asked again after each throttled answer, up to three times.
    QCOMPARE(m_sandbox.requests().size(), qsizetype(1 + std::min(times, 1 + 3) + (status == 0)));
}

// Each value picks a branch of the switch in busySpansTheWholeWork().
enum class Work { parallelGets, throttledGet, failedList, upload };
// The macro specialises a Qt template, so it has to stand at global scope, after the enum and
// before the table that uses it.
Q_DECLARE_METATYPE(Work)

void TestCanvasTransport::busySpansTheWholeWork_data() {
    QTest::addColumn<Work>("work");
    // The sandbox's answer delay in milliseconds for the row.
    QTest::addColumn<int>("latency");

    // Eight at once through a gate of three: some wait their turn.
    QTest::newRow("parallel requests") << Work::parallelGets << 20;
    // The pause before each retry is part of the wait.
    QTest::newRow("throttled request") << Work::throttledGet << 0;
    // Busy must end when the work ends in an exception too, not only when it succeeds.
    QTest::newRow("list that fails") << Work::failedList << 10;
    // Announce, then the file to the storage host: two steps, one spell.
    QTest::newRow("upload") << Work::upload << 10;
}

void TestCanvasTransport::busySpansTheWholeWork() {
    QFETCH(Work, work);
    QFETCH(int, latency);
    m_sandbox.setLatency(latency);
    auto client = transport();
    // Attached before any work starts, because the change to busy is signalled as soon as the
    // first request is made.
    QSignalSpy spy(client.get(), &CanvasTransport::busyChanged);
    QVERIFY(!client->busy());

    switch (work) {
    case Work::parallelGets: {
        std::vector<QCoro::Task<CanvasReply>> replies;
        // QCoro tasks start running when they are created, up to their first suspension. All eight
        // calls are therefore under way before the first is awaited, and busy() is already true on
        // the next line.
        for (int i = 0; i < 8; ++i)
            replies.push_back(client->get(canvas("/api/v1/users/self"), login()));
        QVERIFY(client->busy());
        for (auto& reply : replies)
            QCOMPARE(awaitTask(std::move(reply)).status, 200);
        break;
    }
    case Work::throttledGet: {
        // Three throttled answers and then the page: the last permitted retry succeeds, which
        // makes the four requests counted below.
        m_sandbox.failNext("^/t/slow$", Failure::tooManyRequests(), 3);
        m_sandbox.failNext("^/t/slow$", page("[2]"));
        auto reply = client->get(canvas("/t/slow"), login());
        QVERIFY(client->busy());
        QCOMPARE(awaitTask(std::move(reply)).status, 200);
        QCOMPARE(m_sandbox.requests().size(), 4);
        break;
    }
    case Work::failedList: {
        // Error statuses are thrown by getPaginated() as HttpError, while get() hands them back in
        // the reply.
        m_sandbox.failNext("^/t/gone$", Failure::withStatus(404, "{}"));
        auto list = client->getPaginated(canvas("/t/gone"), login());
        QVERIFY(client->busy());
        QVERIFY_THROWS_EXCEPTION(HttpError, awaitTask(std::move(list)));
        break;
    }
    case Work::upload: {
        // The lambda needs a name. Its coroutine reaches the captured variables through the lambda
        // object, which has to live until the task has finished.
        const auto upload = [&]() -> QCoro::Task<int> {
            // Built before the first wait: GCC 12 cannot keep string literals
            // of a braced list alive across a coroutine's suspension.
            FormFields announce;
            announce.emplace_back(QStringLiteral("name"), QStringLiteral("velmora_config.json"));
            announce.emplace_back(QStringLiteral("content_type"),
                                  QStringLiteral("application/json"));
            const CanvasReply announced = co_await client->postMultipart(
                canvas("/api/v1/courses/31188/files"), std::move(announce), {}, login());
            const Json ticket = announced.json();
            // The server names the fields to send back, so they are copied key by key in the order
            // received. A value that is not a string would throw in get<std::string>().
            FormFields fields;
            for (const auto& [key, value] : ticket["upload_params"].items())
                fields.emplace_back(QString::fromStdString(key),
                                    QString::fromStdString(value.get<std::string>()));
            std::vector<CanvasTransport::FilePart> files{
                {QStringLiteral("file"), QStringLiteral("velmora_config.json"),
                 QByteArrayLiteral("application/json"), QByteArrayLiteral("{}")}};
            // The credentials are passed for the storage host as well; the transport itself
            // decides by host whether the token goes along.
            const CanvasReply stored = co_await client->postMultipart(
                QUrl(QString::fromStdString(ticket["upload_url"].get<std::string>())),
                std::move(fields), std::move(files), login());
            co_return stored.status;
        };
        auto running = upload();
        QVERIFY(client->busy());
        const int status = awaitTask(std::move(running));
        // Storing the file may be answered with 201 or with a redirect. The redirect of a POST is
        // not followed, so its 3xx status arrives here and counts as success.
        QVERIFY2(status >= 200 && status < 400, qPrintable(QString::number(status)));
        break;
    }
    }

    // Told once on, once off: nothing in between, however many requests ran.
    QTRY_VERIFY(!client->busy());
    // Busy may fall shortly after the task has returned, hence the poll above. Exactly two signals
    // also mean that the moment between the upload's two requests did not count as idle.
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
}

void TestCanvasTransport::requestsInFlightAreBounded_data() {
    QTest::addColumn<int>("limit");
    // "X-Rate-Limit-Remaining" of an earlier reply; empty: as the sandbox says.
    QTest::addColumn<QByteArray>("remaining");
    // How many of eight simultaneous requests may reach the server before the first answer.
    QTest::addColumn<int>("inFlight");

    QTest::newRow("one") << 1 << QByteArray() << 1;
    QTest::newRow("the default") << CanvasTransport::defaultRequestsInFlight << QByteArray() << 3;
    QTest::newRow("six") << 6 << QByteArray() << 6;
    // Limits outside 1 to 6 are clamped rather than refused: 9 acts as 6, and 0 in the next row
    // acts as 1.
    QTest::newRow("above the range") << 9 << QByteArray() << 6;
    QTest::newRow("below the range") << 0 << QByteArray() << 1;
    // One reply that reports little quota left slows the transport to a single request at a time,
    // although the limit is set to 4.
    QTest::newRow("quota runs low") << 4 << QByteArray("12.5") << 1;
    QTest::newRow("throttled") << 4 << QByteArray("throttled") << 1;
    // The header is a decimal number. An ample value leaves the configured limit of 4 in force.
    QTest::newRow("quota ample") << 4 << QByteArray("650.000") << 4;
}

void TestCanvasTransport::requestsInFlightAreBounded() {
    QFETCH(int, limit);
    QFETCH(QByteArray, remaining);
    QFETCH(int, inFlight);
    auto client = transport();
    client->setRequestsInFlight(limit);
    if (remaining == "throttled") {
        // Throttled beyond the retries: the reply goes back, the pace stays slow.
        m_sandbox.failNext("^/api/v1/users/self$", Failure::tooManyRequests(), 4);
        // The four 429 answers cover the first attempt and three retries. get() then returns the
        // last one as a reply and does not throw.
        QCOMPARE(awaitTask(client->get(canvas("/api/v1/users/self"), login())).status, 429);
    } else if (!remaining.isEmpty()) {
        // Only the header is set on this failure, so the sandbox still gives its normal answer
        // with status 200, now with the quota from the row.
        Failure quota;
        quota.headers.append({QByteArray("X-Rate-Limit-Remaining"), remaining});
        m_sandbox.failNext("^/api/v1/users/self$", quota);
        QCOMPARE(awaitTask(client->get(canvas("/api/v1/users/self"), login())).status, 200);
    }

    // Eight requests at once, each answered after a while: only the first
    // few reach the server before the first answer.
    auto batch = [&](int expected) {
        // The request that set the pace must not be counted in the batch.
        m_sandbox.clearRequests();
        // The delay applies to every request of the batch, including those that have to wait for a
        // place first.
        m_sandbox.failNext("^/api/v1/courses$", Failure::delayed(400), -1);
        std::vector<QCoro::Task<CanvasReply>> requests;
        for (int i = 0; i < 8; ++i)
            requests.push_back(client->get(canvas("/api/v1/courses"), login()));
        // 200 ms is long enough for the first requests to arrive and only half of the 400 ms
        // delay, so no answer has yet freed a place when they are counted.
        QTest::qWait(200);
        QCOMPARE(m_sandbox.requests().size(), qsizetype(expected));
        for (auto& request : requests)
            QCOMPARE(awaitTask(std::move(request)).status, 200);
        // The waiting requests were held back, not dropped: in the end all eight arrived.
        QCOMPARE(m_sandbox.requests().size(), qsizetype(8));
        QCOMPARE(client->gate().inFlight(), 0);
        // The endless delay script would otherwise remain queued when a second batch scripts its
        // own.
        m_sandbox.clearFailures();
    };
    // In the row "quota runs low" this batch sees one request in flight, and the second batch
    // below sees clamp(4, 1, 6) = 4 again. Rows that are slow only through their own limit have no
    // "remaining" value and stop here.
    batch(inFlight);
    // Replies with the sandbox's ample quota bring back the full pace.
    if (inFlight == 1 && !remaining.isEmpty())
        batch(std::clamp(limit, 1, 6));
}

// A place given back goes to the waiting request before the holder goes on
// with its reply, so that parsing one page does not hold the next request up.
void TestCanvasTransport::givenBackPlaceGoesOutFirst() {
    RequestGate gate(1);
    QStringList order;
    auto holder = [&]() -> QCoro::Task<> {
        RequestGate::Pass pass = co_await gate.enter();
        // Keeps the only place taken while the waiter is started and has to queue.
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        // Awaiting giveBack() lets the waiting coroutine run before this one continues. If it
        // merely released the place, "holder goes on" would come first.
        co_await pass.giveBack();
        order << "holder goes on";
    };
    auto waiter = [&]() -> QCoro::Task<> {
        // This pass is not given back explicitly. Its destruction at the end of the coroutine
        // frees the place, which the inFlight() check below confirms.
        const RequestGate::Pass pass = co_await gate.enter();
        order << "waiter sends";
    };
    // The order of these two lines matters. Both tasks start at once, so the holder takes the only
    // place and the waiter is queued before either is awaited.
    QCoro::Task<> first = holder();
    QCoro::Task<> second = waiter();
    QCOMPARE(gate.waiting(), 1);
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    QCOMPARE(order, QStringList({"waiter sends", "holder goes on"}));
    QCOMPARE(gate.inFlight(), 0);

    // Nobody waiting: giving back goes on at once.
    auto alone = [&]() -> QCoro::Task<bool> {
        RequestGate::Pass pass = co_await gate.enter();
        bool done = false;
        // Giving back runs in a task of its own so that the caller can see whether it finished
        // without suspending.
        auto give = [&]() -> QCoro::Task<> {
            co_await pass.giveBack();
            done = true;
        };
        QCoro::Task<> giving = give();
        // If giveBack() did not suspend, the inner task has already run to its end when it was
        // created, and done is true here.
        const bool atOnce = done;
        // Awaited in either case, because the inner task refers to pass and done, which live in
        // this coroutine's frame.
        co_await std::move(giving);
        co_return atOnce;
    };
    QVERIFY(awaitTask(alone()));
    QCOMPARE(gate.inFlight(), 0);
}

void TestCanvasTransport::httpErrorRule_data() {
    QTest::addColumn<bool>("onFirstPage");
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<int>("status"); // 0: an empty list, no error
    QTest::addColumn<QString>("message");

    // A 404 is an error on whichever page it occurs. It is neither read as an empty list nor as
    // the end of paging.
    QTest::newRow("404 on the first page")
        << true << Failure::notFound() << 404 << "The specified resource does not exist.";
    QTest::newRow("404 on a later page")
        << false << Failure::notFound() << 404 << "The specified resource does not exist.";
    QTest::newRow("invalid token")
        << true << Failure::invalidToken() << 401 << "Invalid access token.";
    QTest::newRow("not authorized")
        << true << Failure::unauthorized() << 401 << "user not authorized to perform that action";
    // A 403 alone is not taken for throttling, so there is no retry and the server's message is
    // reported.
    QTest::newRow("forbidden, not throttled")
        << false << Failure::withStatus(403, R"({"errors":[{"message":"forbidden"}]})") << 403
        << "forbidden";
    QTest::newRow("server error") << false << Failure::serverError() << 500 << "An error occurred.";
    // Here "errors" is an object keyed by parameter, not a list of messages as in the 403 row. The
    // text has to be found in both shapes.
    QTest::newRow("bad parameter")
        << true
        << Failure::withStatus(400,
                               R"({"errors":{"graded_since":"Invalid datetime for graded_since"}})")
        << 400 << "Invalid datetime for graded_since";
}

void TestCanvasTransport::httpErrorRule() {
    QFETCH(bool, onFirstPage);
    QFETCH(Failure, failure);
    QFETCH(int, status);
    QFETCH(QString, message);
    const QByteArray host = m_sandbox.host().toUtf8();

    if (onFirstPage) {
        m_sandbox.failNext("^/t/one$", failure);
    } else {
        // The first page succeeds, so an error on the second one shows that a partly read list is
        // not returned as if it were whole.
        m_sandbox.failNext("^/t/one$",
                           page("[1]", "<https://" + host + "/t/two?x=2>; rel=\"next\""));
        m_sandbox.failNext("^/t/two$", failure);
    }
    auto client = transport();
    try {
        const auto all =
            awaitTask(client->getPaginated(canvas("/t/one", {{"x", QString("1")}}), login()));
        QCOMPARE(status, 0);
        QVERIFY(all.empty());
    } catch (const HttpError& error) {
        QCOMPARE(error.status(), status);
        // The message may hold more than the server's text, so only its presence is required.
        QVERIFY2(error.message().contains(message), qPrintable(error.message()));
    }
}

void TestCanvasTransport::brokenReplies_data() {
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("error");

    QTest::newRow("broken JSON") << Failure::brokenJsonBody() << "FormatError";
    // This body is valid JSON, but a paginated call needs an array on each page.
    QTest::newRow("not an array") << page(R"({"id":1})") << "FormatError";
    // The connection breaks after the reply has begun. This counts as a network failure, not as a
    // malformed body.
    QTest::newRow("connection dropped mid-body") << Failure::droppedMidBody() << "NetworkError";
    // The bracket of the IPv6 address is not closed, so the next link is no valid address. Paging
    // must fail and not end quietly with one element.
    QTest::newRow("malformed next URL")
        << page("[1]", R"(<https://[::1/t?page=2>; rel="next")") << "FormatError";
}

void TestCanvasTransport::brokenReplies() {
    QFETCH(Failure, failure);
    QFETCH(QString, error);
    m_sandbox.failNext("/groups$", failure);
    auto client = transport();
    const QUrl url = canvas("/api/v1/courses/31207/groups", {{"per_page", QString("5")}});
    try {
        awaitTask(client->getPaginated(url, login()));
        QFAIL("no error");
    } catch (const FormatError&) {
        QCOMPARE(QString("FormatError"), error);
    } catch (const NetworkError& e) {
        QCOMPARE(QString("NetworkError"), error);
        // TimeoutError is a kind of NetworkError and would land in this handler too. None of the
        // rows is meant to end in a time-out.
        QVERIFY(!dynamic_cast<const TimeoutError*>(&e));
    }
}

void TestCanvasTransport::timeOut() {
    m_sandbox.failNext("^/api/v1/users/self$", Failure::hanging());
    // A short limit of its own keeps the test quick; transport() would otherwise allow 20 s.
    auto client = transport(400ms);
    QElapsedTimer clock;
    clock.start();
    QVERIFY_THROWS_EXCEPTION(TimeoutError,
                             awaitTask(client->get(canvas("/api/v1/users/self"), login())));
    // The lower bound lies a little under 400 ms to allow for coarse timers. The upper one is
    // generous, for slow machines, and still far from waiting without end.
    QVERIFY2(clock.elapsed() >= 350 && clock.elapsed() < 10000,
             qPrintable(QString::number(clock.elapsed())));

    // A slow reply that keeps within the limit is not cut off.
    m_sandbox.failNext("^/api/v1/users/self$", Failure::delayed(150));
    QCOMPARE(awaitTask(client->get(canvas("/api/v1/users/self"), login())).status, 200);
    QCOMPARE(client->transferTimeout(), 400ms);
    // The default used when no options are given.
    QCOMPARE(CanvasTransport().transferTimeout(), 60s);
}

void TestCanvasTransport::repliesThatNeverEnd_data() {
    using Reply = HostileServer::Reply;
    QTest::addColumn<HostileServer::Options>("server");
    // Empty: the reply is taken whole.
    QTest::addColumn<QString>("message");

    // Has to equal the maxReplyBytes set in the test below, because the rows lie exactly at this
    // size or one byte above it.
    constexpr qint64 cap = 64 * 1024;
    const QString tooLarge = "the server's reply was too large (more than 64 kB)";
    const QString late = "the server did not answer in time";
    // Held back, the body would reach no size: only the length tells.
    QTest::newRow("announced past the cap")
        << HostileServer::Options{Reply::page, cap + 1, 0ms, true} << tooLarge;
    // The cap is inclusive: 65536 bytes are accepted, and 65537 in the row before are not.
    QTest::newRow("at the cap") << HostileServer::Options{Reply::page, cap} << QString();
    QTest::newRow("no length, body never ends")
        << HostileServer::Options{Reply::endlessBody} << tooLarge;
    QTest::newRow("chunks never end") << HostileServer::Options{Reply::endlessChunks} << tooLarge;
    // The cap applies to the expanded body. Counting only the bytes on the wire would let a small
    // compressed reply grow without limit.
    QTest::newRow("compressed, expands past the cap")
        << HostileServer::Options{Reply::compressed, cap + 1} << tooLarge;
    QTest::newRow("compressed, expands to the cap")
        << HostileServer::Options{Reply::compressed, cap} << QString();
    // Far past the point where Qt starts to check the expansion itself.
    QTest::newRow("compressed, expands to 32 MB")
        << HostileServer::Options{Reply::compressed, 32 * 1024 * 1024} << tooLarge;
    // Qt's error for it comes with the status 200.
    QTest::newRow("not what it says it is")
        << HostileServer::Options{Reply::brokenCompressed}
        << "the server's reply cannot be read (the body does not expand as its "
           "Content-Encoding says)";
    // A byte every 40 ms keeps clear of the transfer time-out; only the
    // deadline ends these.
    QTest::newRow("head trickles in")
        << HostileServer::Options{Reply::trickledHead, 0, 40ms} << late;
    // 1000 bytes at one per 40 ms would take 40 s, far beyond the 600 ms deadline, though no
    // single gap comes near the transfer time-out.
    QTest::newRow("body trickles in")
        << HostileServer::Options{Reply::trickledBody, 1000, 40ms} << late;
    // Each hop is whole in 360 ms, within the deadline; together they are not.
    QTest::newRow("redirects trickle in")
        << HostileServer::Options{Reply::trickledRedirects, 9, 40ms} << late;
    // 5 bytes at 40 ms take about 200 ms, so a slow reply that stays within the deadline is still
    // taken whole.
    QTest::newRow("quick trickle within the deadline")
        << HostileServer::Options{Reply::trickledBody, 5, 40ms} << QString();
}

void TestCanvasTransport::repliesThatNeverEnd() {
    QFETCH(HostileServer::Options, server);
    QFETCH(QString, message);
    HostileServer hostile(server);
    QVERIFY(hostile.listen());
    // The transfer time-out of 3 s lies well above the 600 ms deadline, so the elapsed time tells
    // which of the two ended a request.
    CanvasTransport::Options options{m_sandbox.caFile(), 3s, 3, 5ms};
    options.requestDeadline = 600ms;
    options.maxReplyBytes = 64 * 1024;
    CanvasTransport client(options);

    QElapsedTimer clock;
    clock.start();
    try {
        // std::nullopt makes this a request without credentials, so no Canvas host or token is
        // involved.
        const CanvasReply reply = awaitTask(client.get(hostile.url("/hop/0"), std::nullopt));
        QVERIFY2(message.isEmpty(), qPrintable(QString("the reply was taken whole: %1 %2 bytes")
                                                   .arg(reply.status)
                                                   .arg(reply.body.size())));
        QCOMPARE(reply.status, 200);
        // For the compressed row this compares the expanded body, so the content must be right and
        // not just its length.
        QCOMPARE(reply.body, HostileServer::pageBytes(server.size, 0, server.size));
    } catch (const std::exception&) {
        // Errors of different types end up here, so the rows are told apart by their text. A
        // failure in a row that expects success is compared with an empty message and fails.
        QCOMPARE(failureText(std::current_exception()), message);
    }
    // Ended by the cap or the deadline, never by the 3 s transfer time-out.
    QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
    // The size is known before the reply would be whole.
    if (message.startsWith("the server's reply was too large"))
        QVERIFY2(clock.elapsed() < 600, qPrintable(QString::number(clock.elapsed())));

    // The defaults.
    const CanvasTransport plain;
    // Read from a transport built without options, since the one above overrides both values.
    QCOMPARE(plain.requestDeadline(), 80s);
    QCOMPARE(plain.maxReplyBytes(), 64 * 1024 * 1024);
}

// The transport follows redirects and decides anew at each address whether the token goes along:
// it is dropped on leaving the Canvas host and sent again on return.
void TestCanvasTransport::redirectsDecideTheTokenAtEveryHop() {
    const QString storage = "https://" + m_sandbox.uploadHost();
    // Canvas -> storage -> storage -> Canvas.
    m_sandbox.failNext("^/hop/a$", redirect(storage + "/hop/b"));
    m_sandbox.failNext("^/hop/b$", redirect("/hop/c")); // relative: stays on storage
    m_sandbox.failNext("^/hop/c$", redirect(canvasText("/hop/d")));
    m_sandbox.failNext("^/hop/d$", page(R"({"done":true})"));

    auto client = transport();
    const CanvasReply reply = awaitTask(client->get(canvas("/hop/a"), login()));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.url, QUrl(canvasText("/hop/d")));
    QCOMPARE(reply.json()["done"], Json(true));

    const auto requests = m_sandbox.requests();
    QCOMPARE(joinedPaths(requests), (QStringList{"/hop/a", "/hop/b", "/hop/c", "/hop/d"}));
    QVERIFY(requests[0].hasHeader("authorization"));
    QVERIFY(!requests[1].hasHeader("authorization"));
    QVERIFY(!requests[2].hasHeader("authorization"));
    // The token is back after two hops without it, so leaving the Canvas host once does not strip
    // it for the rest of the chain.
    QCOMPARE(requests[3].header("authorization"), "Bearer " + m_sandbox.token().toUtf8());
    QCOMPARE(requests[1].host, m_sandbox.uploadHost());

    // A real file download: the Canvas address hands over to the storage host.
    m_sandbox.clearRequests();
    const CanvasReply files = awaitTask(client->get(
        canvas("/api/v1/courses/31207/files", {{"search_term", QString("velmora")}}), login()));
    std::string fileId;
    for (const Json& file : files.json())
        if (file["filename"] == "velmora_config.json")
            fileId = json::textForm(file, "id");
    QVERIFY(!fileId.empty());
    const Json meta =
        awaitTask(client->get(canvas("/api/v1/files/" + QString::fromStdString(fileId)), login()))
            .json();
    const CanvasReply download = awaitTask(
        client->get(QUrl(QString::fromStdString(meta["url"].get<std::string>())), login()));
    QCOMPARE(download.status, 200);
    QCOMPARE(download.url.authority(), m_sandbox.uploadHost());
    // The token must be present exactly on requests to the Canvas host. Comparing the two
    // conditions catches both a missing token and one sent to storage.
    for (const auto& request : m_sandbox.requests())
        QCOMPARE(request.hasHeader("authorization"), request.host == m_sandbox.host());
    // The file list, the file's details, its download address and the storage address it leads to
    // make at least four requests, so the loop above has seen both hosts.
    QVERIFY(m_sandbox.requests().size() >= 4);
}

void TestCanvasTransport::redirectLimit() {
    auto client = transport();
    // Five redirects are followed...
    for (int i = 0; i < 5; ++i)
        m_sandbox.failNext(QString("^/loop/%1$").arg(i),
                           redirect(canvasText(QString("/loop/%1").arg(i + 1))));
    // /loop/0 to /loop/4 redirect, so this page is reached with the fifth and last permitted
    // redirect.
    m_sandbox.failNext("^/loop/5$", page("[]"));
    QCOMPARE(awaitTask(client->get(canvas("/loop/0"), login())).status, 200);

    // ...the sixth is not.
    m_sandbox.clearRequests();
    // Redirects to itself without end, so only the transport's own limit can stop it.
    m_sandbox.failNext("^/spin$", redirect(canvasText("/spin")), -1);
    try {
        awaitTask(client->get(canvas("/spin"), login()));
        QFAIL("followed a redirect loop");
    } catch (const NetworkError& error) {
        QCOMPARE(error.code(), QNetworkReply::TooManyRedirectsError);
    }
    // The original request and five followed redirects. The sixth redirect answer raises the error
    // and causes no further request.
    QCOMPARE(m_sandbox.requests().size(), 6);
}

void TestCanvasTransport::tokenTrimmedAndNeverLogged() {
    // The request lines are debug output, so the category has to be switched on or there would be
    // nothing to search for the token.
    QLoggingCategory::setFilterRules("velmora.network.debug=true");
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);

    auto client = transport();
    // Blanks, tabs and line breaks around the token are trimmed. Inside it, as in
    // unusableCredentialsSendNothing(), a line break is refused.
    const CanvasTransport::Credentials padded{m_sandbox.host(), " \t" + m_sandbox.token() + " \n"};
    const CanvasReply reply = awaitTask(client->get(canvas("/api/v1/users/self"), padded));
    // A request that times out is included so that the lines logged for a failure are searched as
    // well.
    m_sandbox.failNext("^/api/v1/users/self$", Failure::hanging());
    auto impatient = transport(200ms);
    QVERIFY_THROWS_EXCEPTION(TimeoutError,
                             awaitTask(impatient->get(canvas("/api/v1/users/self"), padded)));

    // Put back before the checks below, since a failing check returns at once and would leave the
    // capturing handler installed.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules("velmora.network.debug=false");

    QCOMPARE(reply.status, 200);
    QCOMPARE(m_sandbox.requests().value(0).header("authorization"),
             "Bearer " + m_sandbox.token().toUtf8());
    QVERIFY(m_sandbox.requests().value(0).header("user-agent").startsWith("Velmora/"));
    // Without captured lines the loop below would pass without having checked anything.
    QVERIFY2(messages.size() >= 2, "request lines are logged");
    for (const QString& message : std::as_const(messages))
        QVERIFY2(!message.contains(m_sandbox.token()), qPrintable(message));
}

void TestCanvasTransport::unusableCredentialsSendNothing_data() {
    // %1 stands for the sandbox's host or token.
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("token");

    // Unlike padding at the ends, this line break has text behind it, so trimming cannot remove
    // it. Sent as it stands, it would begin a header line of its own.
    QTest::newRow("CR LF in the token") << "%1"
                                        << "%1\r\nX-Injected: 1";
    QTest::newRow("LF in the token") << "%1"
                                     << "%1\nX-Injected: 1";
    QTest::newRow("control character in the token") << "%1"
                                                    << "%1\x01";
    // In an address the part before "@" is user info. The text begins with one host name while the
    // request would go to the sandbox, so it is refused.
    QTest::newRow("user info naming the sandbox") << "canvas.example.edu@%1"
                                                  << "%1";
    QTest::newRow("user and password") << "user:secret@%1"
                                       << "%1";
    // The host must be a bare host with an optional port; a path after it is refused and not cut
    // off.
    QTest::newRow("path after the host") << "%1/api/v1"
                                         << "%1";
}

void TestCanvasTransport::unusableCredentialsSendNothing() {
    QFETCH(QString, host);
    QFETCH(QString, token);
    const CanvasTransport::Credentials credentials{host.arg(m_sandbox.host()),
                                                   token.arg(m_sandbox.token())};
    auto client = transport();
    // A generic lambda, because the calls below return tasks with different result types. The
    // outcome becomes text, so that a refusal can be told from another error and from a request
    // that went through.
    const auto refusal = [](auto task) -> QString {
        try {
            awaitTask(std::move(task));
        } catch (const InvalidCredentials& error) {
            return QStringLiteral("refused: ") + error.what();
        } catch (const std::exception& error) {
            return QStringLiteral("other error: ") + error.what();
        }
        return QStringLiteral("sent");
    };

    // Addresses on the sandbox itself: only the credentials stop them.
    const QStringList refusals{
        refusal(client->get(canvas("/api/v1/users/self"), credentials)),
        refusal(client->getPaginated(canvas("/api/v1/courses"), credentials)),
        refusal(client->postMultipart(canvas("/x"), {{"name", "a"}}, {}, credentials)),
        // Another host: no token would go there, yet nothing is sent either.
        refusal(client->get(QUrl("https://127.0.0.1:" + m_sandbox.host().section(':', -1) + "/x"),
                            credentials)),
    };
    for (const QString& refused : refusals) {
        QVERIFY2(refused.startsWith(QLatin1String("refused: ")), qPrintable(refused));
        // The message may say what is wrong but must not quote the token.
        QVERIFY(!refused.contains(m_sandbox.token()));
    }
    // Gives a request sent by mistake time to arrive; counting at once could miss it.
    QTest::qWait(100);
    QCOMPARE(m_sandbox.requests().size(), 0);
}

void TestCanvasTransport::untrustedCertificateFails() {
    CanvasTransport strict; // no CA file, no VELMORA_CA_FILE
    try {
        awaitTask(strict.get(canvas("/api/v1/users/self"), login()));
        QFAIL("accepted an untrusted certificate");
    } catch (const NetworkError& error) {
        // The code tells a rejected certificate from other network errors, such as a server that
        // cannot be reached.
        QCOMPARE(error.code(), QNetworkReply::SslHandshakeFailedError);
    }
    // The TLS handshake fails before any HTTP is exchanged, so neither the path nor the token has
    // left the client.
    QVERIFY(m_sandbox.requests().isEmpty());

    // The opt-in through the environment, read at construction.
    qputenv("VELMORA_CA_FILE", m_sandbox.caFile().toLocal8Bit());
    CanvasTransport trusting;
    // Cleared before the request is made, so the request succeeds only if the constructor has
    // already read the variable. It also keeps later transports from picking it up.
    qunsetenv("VELMORA_CA_FILE");
    QCOMPARE(awaitTask(trusting.get(canvas("/api/v1/users/self"), login())).status, 200);
}

void TestCanvasTransport::repeatedHeaderLines() {
    // A plain HTTP server that sends "link" on two lines, which the sandbox
    // cannot do.
    QTcpServer server;
    // With no port given the system picks a free one, which is read back for the base address.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QByteArray base = "http://127.0.0.1:" + QByteArray::number(server.serverPort());
    QList<QByteArray> asked;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
            const QByteArray request = socket->readAll();
            // The second word of the request line: "GET /list?page=1 HTTP/1.1" gives
            // "/list?page=1".
            const QByteArray target = request.split(' ').value(1);
            asked << target;
            const QByteArray body = target.contains("page=2") ? "[3]" : "[1,2]";
            QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                              "Content-Length: " +
                              QByteArray::number(body.size()) + "\r\n";
            // The first page sends both names twice, interleaved and with "link" in two spellings.
            // Header names ignore case, so both spellings have to be joined under one name.
            if (!target.contains("page=2"))
                head += "Link: <" + base +
                        "/list?page=1>; rel=\"current\"\r\n"
                        "X-Multi: one\r\n"
                        "LINK: <" +
                        base +
                        "/list?page=2>; rel=\"next\"\r\n"
                        "X-Multi: two\r\n";
            socket->write(head + "\r\n" + body);
        });
    });

    auto client = transport();
    // The next link of the second "LINK" line is found, and refused: it is
    // plain http, off the Canvas host.
    try {
        // The failure is itself the evidence: the transport can only refuse the address of page 2
        // if it has read the second of the two lines.
        awaitTask(client->getPaginated(QUrl::fromEncoded(base + "/list?page=1"), login()));
        QFAIL("a plain http next page was followed");
    } catch (const FormatError& error) {
        QVERIFY2(QByteArray(error.what()).contains("/list?page=2"), error.what());
    }
    // The next link was refused before a connection was made, so page 2 was not requested.
    QCOMPARE(asked, (QList<QByteArray>{"/list?page=1"}));
    const CanvasReply reply =
        awaitTask(client->get(QUrl::fromEncoded(base + "/list?page=1"), login()));
    // Qt joins repeated lines with ", "; the link values split the same way.
    QCOMPARE(reply.header("x-multi"), QByteArray("one, two"));
    QVERIFY(reply.header("link").contains("rel=\"next\""));
}

void TestCanvasTransport::charsetDecoding_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    // The string in the JSON list; a null string when the body is not JSON.
    QTest::addColumn<QString>("element");

    const QString name = QString::fromUtf8("Zoé Müller");
    const QString list = "[\"" + name + "\"]";
    const QByteArray utf8 = list.toUtf8();
    // What text() gives for UTF-8 bytes read as Latin-1: "é" is two bytes, C3 A9, and turns into
    // the two characters "Ã©".
    const QString misread = QString::fromLatin1(utf8);
    QTest::newRow("utf-8") << QByteArray("application/json; charset=utf-8") << utf8 << list << name;
    QTest::newRow("quoted, upper case")
        << QByteArray("application/json; Charset=\"UTF-8\"") << utf8 << list << name;
    // JSON is UTF-8 whatever the charset says; only text() follows it.
    QTest::newRow("utf-8, none named") << QByteArray("application/json") << utf8 << misread << name;
    QTest::newRow("utf-8, named latin-1")
        << QByteArray("application/json; charset=ISO-8859-1") << utf8 << misread << name;
    QTest::newRow("utf-8, unknown charset")
        << QByteArray("application/json; charset=x-no-such-set") << utf8 << misread << name;
    // The JSON reader skips the mark, while text() keeps its three bytes as three Latin-1
    // characters.
    const QByteArray bom = "\xef\xbb\xbf";
    QTest::newRow("utf-8 with byte order mark, none named")
        << QByteArray("application/json") << bom + utf8 << QString::fromLatin1(bom + utf8) << name;
    // Here "é" is the single byte E9, which is not valid UTF-8. text() decodes it as the charset
    // says, but reading it as JSON fails.
    QTest::newRow("latin-1 bytes") << QByteArray("application/json; charset=ISO-8859-1")
                                   << list.toLatin1() << list << QString();
    // Each UTF-16 unit takes two bytes, hence the doubled size. text() reads it, and JSON reading
    // fails as for Latin-1.
    QTest::newRow("utf-16") << QByteArray("application/json; charset=utf-16le")
                            << QByteArray(reinterpret_cast<const char*>(list.utf16()),
                                          list.size() * 2)
                            << list << QString();
}

void TestCanvasTransport::charsetDecoding() {
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QFETCH(QString, element);

    Failure failure = page(body);
    // Replaces the whole header list, so the row's Content-Type is the one that is sent.
    failure.headers = {{"Content-Type", contentType}, {"X-Extra-Header", "yes"}};
    // Two answers are needed, one for get() and one for getPaginated(), whether the row succeeds
    // or fails.
    m_sandbox.failNext("^/t/text$", failure, 2);
    auto client = transport();
    const CanvasReply reply = awaitTask(client->get(canvas("/t/text"), login()));
    QCOMPARE(reply.text(), text);
    QCOMPARE(reply.header("x-extra-header"), QByteArray("yes"));
    QCOMPARE(reply.header("content-type"), contentType);
    // Lists are read the same way.
    if (element.isNull()) {
        // The body is parsed when json() is called, not when the reply arrives, so get() succeeded
        // and only this call throws.
        QVERIFY_THROWS_EXCEPTION(FormatError, reply.json());
        QVERIFY_THROWS_EXCEPTION(FormatError,
                                 awaitTask(client->getPaginated(canvas("/t/text"), login())));
        return;
    }
    QCOMPARE(QString::fromStdString(reply.json().at(0).get<std::string>()), element);
    const auto all = awaitTask(client->getPaginated(canvas("/t/text"), login()));
    QCOMPARE(QString::fromStdString(all.at(0).get<std::string>()), element);
}

// A reply's body goes through a reader of its own that must give exactly what
// json::parse gives, and fail exactly where it fails.
void TestCanvasTransport::bodyReadAsTheParserReadsIt_data() {
    QTest::addColumn<QByteArray>("body");

    const auto row = [](const char* name, const QByteArray& body) {
        QTest::newRow(name) << body;
    };
    row("submission page",
        R"([{"id":900001,"assignment_id":4711,"user_id":50501,"grade":null,"score":null,)"
        R"("submitted_at":"2026-02-10T09:15:00Z","late":false,"excused":null,)"
        R"("group":{"id":null,"name":null},"attempt":1,"body":"<p>x</p>"},)"
        R"({"id":900002,"points_deducted":0.5,"group":{"id":7,"name":"G 1"}}])");
    row("empty containers", R"({"a":{},"b":[],"c":[{}],"d":[[]]})");
    row("blanks everywhere", " \t\r\n{ \"a\" : [ 1 , 2 ] ,\n\"b\" :\t{ } }\n ");
    row("scalars", R"([true,false,null,"",0])");
    row("escapes", R"(["\"\\\/\b\f\n\r\t","\u00e9\u20ac","\ud83d\ude00","a\u0000b"])");
    row("raw UTF-8", "[\"M\xc3\xbcller \xe2\x82\xac \xf0\x9f\x98\x80\"]");
    row("integers", "[0,-0,1,-1,9223372036854775807,-9223372036854775808]");
    // These are 2^63, 2^64 - 1 and 2^64: just past the signed range, the top of the unsigned range
    // and one beyond it. The number type chosen has to agree as well as the value.
    row("unsigned and beyond", "[9223372036854775808,18446744073709551615,18446744073709551616]");
    row("floats", "[1.5,-0.0,1e3,1E-2,-2.5e+10,0.1,123456789.123456789,1e400]");
    row("long strings", "[\"" + QByteArray(5000, 'x') + "\",\"" + QByteArray(40, 'y') + "\"]");
    row("duplicate key", R"({"a":1,"b":2,"a":3})");
    // Objects of a few dozen members and of some hundreds are checked for a
    // repeated key in different ways.
    const auto members = [](int count, int repeated) -> QByteArray {
        // Writes members 0 to count - 1 and then one more named by "repeated". members(40, 40)
        // therefore has 41 different keys, while members(40, 17) ends with a second member_17
        // whose value is 0.
        QByteArray text = "{";
        for (int i = 0; i < count; ++i)
            text += "\"member_" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
        return text + "\"member_" + QByteArray::number(repeated) + "\":0}";
    };
    row("40 members", members(40, 40));
    row("40 members, one twice", members(40, 17));
    row("300 members", members(300, 300));
    row("300 members, one twice", members(300, 3));
    row("300 members, the last twice", members(300, 299));
    row("byte order mark", "\xef\xbb\xbf{\"a\":1}");
    row("byte order mark and blanks", "\xef\xbb\xbf \n[1]");
    row("top-level scalar", "42");
    row("top-level string", "\"text\"");
    // The deepest nesting that is accepted; the next row adds one level and must fail.
    row("nesting at the limit",
        QByteArray(json::maxNesting, '[') + QByteArray(json::maxNesting, ']'));
    // Every one of these fails in both.
    row("nesting beyond the limit",
        QByteArray(json::maxNesting + 1, '[') + QByteArray(json::maxNesting + 1, ']'));
    row("empty", "");
    row("blanks only", "  \n");
    row("trailing garbage", "[1] x");
    row("two values", "{} {}");
    row("trailing comma in array", "[1,]");
    row("trailing comma in object", R"({"a":1,})");
    row("missing colon", R"({"a" 1})");
    row("unquoted key", "{a:1}");
    row("leading zero", "[01]");
    row("bare minus", "[-]");
    row("dot without digits", "[1.]");
    row("exponent without digits", "[1e]");
    row("single quotes", "['a']");
    row("unterminated string", "[\"abc");
    row("unterminated array", "[1,2");
    row("control character in string", "[\"a\tb\"]");
    row("bad escape", R"(["\x"])");
    row("short unicode escape", R"(["\u12"])");
    row("lone high surrogate", R"(["\ud83d"])");
    row("lone low surrogate", R"(["\ude00"])");
    // C3 starts a two-byte character, but 28 cannot continue one. In the next rows C0 AF is "/"
    // written in too many bytes, and E2 82 lacks its third byte.
    row("malformed UTF-8", "[\"\xc3\x28\"]");
    row("overlong UTF-8", "[\"\xc0\xaf\"]");
    row("truncated UTF-8", "[\"\xe2\x82\"]");
    row("literal typo", "[tru]");
    row("NaN", "[NaN]");
    // One mark at the very start is skipped. A second mark, one after blanks or an incomplete one
    // is an error.
    row("byte order mark twice", "\xef\xbb\xbf\xef\xbb\xbf[1]");
    row("byte order mark after blanks", " \xef\xbb\xbf[1]");
    row("broken byte order mark", "\xef\xbb[1]");
}

void TestCanvasTransport::bodyReadAsTheParserReadsIt() {
    QFETCH(QByteArray, body);
    // The reply is filled in by hand, so this test needs no request.
    CanvasReply reply;
    reply.status = 200;
    reply.headers = {{"content-type", "application/json; charset=utf-8"}};
    reply.body = body;

    // Stays empty when json::parse refuses the body. The parser's own result thus decides what the
    // reply's reader has to do, and the table needs no expected values.
    std::optional<Json> expected;
    try {
        expected = json::parse(std::string_view(body.constData(), std::size_t(body.size())));
    } catch (const FormatError&) {
    }
    if (!expected) {
        QVERIFY_THROWS_EXCEPTION(FormatError, reply.json());
        return;
    }
    const Json read = reply.json();
    // sameJson() is used because a plain == would accept 1 for 1.0.
    QVERIFY2(sameJson(read, *expected), qPrintable(QString::fromStdString(read.dump()) + " <> " +
                                                   QString::fromStdString(expected->dump())));
}

void TestCanvasTransport::multipartBodyOrder() {
    auto client = transport();
    // Neither the fields nor the files are in alphabetical order, so a transport that sorted them
    // would be caught.
    const FormFields fields{{"zeta", "last letter"}, {"alpha", "first letter"}, {"mid", "ü"}};
    std::vector<CanvasTransport::FilePart> files{
        {"second", "b.json", "application/json; charset=utf-8", R"({"b":2})"},
        {"first", "a.txt", "text/plain", "plain bytes"}};
    const CanvasReply reply = awaitTask(client->postMultipart(
        QUrl("https://" + m_sandbox.uploadHost() + "/t/form"), fields, files, login()));
    // The path is no real upload address, so any answer will do; the test looks at the request.
    QVERIFY(reply.status > 0);

    const auto request = m_sandbox.requests().value(0);
    QCOMPARE(request.method, QByteArray("POST"));
    QVERIFY(request.header("content-type").startsWith("multipart/form-data; boundary="));
    QVERIFY(!request.hasHeader("authorization")); // not the Canvas host
    const QByteArray& body = request.body;
    const QList<QByteArray> markers{R"(name="zeta")",
                                    "last letter",
                                    R"(name="alpha")",
                                    "first letter",
                                    R"(name="mid")",
                                    "ü",
                                    R"(name="second"; filename="b.json")",
                                    "Content-Type: application/json; charset=utf-8",
                                    R"({"b":2})",
                                    R"(name="first"; filename="a.txt")",
                                    "Content-Type: text/plain",
                                    "plain bytes"};
    // Each search starts behind the previous match. Finding all the markers therefore proves their
    // order as well as their presence.
    qsizetype at = 0;
    for (const QByteArray& marker : markers) {
        const qsizetype found = body.indexOf(marker, at);
        QVERIFY2(found >= 0, marker.constData());
        at = found + marker.size();
    }
}

void TestCanvasTransport::uploadSequence_data() {
    // The mode travels as an int, a type QTest already knows, and is cast back in the test.
    QTest::addColumn<int>("mode");
    QTest::newRow("201 Created") << int(CanvasSandbox::UploadMode::Created201);
    QTest::newRow("302 to confirm") << int(CanvasSandbox::UploadMode::Redirect302);
}

void TestCanvasTransport::uploadSequence() {
    QFETCH(int, mode);
    m_sandbox.setUploadMode(CanvasSandbox::UploadMode(mode));
    auto client = transport();
    // Every step is logged; none of the keys it passes may be.
    QLoggingCategory::setFilterRules("velmora.network.debug=true");
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    // A failing check returns from the function early, and the guard restores the handler and the
    // log filter on that path too.
    const auto restore = qScopeGuard([previous] {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules("velmora.network.debug=false");
    });

    const CanvasReply announced =
        awaitTask(client->postMultipart(canvas("/api/v1/courses/31188/files"),
                                        {{"name", "velmora_config.json"},
                                         {"content_type", "application/json"},
                                         {"on_duplicate", "overwrite"}},
                                        {}, login()));
    QCOMPARE(announced.status, 200);
    const Json answer = announced.json();
    // The fields go back as the server listed them, in the same order and ahead of the file.
    FormFields params;
    for (const auto& [key, value] : answer["upload_params"].items())
        params.emplace_back(QString::fromStdString(key),
                            QString::fromStdString(value.get<std::string>()));
    const QUrl uploadUrl(QString::fromStdString(answer["upload_url"].get<std::string>()));
    QCOMPARE(uploadUrl.authority(), m_sandbox.uploadHost());

    const QByteArray content = R"({"assignments":{},"students":{},"groups":{}})";
    // Leaves only the upload in the record, so that a followed redirect would show as a second
    // request.
    m_sandbox.clearRequests();
    const CanvasReply uploaded = awaitTask(client->postMultipart(
        uploadUrl, params,
        {{"file", "velmora_config.json", "application/json; charset=utf-8", content}}, login()));
    // The upload host refuses tokens; the transport sent none.
    QVERIFY2(uploaded.status == 201 || uploaded.status == 302, uploaded.body.constData());
    QVERIFY(uploaded.hasHeader("location"));
    QCOMPARE(m_sandbox.requests().size(), 1); // the POST's redirect is not followed
    QVERIFY(!m_sandbox.requests()[0].hasHeader("authorization"));

    // The confirm address is on the Canvas host and takes the token.
    const QUrl location = QUrl::fromEncoded(uploaded.header("location"));
    // In both modes the upload has to be confirmed with a GET on the address from its Location
    // header; the answer describes the stored file.
    const CanvasReply confirmed = awaitTask(client->get(location, login()));
    QVERIFY2(confirmed.status < 300, confirmed.body.constData());
    // Compared byte for byte with what the sandbox stored, which shows that the multipart wrapping
    // did not alter the content.
    QCOMPARE(m_sandbox.fileContent(31188, "velmora_config.json"), content);

    // Downloaded again through its verifier, which the storage address
    // carries in its path.
    const Json file = confirmed.json();
    const QString verifier = QString::fromStdString(file["uuid"].get<std::string>());
    const CanvasReply downloaded = awaitTask(
        client->get(QUrl(QString::fromStdString(file["url"].get<std::string>())), login()));
    QCOMPARE(downloaded.body, content);
    QVERIFY2(downloaded.url.path().contains(verifier), qPrintable(downloaded.url.toString()));

    // Three values grant access by themselves: the last part of the upload path, the file's
    // verifier and the signature in the download address.
    const QStringList keys{uploadUrl.path().section('/', -1), verifier,
                           QUrlQuery(downloaded.url).queryItemValue("signature")};
    // Announcing, uploading, confirming and downloading make at least four lines, so the search
    // below covers the whole sequence.
    QVERIFY2(messages.size() >= 4, "every step is logged");
    for (const QString& key : keys) {
        // Guards the search itself: an empty key is contained in every message, and a short one
        // could match by chance.
        QVERIFY(key.size() >= 20);
        for (const QString& message : std::as_const(messages))
            QVERIFY2(!message.contains(key), qPrintable(message));
    }
}

void TestCanvasTransport::notifierWithoutCredentialsSendsNothing() {
    QTemporaryDir dir;
    // The process id makes the name unique, so two runs at the same time do not share it.
    ServerInfoNotifier notifier(velmora::test::isolatedOptions(
        dir.path(), dir.path(),
        "VelmoraTest-none-" + QString::number(QCoreApplication::applicationPid()),
        m_sandbox.caFile()));

    // Each operation has to fail with NoCredentials, whether it takes a path or a full address.
    QVERIFY_THROWS_EXCEPTION(NoCredentials, awaitTask(notifier.get("/api/v1/users/self")));
    QVERIFY_THROWS_EXCEPTION(NoCredentials,
                             awaitTask(notifier.getUri(canvas("/api/v1/users/self"))));
    QVERIFY_THROWS_EXCEPTION(NoCredentials, awaitTask(notifier.getPaginated("/api/v1/courses")));
    QVERIFY_THROWS_EXCEPTION(NoCredentials, awaitTask(notifier.postMultipart({}, canvas("/x"))));
    // headers() is an ordinary call and throws directly, so there is no task to await.
    QVERIFY_THROWS_EXCEPTION(NoCredentials, notifier.headers());
    QTest::qWait(100);
    QVERIFY(m_sandbox.requests().isEmpty());
}

void TestCanvasTransport::notifierForwardsWithItsCredentials() {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("needs a Secret Service keyring: run through tools/in_session");
    QTemporaryDir dir;
    const ServerInfoNotifier::Options options = velmora::test::isolatedOptions(
        dir.path(), dir.path(),
        "VelmoraTest-fwd-" + QString::number(QCoreApplication::applicationPid()),
        m_sandbox.caFile());
    ServerInfoNotifier notifier(options);
    QSignalSpy spy(&notifier, &ServerInfoNotifier::changed);
    // Waiting for the first signal separates the start-up load from setPrefs(), which signals a
    // change of its own.
    QVERIFY(spy.wait()); // the start-up load
    try {
        // The line break at the end of the token is trimmed, as the authorization headers compared
        // below show.
        awaitTask(notifier.setPrefs(m_sandbox.host(), m_sandbox.token() + "\n"));
    } catch (const KeychainError& error) {
        QFAIL(error.what());
    }
    // One signal for the start-up load and one for the new credentials.
    QCOMPARE(spy.count(), 2);

    const auto groups = awaitTask(notifier.getPaginated("/api/v1/courses/31207/groups",
                                                        QueryParams{{"per_page", QString("6")}}));
    QCOMPARE(groups.size(), std::size_t(20));
    QCOMPARE(awaitTask(notifier.get("/api/v1/users/self")).json()["id"],
             m_sandbox.data()["default_user_id"]);
    // Transport operations never notify.
    QCOMPARE(spy.count(), 2);
    for (const auto& request : m_sandbox.requests())
        QCOMPARE(request.header("authorization"), "Bearer " + m_sandbox.token().toUtf8());
    // 20 groups at 6 per page take 4 requests, and the user request makes 5. Setting the
    // credentials therefore sent nothing to the sandbox.
    QCOMPARE(m_sandbox.requests().size(), 5);
}

// Runs the tests under a QCoreApplication, which provides the event loop for the coroutines and
// needs no display. The moc file is included below because the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(TestCanvasTransport)
#include "tst_canvas_transport.moc"
