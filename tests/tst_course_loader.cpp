#include "await_task.h"
#include "canvas_errors.h"
#include "failure_text.h"
#include "held_data.h"
#include "sandbox_copy.h"

#include <QtTest>

using namespace velmora;
using sandbox::CanvasSandbox;
using sandbox::Failure;
using test::awaitTask;
using test::heldData;
using test::SandboxCopy;

namespace {

constexpr const char* bigCourse = "31207";

} // namespace

class TestCourseLoader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void refusedPageKeepsLastGoodData_data();
    void refusedPageKeepsLastGoodData();
    void deletedGroupKeepsItsMembers();
    void refusedTokenSaysSo_data();
    void refusedTokenSaysSo();

private:
    CanvasSandbox m_server;
};

void TestCourseLoader::initTestCase() {
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
}

void TestCourseLoader::init() {
    QVERIFY(m_server.loadData(CanvasSandbox::defaultSeedFile()));
    m_server.clearFailures();
    m_server.clearRequests();
}

void TestCourseLoader::refusedPageKeepsLastGoodData_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<int>("skip"); // matching requests answered normally first

    QTest::newRow("second enrollment page") << "/enrollments$" << Failure::serverError() << 1;
    QTest::newRow("group list") << "/courses/\\d+/groups$"
                                << Failure::withStatus(403, R"({"errors":[]})") << 0;
    QTest::newRow("membership of the fifth group")
        << "/memberships$" << Failure::serverError() << 4;
    QTest::newRow("membership broken JSON") << "/memberships$" << Failure::brokenJsonBody() << 7;
    QTest::newRow("membership gone (not a deleted group)")
        << "/groups/\\d+/memberships$" << Failure::withStatus(403, "{}") << 2;
    QTest::newRow("assignment groups") << "/assignment_groups$" << Failure::droppedMidBody() << 0;
    QTest::newRow("404 on enrollments") << "/enrollments$" << Failure::notFound() << 0;
    QTest::newRow("404 on assignment groups") << "/assignment_groups$" << Failure::notFound() << 0;
}

void TestCourseLoader::refusedPageKeepsLastGoodData() {
    QFETCH(QString, path);
    QFETCH(Failure, failure);
    QFETCH(int, skip);

    SandboxCopy copy(m_server, m_server.token(), std::chrono::seconds(5));
    const auto info = copy.know(bigCourse);
    awaitTask(copy.loader.populateCourse(bigCourse));
    const QStringList before = heldData(*info);
    QVERIFY(before.filter(QRegularExpression("^group \\d+: \\d+")).size() == 20);

    // The second load sees changed data, then fails part-way.
    auto& course = m_server.data()["courses"][0];
    QCOMPARE(std::to_string(course["id"].get<long long>()), std::string(bigCourse));
    for (auto& group : course["groups"])
        group["members"] = nlohmann::ordered_json::array();
    // Pages of 50: a second enrollment page exists.
    if (skip > 0)
        m_server.failNext(path, Failure::delayed(0), skip);
    m_server.failNext(path, failure);
    QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(copy.loader.populateCourse(bigCourse)));
    QCOMPARE(heldData(*info), before);

    // Nothing held is lost for good: the next load reads the new data.
    awaitTask(copy.loader.populateCourse(bigCourse));
    QVERIFY(heldData(*info).filter(QRegularExpression("^group \\d+: $")).size() == 20);
}

void TestCourseLoader::deletedGroupKeepsItsMembers() {
    SandboxCopy copy(m_server, m_server.token());
    const auto info = copy.know(bigCourse);
    awaitTask(copy.loader.populateCourse(bigCourse));
    const GroupPtr listed = info->groups().at(3);
    const auto before = listed->memberIds;
    QVERIFY(!before.empty());

    // Deleted between the group list and its membership list.
    m_server.failNext("/groups/" + QString::fromStdString(listed->id) + "/memberships$",
                      Failure::notFound());
    awaitTask(copy.loader.populateCourse(bigCourse));
    QCOMPARE(info->group(listed->id)->memberIds, before);
    QCOMPARE(info->groups().size(), std::size_t(20));
}

void TestCourseLoader::refusedTokenSaysSo_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("users/self") << "/users/self$";
    QTest::newRow("enrollments") << "/enrollments$";
}

void TestCourseLoader::refusedTokenSaysSo() {
    QFETCH(QString, path);
    SandboxCopy copy(m_server, m_server.token());
    copy.know(bigCourse);
    m_server.failNext(path, Failure::invalidToken());
    std::exception_ptr error;
    try {
        awaitTask(copy.loader.populateCourse(bigCourse));
    } catch (...) {
        error = std::current_exception();
    }
    QVERIFY(error);
    QVERIFY(isTokenRefused(error));
    // Never a record-reading error such as "name: required string is missing".
    QCOMPARE(failureText(error), QString::fromLatin1(tokenRefusedText));
    if (path.contains("self"))
        QVERIFY(!copy.loader.user());
}

QTEST_GUILESS_MAIN(TestCourseLoader)
#include "tst_course_loader.moc"
