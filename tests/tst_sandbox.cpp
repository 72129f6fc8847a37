// The local Canvas sandbox, seen from a plain QNetworkAccessManager that trusts
// only the sandbox's CA file.
#include "canvas_sandbox.h"
#include "delay_line.h"
#include "seeded_ids.h"
#include "test_data.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <nlohmann/json.hpp>
#include <set>

using namespace velmora::sandbox;
using Json = nlohmann::ordered_json;

// Lets a Failure be a column of the injectedFailures table. The macro has to stand outside all
// namespaces and before the first addColumn<Failure>().
Q_DECLARE_METATYPE(velmora::sandbox::Failure)

namespace {

namespace seeded = velmora::test::seeded;

// Numbers, for comparing with ids in JSON. courseApi() and smallCourseApi() build their addresses
// from the text forms in the same header.
constexpr qint64 bigCourse = seeded::number::courseId;
constexpr qint64 configFileId = seeded::number::configFileId;
constexpr qint64 filesFolder = seeded::number::courseFilesFolderId;

// An API path of the big course, and of the small one: tail starts with '/'.
QString courseApi(const char* tail) {
    return QStringLiteral("/api/v1/courses/") + seeded::courseId + QLatin1String(tail);
}
QString smallCourseApi(const char* tail) {
    return QStringLiteral("/api/v1/courses/") + seeded::smallCourseId + QLatin1String(tail);
}
// The membership list of a group.
QString membershipsOf(const char* group) {
    return QStringLiteral("/api/v1/groups/") + QLatin1String(group) +
           QStringLiteral("/memberships");
}
// A shape check that the member at pointer holds the id.
QString is(const char* pointer, qint64 id) {
    // For "/id" and 42 this gives "/id=42". checkShape() reads the right side as JSON, so an id
    // sent as the string "42" fails the check.
    return QLatin1String(pointer) + u'=' + QString::number(id);
}

// What Client::run() copies out of a QNetworkReply before letting go of it, so that tests can look
// at it at leisure. A status of 0 means that no HTTP answer arrived, as when a request hangs until
// its timeout.
struct Reply {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    qint64 elapsedMs = 0;

    // Header names are compared without regard to case, as HTTP asks, and the first match wins. A
    // missing header and an empty one both give an empty value; hasHeader() tells them apart.
    QByteArray header(const QByteArray& name) const {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
    bool hasHeader(const QByteArray& name) const {
        for (const auto& header : headers) {
            if (header.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
    Json json() const {
        // With exceptions turned off, a body that is no JSON gives a discarded value instead of
        // throwing. Tests of broken bodies ask is_discarded() for it.
        return Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    }
    // The URL of the link with that relation, empty if none.
    QUrl link(const char* rel) const {
        // Entries look like <address>; rel="next", and the address is what stands between the
        // angle brackets. Splitting at each comma works only while the addresses themselves hold
        // no bare comma. Without the header the split gives one empty entry, which matches
        // nothing, and the empty URL returned is what ends the paging loops.
        for (const QByteArray& entry : header("link").split(',')) {
            if (entry.endsWith(QByteArray(QByteArray("; rel=\"") + rel + '"')))
                return QUrl::fromEncoded(entry.mid(1, entry.indexOf('>') - 1));
        }
        return {};
    }
};

// A synchronous client that trusts the sandbox's certificate and nothing else,
// follows no redirects and sends exactly the headers it is given.
class Client {
public:
    explicit Client(const QString& caFile) {
        config_ = QSslConfiguration::defaultConfiguration();
        // This replaces the system's certificate authorities instead of adding to them, so a
        // successful call proves that the CA file alone is enough.
        config_.setCaCertificates(QSslCertificate::fromPath(caFile));
    }

    // The timeout is in milliseconds. Only a test that expects no answer needs to shorten it,
    // since it otherwise waits the full ten seconds.
    Reply get(const QUrl& url, const QByteArray& token = {}, int timeoutMs = 10000) {
        return run(request(url, token, timeoutMs),
                   [this](const QNetworkRequest& r) { return nam_.get(r); });
    }
    Reply post(const QUrl& url, QHttpMultiPart* form, const QByteArray& token = {}) {
        Reply reply = run(request(url, token, 10000),
                          [this, form](const QNetworkRequest& r) { return nam_.post(r, form); });
        // The client takes over the form. The manager reads the body from it while sending, so it
        // may go only after run() has seen the reply finish, and the caller must not touch it
        // afterwards.
        delete form;
        return reply;
    }
    Reply postForm(const QUrl& url, const QList<QPair<QString, QByteArray>>& fields,
                   const QByteArray& token = {}) {
        // The parts go out in the order of the list.
        auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const auto& [name, value] : fields)
            form->append(field(name, value));
        return post(url, form, token);
    }
    Reply putForm(const QUrl& url, const QList<QPair<QString, QByteArray>>& fields,
                  const QByteArray& token = {}) {
        auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const auto& [name, value] : fields)
            form->append(field(name, value));
        Reply reply = run(request(url, token, 10000),
                          [this, form](const QNetworkRequest& r) { return nam_.put(r, form); });
        delete form;
        return reply;
    }
    static QHttpPart field(const QString& name, const QByteArray& value) {
        QHttpPart part;
        // The name is put between the quotes as it stands, so it must hold no quote of its own.
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"").arg(name));
        part.setBody(value);
        return part;
    }
    // The file name in this part is the same for all uploads. Tests that vary the name do so in
    // the first step of the upload or in the "filename" parameter, not here.
    static QHttpPart filePart(const QByteArray& content) {
        QHttpPart part;
        part.setHeader(
            QNetworkRequest::ContentDispositionHeader,
            QStringLiteral("form-data; name=\"file\"; filename=\"velmora_config.json\""));
        part.setHeader(QNetworkRequest::ContentTypeHeader, "application/json; charset=utf-8");
        part.setBody(content);
        return part;
    }

private:
    QNetworkRequest request(const QUrl& url, const QByteArray& token, int timeoutMs) const {
        QNetworkRequest request(url);
        request.setSslConfiguration(config_);
        // Following redirects would hide the 302 replies and their Location, which the upload and
        // download tests check, and could take the token along to the storage host.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        // When the time runs out the request is aborted and ends with OperationCanceledError,
        // which the "hang" row of injectedFailures expects.
        request.setTransferTimeout(timeoutMs);
        // An empty token sends no Authorization header at all. That is how tests act as an unknown
        // caller, and how they talk to the storage host, which refuses requests that carry a
        // token.
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token);
        return request;
    }

    // Turns an asynchronous request into a blocking one: send starts it on the manager, and a
    // local event loop runs until the reply has finished, failed or timed out. Events for other
    // objects in this thread are handled meanwhile.
    template <typename Send> Reply run(const QNetworkRequest& request, Send send) {
        QElapsedTimer timer;
        timer.start();
        QNetworkReply* reply = send(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        Reply result;
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.error = reply->error();
        // A reply aborted by the timeout is closed, and reading from a closed device gives nothing
        // but a warning. The body then stays empty.
        if (reply->isOpen())
            result.body = reply->readAll();
        result.headers = reply->rawHeaderPairs();
        // Counted from just before the request was sent until its reply finished, so a lower bound
        // on it also covers delays that the sandbox adds.
        result.elapsedMs = timer.elapsed();
        reply->deleteLater();
        return result;
    }

    QNetworkAccessManager nam_;
    QSslConfiguration config_;
};

QString hostOf(const QUrl& url) {
    // A URL without an explicit port gives -1 here and so matches neither host() nor uploadHost(),
    // which both carry the port.
    return url.host() + QLatin1Char(':') + QString::number(url.port());
}

// The value at a JSON pointer, or nothing when the path does not exist.
std::optional<Json> at(const Json& json, const std::string& pointer) {
    // The empty pointer stands for the whole document, which is how a check such as "#7" counts
    // the elements of a top-level array. contains() is asked first because at() throws on a path
    // that does not exist.
    const Json::json_pointer path(pointer);
    if (!json.contains(path))
        return std::nullopt;
    return json.at(path);
}

// Checks written as "pointer=json" (equal value), "pointer:type" (integer, float,
// string, null, array, object, boolean, absent) or "pointer#n" (array size).
void checkShape(const Json& json, const QStringList& checks) {
    // The pointer ends at the first '=', ':' or '#', so none of these may occur in a member name;
    // the rest may hold any of them. "/0/assignments#6" splits into the pointer "/0/assignments",
    // the sign '#' and "6".
    static const QRegularExpression form(QStringLiteral("^([^=:#]*)([=:#])(.*)$"));
    for (const QString& check : checks) {
        const auto match = form.match(check);
        // The QVERIFY2 macros leave only this function when they fail. The test is then marked as
        // failed, but its own body goes on after the call.
        QVERIFY2(match.hasMatch(), qPrintable(check));
        const std::string pointer = match.captured(1).toStdString();
        const QString op = match.captured(2);
        const QString expected = match.captured(3);
        const auto value = at(json, pointer);
        // "absent" has to come first, since all the checks after it need a value to look at.
        if (op == QLatin1String(":") && expected == QLatin1String("absent")) {
            QVERIFY2(!value, qPrintable(check));
            continue;
        }
        QVERIFY2(value, qPrintable(check + QStringLiteral(": missing")));
        const QString actual = QString::fromStdString(value->dump());
        if (op == QLatin1String("=")) {
            // The comparison is one of JSON values, not of text. Numbers are equal whether written
            // as 10 or 10.0, so where the kind of number matters a check adds ":float", as the
            // points_possible rows do.
            QVERIFY2(*value == Json::parse(expected.toStdString()),
                     qPrintable(check + QStringLiteral(", got ") + actual));
        } else if (op == QLatin1String("#")) {
            QVERIFY2(value->is_array() && value->size() == expected.toULongLong(),
                     qPrintable(check + QStringLiteral(", got ") + actual.left(200)));
        } else {
            // A type word not listed here makes ok false, so a misspelt check fails instead of
            // passing unseen.
            const bool ok = (expected == QLatin1String("integer") && value->is_number_integer()) ||
                            (expected == QLatin1String("float") && value->is_number_float()) ||
                            (expected == QLatin1String("string") && value->is_string()) ||
                            (expected == QLatin1String("null") && value->is_null()) ||
                            (expected == QLatin1String("array") && value->is_array()) ||
                            (expected == QLatin1String("object") && value->is_object()) ||
                            (expected == QLatin1String("boolean") && value->is_boolean());
            QVERIFY2(ok, qPrintable(check + QStringLiteral(", got ") + actual.left(200)));
        }
    }
}

// Users of the big course holding exactly this one role there.
qint64 userWithOnlyRole(CanvasSandbox& sandbox, const std::string& role) {
    // The roles are gathered for each user first, because one person can hold several enrollments,
    // such as a TA who is also "Head TA". Stopping at the first match would pick such people too.
    std::map<qint64, std::set<std::string>> roles;
    for (const auto& course : sandbox.data()["courses"]) {
        if (course["id"] != bigCourse)
            continue;
        for (const auto& enrollment : course["enrollments"])
            roles[enrollment["user_id"].get<qint64>()].insert(enrollment["role"]);
    }
    // The map is sorted by id, so the same seed gives the same user each time: the one with the
    // lowest id. Zero means that nobody holds just this role.
    for (const auto& [id, held] : roles) {
        if (held == std::set<std::string>{role})
            return id;
    }
    return 0;
}

// The reference points into the live data of the sandbox, so a change through it shows in the next
// reply. It is good only until the data is loaded anew. An unknown id ends the whole program, as
// there is no course to return.
Json& courseData(CanvasSandbox& sandbox, qint64 id) {
    for (auto& course : sandbox.data()["courses"]) {
        if (course["id"] == id)
            return course;
    }
    qFatal("no course %lld", id);
}

// Replaces the big course's submissions with a few whose times sit on the edges
// of the "since" filters; returns them as stored.
Json useTimedSubmissions(CanvasSandbox& sandbox) {
    constexpr qint64 hw1 = seeded::number::homework1;
    constexpr qint64 hw2 = seeded::number::homework2;
    // A missing submittedAt is stored as null, while a missing gradedAt leaves the member out
    // altogether. Readers of the stored form must therefore ask for graded_at with a default.
    const auto submission = [](int id, qint64 assignment, qint64 user, const char* state,
                               const char* submittedAt, const char* gradedAt) {
        Json out = {{"id", id},
                    {"assignment_id", assignment},
                    {"user_id", user},
                    {"workflow_state", state},
                    {"submitted_at", submittedAt ? Json(submittedAt) : Json()}};
        if (gradedAt)
            out["graded_at"] = gradedAt;
        return out;
    };
    // Students of the big course.
    const qint64 s1 = 50435, s2 = 50441, s3 = 50444, s4 = 50450, s5 = 50456;
    // The ids run from 1 in the order of the array, so submission n is stored[n - 1];
    // submissionsSinceATime() relies on this. Number 5 carries an offset: its time is 23:00 UTC on
    // 4 February.
    const Json stored = Json::array({
        submission(1, hw1, s1, "submitted", "2026-02-01T08:00:00Z", nullptr),
        submission(2, hw1, s2, "graded", "2026-02-01T08:00:01Z", "2026-02-03T12:00:00Z"),
        submission(3, hw2, s1, "graded", "2026-01-20T10:00:00Z", "2026-02-02T09:30:00.250Z"),
        // Graded without ever being submitted (work handed in on paper).
        submission(4, hw1, s3, "graded", nullptr, "2026-02-04T10:00:00Z"),
        submission(5, hw2, s2, "submitted", "2026-02-05T00:00:00+01:00", nullptr),
        submission(6, hw2, s3, "unsubmitted", nullptr, nullptr),
        // Graded, then resubmitted.
        submission(7, hw1, s4, "pending_review", "2026-02-03T10:00:00Z", "2026-02-02T12:00:00Z"),
        submission(8, hw1, s5, "graded", "2026-01-25T09:00:00Z", "2026-01-28T09:00:00Z"),
    });
    courseData(sandbox, bigCourse)["submissions"] = stored;
    return stored;
}

} // namespace

// All tests share one running sandbox and one client. QtTest calls initTestCase() once and init()
// before each test function and each row of its table, so a test may change the data, the failures
// or the mode without putting them back.
class TestSandbox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void servesHttpsTrustedOnlyThroughTheCaFile();
    void callsAnswerWithCanvasShapes_data();
    void callsAnswerWithCanvasShapes();
    void errorsHaveCanvasShapes_data();
    void errorsHaveCanvasShapes();
    void permissionDependentFieldsFollowTheViewer();
    void enrollmentsNameTheirSections();
    void enrollingAddsToTheSection();
    void submissionGroupsFollowTheAssignmentsGroupSet();
    void groupListGivesMembersAsCanvasDoes();
    void anonymousWorkIsNamedOnlyByAnonymousId();
    void submissionsSinceATime_data();
    void submissionsSinceATime();
    void submissionListsFollowChangesToTheData();
    void submissionsByStateAndEnrollment_data();
    void submissionsByStateAndEnrollment();
    void needsGradingCountFollowsCanvasRule();
    void pagesInBothStyles_data();
    void pagesInBothStyles();
    void listParametersWithAndWithoutBrackets_data();
    void listParametersWithAndWithoutBrackets();
    void downloadGoesThroughTheStorageHost();
    void uploadCompletesInBothModes_data();
    void uploadCompletesInBothModes();
    void uploadRefusals_data();
    void uploadRefusals();
    void uploadWithRenameKeepsTheFilename();
    void foldersByIdPathAndUpload();
    void lockedFilesAreKeptFromStudents_data();
    void lockedFilesAreKeptFromStudents();
    void fileRightsFollowTheRole_data();
    void fileRightsFollowTheRole();
    void injectedFailures_data();
    void injectedFailures();
    void failuresApplyToMatchingPathsAndCount();
    void latencyDelaysEveryReply();
    void delayLineRunsWorkWhenDue();
    void requestLogKeepsWhatArrived();
    void seedIsARealisticSemester();
    void seedFilesLoadWithRelativeTimes();
    void executablePrintsItsLineAndStopsOnSigterm();

private:
    QUrl canvas(const QString& path, const QString& query = {}) const {
        // The query is taken as already encoded, so a plus sign in a time must come as "%2B". An
        // empty query adds no "?".
        QUrl url(QStringLiteral("https://") + sandbox_.host() + path);
        if (!query.isEmpty())
            url.setQuery(query);
        return url;
    }
    // The token of the default user, a teacher of the big course. Tests of other viewers ask
    // tokenFor() with the user's id instead.
    QByteArray token() const { return sandbox_.token().toLatin1(); }
    // Every element of every page, following "next" links from `first`.
    Json allPages(const QUrl& first, int* pages = nullptr);
    Json uploadTicket(const QByteArray& name = "velmora_config.json");
    // Uploads `content` as the big course's "velmora_config.json" with the
    // extra fields of the first step; the file's JSON.
    Json upload(const QByteArray& content, const QList<QPair<QString, QByteArray>>& where);
    QByteArray studentToken() {
        // The student is looked up in the data at each call, and holds no other role, so that no
        // staff enrollment adds rights to theirs.
        return sandbox_.tokenFor(QString::number(userWithOnlyRole(sandbox_, "StudentEnrollment")))
            .toLatin1();
    }

    // The client is declared after the sandbox and so is destroyed before it.
    CanvasSandbox sandbox_;
    std::unique_ptr<Client> client_;
};

void TestSandbox::initTestCase() {
    // A failure here makes QtTest skip all the tests, which could not run without a server anyway.
    // The client is made only after the start, from the CA file that the sandbox then names.
    QVERIFY2(sandbox_.start(), qPrintable(sandbox_.errorString()));
    client_ = std::make_unique<Client>(sandbox_.caFile());
}

void TestSandbox::init() {
    // Loading the seed again throws away what the last test did to the data. The calls after it
    // undo what is kept beside the data: failure rules, which may be endless, the request log, the
    // delay and the upload mode.
    QVERIFY(sandbox_.loadData(CanvasSandbox::defaultSeedFile()));
    sandbox_.clearFailures();
    sandbox_.clearRequests();
    sandbox_.setLatency(0);
    sandbox_.setUploadMode(CanvasSandbox::UploadMode::Created201);
}

Json TestSandbox::allPages(const QUrl& first, int* pages) {
    Json all = Json::array();
    QUrl url = first;
    int count = 0;
    // The last page has no "next" link, so link() gives an empty URL and the loop ends. The limit
    // of 500 pages stops a list whose links run in a circle.
    while (!url.isEmpty() && count < 500) {
        const Reply reply = client_->get(url, token());
        // The QtTest macros return without a value and so cannot be used in a function that
        // returns something. A failed page ends the program here rather than giving a short list
        // that looks complete.
        if (reply.status != 200)
            qFatal("page %s: status %d", qPrintable(url.toString()), reply.status);
        for (const auto& item : reply.json())
            all.push_back(item);
        url = reply.link("next");
        ++count;
    }
    if (pages)
        *pages = count;
    return all;
}

Json TestSandbox::uploadTicket(const QByteArray& name) {
    // The first step of an upload: the course is told the name and type, and answers with
    // upload_url and upload_params. Nothing is stored until the file has been sent to that
    // address.
    const Reply reply = client_->postForm(
        canvas(QStringLiteral("/api/v1/courses/%1/files").arg(bigCourse)),
        {{"name", name}, {"content_type", "application/json"}, {"on_duplicate", "overwrite"}},
        token());
    if (reply.status != 200)
        qFatal("upload ticket: %d %s", reply.status, reply.body.constData());
    return reply.json();
}

void TestSandbox::servesHttpsTrustedOnlyThroughTheCaFile() {
    // One server and one port stand behind two host names. Canvas is reached by name and the
    // storage by address, so a client sees two different hosts, and a token carried from one to
    // the other can be noticed.
    QCOMPARE(sandbox_.host(), QStringLiteral("localhost:%1").arg(sandbox_.port()));
    QCOMPARE(sandbox_.uploadHost(), QStringLiteral("127.0.0.1:%1").arg(sandbox_.port()));
    const auto certificates = QSslCertificate::fromPath(sandbox_.caFile());
    QCOMPARE(certificates.size(), 1);
    const auto names = certificates.first().subjectAlternativeNames();
    QVERIFY(names.values(QSsl::DnsEntry).contains(QStringLiteral("localhost")));
    QVERIFY(names.values(QSsl::IpAddressEntry).contains(QStringLiteral("127.0.0.1")));

    // Verification stays on: without the CA file the handshake fails on both host names.
    QNetworkAccessManager plain;
    for (const QString& host : {sandbox_.host(), sandbox_.uploadHost()}) {
        QNetworkReply* reply = plain.get(QNetworkRequest(
            QUrl(QStringLiteral("https://") + host + QStringLiteral("/api/v1/users/self"))));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
        delete reply;
    }
    QCOMPARE(client_->get(canvas(QStringLiteral("/api/v1/users/self")), token()).status, 200);
    // A 404 is as good as a 200 here: an HTTP status can only arrive once the TLS handshake with
    // the storage host has succeeded.
    QCOMPARE(client_
                 ->get(QUrl(QStringLiteral("https://") + sandbox_.uploadHost() +
                            QStringLiteral("/files_api/nothing")))
                 .status,
             404);
}

// Each row is a GET by the default user with checks in the notation of checkShape(). Numbers in
// the pointers are places in the list, so the rows depend on the order in which the seed stores
// its records.
void TestSandbox::callsAnswerWithCanvasShapes_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("checks");

    QTest::newRow("users/self") << "/api/v1/users/self"
                                << ""
                                << QStringList{is("/id", seeded::number::me), "/name:string",
                                               "/login_id:string", "/sortable_name:string"};
    // Short enrollment types inside course objects: the base type of the role,
    // also for a custom one.
    QTest::newRow("courses") << "/api/v1/courses"
                             << ""
                             << QStringList{"#7",
                                            is("/0/id", bigCourse),
                                            "/0/name=\"Software Engineering 2026\"",
                                            "/0/time_zone=\"Europe/Amsterdam\"",
                                            "/0/enrollments#1",
                                            "/0/enrollments/0/type=\"teacher\"",
                                            "/0/enrollments/0/role=\"TeacherEnrollment\"",
                                            "/0/enrollments/0/role_id=4",
                                            is("/0/enrollments/0/user_id", seeded::number::me),
                                            "/0/enrollments/0/enrollment_state=\"active\"",
                                            "/2/enrollments/0/type=\"student\"",
                                            "/3/enrollments/0/type=\"teacher\"",
                                            "/3/enrollments/0/role=\"Co-Instructor\"",
                                            "/4/enrollments#2",
                                            "/5/enrollments/0/type=\"ta\"",
                                            "/5/enrollments/0/role=\"Head TA\"",
                                            "/5/enrollments/0/role_id=19",
                                            "/6/enrollments/0/type=\"student\"",
                                            "/6/enrollments/0/role=\"Auditor\""};
    // The places follow from the seed: two teachers at 0 and 1, five TA enrollments from 2 to 6
    // with the "Head TA" last, and the first student at 7. A custom role changes "role" and
    // "role_id", while "type" stays the base type.
    QTest::newRow("enrollments") << courseApi("/enrollments")
                                 << "state=active&include=group_ids&per_page=50"
                                 << QStringList{"#50",
                                                "/0/id:integer",
                                                "/0/type=\"TeacherEnrollment\"",
                                                "/0/role=\"TeacherEnrollment\"",
                                                is("/0/course_id", bigCourse),
                                                "/0/enrollment_state=\"active\"",
                                                is("/0/user/id", seeded::number::me),
                                                "/0/user/name:string",
                                                "/0/user/group_ids=[]",
                                                "/2/type=\"TaEnrollment\"",
                                                "/6/type=\"TaEnrollment\"",
                                                "/6/role=\"Head TA\"",
                                                "/6/role_id=19",
                                                "/7/type=\"StudentEnrollment\"",
                                                "/7/user/group_ids#2",
                                                "/7/grades:object"};
    // The default section, named as the course, and the labs; SIS ids for
    // a teacher, who may read them.
    QTest::newRow("sections") << courseApi("/sections")
                              << "per_page=50&include[]=total_students"
                              << QStringList{"#4",
                                             "/0/id=40110",
                                             "/0/name=\"Software Engineering 2026\"",
                                             is("/0/course_id", bigCourse),
                                             "/0/nonxlist_course_id:null",
                                             "/0/start_at:null",
                                             "/0/end_at:null",
                                             "/0/created_at:string",
                                             "/0/restrict_enrollments_to_section_dates=false",
                                             "/0/total_students=0",
                                             "/1/name=\"Lab A\"",
                                             "/1/sis_section_id=\"2026-SE-101-LA\"",
                                             "/1/integration_id:null",
                                             "/1/total_students:integer",
                                             "/3/name=\"Lab C\"",
                                             "/3/sis_section_id:null"};
    // Students in two sections count once in each.
    QTest::newRow("sections with dates")
        << smallCourseApi("/sections") << "include=total_students"
        << QStringList{"#2",
                       "/0/total_students=6",
                       "/1/id=40099",
                       "/1/start_at:string",
                       "/1/restrict_enrollments_to_section_dates=true",
                       "/1/total_students=2"};
    // Without the include the member is left out, not null, so a reader must not count on it being
    // there.
    QTest::newRow("sections without totals") << smallCourseApi("/sections") << ""
                                             << QStringList{"/0/total_students:absent"};
    QTest::newRow("groups") << courseApi("/groups")
                            << "per_page=50"
                            << QStringList{"#20",
                                           is("/0/id", seeded::number::teamAurora),
                                           "/0/members_count=10",
                                           "/0/group_category_id=6101",
                                           "/0/name:string",
                                           "/19/group_category_id=6102",
                                           "/19/members_count=15"};
    // This group has ten members, as its members_count in the row above says, which just fills one
    // page of the default size.
    QTest::newRow("memberships") << membershipsOf(seeded::text::teamAurora)
                                 << ""
                                 << QStringList{"#10",
                                                "/0/id:integer",
                                                is("/0/group_id", seeded::number::teamAurora),
                                                "/0/user_id:integer",
                                                "/0/workflow_state=\"accepted\"",
                                                "/0/moderator=false"};
    // Group work is told by group_category_id, which is null for the homework and a group set's id
    // in the third assignment group.
    QTest::newRow("assignment_groups")
        << courseApi("/assignment_groups")
        << "include=assignments"
        << QStringList{"#4",
                       "/0/name=\"Homework\"",
                       "/0/assignments#6",
                       is("/0/assignments/0/id", seeded::number::homework1),
                       "/0/assignments/0/points_possible=10.0",
                       "/0/assignments/0/points_possible:float",
                       "/0/assignments/3/points_possible=12.5",
                       "/0/assignments/0/group_category_id:null",
                       is("/0/assignments/0/course_id", bigCourse),
                       "/0/assignments/0/assignment_group_id:integer",
                       "/0/assignments/0/html_url:string",
                       "/0/assignments/0/due_at:string",
                       "/0/assignments/0/needs_grading_count:integer",
                       "/2/assignments#3",
                       "/2/assignments/0/group_category_id=6101",
                       "/3/assignments/0/submission_types=[\"on_paper\"]"};
    // Without the include the groups come alone. The weight must be written as a float, even for a
    // whole number.
    QTest::newRow("assignment_groups without assignments")
        << courseApi("/assignment_groups")
        << "" << QStringList{"#4", "/0/assignments:absent", "/0/group_weight:float"};
    // Asking for 150 to a page gives 100, so a client must follow the links rather than take a
    // short page for the end. Only the group was asked for, so neither the assignment nor the user
    // is embedded.
    QTest::newRow("submissions")
        << courseApi("/students/submissions")
        << "student_ids=all&include=group&workflow_state=submitted&per_page=150"
        << QStringList{"#100",
                       "/0/id:integer",
                       "/0/user_id:integer",
                       "/0/assignment_id:integer",
                       "/0/workflow_state=\"submitted\"",
                       "/0/submitted_at:string",
                       // Handed in again after grading: the grade is the earlier attempt's.
                       "/0/graded_at:string",
                       "/0/grade=\"9.5\"",
                       "/0/score=9.5",
                       "/0/grade_matches_current_submission=false",
                       "/0/excused=false",
                       "/0/grader_id:integer",
                       "/0/attempt:integer",
                       "/0/late:boolean",
                       "/0/missing=false",
                       "/0/html_url:string",
                       "/0/preview_url:string",
                       "/0/group:object",
                       "/0/assignment:absent",
                       "/0/user:absent"};
    // The search finds the term anywhere in the name and in any case, so it returns more than the
    // file wanted. Whoever looks for "velmora_config.json" has to compare the names exactly
    // afterwards.
    QTest::newRow("files search") << courseApi("/files")
                                  << "content_types=application/json&search_term=velmora"
                                  << QStringList{"#4",
                                                 "/0/filename=\"team_velmora_export.json\"",
                                                 "/1/filename=\"Velmora_Config.json\"",
                                                 "/2/filename=\"velmora_config.json\"",
                                                 "/2/display_name=\"velmora_config.json\"",
                                                 is("/2/id", configFileId),
                                                 "/2/content-type=\"application/json\"",
                                                 "/2/size:integer",
                                                 "/2/url:string",
                                                 "/3/filename=\"velmora_config.json.bak\""};
    // A file asked for by id carries the id of its folder, here the root folder of the course.
    QTest::newRow("file") << QStringLiteral("/api/v1/files/") + seeded::text::configFileId << ""
                          << QStringList{is("/id", configFileId),
                                         "/filename=\"velmora_config.json\"", "/url:string",
                                         "/updated_at:string", is("/folder_id", filesFolder)};
}

void TestSandbox::callsAnswerWithCanvasShapes() {
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(QStringList, checks);
    const Reply reply = client_->get(canvas(path, query), token());
    QCOMPARE(reply.status, 200);
    // Only the start is compared, because a charset may follow the type.
    QVERIFY(reply.header("content-type").startsWith("application/json"));
    QVERIFY(!reply.header("x-request-cost").isEmpty());
    QVERIFY(reply.header("x-rate-limit-remaining").toDouble() > 0);
    // The app sets its clock by the server's "Date", in HTTP's fixed form.
    QDateTime date = QLocale::c().toDateTime(QString::fromLatin1(reply.header("date")),
                                             QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    // The pattern treats "GMT" as plain text, so the parsed time counts as local time at first.
    // Setting the spec keeps the clock reading and calls it UTC; without this, a machine one hour
    // off UTC would be 3600 seconds out and fail the limit of 60.
    date.setTimeSpec(Qt::UTC);
    QVERIFY2(date.isValid() && qAbs(date.secsTo(QDateTime::currentDateTimeUtc())) < 60,
             reply.header("date").constData());
    const Json json = reply.json();
    QVERIFY(!json.is_discarded());
    checkShape(json, checks);
}

// "who" picks the token, an empty body means that the body is not compared, and "POST" in the
// query column turns the row into the first step of an upload.
void TestSandbox::errorsHaveCanvasShapes_data() {
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("challenge");

    // Two kinds of 401 are told apart. A token that is unknown or missing gets this body and a
    // WWW-Authenticate header; a known user who lacks the right gets the "unauthorized" body
    // without the header. Only the first kind says anything about the token itself.
    const QByteArray invalid = R"({"errors":[{"message":"Invalid access token."}]})";
    const QByteArray unauthorized = R"({"status":"unauthorized","errors":[{"message":"user not )"
                                    R"(authorized to perform that action"}]})";
    const QByteArray notFound =
        R"({"errors":[{"message":"The specified resource does not exist."}]})";
    QTest::newRow("no token") << "nobody"
                              << "/api/v1/users/self"
                              << "" << 401 << invalid << true;
    QTest::newRow("unknown token") << "bogus"
                                   << "/api/v1/courses"
                                   << "" << 401 << invalid << true;
    // Not an error: the row shows that a token in the query is accepted too. The test fills in the
    // query, as the token belongs to the data loaded at that time.
    QTest::newRow("token as query parameter") << "query"
                                              << "/api/v1/users/self"
                                              << "" << 200 << QByteArray() << false;
    QTest::newRow("not enrolled in the course") << "student"
                                                << smallCourseApi("/enrollments")
                                                << "" << 401 << unauthorized << false;
    QTest::newRow("student asks for all submissions")
        << "student"
        << courseApi("/students/submissions")
        << "student_ids=all" << 401 << unauthorized << false;
    QTest::newRow("student uploads") << "student"
                                     << courseApi("/files")
                                     << "POST" << 401 << unauthorized << false;
    QTest::newRow("unknown course") << "teacher"
                                    << "/api/v1/courses/999999/groups"
                                    << "" << 404 << notFound << false;
    QTest::newRow("unknown file") << "teacher"
                                  << "/api/v1/files/42"
                                  << "" << 404 << notFound << false;
    QTest::newRow("unknown call") << "teacher"
                                  << courseApi("/quizzes")
                                  << "" << 404 << notFound << false;
    // A single letter is too short; the search needs at least two characters.
    QTest::newRow("search term too short")
        << "teacher"
        << courseApi("/files")
        << "search_term=v" << 400
        << QByteArray(R"({"errors":[{"field":"search_term","code":"invalid","message":)"
                      R"("2 or more characters is required"}]})")
        << false;
    const QByteArray badSubmittedSince =
        R"({"errors":{"submitted_since":"Invalid datetime for submitted_since"}})";
    QTest::newRow("submitted_since not a date")
        << "teacher"
        << courseApi("/students/submissions")
        << "student_ids[]=all&submitted_since=yesterday" << 400 << badSubmittedSince << false;
    // Query strings read "+" as a blank, so an offset must be sent as "%2B".
    QTest::newRow("submitted_since with its plus sign unescaped")
        << "teacher"
        << courseApi("/students/submissions")
        << "student_ids[]=all&submitted_since=2026-02-01T09:00:00+01:00" << 400 << badSubmittedSince
        << false;
    // A date alone is refused as well, so a filter has to be a full date and time. Its message
    // names the parameter, unlike the fixed texts above.
    QTest::newRow("graded_since without a time")
        << "teacher"
        << courseApi("/students/submissions")
        << "student_ids[]=all&graded_since=2026-02-01" << 400
        << QByteArray(R"({"errors":{"graded_since":"Invalid datetime for graded_since"}})")
        << false;
}

void TestSandbox::errorsHaveCanvasShapes() {
    QFETCH(QString, who);
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, challenge);

    // This local hides the method of the same name, hence this->token() below. It stays empty for
    // "nobody" and "query", and the client then sends no Authorization header.
    QByteArray token;
    if (who == QLatin1String("teacher"))
        token = this->token();
    else if (who == QLatin1String("bogus"))
        token = "7~notAToken";
    else if (who == QLatin1String("student"))
        token = sandbox_.tokenFor(QString::number(userWithOnlyRole(sandbox_, "StudentEnrollment")))
                    .toLatin1();
    if (who == QLatin1String("query"))
        query = QStringLiteral("access_token=") + sandbox_.token();
    Reply reply;
    if (query == QLatin1String("POST"))
        reply = client_->postForm(canvas(path), {{"name", "x.json"}}, token);
    else
        reply = client_->get(canvas(path, query), token);
    QCOMPARE(reply.status, status);
    if (!body.isEmpty())
        QCOMPARE(reply.body, body);
    // Checked both ways: the header must be there for a bad token and must be missing for
    // everything else, including the 401 for lacking rights.
    QCOMPARE(reply.hasHeader("www-authenticate"), challenge);
    if (challenge)
        QCOMPARE(reply.header("www-authenticate"), QByteArray(R"(Bearer realm="canvas-lms")"));
}

void TestSandbox::enrollmentsNameTheirSections() {
    // Every enrollment names a section the course lists; a student in two
    // sections is listed once for each.
    std::set<qint64> listedSections;
    // No page size is given, so this also works if the sections should one day fill more than one
    // page; allPages() follows the links.
    for (const auto& section : allPages(canvas(smallCourseApi("/sections"))))
        listedSections.insert(section["id"].get<qint64>());
    std::map<qint64, std::set<qint64>> sectionsOf;
    std::set<qint64> enrollmentIds;
    // Three to a page spreads the enrollments over several pages. A student with two enrollments
    // may then be split between pages, and must still come out with both.
    for (const auto& e : allPages(canvas(smallCourseApi("/enrollments"),
                                         QStringLiteral("type[]=StudentEnrollment&per_page=3")))) {
        QVERIFY(e["course_section_id"].is_number_integer());
        QVERIFY(listedSections.count(e["course_section_id"].get<qint64>()));
        // insert() reports whether the id was new, so an enrollment repeated on a later page fails
        // here.
        QVERIFY(enrollmentIds.insert(e["id"].get<qint64>()).second);
        sectionsOf[e["user_id"].get<qint64>()].insert(e["course_section_id"].get<qint64>());
    }
    int inTwo = 0;
    for (const auto& [user, sections] : sectionsOf) {
        QVERIFY(sections.size() <= 2);
        if (sections.size() == 2) {
            QCOMPARE(sections, (std::set<qint64>{40098, 40099}));
            ++inTwo;
        }
    }
    // Two students in both sections agree with the totals of the sections call, where the second
    // section has two students and the first has six.
    QCOMPARE(inTwo, 2);

    // In the big course Lab C has students but no TA.
    std::map<std::string, std::set<qint64>> sectionsByType;
    for (const auto& e : allPages(canvas(courseApi("/enrollments"), QStringLiteral("per_page=100"))))
        sectionsByType[e["type"].get<std::string>()].insert(e["course_section_id"].get<qint64>());
    // The default section 40110 holds no student, and 40113 is missing from the sections of the
    // TAs.
    QCOMPARE(sectionsByType["StudentEnrollment"], (std::set<qint64>{40111, 40112, 40113}));
    QCOMPARE(sectionsByType["TaEnrollment"], (std::set<qint64>{40110, 40111, 40112}));
}

// A student enrolled while the sandbox runs is listed in their section, as
// Canvas lists one enrolled through the section; enrolling again in the same
// section makes no second enrollment.
void TestSandbox::enrollingAddsToTheSection() {
    // Reads the section through the API instead of the data, so that the test sees what a client
    // would see after each enrollment.
    const auto labC = [&] {
        std::vector<qint64> students;
        for (const auto& e : allPages(canvas(courseApi("/enrollments"),
                                             QStringLiteral("type[]=StudentEnrollment&per_page=100"))))
            if (e["course_section_id"] == 40113)
                students.push_back(e["user_id"].get<qint64>());
        return students;
    };
    const std::size_t before = labC().size();
    const qint64 user = sandbox_.addUser(QStringLiteral("Nora Quist"));
    const qint64 enrollment = sandbox_.enroll(40113, user);
    QVERIFY(enrollment != 0);
    // Enrolling the same user again gives back the first enrollment's id, so the count below may
    // grow by one only.
    QCOMPARE(sandbox_.enroll(40113, user), enrollment);
    // Zero means that there is no such section; nothing is enrolled.
    QCOMPARE(sandbox_.enroll(49999, user), 0);
    const std::vector<qint64> after = labC();
    QCOMPARE(after.size(), before + 1);
    QVERIFY(std::find(after.begin(), after.end(), user) != after.end());
    // The total of the section has to follow the new enrollment as well, not only the list.
    for (const auto& section : allPages(canvas(courseApi("/sections"),
                                               QStringLiteral("include[]=total_students"))))
        if (section["id"] == 40113)
            QCOMPARE(section["total_students"].get<std::size_t>(), before + 1);
}

void TestSandbox::permissionDependentFieldsFollowTheViewer() {
    // Teachers see SIS ids and logins; plain TAs logins only. Users without a login
    // in the account have no "login_id" at all.
    const qint64 ta = userWithOnlyRole(sandbox_, "TaEnrollment");
    // Zero would mean that the seed has no plain TA. The comparison below would then run with a
    // token for nobody.
    QVERIFY(ta != 0);
    // Both viewers ask the same address, so place i is the same enrollment in both lists and the
    // two can be compared side by side.
    const QUrl url = canvas(courseApi("/enrollments"),
                            QStringLiteral("per_page=100&type[]=StudentEnrollment"));
    const Json asTeacher = client_->get(url, token()).json();
    const Json asTa = client_->get(url, sandbox_.tokenFor(QString::number(ta)).toLatin1()).json();
    QCOMPARE(asTeacher.size(), size_t(100));
    QCOMPARE(asTa.size(), size_t(100));
    int withoutLogin = 0;
    int withoutSis = 0;
    for (size_t i = 0; i < asTeacher.size(); ++i) {
        const Json& teacherView = asTeacher[i]["user"];
        const Json& taView = asTa[i]["user"];
        // For a teacher the member is there even when its value is null; for a TA it is missing. A
        // null thus says "no SIS id", and a missing member says "not yours to see".
        QVERIFY(teacherView.contains("sis_user_id"));
        QVERIFY(!taView.contains("sis_user_id"));
        QVERIFY(!asTa[i].contains("sis_user_id"));
        QCOMPARE(teacherView.contains("login_id"), taView.contains("login_id"));
        withoutLogin += teacherView.contains("login_id") ? 0 : 1;
        withoutSis += teacherView["sis_user_id"].is_null() ? 1 : 0;
    }
    // These two make sure that the first hundred students include some without a login and some
    // without a SIS id. Otherwise the checks in the loop would hold without having met such a
    // case.
    QVERIFY(withoutLogin > 0);
    QVERIFY(withoutSis > 0);
}

void TestSandbox::submissionGroupsFollowTheAssignmentsGroupSet() {
    const Json submissions =
        allPages(canvas(courseApi("/students/submissions"),
                        QStringLiteral("student_ids=all&include=group&"
                                       "workflow_state=submitted&per_page=100")));
    // Built from the stored data, to have something independent to compare the replies with. The
    // default of 0 covers assignments for which the seed names no group set.
    std::map<qint64, qint64> categoryOf; // assignment -> group set (0 for individual work)
    for (const auto& group : courseData(sandbox_, bigCourse)["assignment_groups"]) {
        for (const auto& assignment : group["assignments"])
            categoryOf[assignment["id"]] = assignment.value("group_category_id", 0);
    }
    std::map<qint64, std::pair<qint64, std::set<qint64>>> groups; // id -> set, members
    for (const auto& group : courseData(sandbox_, bigCourse)["groups"]) {
        auto& entry = groups[group["id"]];
        entry.first = group["group_category_id"];
        for (const auto& member : group["members"])
            entry.second.insert(member["user_id"].get<qint64>());
    }
    int inGroups = 0;
    for (const auto& submission : submissions) {
        const qint64 category = categoryOf.at(submission["assignment_id"]);
        const Json& group = submission["group"];
        // The group is an object with "id" and "name" for individual work too; both are null then.
        // A reader has to test the id, not whether the object is there.
        QCOMPARE(group.size(), size_t(2));
        if (category == 0) {
            QVERIFY(group["id"].is_null() && group["name"].is_null());
            continue;
        }
        QVERIFY2(group["id"].is_number_integer(), submission.dump().c_str());
        QVERIFY(group["name"].is_string());
        // The group must belong to the set of the assignment and must have the student as a
        // member. A student can be in one group of each set, so naming just any group of theirs
        // would be wrong.
        const auto& [set, members] = groups.at(group["id"]);
        QCOMPARE(set, category);
        QVERIFY(members.count(submission["user_id"].get<qint64>()));
        ++inGroups;
    }
    // Lower limits on both kinds of work, more than 20 entries in groups and more than 200
    // without, keep the loop from passing on a seed that has only one kind.
    QVERIFY(inGroups > 20);
    QVERIFY(submissions.size() > size_t(inGroups) + 200);
}

void TestSandbox::groupListGivesMembersAsCanvasDoes() {
    Json& course = courseData(sandbox_, bigCourse);
    // These references point into the live data, so the changes below go straight into the next
    // replies. The loops add to the list of users and to the second group only, which leaves them
    // valid.
    Json& first = course["groups"][0];
    Json& members = first["members"];
    // Four members are needed, because each of the first four gets a different condition and the
    // test tells them apart by it.
    QVERIFY(members.size() >= 4);
    // One invited, one deleted, one whose user is gone, one who left the course.
    members[0]["workflow_state"] = "invited";
    members[1]["workflow_state"] = "deleted";
    const qint64 gone = members[2]["user_id"];
    const qint64 left = members[3]["user_id"];
    for (auto& user : sandbox_.data()["users"]) {
        if (user["id"] == gone)
            user["workflow_state"] = "deleted";
    }
    for (auto& enrollment : course["enrollments"]) {
        if (enrollment["user_id"] == left)
            enrollment["enrollment_state"] = "completed";
    }
    // More members than Canvas lists with a group.
    Json& second = course["groups"][1];
    second["members"] = Json::array();
    // Counting to 1000 inclusive makes 1001 members, one more than is listed. The names count down
    // while the ids count up: k = 1000 has id 8801000 and the name "Limit 0000", so sorting by
    // name gives the reverse of the stored order.
    for (int k = 0; k <= 1000; ++k) {
        const qint64 id = 8800000 + k;
        const std::string name = QString::asprintf("Limit %04d", 1000 - k).toStdString();
        sandbox_.data()["users"].push_back(
            {{"id", id}, {"name", name}, {"sortable_name", name}, {"short_name", name}});
        second["members"].push_back({{"id", 9900000 + k}, {"user_id", id}});
    }

    const auto userIds = [](const Json& users) {
        std::vector<qint64> out;
        for (const auto& user : users)
            out.push_back(user["id"]);
        return out;
    };
    // The same group's members from its own list, which has pages and so no limit on their number.
    const auto memberIds = [&](const Json& group) {
        std::vector<qint64> out;
        for (const auto& membership : allPages(canvas(
                 "/api/v1/groups/" + QString::number(group["id"].get<qint64>()) + "/memberships")))
            out.push_back(membership["user_id"]);
        return out;
    };
    const QString query = QStringLiteral("include[]=users&per_page=100");
    const Json asTeacher = allPages(canvas(courseApi("/groups"), query));
    QCOMPARE(asTeacher.size(), course["groups"].size());

    // Staff: every membership not deleted, of users not deleted, by sortable name.
    const Json& listed = asTeacher[0]["users"];
    // Staff see the invited member and the one who left the course. Only the deleted membership
    // and the deleted user drop out.
    std::vector<qint64> expected;
    for (const auto& member : members) {
        if (member.value("workflow_state", "accepted") != "deleted" && member["user_id"] != gone)
            expected.push_back(member["user_id"]);
    }
    std::vector<qint64> got = userIds(listed);
    std::vector<std::string> names;
    for (const auto& user : listed) {
        QVERIFY(user.contains("name") && user.contains("short_name"));
        names.push_back(user["sortable_name"]);
    }
    // The order is checked on the names as they were received; the ids are sorted only after this,
    // to compare the two lists as sets.
    QVERIFY(std::is_sorted(names.begin(), names.end()));
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(got, expected);
    // The membership list names the same users, and the one whose user is gone.
    std::vector<qint64> fromMemberships = memberIds(asTeacher[0]);
    std::sort(fromMemberships.begin(), fromMemberships.end());
    // The two lists differ in this one user: the membership list still has the record of someone
    // whose account is deleted, while the users given with the group do not.
    expected.push_back(gone);
    std::sort(expected.begin(), expected.end());
    QCOMPARE(fromMemberships, expected);
    // Two fewer than are stored, which is the number of users that staff are shown: the deleted
    // membership and the deleted user are the two left out there.
    QCOMPARE(asTeacher[0]["members_count"].get<int>(), int(members.size()) - 2);
    // Every other group lists exactly its membership list but the user gone.
    for (std::size_t i = 2; i < asTeacher.size(); ++i) {
        std::vector<qint64> users = userIds(asTeacher[i]["users"]);
        std::vector<qint64> lists = memberIds(asTeacher[i]);
        // The deleted user may belong to a group of another set too, so the id is taken out of
        // each membership list before comparing.
        std::erase(lists, gone);
        std::sort(users.begin(), users.end());
        std::sort(lists.begin(), lists.end());
        QCOMPARE(users, lists);
    }
    // At most 1,000 members, the first by sortable name.
    const Json& capped = asTeacher[1]["users"];
    QCOMPARE(capped.size(), std::size_t(1000));
    // The last user added is the first by name. Cutting the list in stored order would start with
    // 8800000 instead.
    QCOMPARE(capped.front()["id"].get<qint64>(), 8801000);
    // The count stays at 1001 while the list stops at 1000. A client can tell from the difference
    // that members are missing and read the membership list instead.
    QCOMPARE(asTeacher[1]["members_count"].get<int>(), 1001);
    QCOMPARE(memberIds(asTeacher[1]).size(), std::size_t(1001));

    // A student sees the accepted members who take part in the course.
    std::vector<qint64> taking;
    for (const auto& member : members) {
        const qint64 id = member["user_id"];
        // A student sees less than staff: the invited member is left out for not having accepted,
        // and the one who left for no longer taking part.
        if (member.value("workflow_state", "accepted") == "accepted" && id != left && id != gone)
            taking.push_back(id);
    }
    std::sort(taking.begin(), taking.end());
    // Any active student will do as the viewer, and the loop ends with the last one. The deleted
    // user is ruled out by id, because only the account was marked and the enrollment may still
    // read as active.
    qint64 student = 0;
    for (const auto& enrollment : course["enrollments"]) {
        const qint64 id = enrollment["user_id"];
        if (enrollment["role"] == "StudentEnrollment" && id != left && id != gone &&
            enrollment["enrollment_state"] == "active")
            student = id;
    }
    QVERIFY(student != 0);
    const Json asStudent = client_
                               ->get(canvas(courseApi("/groups"), query),
                                     sandbox_.tokenFor(QString::number(student)).toLatin1())
                               .json();
    std::vector<qint64> seen = userIds(asStudent[0]["users"]);
    std::sort(seen.begin(), seen.end());
    QCOMPARE(seen, taking);

    // Without the include, or with a token whose developer key lets none
    // through, the groups come without members.
    QVERIFY(!client_->get(canvas(courseApi("/groups")), token())
                 .json()[0]
                 .contains("users"));
    // The flag belongs to the user whose token is sent. The include is then dropped without an
    // error, so a client has to notice the missing member by itself.
    for (auto& user : sandbox_.data()["users"]) {
        if (user["id"] == sandbox_.data()["default_user_id"])
            user["token_allows_includes"] = false;
    }
    const Json scoped =
        client_->get(canvas(courseApi("/groups"), query), token()).json();
    // All the groups still come; only their members are missing.
    QCOMPARE(scoped.size(), course["groups"].size());
    QVERIFY(!scoped[0].contains("users"));
}

void TestSandbox::anonymousWorkIsNamedOnlyByAnonymousId() {
    // Homework 5 is graded anonymously with nothing posted, homework 3
    // anonymously but posted, homework 4 by name.
    std::map<std::string, const Json*> byName;
    // The key is the first ten characters of the name, just long enough for "Homework 3" without
    // the rest of the title. The pointers lead into the live data, which this test only reads.
    for (const auto& group : courseData(sandbox_, bigCourse)["assignment_groups"]) {
        for (const auto& assignment : group["assignments"])
            byName[assignment["name"].get<std::string>().substr(0, 10)] = &assignment;
    }
    const qint64 hw3 = (*byName.at("Homework 3"))["id"], hw4 = (*byName.at("Homework 4"))["id"],
                 hw5 = (*byName.at("Homework 5"))["id"];
    std::map<qint64, bool> anonymized;
    for (const auto& group :
         allPages(canvas(courseApi("/assignment_groups"),
                         QStringLiteral("include[]=assignments")))) {
        for (const auto& assignment : group["assignments"])
            anonymized[assignment["id"]] = assignment["anonymize_students"];
    }
    // What counts is whether students are hidden now. Homework 3 is graded anonymously, but its
    // grades are posted, so its students are no longer hidden.
    QCOMPARE(anonymized.at(hw5), true);
    QCOMPARE(anonymized.at(hw3), false);
    QCOMPARE(anonymized.at(hw4), false);

    // Lists the submitted work of one assignment. The extra text is added after the number has
    // been filled in, so it must start with "&".
    const auto submitted = [&](qint64 assignment, const QString& more) {
        return allPages(canvas(courseApi("/students/submissions"),
                               QStringLiteral("student_ids[]=all&workflow_state=submitted"
                                              "&per_page=100&assignment_ids[]=%1")
                                       .arg(assignment) +
                                   more));
    };
    std::map<qint64, std::string> stored; // submission id -> anonymous id
    // The anonymous ids come from the stored data, because the plain list does not give them away.
    for (const auto& submission : courseData(sandbox_, bigCourse)["submissions"])
        stored[submission["id"]] = submission["anonymous_id"];

    // A teacher's list names the student and not the anonymous id, and
    // leaves out the preview address while students are hidden.
    const Json named = submitted(hw5, {});
    // The SpeedGrader checks below need the first and the last submission to be different ones, or
    // they could not tell a hit from a fallback.
    QVERIFY(named.size() >= 3);
    for (const auto& submission : named) {
        QVERIFY(submission.contains("user_id"));
        QVERIFY(!submission.contains("anonymous_id"));
        QVERIFY(!submission.contains("preview_url"));
    }
    QVERIFY(submitted(hw4, {})[0].contains("preview_url"));
    // Asked to anonymize: the anonymous id in place of the user id.
    const Json anonymous = submitted(hw5, QStringLiteral("&anonymize_user_id=true"));
    // The same submissions come either way; only the naming of the student changes.
    QCOMPARE(anonymous.size(), named.size());
    for (const auto& submission : anonymous) {
        QVERIFY2(!submission.contains("user_id"), submission.dump().c_str());
        QCOMPARE(submission["anonymous_id"].get<std::string>(), stored.at(submission["id"]));
        QCOMPARE(submission["anonymous_id"].get<std::string>().size(), size_t(5));
    }

    // SpeedGrader places anonymized work by anonymous id alone; a student id
    // it cannot place opens the first ungraded submission.
    const auto speedGrader = [&](qint64 assignment, const QString& who) {
        const Reply page =
            client_->get(canvas(QStringLiteral("/courses/%1/gradebook/speed_grader").arg(bigCourse),
                                QStringLiteral("assignment_id=%1&").arg(assignment) + who));
        return QString::fromUtf8(page.body);
    };
    // The last submission is chosen on purpose. If an address is not understood, the page falls
    // back to the first one, so the last can only show when the id was really used.
    const Json& last = named.back();
    const QString lastAnonymous = QString::fromStdString(stored.at(last["id"]));
    const QString lastStudent = QString::number(last["user_id"].get<qint64>());
    // The "<" ends the id, so that a longer id starting with the same characters does not match.
    QVERIFY(speedGrader(hw5, "anonymous_id=" + lastAnonymous)
                .contains(", anonymous student " + lastAnonymous + "<"));
    const QString firstAnonymous = QString::fromStdString(stored.at(named.front()["id"]));
    // The student id belongs to the last submission, but the page shows the first. A link to
    // hidden work therefore has to carry the anonymous id.
    QVERIFY(speedGrader(hw5, "student_id=" + lastStudent)
                .contains(", anonymous student " + firstAnonymous + "<"));
    const Json named4 = submitted(hw4, {}).back();
    const QString student4 = QString::number(named4["user_id"].get<qint64>());
    // For work graded by name the student id does lead to the right submission, again the last of
    // the list.
    QVERIFY(speedGrader(hw4, "student_id=" + student4).contains(", student " + student4 + "<"));
}

void TestSandbox::submissionsSinceATime_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<int>>("ids");

    // See useTimedSubmissions() for the times.
    QTest::newRow("submitted_since: strictly after, never without submitted_at")
        << "student_ids[]=all&submitted_since=2026-02-01T08:00:00Z" << QList<int>{2, 5, 7};
    // 09:00 at +01:00 is 08:00 UTC, the same moment as in the row above, so the same submissions
    // come. The plus sign is sent as "%2B" because a bare one reads as a blank.
    QTest::newRow("submitted_since with an offset")
        << "student_ids[]=all&submitted_since=2026-02-01T09:00:00%2B01:00" << QList<int>{2, 5, 7};
    // 03:00 at -05:00 is 08:00 UTC once more. A minus sign needs no escape.
    QTest::newRow("submitted_since with a negative offset")
        << "student_ids[]=all&submitted_since=2026-02-01T03:00:00-05:00" << QList<int>{2, 5, 7};
    // Submission 5 is stored as midnight of 5 February at +01:00, which is 23:00 UTC on the 4th
    // and so before 23:30. Comparing the texts instead of the moments would list it.
    QTest::newRow("stored submitted_at with an offset")
        << "student_ids[]=all&submitted_since=2026-02-04T23:30:00Z" << QList<int>{};
    // Submission 3 was graded at 09:30:00.250, 50 milliseconds after the limit. Cutting both times
    // to whole seconds would make them equal and drop it.
    QTest::newRow("graded_since: fractions count, never without graded_at")
        << "student_ids[]=all&graded_since=2026-02-02T09:30:00.200Z" << QList<int>{2, 3, 4, 7};
    // With the limit on the very fraction, submission 3 drops out: equal is not after.
    QTest::newRow("graded_since on the stored fraction")
        << "student_ids[]=all&graded_since=2026-02-02T09:30:00.250Z" << QList<int>{2, 4, 7};
    // Each filter takes some away. Submission 4 has no submitted_at, 8 was graded in January, 7 is
    // in review and 3 belongs to the other homework, which leaves 2.
    QTest::newRow("both, with workflow_state and assignment_ids")
        << "student_ids[]=all&submitted_since=2026-01-01T00:00:00Z"
           "&graded_since=2026-02-02T00:00:00Z&workflow_state=graded&assignment_ids[]=183301"
        << QList<int>{2};
    // Student 50435 has submissions 1 and 3, and 50450 has 7. Number 3 was handed in on 20
    // January, before the limit.
    QTest::newRow("with chosen students")
        << "student_ids[]=50435&student_ids[]=50450&submitted_since=2026-02-01T00:00:00Z"
        << QList<int>{1, 7};
    QTest::newRow("blank values filter nothing")
        << "student_ids[]=all&submitted_since=&graded_since=" << QList<int>{1, 2, 3, 4, 5, 6, 7, 8};
}

void TestSandbox::submissionsSinceATime() {
    QFETCH(QString, query);
    QFETCH(QList<int>, ids);
    const Json stored = useTimedSubmissions(sandbox_);
    // Two to a page, so that the filters have to survive the bookmark links too.
    const Json listed =
        allPages(canvas(courseApi("/students/submissions"),
                        QStringLiteral("per_page=2&") + query));
    QList<int> listedIds;
    for (const auto& submission : listed) {
        const int id = submission["id"].get<int>();
        listedIds.append(id);
        // Checked before the id is used as an index into the stored array on the next line.
        QVERIFY2(id >= 1 && size_t(id) <= stored.size(), submission.dump().c_str());
        // graded_at as stored, null when there is none.
        const Json gradedAt = stored[id - 1].value("graded_at", Json());
        QVERIFY2(submission["graded_at"] == gradedAt, submission.dump().c_str());
    }
    // The order counts as well: the ids must come in rising order across the pages.
    QCOMPARE(listedIds, ids);
}

void TestSandbox::submissionsByStateAndEnrollment_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<int>>("ids"); // empty with status 400

    // useTimedSubmissions(), with 9 by an inactive and 10 by a concluded student.
    QTest::newRow("every student enrollment not deleted")
        << "" << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Submissions 1, 5, 9 and 10 are submitted and 7 is in review. The brackets make both values
    // count.
    QTest::newRow("states as a list")
        << "workflow_state[]=submitted&workflow_state[]=pending_review" << QList<int>{1, 5, 7, 9, 10};
    // Without brackets the second value replaces the first, so only the one in review is left.
    QTest::newRow("a plain key sent twice keeps the last")
        << "workflow_state=submitted&workflow_state=pending_review" << QList<int>{7};
    // With the dates left aside, the inactive student's 9 and the concluded student's 10 drop out
    // and nothing else does.
    QTest::newRow("active enrollments")
        << "enrollment_state=active&state_based_on_date=false" << QList<int>{1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("active by date")
        << "enrollment_state=active&workflow_state=submitted" << QList<int>{1, 5};
    // The inactive student's submission 9 is neither active nor concluded, so it appears in this
    // row no more than in the two above.
    QTest::newRow("concluded enrollments") << "enrollment_state=concluded" << QList<int>{10};
    QTest::newRow("unknown enrollment state") << "enrollment_state=gone" << QList<int>{};
}

void TestSandbox::submissionsByStateAndEnrollment() {
    QFETCH(QString, query);
    QFETCH(QList<int>, ids);
    useTimedSubmissions(sandbox_);
    auto& submissions = courseData(sandbox_, bigCourse)["submissions"];
    // The user ids are those of one inactive and one concluded student in the seed. Both pieces of
    // work are plainly submitted, so only the enrollment can keep them out of a list.
    submissions.push_back({{"id", 9},
                           {"assignment_id", seeded::number::homework1},
                           {"user_id", 50887},
                           {"workflow_state", "submitted"},
                           {"submitted_at", "2026-02-06T00:00:00Z"}});
    submissions.push_back({{"id", 10},
                           {"assignment_id", seeded::number::homework2},
                           {"user_id", 50890},
                           {"workflow_state", "submitted"},
                           {"submitted_at", "2026-02-06T00:00:00Z"}});
    const QUrl first = canvas(courseApi("/students/submissions"),
                              QStringLiteral("per_page=2&student_ids[]=all&") + query);
    // This row has to be asked directly, because allPages() ends the program at any status but
    // 200.
    if (ids.isEmpty()) {
        const Reply reply = client_->get(first, token());
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.json()["error"], Json("invalid enrollment_state"));
        return;
    }
    QList<int> listed;
    for (const auto& submission : allPages(first))
        listed.append(submission["id"].get<int>());
    QCOMPARE(listed, ids);
}

// needs_grading_count as Canvas works it out: its rule for each submission,
// of students whose enrollment is active.
void TestSandbox::needsGradingCountFollowsCanvasRule() {
    const qint64 hw1 = seeded::number::homework1;
    const qint64 active = 50435, invited = 50886, inactive = 50887;
    // Starts from an upload with a time and then lays the given members over it. A null overwrites
    // too, which is how submission 8 loses its type.
    const auto submission = [hw1](int id, qint64 user, Json members) {
        Json out = {{"id", id}, {"assignment_id", hw1}, {"user_id", user},
                    {"submission_type", "online_upload"}, {"submitted_at", "2026-02-01T08:00:00Z"}};
        for (auto& [key, value] : members.items())
            out[key] = value;
        return out;
    };
    // Not counted are 2 and 9, whose score belongs to the current attempt, 5, which is excused, 7,
    // never handed in, and 8, which has no submission type. Submissions 10 and 11 would count but
    // for their students' enrollments. That leaves 1, 3, 4 and 6.
    courseData(sandbox_, bigCourse)["submissions"] = Json::array({
        submission(1, active, {{"workflow_state", "submitted"}}),                     // counts
        submission(2, active, {{"workflow_state", "graded"}, {"score", 3}}),
        submission(3, active, {{"workflow_state", "graded"}, {"score", nullptr}}),    // counts
        submission(4, active, {{"workflow_state", "graded"}, {"score", 3},
                               {"grade_matches_current_submission", false}}),         // counts
        submission(5, active, {{"workflow_state", "graded"}, {"excused", true}}),
        submission(6, active, {{"workflow_state", "pending_review"}, {"score", 1}}),  // counts
        submission(7, active, {{"workflow_state", "unsubmitted"}}),
        submission(8, active, {{"workflow_state", "submitted"}, {"submission_type", nullptr}}),
        submission(9, active, {{"workflow_state", "submitted"}, {"score", 2},
                               {"grade_matches_current_submission", true}}),
        submission(10, invited, {{"workflow_state", "submitted"}}),
        submission(11, inactive, {{"workflow_state", "submitted"}}),
    });
    const Json groups = allPages(canvas(courseApi("/assignment_groups"),
                                        QStringLiteral("include[]=assignments")));
    std::map<qint64, int> counts;
    for (const auto& group : groups)
        for (const auto& assignment : group["assignments"])
            counts[assignment["id"].get<qint64>()] = assignment["needs_grading_count"].get<int>();
    QCOMPARE(counts.at(hw1), 4);
    // The array above replaced all submissions of the course, so the second homework has none. Its
    // count is 0 rather than missing.
    QCOMPARE(counts.at(seeded::number::homework2), 0);
}

// Lists asked per assignment are answered from what the sandbox works out
// once per state of its data; every change must show in the next answer.
void TestSandbox::submissionListsFollowChangesToTheData() {
    useTimedSubmissions(sandbox_);
    // Each call asks anew, with two to a page, so the later pages have to show a change as well as
    // the first.
    const auto listed = [this] {
        QList<int> ids;
        for (const auto& submission : allPages(
                 canvas(courseApi("/students/submissions"),
                        QStringLiteral("per_page=2&student_ids[]=all&assignment_ids[]=183301"))))
            ids.append(submission["id"].get<int>());
        return ids;
    };
    QCOMPARE(listed(), (QList<int>{1, 2, 4, 7, 8}));

    // The new work goes straight into the live data, without any call that tells the sandbox about
    // it. It has to notice by itself that what it worked out before no longer holds.
    courseData(sandbox_, bigCourse)["submissions"].push_back(
        {{"id", 9},
         {"assignment_id", seeded::number::homework1},
         {"user_id", 50441},
         {"workflow_state", "submitted"},
         {"submitted_at", "2026-02-06T00:00:00Z"}});
    QCOMPARE(listed(), (QList<int>{1, 2, 4, 7, 8, 9}));

    // A student who leaves takes their work off the list.
    bool left = false;
    // Student 50450 handed in submission 7 alone, so just that one must go. All enrollments of the
    // student are marked, since one left active would keep the work on the list.
    for (auto& enrollment : courseData(sandbox_, bigCourse)["enrollments"]) {
        if (enrollment.value("user_id", Json()) == 50450) {
            enrollment["enrollment_state"] = "deleted";
            left = true;
        }
    }
    // Without an enrollment for this student the last comparison would be about nothing that was
    // changed.
    QVERIFY(left);
    QCOMPARE(listed(), (QList<int>{1, 2, 4, 8, 9}));
}

// Canvas pages some lists by number and others by bookmark. The table names for each list its
// style, the size of its first page and the number of items on all pages together.
void TestSandbox::pagesInBothStyles_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("bookmarks");
    QTest::addColumn<int>("firstPage");
    QTest::addColumn<int>("total");

    QTest::newRow("groups, numbered") << courseApi("/groups")
                                      << "per_page=3" << false << 3 << 20;
    // Without per_page a page holds ten, so the fifteen members take two pages.
    QTest::newRow("memberships, default size") << membershipsOf(seeded::text::labGroupA)
                                               << "" << false << 10 << 15;
    QTest::newRow("sections, numbered") << courseApi("/sections")
                                        << "per_page=3" << false << 3 << 4;
    QTest::newRow("files, numbered") << courseApi("/files")
                                     << "per_page=4" << false << 4 << 6;
    // Only the 127 active enrollments: 50, 50 and 27 on three pages. The next row asks for no
    // state and finds one more.
    QTest::newRow("enrollments, bookmarks")
        << courseApi("/enrollments")
        << "state=active&include=group_ids&per_page=50" << true << 50 << 127;
    QTest::newRow("enrollments, default size") << courseApi("/enrollments")
                                               << "" << true << 10 << 128;
    // Asked for 150, given 100: the 504 submissions come on six pages, the last with four.
    QTest::newRow("submissions, capped at 100")
        << courseApi("/students/submissions")
        << "student_ids=all&include=group&workflow_state=submitted&per_page=150" << true << 100
        << 504;
}

void TestSandbox::pagesInBothStyles() {
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(bool, bookmarks);
    QFETCH(int, firstPage);
    QFETCH(int, total);

    const QStringList order = {"current", "next", "prev", "first", "last"};
    // Collects the ids over all pages. An id seen before means that pages overlap, and a total
    // that is too small at the end means that something fell between them.
    std::set<qint64> seen;
    QUrl url = canvas(path, query);
    int page = 0;
    while (!url.isEmpty()) {
        const Reply reply = client_->get(url, token());
        QCOMPARE(reply.status, 200);
        const Json items = reply.json();
        if (page == 0)
            QCOMPARE(int(items.size()), firstPage);
        for (const auto& item : items)
            QVERIFY2(seen.insert(item["id"].get<qint64>()).second, "an item came twice");

        // Absolute https URLs joined by "," without a blank, in Canvas's order.
        const QByteArray link = reply.header("link");
        QVERIFY(!link.contains(", "));
        QStringList rels;
        for (const QByteArray& entry : link.split(',')) {
            static const QRegularExpression form(
                QStringLiteral("^<https://localhost:\\d+/[^>]*>; rel=\"(\\w+)\"$"));
            const auto match = form.match(QString::fromLatin1(entry));
            QVERIFY2(match.hasMatch(), entry.constData());
            rels.append(match.captured(1));
        }
        // The relations present differ from page to page, so the expected order is made by sorting
        // those that came by their place in the full list.
        QStringList sorted = rels;
        std::sort(sorted.begin(), sorted.end(), [&](const QString& a, const QString& b) {
            return order.indexOf(a) < order.indexOf(b);
        });
        QCOMPARE(rels, sorted);
        const bool final = !rels.contains(QLatin1String("next"));
        if (bookmarks) {
            // Bookmarks only lead forward: there is no "prev", and "last" appears on the last page
            // alone. A client cannot learn the number of pages beforehand.
            QVERIFY(!rels.contains(QLatin1String("prev")));
            QCOMPARE(rels.contains(QLatin1String("last")), final);
            QCOMPARE(reply.link("first").query().contains(QLatin1String("page=first")), true);
            if (!final) {
                QVERIFY(reply.link("next").query().contains(QLatin1String("page=bookmark:")));
            }
        } else {
            // Numbered lists know their length, so "last" is on each page and "prev" on all but
            // the first.
            QVERIFY(rels.contains(QLatin1String("last")));
            QCOMPARE(rels.contains(QLatin1String("prev")), page > 0);
        }
        // The next address repeats the request's parameters, lists with brackets.
        if (!final && query.contains(QLatin1String("include=")))
            QVERIFY(reply.header("link").contains("include%5B%5D="));
        url = reply.link("next");
        ++page;
    }
    QCOMPARE(int(seen.size()), total);
}

void TestSandbox::listParametersWithAndWithoutBrackets_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("count");

    // The course has 127 active, one invited, one inactive and one completed enrollment.
    QTest::newRow("plain") << "state=active&per_page=100&type=TeacherEnrollment" << 2;
    // The brackets make no difference for a single value: both rows find the two teachers.
    QTest::newRow("bracketed") << "state[]=active&per_page=100&type[]=TeacherEnrollment" << 2;
    // One invited and one completed enrollment. If only the last value counted, there would be
    // one.
    QTest::newRow("several bracketed") << "state[]=invited&state[]=completed&per_page=100" << 2;
    // Without brackets the second "state" replaces the first, so only the one invited enrollment
    // is left.
    QTest::newRow("repeated plain key keeps the last")
        << "state=active&state=invited&per_page=100" << 1;
    // The course has 120 active students, so the page is full at 100. The test reads one page
    // only.
    QTest::newRow("default states") << "per_page=100&type[]=StudentEnrollment" << 100;
}

void TestSandbox::listParametersWithAndWithoutBrackets() {
    QFETCH(QString, query);
    QFETCH(int, count);
    const Reply reply =
        client_->get(canvas(courseApi("/enrollments"), query), token());
    QCOMPARE(reply.status, 200);
    QCOMPARE(int(reply.json().size()), count);
}

void TestSandbox::downloadGoesThroughTheStorageHost() {
    const Json file =
        client_->get(canvas(QStringLiteral("/api/v1/files/%1").arg(configFileId)), token()).json();
    const QUrl url(QString::fromStdString(file["url"].get<std::string>()));
    // The address in the file's record still leads to the Canvas host. Only the redirect it
    // answers with names the storage host.
    QCOMPARE(hostOf(url), sandbox_.host());
    QVERIFY(url.query().contains(QLatin1String("verifier=")));

    const Reply redirect = client_->get(url, token());
    QCOMPARE(redirect.status, 302);
    // The address is taken in its encoded form, so that escapes in it reach the storage host as
    // they were sent.
    const QUrl storage = QUrl::fromEncoded(redirect.header("location"));
    QCOMPARE(storage.scheme(), QStringLiteral("https"));
    QCOMPARE(hostOf(storage), sandbox_.uploadHost());
    // The verifier stands in for the token on the Canvas host too.
    QCOMPARE(client_->get(url).status, 302);

    // No token goes along here: the storage address carries its own right of access.
    const Reply bytes = client_->get(storage);
    QCOMPARE(bytes.status, 200);
    QCOMPARE(bytes.body, sandbox_.fileContent(bigCourse, QStringLiteral("velmora_config.json")));
    const Json config = Json::parse(bytes.body.toStdString());
    QVERIFY(config.contains("assignments") && config.contains("students") &&
            config.contains("groups"));

    const Reply withToken = client_->get(storage, token());
    // A token sent along is an error, not merely unneeded, so a client that keeps its header
    // across the redirect is found out. The reply must not repeat the token either.
    QCOMPARE(withToken.status, 400);
    QVERIFY(withToken.body.contains("<Code>InvalidArgument</Code>"));
    QVERIFY(!withToken.body.contains(token()));

    // No injected failure hides a token sent to the storage host.
    sandbox_.failNext(QStringLiteral("^/files_api/"), Failure::notFound());
    // The check for a token comes before the failure rules, so this request gets 400 and leaves
    // the rule unused. The next one, without a token, meets the rule and gets 404.
    QCOMPARE(client_->get(storage, token()).status, 400);
    QCOMPARE(client_->get(storage).status, 404);

    // Only the file's id in the path is changed and the query stays as it was. The address is good
    // for its own file alone, so the other one is refused.
    QUrl tampered = storage;
    tampered.setPath(
        storage.path().replace(QString::number(configFileId), seeded::text::otherConfigFileId));
    QCOMPARE(client_->get(tampered).status, 403);
}

// The storage answers an upload in one of two ways: with the finished file, or with a redirect
// that the client must follow with its token before the file counts.
void TestSandbox::uploadCompletesInBothModes_data() {
    QTest::addColumn<bool>("redirect");
    QTest::newRow("201 Created") << false;
    QTest::newRow("302 to a confirm address") << true;
}

void TestSandbox::uploadCompletesInBothModes() {
    QFETCH(bool, redirect);
    sandbox_.setUploadMode(redirect ? CanvasSandbox::UploadMode::Redirect302
                                    : CanvasSandbox::UploadMode::Created201);
    const QUrl files = canvas(courseApi("/files"),
                              QStringLiteral("content_types=application/json&search_term=velmora"));
    // The search also finds names that merely contain the term, so only the exact name is kept.
    // After an overwrite there must be one such file.
    const auto current = [&] {
        std::vector<Json> found;
        for (const auto& file : client_->get(files, token()).json()) {
            if (file["filename"] == "velmora_config.json")
                found.push_back(file);
        }
        return found;
    };
    QString previousStamp = QString::fromStdString(current().at(0)["updated_at"]);

    for (int round = 0; round < 2; ++round) { // twice within a second: the time still moves on
        // The number of the round goes into graderId, so the second upload differs from the first
        // and a stale copy would be noticed.
        const QByteArray content =
            R"({"assignments":{},"students":{"7":{"studentId":"7","graderId":")" +
            QByteArray::number(round) + R"("}},"groups":{}})";
        const Json ticket = uploadTicket();
        checkShape(ticket, {"/upload_url:string", "/upload_params/filename=\"velmora_config.json\"",
                            "/upload_params/content_type=\"application/json\""});
        const QUrl uploadUrl(QString::fromStdString(ticket["upload_url"]));
        QCOMPARE(hostOf(uploadUrl), sandbox_.uploadHost());

        auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        // The parameters are sent back just as they came, in the order given, and the file goes
        // last; uploadRefusals() shows that any other way is refused. No token is sent to this
        // host.
        for (const auto& [name, value] : ticket["upload_params"].items())
            form->append(Client::field(QString::fromStdString(name),
                                       QByteArray::fromStdString(value.get<std::string>())));
        form->append(Client::filePart(content));
        const Reply uploaded = client_->post(uploadUrl, form);

        const QUrl location = QUrl::fromEncoded(uploaded.header("location"));
        QCOMPARE(hostOf(location), sandbox_.host());
        Json file;
        if (redirect) {
            QCOMPARE(uploaded.status, 302);
            QVERIFY(location.path().endsWith(QLatin1String("/create_success")));
            // Not yet confirmed: the listing still shows the earlier file.
            QCOMPARE(QString::fromStdString(current().at(0)["updated_at"]), previousStamp);
            // The confirm address lies on the Canvas host and needs the token, which the upload
            // before it must not carry.
            QCOMPARE(client_->get(location).status, 401);
            const Reply confirmed = client_->get(location, token());
            QCOMPARE(confirmed.status, 200);
            file = confirmed.json();
        } else {
            // In this mode the file is in place at once. The Location names its record and needs
            // no further call.
            QCOMPARE(uploaded.status, 201);
            file = uploaded.json();
            QCOMPARE(location.path(),
                     QStringLiteral("/api/v1/files/%1").arg(file["id"].get<qint64>()));
        }
        checkShape(file, {"/id:integer", "/filename=\"velmora_config.json\"", "/url:string",
                          "/updated_at:string"});

        const std::vector<Json> listed = current();
        QCOMPARE(listed.size(), size_t(1));
        QCOMPARE(listed[0]["id"], file["id"]);
        const QString stamp = QString::fromStdString(listed[0]["updated_at"]);
        // Strictly later, even though both rounds can fall within one second. A client that
        // compares the times to notice a change would miss the second upload if they were equal.
        QVERIFY2(QDateTime::fromString(stamp, Qt::ISODate) >
                     QDateTime::fromString(previousStamp, Qt::ISODate),
                 qPrintable(stamp + QStringLiteral(" after ") + previousStamp));
        QVERIFY(stamp.endsWith(QLatin1Char('Z')));
        // The second round is measured against the first, not against the time in the seed.
        previousStamp = stamp;
        QCOMPARE(sandbox_.fileContent(bigCourse, QStringLiteral("velmora_config.json")), content);
    }
    // The file that was overwritten is gone.
    QCOMPARE(
        client_->get(canvas(QStringLiteral("/api/v1/files/%1").arg(configFileId)), token()).status,
        404);
}

// Each row breaks one rule of the upload's second step. The test's send() reads the name in the
// first column and puts that fault into the form.
void TestSandbox::uploadRefusals_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("code");

    QTest::newRow("token sent to the storage host")
        << "token" << 400 << QByteArray("InvalidArgument");
    QTest::newRow("a parameter changed") << "changed" << 403 << QByteArray("AccessDenied");
    QTest::newRow("a parameter left out") << "missing" << 403 << QByteArray("AccessDenied");
    QTest::newRow("an extra parameter") << "extra" << 403 << QByteArray("AccessDenied");
    QTest::newRow("file not last") << "order" << 400 << QByteArray("InvalidArgument");
    QTest::newRow("no file") << "nofile" << 400 << QByteArray("InvalidArgument");
    QTest::newRow("address used twice") << "twice" << 403 << QByteArray("AccessDenied");
}

void TestSandbox::uploadRefusals() {
    QFETCH(QString, fault);
    QFETCH(int, status);
    QFETCH(QByteArray, code);
    // Kept to show afterwards that a refused upload has changed nothing.
    const QByteArray before =
        sandbox_.fileContent(bigCourse, QStringLiteral("velmora_config.json"));
    const Json ticket = uploadTicket();
    const QUrl uploadUrl(QString::fromStdString(ticket["upload_url"]));
    // Sends the form to the ticket's address, with the row's fault if breakIt is set and correctly
    // otherwise. One ticket serves all calls, which the "twice" row needs.
    const auto send = [&](bool breakIt) {
        auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        // For this fault the file part goes first, and is not added again at the end. The form is
        // complete and only its order is wrong.
        if (breakIt && fault == QLatin1String("order"))
            form->append(Client::filePart("{}"));
        for (const auto& [name, value] : ticket["upload_params"].items()) {
            if (breakIt && fault == QLatin1String("missing") && name == "content_type")
                continue;
            const QByteArray text =
                breakIt && fault == QLatin1String("changed") && name == "filename"
                    ? QByteArray("other.json")
                    : QByteArray::fromStdString(value.get<std::string>());
            form->append(Client::field(QString::fromStdString(name), text));
        }
        if (breakIt && fault == QLatin1String("extra"))
            form->append(Client::field(QStringLiteral("acl"), "public-read"));
        // Added last unless the row put it first or wants none. A call that breaks nothing gets it
        // in any case.
        if (!breakIt || (fault != QLatin1String("order") && fault != QLatin1String("nofile")))
            form->append(Client::filePart("{}"));
        const bool withToken = breakIt && fault == QLatin1String("token");
        return client_->post(uploadUrl, form, withToken ? token() : QByteArray());
    };
    // The first, correct use must succeed. Then the same address and the same form are refused,
    // which shows that it is the second use that fails.
    if (fault == QLatin1String("twice"))
        QCOMPARE(send(false).status, 201);
    const Reply refused = send(fault != QLatin1String("twice"));
    QCOMPARE(refused.status, status);
    QVERIFY2(refused.body.contains(QByteArray("<Code>" + code + "</Code>")),
             refused.body.constData());
    // Left out for "twice", because there the first upload did replace the content.
    if (fault != QLatin1String("twice"))
        QCOMPARE(sandbox_.fileContent(bigCourse, QStringLiteral("velmora_config.json")), before);
}

void TestSandbox::uploadWithRenameKeepsTheFilename() {
    // Canvas renames the display name of a duplicate, not its file name.
    const Reply ticket = client_->postForm(canvas(courseApi("/files")),
                                           {{"name", "velmora_config.json"},
                                            {"content_type", "application/json"},
                                            {"on_duplicate", "rename"}},
                                           token());
    QCOMPARE(ticket.status, 200);
    // The copy of the parameters is needed for the loop below, which would otherwise walk over
    // members of a reply that is parsed only for one expression.
    const Json params = ticket.json()["upload_params"];
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto& [name, value] : params.items())
        form->append(Client::field(QString::fromStdString(name),
                                   QByteArray::fromStdString(value.get<std::string>())));
    form->append(Client::filePart("{}"));
    const Reply uploaded =
        client_->post(QUrl(QString::fromStdString(ticket.json()["upload_url"])), form);
    QCOMPARE(uploaded.status, 201);
    // A search by file name now finds two files, and only the display name tells them apart.
    checkShape(uploaded.json(),
               {"/display_name=\"velmora_config-1.json\"", "/filename=\"velmora_config.json\""});
    QCOMPARE(
        client_->get(canvas(QStringLiteral("/api/v1/files/%1").arg(configFileId)), token()).status,
        200);

    // A value that the sandbox does not know is refused in the first step, before there is any
    // address to upload to.
    const Reply badOption =
        client_->postForm(canvas(courseApi("/files")),
                          {{"name", "a.json"}, {"on_duplicate", "replace"}}, token());
    QCOMPARE(badOption.status, 400);
    QCOMPARE(badOption.body, QByteArray(R"({"message":"invalid on_duplicate option"})"));
}

// Runs both steps and returns the stored file's record. It expects 201 from the storage, so it
// works only in the mode that init() sets. Any other answer ends the program, since the calling
// test would have no file to go on with.
Json TestSandbox::upload(const QByteArray& content,
                         const QList<QPair<QString, QByteArray>>& where) {
    // These three fields are the same for all callers; where adds the folder, by path or by id.
    // With "overwrite", a second call for the same folder replaces the file there.
    QList<QPair<QString, QByteArray>> fields{{"name", "velmora_config.json"},
                                             {"content_type", "application/json"},
                                             {"on_duplicate", "overwrite"}};
    fields += where;
    const Reply ticket = client_->postForm(
        canvas(QStringLiteral("/api/v1/courses/%1/files").arg(bigCourse)), fields, token());
    if (ticket.status != 200)
        qFatal("upload ticket: %d %s", ticket.status, ticket.body.constData());
    const Json params = ticket.json()["upload_params"];
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto& [name, value] : params.items())
        form->append(Client::field(QString::fromStdString(name),
                                   QByteArray::fromStdString(value.get<std::string>())));
    form->append(Client::filePart(content));
    const Reply uploaded =
        client_->post(QUrl(QString::fromStdString(ticket.json()["upload_url"])), form);
    if (uploaded.status != 201)
        qFatal("upload: %d %s", uploaded.status, uploaded.body.constData());
    return uploaded.json();
}

void TestSandbox::foldersByIdPathAndUpload() {
    // Without a path after it, this address gives the root folder alone.
    const QString byPath = courseApi("/folders/by_path");
    checkShape(client_->get(canvas(byPath), token()).json(),
               {"#1", is("/0/id", filesFolder), "/0/name=\"course files\"",
                "/0/full_name=\"course files\"", "/0/parent_folder_id=null", "/0/locked=false",
                "/0/hidden=false"});
    // Asking for a path does not make the folder. This 404 also shows that the one found later
    // comes from the upload.
    QCOMPARE(client_->get(canvas(byPath + "/velmora"), token()).status, 404);
    checkShape(client_->get(canvas(courseApi("/folders/root")), token()).json(),
               {is("/id", filesFolder), "/context_type=\"Course\"", is("/context_id", bigCourse)});

    // A folder path in the upload's first step makes the folder, unlocked and visible.
    const Json first = upload("{}", {{"parent_folder_path", "velmora"}});
    const qint64 folder = first["folder_id"];
    QVERIFY(folder != filesFolder);
    // The answer to a path is the whole chain from the root down: the root at 0 and "velmora" at
    // 1. The folder wanted is the last element, not the first.
    checkShape(client_->get(canvas(byPath + "/velmora"), token()).json(),
               {"#2", is("/0/id", filesFolder), QStringLiteral("/1/id=%1").arg(folder),
                "/1/name=\"velmora\"", "/1/full_name=\"course files/velmora\"",
                is("/1/parent_folder_id", filesFolder), "/1/locked=false", "/1/hidden=false",
                "/1/files_count=1"});

    // Overwriting by name replaces the folder's file alone, not the root's.
    const Json second = upload(R"({"a":1})", {{"parent_folder_id", QByteArray::number(folder)}});
    QCOMPARE(second["folder_id"], Json(folder));
    // The file that replaces another gets an id of its own, as in the root folder.
    QVERIFY(second["id"] != first["id"]);
    const auto status = [this](qint64 file) {
        return client_->get(canvas(QStringLiteral("/api/v1/files/%1").arg(file)), token()).status;
    };
    // The earlier file of the folder is gone, while the root's file of the same name is still
    // there. Names are unique within a folder, not within the course.
    QCOMPARE(status(first["id"]), 404);
    QCOMPARE(status(configFileId), 200);

    // Locked and hidden in one call; staff still see into it.
    const QString folderPath = QStringLiteral("/api/v1/folders/%1").arg(folder);
    const Reply locked =
        client_->putForm(canvas(folderPath), {{"locked", "true"}, {"hidden", "true"}}, token());
    QCOMPARE(locked.status, 200);
    // "locked" is the state of the folder and "locked_for_user" is what it means to the one who
    // asks, so for staff the second stays false.
    checkShape(locked.json(), {"/locked=true", "/hidden=true", "/locked_for_user=false"});
    checkShape(client_->get(canvas(folderPath), token()).json(),
               {"/locked=true", "/hidden=true", "/files_count=1"});

    // A folder made locked and hidden at once; a taken name gets a number.
    const Reply made = client_->postForm(
        canvas(courseApi("/folders")),
        {{"name", "velmora"}, {"parent_folder_path", "/"}, {"locked", "true"}, {"hidden", "true"}},
        token());
    QCOMPARE(made.status, 200);
    // The folder made by the upload already has this name, so the new one becomes "velmora 2" and
    // the call still succeeds. A client has to take the name and id from the reply.
    checkShape(made.json(), {"/name=\"velmora 2\"", is("/parent_folder_id", filesFolder),
                             "/locked=true", "/hidden=true"});
    const Reply both = client_->postForm(canvas(courseApi("/folders")),
                                         {{"name", "x"},
                                          {"parent_folder_path", "/"},
                                          {"parent_folder_id", seeded::text::courseFilesFolderId}},
                                         token());
    // The path and the id could name different folders, so sending both is refused even when they
    // agree, as they do here.
    QCOMPARE(both.status, 400);
    QCOMPARE(both.body, QByteArray("{\"message\":\"Can\'t set folder path and folder id\"}"));
}

// The second column tells whether the student is shut out. A hidden folder only keeps its file off
// the lists; whoever knows the id can still fetch it.
void TestSandbox::lockedFilesAreKeptFromStudents_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("locked");
    QTest::newRow("file locked") << "file" << true;
    QTest::newRow("folder locked") << "folder" << true;
    QTest::newRow("folder hidden, not locked") << "hidden" << false;
}

void TestSandbox::lockedFilesAreKeptFromStudents() {
    QFETCH(QString, how);
    QFETCH(bool, locked);
    // The file gets a folder of its own, so that locking the folder touches nothing else in the
    // course.
    const Json stored = upload("{}", {{"parent_folder_path", "velmora"}});
    const qint64 file = stored["id"];
    const qint64 folder = stored["folder_id"];
    // Set through the API as staff, the way a client would do it. The folder calls send "1" where
    // the file call sends "true"; both are taken as yes.
    if (how == QLatin1String("file"))
        QCOMPARE(client_
                     ->putForm(canvas(QStringLiteral("/api/v1/files/%1").arg(file)),
                               {{"locked", "true"}}, token())
                     .status,
                 200);
    else
        QCOMPARE(client_
                     ->putForm(canvas(QStringLiteral("/api/v1/folders/%1").arg(folder)),
                               {{how == QLatin1String("folder") ? "locked" : "hidden", "1"}},
                               token())
                     .status,
                 200);

    const QByteArray student = studentToken();
    const QUrl metaUrl = canvas(QStringLiteral("/api/v1/files/%1").arg(file));
    const Reply meta = client_->get(metaUrl, student);
    // The record of a locked file is still given to a student, with status 200. The lock shows in
    // the members checked below and not in the status.
    QCOMPARE(meta.status, 200);
    const QUrl download = canvas(QStringLiteral("/files/%1/download").arg(file));
    if (locked) {
        // The address is an empty string here, not a missing member, and the lock info names the
        // file that is locked even when the lock is on its folder.
        checkShape(meta.json(),
                   {"/url=\"\"", "/locked_for_user=true",
                    "/lock_explanation=\"This file is currently locked.\"",
                    QStringLiteral("/lock_info/asset_string=\"attachment_%1\"").arg(file),
                    "/lock_info/manually_locked=true"});
        QCOMPARE(client_->get(download, student).status, 403);
    } else {
        checkShape(meta.json(), {"/url:string", "/hidden=true", "/hidden_for_user=true",
                                 "/locked_for_user=false"});
        QCOMPARE(client_->get(download, student).status, 302);
    }

    // Neither a locked nor a hidden file is listed to a student; staff see it
    // listed with its address.
    const QString search = QStringLiteral("search_term=velmora_config");
    // Looks for the file in the list as one viewer gets it, and gives nothing when it is not
    // there. Three names in the course may contain the term, so the id decides.
    const auto listed = [&](const QByteArray& token) -> std::optional<Json> {
        for (const auto& item :
             client_->get(canvas(courseApi("/files"), search), token)
                 .json())
            if (item["id"] == file)
                return item;
        return std::nullopt;
    };
    QVERIFY(!listed(student));
    const auto staffView = listed(token());
    QVERIFY(staffView);
    checkShape(*staffView, {"/locked_for_user=false"});
    QCOMPARE(client_->get(QUrl(QString::fromStdString((*staffView)["url"])), token()).status, 302);
}

// Roles against calls: locking needs more than uploading does. A TA who may only upload can still
// make a folder that is locked from the start, but cannot lock one that exists.
void TestSandbox::fileRightsFollowTheRole_data() {
    QTest::addColumn<QString>("role"); // the TA's role in the course; "student" for a student
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("status");
    QTest::newRow("TA locks a folder") << "TaEnrollment"
                                       << "lock folder" << 200;
    QTest::newRow("TA locks a file") << "TaEnrollment"
                                     << "lock file" << 200;
    QTest::newRow("upload-only TA locks a folder") << "Upload-only TA"
                                                   << "lock folder" << 401;
    QTest::newRow("upload-only TA locks a file") << "Upload-only TA"
                                                 << "lock file" << 401;
    QTest::newRow("upload-only TA makes a locked folder") << "Upload-only TA"
                                                          << "make folder" << 200;
    QTest::newRow("upload-only TA uploads into a folder") << "Upload-only TA"
                                                          << "upload" << 200;
    QTest::newRow("student makes a folder") << "student"
                                            << "make folder" << 401;
    QTest::newRow("student locks a file") << "student"
                                          << "lock file" << 401;
}

void TestSandbox::fileRightsFollowTheRole() {
    QFETCH(QString, role);
    QFETCH(QString, call);
    QFETCH(int, status);
    // A TA of the big course in the seed. The role is written into the live data before the token
    // is used, so one person stands for both kinds of TA.
    const qint64 ta = 50424;
    QByteArray token = studentToken();
    if (role != QLatin1String("student")) {
        // All enrollments of the TA get the role, since one left as it was would bring its rights
        // back.
        for (auto& enrollment : courseData(sandbox_, bigCourse)["enrollments"])
            if (enrollment["user_id"] == ta)
                enrollment["role"] = role.toStdString();
        token = sandbox_.tokenFor(QString::number(ta)).toLatin1();
    }
    const QByteArray unauthorized = R"({"status":"unauthorized","errors":[{"message":"user not )"
                                    R"(authorized to perform that action"}]})";
    Reply reply;
    if (call == QLatin1String("lock folder"))
        reply = client_->putForm(canvas(QStringLiteral("/api/v1/folders/%1").arg(filesFolder)),
                                 {{"locked", "true"}}, token);
    else if (call == QLatin1String("lock file"))
        reply = client_->putForm(canvas(QStringLiteral("/api/v1/files/%1").arg(configFileId)),
                                 {{"locked", "true"}}, token);
    else if (call == QLatin1String("make folder"))
        reply = client_->postForm(
            canvas(courseApi("/folders")),
            {{"name", "velmora"}, {"parent_folder_path", "/"}, {"locked", "true"}}, token);
    else
        reply = client_->postForm(canvas(courseApi("/files")),
                                  {{"name", "a.json"}, {"parent_folder_path", "velmora"}}, token);
    QCOMPARE(reply.status, status);
    // A refusal has the body of a known user without the right, not the one for a bad token.
    if (status == 401)
        QCOMPARE(reply.body, unauthorized);
    // The "upload" row sends the first step alone, so no file has been added and the last one
    // stored is still the one that the seed put there, the configuration file.
    const bool fileLocked = courseData(sandbox_, bigCourse)["files"].back().value("locked", false);
    // The stored flag must agree with the status: set after a successful lock, and untouched by a
    // refused one and by the other calls.
    QCOMPARE(call == QLatin1String("lock file") && status == 200, fileLocked);
}

void TestSandbox::injectedFailures_data() {
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("header"); // "name: value" expected in the reply
    QTest::addColumn<int>("error");         // QNetworkReply::NetworkError

    // Two statuses for the same thing: Canvas may answer 403 or 429 when a client has used up its
    // allowance. Both have a remaining allowance of 0.0, which tells this 403 from one about
    // missing rights.
    QTest::newRow("rate limited (403)")
        << Failure::rateLimited() << 403 << QByteArray("403 Forbidden (Rate Limit Exceeded)\n")
        << QByteArray("x-rate-limit-remaining: 0.0") << int(QNetworkReply::ContentAccessDenied);
    // Qt has no error code of its own for 429 and reports the general one, so a client has to look
    // at the status.
    QTest::newRow("rate limited (429)")
        << Failure::tooManyRequests() << 429
        << QByteArray("429 Too Many Requests (Rate Limit Exceeded)\n")
        << QByteArray("x-rate-limit-remaining: 0.0") << int(QNetworkReply::UnknownContentError);
    QTest::newRow("invalid token")
        << Failure::invalidToken() << 401
        << QByteArray(R"({"errors":[{"message":"Invalid access token."}]})")
        << QByteArray("www-authenticate: Bearer realm=\"canvas-lms\"")
        << int(QNetworkReply::AuthenticationRequiredError);
    QTest::newRow("server error") << Failure::serverError() << 500 << QByteArray() << QByteArray()
                                  << int(QNetworkReply::InternalServerError);
    // A failure with nothing but headers leaves the reply normal and replaces just those values.
    Failure extraHeader;
    extraHeader.headers = {{"X-Rate-Limit-Remaining", "12.5"}};
    QTest::newRow("normal reply, extra header")
        << extraHeader << 200 << QByteArray() << QByteArray("x-rate-limit-remaining: 12.5")
        << int(QNetworkReply::NoError);
    // The transfer itself succeeds, with status 200 and no network error. Only reading the body
    // shows that something is wrong.
    QTest::newRow("broken JSON") << Failure::brokenJsonBody() << 200 << QByteArray() << QByteArray()
                                 << int(QNetworkReply::NoError);
    // The status line arrived before the connection broke, so the status is 200 although the body
    // is cut short. The network error is what tells.
    QTest::newRow("dropped mid-body") << Failure::droppedMidBody() << 200 << QByteArray()
                                      << QByteArray() << int(QNetworkReply::RemoteHostClosedError);
    // Nothing arrives at all, so the status stays 0 and the client's own timeout ends the request.
    QTest::newRow("hang") << Failure::hanging() << 0 << QByteArray() << QByteArray()
                          << int(QNetworkReply::OperationCanceledError);
}

void TestSandbox::injectedFailures() {
    QFETCH(Failure, failure);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, header);
    QFETCH(int, error);

    // The pattern is tied to both ends of the path, so it meets the list of groups and not the
    // calls below it. Without a count the rule holds for one request.
    sandbox_.failNext(QStringLiteral("^/api/v1/courses/\\d+/groups$"), failure);
    const QUrl url = canvas(courseApi("/groups"));
    // The hanging row has to run into its timeout, so it gets a short one; the others never come
    // near theirs.
    const Reply reply = client_->get(url, token(), failure.hang ? 700 : 10000);
    QCOMPARE(int(reply.error), error);
    QCOMPARE(reply.status, status);
    if (!body.isEmpty())
        QCOMPARE(reply.body, body);
    if (!header.isEmpty()) {
        // The expected text is split at the colon, so the value itself must not hold one.
        const QList<QByteArray> parts = header.split(':');
        QCOMPARE(reply.header(parts[0]), parts[1].trimmed());
    }
    if (failure.brokenJson) {
        // The body must not be empty: a client meets text that starts like an answer and cannot be
        // read, which is not the same as no text.
        QVERIFY(!reply.body.isEmpty());
        QVERIFY(reply.json().is_discarded());
    }
    // One request only: the next one is answered normally.
    const Reply next = client_->get(url, token());
    QCOMPARE(next.status, 200);
    // Ten of the twenty groups, a page of the default size.
    QCOMPARE(next.json().size(), size_t(10));
}

void TestSandbox::failuresApplyToMatchingPathsAndCount() {
    // This rule is good for two requests: 404 twice and then the normal 200. The next rule has -1
    // and does not run out.
    sandbox_.failNext(QStringLiteral("/memberships$"), Failure::notFound(), 2);
    sandbox_.failNext(QStringLiteral("/groups$"), Failure::delayed(300), -1);
    const QUrl memberships = canvas(membershipsOf(seeded::text::teamAurora));
    const QUrl groups = canvas(courseApi("/groups"));
    // This path matches neither pattern, so it is answered normally and must use up none of the
    // two counts.
    QCOMPARE(client_->get(canvas(QStringLiteral("/api/v1/users/self")), token()).status, 200);
    QCOMPARE(client_->get(memberships, token()).status, 404);
    QCOMPARE(client_->get(memberships, token()).status, 404);
    QCOMPARE(client_->get(memberships, token()).status, 200);
    for (int i = 0; i < 2; ++i) {
        const Reply delayed = client_->get(groups, token());
        QCOMPARE(delayed.status, 200);
        // A little less than the 300 milliseconds set, to allow for timers that fire slightly
        // early. Twice in a row shows that the rule was not used up.
        QVERIFY2(delayed.elapsedMs >= 290, qPrintable(QString::number(delayed.elapsedMs)));
    }
    // Rules are tried in order: once cleared, the endless delay no longer shadows a new rule.
    sandbox_.clearFailures();
    sandbox_.failNext(QStringLiteral("/groups$"), Failure::notFound());
    QCOMPARE(client_->get(groups, token()).status, 404);
}

void TestSandbox::latencyDelaysEveryReply() {
    // Unlike a failure rule this has no pattern: it must hold back calls to the API and to the
    // storage host alike, and also a reply of 404.
    sandbox_.setLatency(250);
    const Reply api = client_->get(canvas(QStringLiteral("/api/v1/users/self")), token());
    const Reply storage = client_->get(QUrl(QStringLiteral("https://") + sandbox_.uploadHost() +
                                            QStringLiteral("/files_api/nothing")));
    QCOMPARE(api.status, 200);
    QCOMPARE(storage.status, 404);
    QVERIFY(api.elapsedMs >= 240);
    QVERIFY(storage.elapsedMs >= 240);
}

// Each piece of work runs once its own delay has passed, the shortest first
// whatever the order given, and not at all once its context is gone.
void TestSandbox::delayLineRunsWorkWhenDue() {
    using namespace std::chrono_literals;
    DelayLine line;
    QElapsedTimer clock;
    clock.start();
    QStringList ran;
    QList<qint64> at;
    // Gives a piece of work that writes down its name and the time it ran. It refers to the locals
    // of this test, so all of it has to run or be dropped before the test ends.
    const auto note = [&](const char* name) {
        return [&ran, &at, &clock, name] {
            ran << QString::fromLatin1(name);
            at << clock.elapsed();
        };
    };
    auto* gone = new QObject;
    // Given with the longest delay first, so a line that ran its work in the order given would
    // fail.
    line.after(60ms, this, note("late"));
    line.after(20ms, this, note("early"));
    line.after(20ms, this, note("early, given second"));
    line.after(10ms, gone, note("context gone"));
    line.after(0ms, this, note("at once"));
    // The object goes before its 10 milliseconds have passed, so its work must be dropped.
    delete gone;
    QTRY_COMPARE(ran.size(), 4);
    // The first wait ends as soon as four pieces have run. Waiting a little longer lets a fifth
    // show itself before the list is compared.
    QTest::qWait(20);
    // Pieces with the same delay keep the order in which they were given.
    QCOMPARE(ran, QStringList({"at once", "early", "early, given second", "late"}));
    // Only the earliest times are checked. How late a piece runs depends on how busy the machine
    // is.
    QVERIFY(at[1] >= 20);
    QVERIFY(at[2] >= 20);
    QVERIFY(at[3] >= 60);
}

void TestSandbox::requestLogKeepsWhatArrived() {
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    form->append(Client::field(QStringLiteral("name"), "velmora_config.json"));
    // The reply does not matter here, only what the sandbox kept of the request. The query uses
    // each form of escaping that the checks below undo.
    client_->post(canvas(courseApi("/files"),
                         QStringLiteral("a+b=c%20d&include%5B%5D=x")),
                  form, token());
    const QList<RecordedRequest> log = sandbox_.requests();
    // init() emptied the log, so the one entry is this request.
    QCOMPARE(log.size(), 1);
    const RecordedRequest& request = log.first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.host, sandbox_.host());
    QCOMPARE(request.path, courseApi("/files"));
    // "+" and "%20" both come out as blanks, in names and in values, so tests can ask for the
    // plain text.
    QCOMPARE(request.query.queryItemValue(QStringLiteral("a b")), QStringLiteral("c d"));
    QCOMPARE(request.query.queryItemValue(QStringLiteral("include[]")), QStringLiteral("x"));
    QCOMPARE(request.header("authorization"), "Bearer " + token());
    // header() finds the name in any case, while the list of headers below keeps the spelling that
    // was sent.
    QVERIFY(request.header("CONTENT-TYPE").startsWith("multipart/form-data; boundary="));
    QVERIFY(request.body.contains("velmora_config.json"));
    const auto named = std::find_if(request.headers.begin(), request.headers.end(),
                                    [](const auto& h) { return h.first == "Authorization"; });
    QVERIFY(named != request.headers.end()); // the name as the client wrote it
    sandbox_.clearRequests();
    QVERIFY(sandbox_.requests().isEmpty());
}

void TestSandbox::seedIsARealisticSemester() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const Json enrollments = allPages(canvas(courseApi("/enrollments"),
                                             QStringLiteral("per_page=100&state[]=active")));
    std::map<std::string, int> byType;
    std::set<qint64> staff;
    for (const auto& enrollment : enrollments) {
        // byType counts enrollments and staff counts people, so someone with two TA enrollments
        // appears twice in the first and once in the second.
        ++byType[enrollment["type"]];
        if (enrollment["type"] != "StudentEnrollment")
            staff.insert(enrollment["user_id"].get<qint64>());
        QVERIFY(enrollment["id"].get<qint64>() > 1000);
    }
    QCOMPARE(byType["StudentEnrollment"], 120);
    QCOMPARE(byType["TeacherEnrollment"], 2);
    QCOMPARE(byType["TaEnrollment"], 5); // four TAs, one of them also "Head TA"
    // Two teachers and four TAs make six people, though there are seven staff enrollments. With
    // the 120 students that gives the 127 active enrollments the paging test expects.
    QCOMPARE(staff.size(), size_t(6));

    const Json submitted =
        allPages(canvas(courseApi("/students/submissions"),
                        QStringLiteral("student_ids[]=all&workflow_state=submitted"
                                       "&per_page=100")));
    QVERIFY(submitted.size() >= 200 && submitted.size() <= 800);
    for (const auto& submission : submitted) {
        const QDateTime at =
            QDateTime::fromString(QString::fromStdString(submission["submitted_at"]), Qt::ISODate);
        // The seed stores times relative to the day it is loaded, so the work is recent whenever
        // the tests run. A seed with fixed dates would fail here two weeks later.
        QVERIFY(at <= now && at > now.addDays(-14));
    }
    // One graded submission stands for the rest: it must name its grader with a number.
    QCOMPARE(client_
                 ->get(canvas(courseApi("/students/submissions"),
                              QStringLiteral("student_ids=all&workflow_state=graded&per_page=1")),
                       token())
                 .json()[0]["grader_id"]
                 .is_number_integer(),
             true);

    const Json small = client_
                           ->get(canvas(smallCourseApi("/enrollments"),
                                        QStringLiteral("per_page=100")),
                                 token())
                           .json();
    // A range and not a number, so that the seed may change a little without breaking the test.
    QVERIFY(small.size() >= 5 && small.size() <= 12);
    QCOMPARE(
        client_->get(canvas(smallCourseApi("/groups")), token()).json().size(),
        size_t(2));
    // The small course keeps no configuration file.
    QCOMPARE(client_
                 ->get(canvas(smallCourseApi("/files"),
                              QStringLiteral("search_term=velmora")),
                       token())
                 .json()
                 .size(),
             size_t(0));
}

void TestSandbox::seedFilesLoadWithRelativeTimes() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("seed.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(velmora::test::testData(QStringLiteral("sandbox_tiny_seed.json")));
    file.close();

    // The course in this seed was created one hour before loading. The reply gives whole seconds,
    // so one second is allowed on either side: between 3601 before the load and 3599 before the
    // check.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-3601);
    QVERIFY(sandbox_.loadData(path));
    // A seed may set the token, which replaces the former one. The calls below therefore send
    // "fixed".
    QCOMPARE(sandbox_.token(), QStringLiteral("fixed"));
    const Json courses = client_->get(canvas(QStringLiteral("/api/v1/courses")), "fixed").json();
    checkShape(courses, {"#1", "/0/id=77", "/0/enrollments/0/type=\"ta\""});
    const QDateTime created =
        QDateTime::fromString(QString::fromStdString(courses[0]["created_at"]), Qt::ISODate);
    QVERIFY(created >= before && created <= QDateTime::currentDateTimeUtc().addSecs(-3599));
    QVERIFY(!sandbox_.data()["courses"][0]["files"][0]["uuid"].get<std::string>().empty());

    // Edits to the live data show in the next reply.
    sandbox_.data()["courses"][0]["name"] = "Renamed";
    // Changing the data needs no reload: replies are made from it as it is at the time of the
    // call.
    QVERIFY(client_->get(canvas(QStringLiteral("/api/v1/courses/77")), "fixed").json()["name"] ==
            "Renamed");

    // A load that fails reports it and leaves the data of the last good load in place, with its
    // token.
    QVERIFY(!sandbox_.loadData(dir.filePath(QStringLiteral("missing.json"))));
    QCOMPARE(sandbox_.token(), QStringLiteral("fixed"));
}

void TestSandbox::executablePrintsItsLineAndStopsOnSigterm() {
    QProcess process;
    // The path of the program is set by the build. Port 0 lets the system choose a free one, so
    // the test can run beside another sandbox; the real port comes from the line it prints.
    process.start(QStringLiteral(VELMORA_SANDBOX_EXE),
                  {QStringLiteral("--port"), QStringLiteral("0")});
    QVERIFY(process.waitForStarted());
    QVERIFY(process.waitForReadyRead(20000));
    const QString line = QString::fromUtf8(process.readLine()).trimmed();
    // The three fields are split at blanks, so neither the token nor the path of the CA file may
    // hold one.
    static const QRegularExpression form(
        QStringLiteral("^host=(localhost:\\d+) token=(\\S+) ca=(\\S+)$"));
    const auto match = form.match(line);
    QVERIFY2(match.hasMatch(), qPrintable(line));

    // The program has a certificate of its own, so a client made from the printed path is needed;
    // the shared one trusts another file. This also shows that the three printed values are enough
    // to make a call.
    Client client(match.captured(3));
    const Reply self = client.get(
        QUrl(QStringLiteral("https://") + match.captured(1) + QStringLiteral("/api/v1/users/self")),
        match.captured(2).toLatin1());
    QCOMPARE(self.status, 200);
    QVERIFY(self.json()["id"].is_number_integer());

    process.terminate();
    QVERIFY(process.waitForFinished(10000));
    // A program that does not handle SIGTERM is ended by it and counts as crashed. A normal exit
    // with code 0 therefore shows that it caught the signal and shut down by itself.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestSandbox)
#include "tst_sandbox.moc"
