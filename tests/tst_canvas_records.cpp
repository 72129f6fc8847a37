#include "canvas/records/assignment_group.h"
#include "canvas/records/canvas_file.h"
#include "canvas/records/course.h"
#include "canvas/records/group.h"
#include "canvas/records/membership.h"
#include "canvas/records/section.h"
#include "canvas/records/submission.h"
#include "canvas/records/submission_page_reader.h"
#include "canvas/records/upload_ticket.h"

#include <QtTest>
#include <functional>

using namespace velmora;

namespace {

const QString kNull = QStringLiteral("<null>");

QString str(const std::string& s) {
    return QString::fromStdString(s);
}
QString str(const std::optional<std::string>& s) {
    return s ? str(*s) : kNull;
}
QString str(const std::vector<std::string>& list) {
    QStringList parts;
    for (const auto& s : list)
        parts << str(s);
    return u'[' + parts.join(u'|') + u']';
}
QString str(const std::optional<DateTime>& t) {
    return t ? str(t->toDisplayString()) : kNull;
}

// Reads `json` as the named record and returns one field as text, so that a
// single table covers the reading rules of every record.
QString readField(const QString& record, const Json& json, const QString& field) {
    if (record == u"course") {
        const Course c = Course::fromJson(json);
        if (field == u"id")
            return str(c.id);
        if (field == u"name")
            return str(c.name);
        if (field == u"enrollments")
            return QString::number(c.enrollments.size());
        if (field == u"timeZone")
            return str(c.timeZone);
    } else if (record == u"user") {
        const User u = User::fromJson(json);
        if (field == u"name")
            return str(u.name);
        if (field == u"loginId")
            return str(u.loginId);
        if (field == u"sisUserId")
            return str(u.sisUserId);
        if (field == u"id")
            return str(u.id);
        if (field == u"email")
            return str(u.email);
        if (field == u"groupIds")
            return str(u.groupIds);
    } else if (record == u"enrollment") {
        const Enrollment e = Enrollment::fromJson(json);
        if (field == u"userId")
            return str(e.userId);
        if (field == u"type")
            return str(e.type);
        if (field == u"role")
            return str(e.role);
        if (field == u"user")
            return e.user ? str(e.user->name) : kNull;
        if (field == u"enrollmentState")
            return str(e.enrollmentState);
        if (field == u"courseSectionId")
            return str(e.courseSectionId);
    } else if (record == u"section") {
        const Section sec = Section::fromJson(json);
        if (field == u"id")
            return str(sec.id);
        if (field == u"name")
            return str(sec.name);
        if (field == u"courseId")
            return str(sec.courseId);
        if (field == u"ids")
            return str(sec.id) + u':' + str(sec.courseId);
    } else if (record == u"assignment") {
        const Assignment a = Assignment::fromJson(json);
        if (field == u"id")
            return str(a.id);
        if (field == u"pointsPossible")
            return QString::number(a.pointsPossible);
        if (field == u"needsGradingCount")
            return a.needsGradingCount ? QString::number(*a.needsGradingCount) : kNull;
        if (field == u"dueAt")
            return a.dueAt ? str(a.dueAt->toDisplayString()) : kNull;
        if (field == u"groupCategoryId")
            return str(a.groupCategoryId);
        if (field == u"grading") // what decides how the work is shown
            return QStringLiteral("hides %1, as group %2, moderated %3")
                .arg(a.hidesStudents())
                .arg(a.gradedAsGroup())
                .arg(a.moderatedGrading);
    } else if (record == u"assignmentGroup") {
        const AssignmentGroup g = AssignmentGroup::fromJson(json);
        QStringList ids;
        for (const auto& a : g.assignments)
            ids << str(a->id);
        return str(g.name) + u':' + ids.join(u',');
    } else if (record == u"group") {
        const Group g = Group::fromJson(json);
        if (field == u"id")
            return str(g.id);
        if (field == u"membersCount")
            return QString::number(g.membersCount);
        if (field == u"memberIds")
            return str(g.memberIds);
        if (field == u"category")
            return str(g.categoryId.value_or("null")) + u':' + str(g.categoryName);
    } else if (record == u"submission") {
        const Submission s = Submission::fromJson(json);
        if (field == u"id")
            return str(s.id);
        if (field == u"assignmentId")
            return str(s.assignmentId);
        if (field == u"userId")
            return str(s.userId);
        if (field == u"anonymousId")
            return s.anonymousId ? str(*s.anonymousId) : kNull;
        if (field == u"grade")
            return str(s.grade);
        if (field == u"graderId")
            return str(s.graderId);
        if (field == u"body")
            return str(s.body);
        if (field == u"htmlUrl")
            return str(s.htmlUrl);
        if (field == u"comments")
            return str(s.submissionComments);
        if (field == u"submittedAt")
            return str(s.submittedAt.toDisplayString());
        if (field == u"gradedAt")
            return str(s.gradedAt);
        if (field == u"groupId")
            return str(s.groupId);
        if (field == u"assignment")
            return s.assignment ? str(s.assignment->name) : kNull;
        if (field == u"user")
            return s.user ? str(s.user->name) : kNull;
    }
    qFatal("unknown record or field in test table");
}

// A submission with the required members, plus `extra` members.
QByteArray submission(const QByteArray& extra = {}) {
    QByteArray json = R"({"id":7,"user_id":42,"assignment_id":9,"workflow_state":"submitted",)"
                      R"("submitted_at":"2024-03-01T17:45:12Z")";
    if (!extra.isEmpty())
        json += ',' + extra;
    return json + '}';
}

QString describe(const Membership& m) {
    return u"user=" + str(m.userId) + u" id=" + str(m.id) + u" group=" + str(m.groupId) +
           u" state=" + str(m.workflowState);
}

QString describe(const CanvasFile& f) {
    return u"id=" + str(f.id) + u" filename=" + str(f.filename) + u" display=" +
           str(f.displayName) + u" url=" + str(f.url) + u" updated=" + str(f.updatedAt) +
           u" size=" + (f.size ? QString::number(*f.size) : kNull);
}

QString describe(const UploadTicket& t) {
    QStringList params;
    for (const auto& [key, value] : t.uploadParams)
        params << str(key) + u'=' + str(value);
    return u"url=" + str(t.uploadUrl) + u" params=[" + params.join(u'|') + u"] part=" +
           str(t.fileParam);
}

// The record read from `json` as one line, or the key its FormatError names.
template <typename Record> QString readOrFault(const QByteArray& json) {
    try {
        return describe(Record::fromJson(Json::parse(json.toStdString())));
    } catch (const FormatError& error) {
        return u"FormatError at " + str(error.key());
    }
}

// Writes a record with toJson and reads the text back with fromJson.
struct RoundTrip {
    bool equal = false; // the record read back equals the one written
    QByteArray written;
    QByteArray readBack; // the record read back, written once more
};
using RoundTripRun = std::function<RoundTrip()>;

template <typename Record> RoundTripRun roundTrip(Record record) {
    return [record] {
        const std::string written = record.toJson().dump();
        const Record back = Record::fromJson(json::parse(written));
        return RoundTrip{back == record, QByteArray::fromStdString(written),
                         QByteArray::fromStdString(back.toJson().dump())};
    };
}

template <typename Record> Record read(const char* json) {
    return Record::fromJson(Json::parse(json));
}

User fullUser() {
    User u;
    u.name = "Zoë Ångström-李";
    u.loginId = "zoe.angstrom";
    u.hasLoginId = true;
    u.sisUserId = "S-0042";
    u.hasSisUserId = true;
    u.id = "42";
    u.email = "zoë@example.edu";
    u.sortableName = "Ångström-李, Zoë";
    u.groupIds = {"7301", "7302"};
    return u;
}

Assignment assignment(std::string id, std::string name, double points) {
    Assignment a;
    a.id = std::move(id);
    a.name = std::move(name);
    a.pointsPossible = points;
    return a;
}

} // namespace

Q_DECLARE_METATYPE(RoundTripRun)

class TestCanvasRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsFields_data();
    void readsFields();
    void rejects_data();
    void rejects();
    void courseWritesIdAndNameOnly();
    void hasRole_data();
    void hasRole();
    void needsGrading_data();
    void needsGrading();
    void submissionPage_data();
    void submissionPage();
    void deepNestingIsRefused();
    void membership_data();
    void membership();
    void canvasFile_data();
    void canvasFile();
    void uploadTicket_data();
    void uploadTicket();
    void toJsonReadsBack_data();
    void toJsonReadsBack();
};

void TestCanvasRecords::readsFields_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    // Identifiers and the text form.
    QTest::newRow("integer id") << "course" << QByteArray(R"({"id":1234})") << "id"
                                << "1234";
    QTest::newRow("string id") << "course" << QByteArray(R"({"id":"1234"})") << "id"
                               << "1234";
    QTest::newRow("missing id is the text null") << "course" << QByteArray("{}") << "id"
                                                 << "null";
    QTest::newRow("null id is the text null") << "course" << QByteArray(R"({"id":null})") << "id"
                                              << "null";
    QTest::newRow("big unsigned id")
        << "course" << QByteArray(R"({"id":18446744073709551615})") << "id"
        << "18446744073709551615";

    QTest::newRow("array id has a fixed text") << "course" << QByteArray(R"({"id":[[1]]})") << "id"
                                               << "[array]";
    QTest::newRow("course without name") << "course" << QByteArray("{}") << "name"
                                         << "<unknown>";
    QTest::newRow("course with null name") << "course" << QByteArray(R"({"name":null})") << "name"
                                           << "<unknown>";
    QTest::newRow("course without enrollments") << "course" << QByteArray("{}") << "enrollments"
                                                << "0";
    QTest::newRow("course time zone")
        << "course" << QByteArray(R"({"time_zone":"Pacific/Auckland"})") << "timeZone"
        << "Pacific/Auckland";
    // No zone, or one of another type: the local zone counts, the course reads.
    QTest::newRow("course without a time zone") << "course" << QByteArray("{}") << "timeZone"
                                                << "";
    QTest::newRow("course time zone not text")
        << "course" << QByteArray(R"({"time_zone":5})") << "timeZone"
        << "";
    QTest::newRow("course enrollments read")
        << "course" << QByteArray(R"({"enrollments":[{"role":"TaEnrollment"},{}]})")
        << "enrollments"
        << "2";

    QTest::newRow("user without login_id") << "user" << QByteArray(R"({"name":"Ann"})") << "loginId"
                                           << "null";
    QTest::newRow("user without email") << "user" << QByteArray(R"({"name":"Ann"})") << "email"
                                        << "";
    QTest::newRow("user with null email")
        << "user" << QByteArray(R"({"name":"Ann","email":null})") << "email"
        << "";
    QTest::newRow("user without group_ids")
        << "user" << QByteArray(R"({"name":"Ann"})") << "groupIds"
        << "[]";
    QTest::newRow("user group_ids in text form")
        << "user" << QByteArray(R"({"name":"Ann","group_ids":[5,"6",null]})") << "groupIds"
        << "[5|6|null]";

    QTest::newRow("enrollment with null user")
        << "enrollment" << QByteArray(R"({"user":null})") << "user" << kNull;
    QTest::newRow("enrollment with user")
        << "enrollment" << QByteArray(R"({"user":{"id":3,"name":"Ann"}})") << "user"
        << "Ann";
    QTest::newRow("enrollment missing keys") << "enrollment" << QByteArray("{}") << "role"
                                             << "null";
    QTest::newRow("enrollment section id in text form")
        << "enrollment" << QByteArray(R"({"course_section_id":40091})") << "courseSectionId"
        << "40091";
    QTest::newRow("enrollment without section")
        << "enrollment" << QByteArray("{}") << "courseSectionId" << kNull;
    QTest::newRow("enrollment with null section")
        << "enrollment" << QByteArray(R"({"course_section_id":null})") << "courseSectionId"
        << kNull;
    QTest::newRow("section ids in text form")
        << "section" << QByteArray(R"({"id":40091,"name":"Lab A","course_id":"31104"})")
        << "ids"
        << "40091:31104";
    QTest::newRow("section name kept as given")
        << "section" << QByteArray(R"({"id":1,"name":" Lab «B» "})") << "name"
        << " Lab «B» ";
    QTest::newRow("section without course_id")
        << "section" << QByteArray(R"({"id":1,"name":"L"})") << "courseId"
        << "null";
    QTest::newRow("enrollment type kept")
        << "enrollment" << QByteArray(R"({"type":"TaEnrollment"})") << "type"
        << "TaEnrollment";

    QTest::newRow("assignment without points")
        << "assignment" << QByteArray(R"({"name":"A"})") << "pointsPossible"
        << "0";
    QTest::newRow("assignment null points")
        << "assignment" << QByteArray(R"({"name":"A","points_possible":null})") << "pointsPossible"
        << "0";
    QTest::newRow("assignment float points")
        << "assignment" << QByteArray(R"({"name":"A","points_possible":12.5})") << "pointsPossible"
        << "12.5";
    QTest::newRow("assignment integer points")
        << "assignment" << QByteArray(R"({"name":"A","points_possible":10})") << "pointsPossible"
        << "10";
    QTest::newRow("assignment waiting work counted")
        << "assignment" << QByteArray(R"({"name":"A","needs_grading_count":7})")
        << "needsGradingCount" << "7";
    QTest::newRow("assignment waiting work not told")
        << "assignment" << QByteArray(R"({"name":"A"})") << "needsGradingCount" << "<null>";
    QTest::newRow("assignment due in UTC")
        << "assignment" << QByteArray(R"({"name":"A","due_at":"2024-03-01T22:59:59Z"})")
        << "dueAt" << "2024-03-01 22:59:59.000Z";
    QTest::newRow("assignment due with an offset")
        << "assignment" << QByteArray(R"({"name":"A","due_at":"2024-03-01T23:59:00+01:00"})")
        << "dueAt" << "2024-03-01 22:59:00.000Z";
    QTest::newRow("assignment without due date")
        << "assignment" << QByteArray(R"({"name":"A","due_at":null})") << "dueAt" << kNull;
    // Individual work has no group set: null, or no key at all (older replies).
    QTest::newRow("assignment without group set")
        << "assignment" << QByteArray(R"({"name":"A","group_category_id":null})")
        << "groupCategoryId" << kNull;
    QTest::newRow("assignment group set absent")
        << "assignment" << QByteArray(R"({"name":"A"})") << "groupCategoryId" << kNull;
    QTest::newRow("assignment group set")
        << "assignment" << QByteArray(R"({"name":"A","group_category_id":6101})")
        << "groupCategoryId"
        << "6101";

    QTest::newRow("assignment graded plainly")
        << "assignment" << QByteArray(R"({"name":"A","group_category_id":null})") << "grading"
        << "hides 0, as group 0, moderated 0";
    QTest::newRow("assignment anonymous while unposted")
        << "assignment"
        << QByteArray(R"({"name":"A","anonymous_grading":true,"anonymize_students":true})")
        << "grading"
        << "hides 1, as group 0, moderated 0";
    QTest::newRow("assignment anonymous, posted")
        << "assignment"
        << QByteArray(R"({"name":"A","anonymous_grading":true,"anonymize_students":false})")
        << "grading"
        << "hides 0, as group 0, moderated 0";
    QTest::newRow("assignment anonymous, without anonymize_students")
        << "assignment" << QByteArray(R"({"name":"A","anonymous_grading":true})") << "grading"
        << "hides 1, as group 0, moderated 0";
    QTest::newRow("assignment graded once per group")
        << "assignment" << QByteArray(R"({"name":"A","group_category_id":6101})") << "grading"
        << "hides 0, as group 1, moderated 0";
    QTest::newRow("assignment of a group set graded individually")
        << "assignment"
        << QByteArray(R"({"name":"A","group_category_id":"6101",)"
                      R"("grade_group_students_individually":true,"moderated_grading":true})")
        << "grading"
        << "hides 0, as group 0, moderated 1";
    QTest::newRow("submission anonymous id")
        << "submission" << submission(R"("anonymous_id":"aB3xZ")") << "anonymousId"
        << "aB3xZ";
    QTest::newRow("submission without anonymous id")
        << "submission" << submission() << "anonymousId" << kNull;

    QTest::newRow("assignment group keeps order")
        << "assignmentGroup"
        << QByteArray(R"({"id":1,"name":"Labs","assignments":[{"id":3,"name":"x"},)"
                      R"({"id":1,"name":"y"}]})")
        << ""
        << "Labs:3,1";

    QTest::newRow("fresh group has no members")
        << "group" << QByteArray(R"({"name":"G","id":4,"members_count":3})") << "memberIds"
        << "[]";
    QTest::newRow("group set by id")
        << "group" << QByteArray(R"({"name":"G","id":4,"members_count":3,"group_category_id":61,)"
                                 R"("group_category":{"id":61,"name":"Labs"}})")
        << "category" << "61:Labs";
    QTest::newRow("group in no set")
        << "group" << QByteArray(R"({"name":"G","id":4,"members_count":3,"group_category_id":null})")
        << "category" << "null:";
    QTest::newRow("group members_count")
        << "group" << QByteArray(R"({"name":"G","id":4,"members_count":3})") << "membersCount"
        << "3";

    QTest::newRow("submission ids") << "submission" << submission() << "userId"
                                    << "42";
    QTest::newRow("submission null grade")
        << "submission" << submission(R"("grade":null)") << "grade"
        << "null";
    QTest::newRow("submitted_at read as utc") << "submission" << submission() << "submittedAt"
                                              << "2024-03-01 17:45:12.000Z";
    QTest::newRow("no graded_at") << "submission" << submission() << "gradedAt" << kNull;
    QTest::newRow("null graded_at")
        << "submission" << submission(R"("graded_at":null)") << "gradedAt" << kNull;
    QTest::newRow("empty graded_at")
        << "submission" << submission(R"("graded_at":"")") << "gradedAt" << kNull;
    QTest::newRow("unparseable graded_at")
        << "submission" << submission(R"("graded_at":"soon")") << "gradedAt" << kNull;
    QTest::newRow("graded_at") << "submission"
                               << submission(R"("graded_at":"2024-03-02T08:00:00.5+01:00")")
                               << "gradedAt"
                               << "2024-03-02 07:00:00.500Z";
    QTest::newRow("null grader_id")
        << "submission" << submission(R"("grader_id":null)") << "graderId"
        << "null";
    QTest::newRow("no grader_id") << "submission" << submission() << "graderId" << kNull;
    QTest::newRow("integer grader_id")
        << "submission" << submission(R"("grader_id":77)") << "graderId"
        << "77";
    QTest::newRow("null group") << "submission" << submission(R"("group":null)") << "groupId"
                                << kNull;
    QTest::newRow("no group") << "submission" << submission() << "groupId" << kNull;
    QTest::newRow("group with null id")
        << "submission" << submission(R"("group":{"id":null,"name":null})") << "groupId"
        << "null";
    QTest::newRow("group id") << "submission" << submission(R"("group":{"id":88,"name":"T"})")
                              << "groupId"
                              << "88";
    QTest::newRow("no body") << "submission" << submission() << "body" << kNull;
    QTest::newRow("null body") << "submission" << submission(R"("body":null)") << "body" << kNull;
    QTest::newRow("body") << "submission" << submission(R"("body":"<p>hi</p>")") << "body"
                          << "<p>hi</p>";
    QTest::newRow("html_url") << "submission" << submission(R"("html_url":"https://x/y")")
                              << "htmlUrl"
                              << "https://x/y";
    QTest::newRow("comments decoded from text")
        << "submission" << submission(R"("submission_comments":"[\"ok\",\"late\"]")") << "comments"
        << "[ok|late]";
    QTest::newRow("no comments") << "submission" << submission() << "comments"
                                 << "[]";
    QTest::newRow("nested assignment")
        << "submission" << submission(R"("assignment":{"id":9,"name":"Lab 1"})") << "assignment"
        << "Lab 1";
    QTest::newRow("no nested assignment") << "submission" << submission() << "assignment" << kNull;
    QTest::newRow("nested user") << "submission" << submission(R"("user":{"id":42,"name":"Bo"})")
                                 << "user"
                                 << "Bo";
}

void TestCanvasRecords::readsFields() {
    QFETCH(QString, record);
    QFETCH(QByteArray, json);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    QCOMPARE(readField(record, Json::parse(json.toStdString()), field), expected);
}

void TestCanvasRecords::rejects_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("key"); // the member the error must name

    QTest::newRow("not an object") << "course" << QByteArray("[1]") << "";
    QTest::newRow("course name a number") << "course" << QByteArray(R"({"name":5})") << "name";
    QTest::newRow("course enrollments not an array")
        << "course" << QByteArray(R"({"enrollments":{}})") << "enrollments";
    QTest::newRow("course enrollment not an object")
        << "course" << QByteArray(R"({"enrollments":[{},3]})") << "enrollments[1]";
    QTest::newRow("nested user without name")
        << "course" << QByteArray(R"({"enrollments":[{"user":{"id":1}}]})")
        << "enrollments[0].user.name";
    QTest::newRow("user without name") << "user" << QByteArray(R"({"id":1})") << "name";
    QTest::newRow("user null name") << "user" << QByteArray(R"({"name":null})") << "name";
    QTest::newRow("user email a number")
        << "user" << QByteArray(R"({"name":"A","email":1})") << "email";
    QTest::newRow("user group_ids not an array")
        << "user" << QByteArray(R"({"name":"A","group_ids":"1"})") << "group_ids";
    QTest::newRow("enrollment user not an object")
        << "enrollment" << QByteArray(R"({"user":1})") << "user";
    QTest::newRow("section not an object") << "section" << QByteArray("[]") << "";
    QTest::newRow("section without name") << "section" << QByteArray(R"({"id":1})") << "name";
    QTest::newRow("section null name")
        << "section" << QByteArray(R"({"id":1,"name":null})") << "name";
    QTest::newRow("section name a number")
        << "section" << QByteArray(R"({"id":1,"name":7})") << "name";
    QTest::newRow("assignment without name") << "assignment" << QByteArray(R"({"id":1})") << "name";
    QTest::newRow("assignment anonymous_grading a string")
        << "assignment" << QByteArray(R"({"name":"A","anonymous_grading":"true"})")
        << "anonymous_grading";
    QTest::newRow("assignment points a string")
        << "assignment" << QByteArray(R"({"name":"A","points_possible":"10"})")
        << "points_possible";
    QTest::newRow("assignment negative count")
        << "assignment" << QByteArray(R"({"name":"A","needs_grading_count":-1})")
        << "needs_grading_count";
    QTest::newRow("assignment fractional count")
        << "assignment" << QByteArray(R"({"name":"A","needs_grading_count":1.5})")
        << "needs_grading_count";
    QTest::newRow("assignment due date a number")
        << "assignment" << QByteArray(R"({"name":"A","due_at":1709333999})") << "due_at";
    QTest::newRow("assignment due date not a date")
        << "assignment" << QByteArray(R"({"name":"A","due_at":"Friday"})") << "due_at";
    QTest::newRow("assignment group without assignments")
        << "assignmentGroup" << QByteArray(R"({"name":"Labs"})") << "assignments";
    QTest::newRow("assignment group null assignments")
        << "assignmentGroup" << QByteArray(R"({"name":"Labs","assignments":null})")
        << "assignments";
    QTest::newRow("assignment group element not an object")
        << "assignmentGroup" << QByteArray(R"({"name":"Labs","assignments":[1]})")
        << "assignments[0]";
    QTest::newRow("group without members_count")
        << "group" << QByteArray(R"({"name":"G"})") << "members_count";
    QTest::newRow("group null members_count")
        << "group" << QByteArray(R"({"name":"G","members_count":null})") << "members_count";
    QTest::newRow("group float members_count")
        << "group" << QByteArray(R"({"name":"G","members_count":3.0})") << "members_count";
    QTest::newRow("submission without submitted_at")
        << "submission" << QByteArray(R"({"workflow_state":"submitted"})") << "submitted_at";
    QTest::newRow("submission null submitted_at")
        << "submission" << QByteArray(R"({"workflow_state":"submitted","submitted_at":null})")
        << "submitted_at";
    QTest::newRow("submission unparseable submitted_at")
        << "submission" << QByteArray(R"({"workflow_state":"submitted","submitted_at":"x"})")
        << "submitted_at";
    QTest::newRow("submission without workflow_state")
        << "submission" << QByteArray(R"({"submitted_at":"2024-03-01T17:45:12Z"})")
        << "workflow_state";
    QTest::newRow("submission null assignment")
        << "submission" << submission(R"("assignment":null)") << "assignment";
    QTest::newRow("submission nested assignment broken")
        << "submission" << submission(R"("assignment":{"id":1})") << "assignment.name";
    QTest::newRow("submission body a number")
        << "submission" << submission(R"("body":1)") << "body";
    QTest::newRow("submission group not an object")
        << "submission" << submission(R"("group":5)") << "group";
    QTest::newRow("submission graded_at a number")
        << "submission" << submission(R"("graded_at":5)") << "graded_at";
    QTest::newRow("submission comments an array")
        << "submission" << submission(R"("submission_comments":[])") << "submission_comments";
    QTest::newRow("submission comments not json")
        << "submission" << submission(R"("submission_comments":"[oops")") << "submission_comments";
    QTest::newRow("submission comments not strings")
        << "submission" << submission(R"("submission_comments":"[1]")") << "submission_comments";
    QTest::newRow("submission user null") << "submission" << submission(R"("user":null)") << "user";
}

void TestCanvasRecords::rejects() {
    QFETCH(QString, record);
    QFETCH(QByteArray, json);
    QFETCH(QString, key);
    try {
        readField(record, Json::parse(json.toStdString()), QStringLiteral("id"));
        QFAIL("the reader accepted the input");
    } catch (const FormatError& error) {
        QCOMPARE(str(error.key()), key);
    }
}

void TestCanvasRecords::courseWritesIdAndNameOnly() {
    const Course course = Course::fromJson(Json::parse(
        R"({"id":17,"name":"Algebra","course_code":"ALG","enrollments":[{"role":"TaEnrollment"}]})"));
    QCOMPARE(course.toJson().dump(), std::string(R"({"id":"17","name":"Algebra"})"));
    const Course back = Course::fromJson(course.toJson());
    QCOMPARE(back.id, course.id);
    QCOMPARE(back.name, course.name);
    QVERIFY(back.enrollments.empty());
    // The zone is kept with the course list, so that days count alike offline.
    const Course zoned = Course::fromJson(Json::parse(R"({"id":17,"time_zone":"Asia/Tokyo"})"));
    QCOMPARE(Course::fromJson(zoned.toJson()).timeZone, std::string("Asia/Tokyo"));
}

void TestCanvasRecords::hasRole_data() {
    QTest::addColumn<QByteArray>("enrollments");
    QTest::addColumn<bool>("staff");

    QTest::newRow("no enrollments") << QByteArray("[]") << false;
    QTest::newRow("ta") << QByteArray(R"([{"type":"student","role":"TaEnrollment"}])") << true;
    QTest::newRow("teacher") << QByteArray(R"([{"type":"teacher","role":"TeacherEnrollment"}])")
                             << true;
    QTest::newRow("student") << QByteArray(R"([{"type":"ta","role":"StudentEnrollment"}])")
                             << false;
    QTest::newRow("custom role on a ta")
        << QByteArray(R"([{"type":"ta","role":"Grader"}])") << false;
    QTest::newRow("student and ta") << QByteArray(R"([{"role":"StudentEnrollment"},)"
                                                  R"({"role":"TaEnrollment"}])")
                                    << true;
    QTest::newRow("case differs") << QByteArray(R"([{"role":"taenrollment"}])") << false;
}

void TestCanvasRecords::hasRole() {
    QFETCH(QByteArray, enrollments);
    QFETCH(bool, staff);
    Json json = Json::object();
    json["id"] = 1;
    json["enrollments"] = Json::parse(enrollments.toStdString());
    const Course course = Course::fromJson(json);
    QCOMPARE(course.hasRole({"TeacherEnrollment", "TaEnrollment"}), staff);
}

// Canvas's rule for work waiting for a grade, state by state. "ok" is false
// where the element does not read: the answer is then an error.
void TestCanvasRecords::needsGrading_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("waits");

    const auto row = [](const char* name, const char* members, bool waits) {
        QTest::newRow(name) << QByteArray(R"({"id":1,"submission_type":"online_upload",)") +
                                   members + '}'
                            << true << waits;
    };
    row("submitted, no score", R"("workflow_state":"submitted","score":null)", true);
    row("submitted, score key absent", R"("workflow_state":"submitted")", true);
    row("submitted, scored for this attempt",
        R"("workflow_state":"submitted","score":4,"grade_matches_current_submission":true)", false);
    row("submitted again after a grade",
        R"("workflow_state":"submitted","score":4,"grade_matches_current_submission":false)", true);
    row("graded", R"("workflow_state":"graded","score":8.5)", false);
    row("graded, grade for this attempt",
        R"("workflow_state":"graded","score":8.5,"grade_matches_current_submission":true)", false);
    row("graded, score taken away", R"("workflow_state":"graded","score":null)", true);
    row("graded, then handed in again",
        R"("workflow_state":"graded","score":8.5,"grade_matches_current_submission":false)", true);
    row("graded, matching unknown (null)",
        R"("workflow_state":"graded","score":8.5,"grade_matches_current_submission":null)", false);
    row("pending review", R"("workflow_state":"pending_review","score":3)", true);
    row("pending review, excused", R"("workflow_state":"pending_review","excused":true)", false);
    row("excused, graded without a score",
        R"("workflow_state":"graded","score":null,"excused":true)", false);
    row("excused, submitted", R"("workflow_state":"submitted","excused":true)", false);
    row("not excused", R"("workflow_state":"submitted","excused":false)", true);
    row("excused null", R"("workflow_state":"submitted","excused":null)", true);
    row("unsubmitted", R"("workflow_state":"unsubmitted","score":null)", false);
    row("deleted", R"("workflow_state":"deleted","score":null)", false);
    QTest::newRow("no submission type")
        << QByteArray(R"({"id":1,"workflow_state":"submitted","submission_type":null})") << true
        << false;
    QTest::newRow("submission type absent, no time")
        << QByteArray(R"({"id":1,"workflow_state":"graded","submitted_at":null,"score":null})")
        << true << false;
    QTest::newRow("excused as text")
        << QByteArray(R"({"submission_type":"online_upload","workflow_state":"submitted",)"
                      R"("excused":"yes"})")
        << false << false;
    QTest::newRow("matching as a number")
        << QByteArray(R"({"submission_type":"online_upload","workflow_state":"graded",)"
                      R"("score":1,"grade_matches_current_submission":0})")
        << false << false;
    QTest::newRow("no state")
        << QByteArray(R"({"submission_type":"online_upload"})") << false << false;
    QTest::newRow("not an object") << QByteArray("[]") << false << false;
}

void TestCanvasRecords::needsGrading() {
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(bool, waits);
    const Json element = Json::parse(json.toStdString());
    if (!ok) {
        QVERIFY_THROWS_EXCEPTION(FormatError, Submission::needsGrading(element));
        return;
    }
    QCOMPARE(Submission::needsGrading(element), waits);
}

namespace {

// What a page gave, or the error reading it threw, as text: records whole.
QString pageOutcome(const std::function<SubmissionPageReader::Page()>& read) {
    try {
        const SubmissionPageReader::Page page = read();
        QStringList waiting;
        for (const SubmissionPtr& submission : page.waiting)
            waiting << QString::fromStdString(submission->toJson().dump());
        return QStringLiteral("%1 elements; waiting %2; settled %3")
            .arg(page.elements)
            .arg(waiting.join(u' '), str(page.settled));
    } catch (const FormatError& error) {
        return QStringLiteral("error at \"%1\": %2").arg(str(error.key()), str(error.problem()));
    }
}

// The ids a page gave ("waits 7 8; settled 9"), or the key of its error.
QString pageIds(const std::function<SubmissionPageReader::Page()>& read) {
    try {
        const SubmissionPageReader::Page page = read();
        QStringList waiting;
        for (const SubmissionPtr& submission : page.waiting)
            waiting << str(submission->id);
        QStringList settled;
        for (const std::string& id : page.settled)
            settled << str(id);
        return u"waits " + waiting.join(u' ') + u"; settled " + settled.join(u' ');
    } catch (const FormatError& error) {
        return u"error at " + str(error.key());
    }
}

} // namespace

void TestCanvasRecords::submissionPage_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<int>("first");
    QTest::addColumn<bool>("onePass");
    QTest::addColumn<QString>("ids");
    const QByteArray waits = submission(R"("submission_type":"online_text_entry")");
    const QByteArray settled = R"({"id":8,"submission_type":null,"workflow_state":"unsubmitted"})";
    // Members the records never read, of every kind, between those they read.
    const QByteArray canvas =
        R"({"id":11,"preview_url":"https://x.test/p?a=1\u0026b","attempt":2,"late":false,)"
        R"("points_deducted":null,"seconds_late":0.5,"sticker":{"k":[1,{"z":"\u00e9"}]},)"
        R"("user_id":3,"assignment_id":9,"workflow_state":"pending_review","url":"\/x",)"
        R"("submission_type":"online_upload","submitted_at":"2024-03-01T17:45:12Z",)"
        R"("group":{"id":5,"name":"Team \"A\""},"body":"caf\u00e9 \ud83d\ude00","excused":null})";
    QTest::newRow("waiting and settled, unread members stepped over")
        << "\xEF\xBB\xBF [ " + waits + " ,\n" + settled + ",\t" + canvas + " ] " << 0 << true
        << "waits 7 11; settled 8";
    QTest::newRow("empty page") << QByteArray(" [ ] ") << 0 << true << "waits ; settled ";
    QTest::newRow("escaped member names")
        << "[" + submission(R"("submission\u005ftype":"x","sc\u006fre":1)") + "]" << 0 << true
        << "waits ; settled 7";
    QTest::newRow("unread member repeated")
        << "[" + submission(R"("submission_type":"x","late":1,"late":2)") + "]" << 0 << true
        << "waits 7; settled ";
    // The document keeps the last value: the one pass leaves the page to it.
    QTest::newRow("read member repeated")
        << "[" + submission(R"("submission_type":"x","id":70)") + "]" << 0 << false
        << "waits 70; settled ";
    QTest::newRow("element not an object")
        << "[" + settled + ",[1]]" << 40 << false << "error at [41]";
    QTest::newRow("unreadable element named by its place in the list")
        << "[" + settled + "," + settled + R"(,{"id":9,"submission_type":"x"}])" << 100 << true
        << "error at [102].workflow_state";
    QTest::newRow("not JSON after an unreadable element")
        << "[" + QByteArray(R"({"id":9,"submission_type":"x"},)") + settled + ",]" << 0 << false
        << "error at ";
    QTest::newRow("not an array") << QByteArray(R"({"id":1})") << 0 << false << "error at ";
    QTest::newRow("unread number beyond its range")
        << "[" + submission(R"("seconds_late":1e999)") + "]" << 0 << false << "error at ";
    QTest::newRow("unread string with a bad byte")
        << "[" + submission("\"url\":\"\xC0\xAF\"") + "]" << 0 << false << "error at ";
    QTest::newRow("unread value nested too deep")
        << "[" + submission("\"sticker\":" + QByteArray(600, '[') + QByteArray(600, ']')) + "]"
        << 0 << false << "error at ";
    QTest::newRow("trailing text") << "[" + settled + "] x" << 0 << false << "error at ";
}

// Read in one pass, a page gives exactly what its document gives, errors
// included; the one pass takes every page Canvas writes.
void TestCanvasRecords::submissionPage() {
    QFETCH(QByteArray, page);
    QFETCH(int, first);
    QFETCH(bool, onePass);
    QFETCH(QString, ids);
    const std::string_view text(page.constData(), std::size_t(page.size()));
    const auto read = [&] { return SubmissionPageReader::read(text, std::size_t(first)); };
    const auto document = [&] {
        return SubmissionPageReader::readDocument(text, std::size_t(first));
    };
    QCOMPARE(pageIds(read), ids);
    QCOMPARE(pageOutcome(read), pageOutcome(document));
    bool taken = true;
    try {
        taken = SubmissionPageReader::tryRead(text, std::size_t(first)).has_value();
    } catch (const FormatError&) {
    }
    QCOMPARE(taken, onePass);
}

void TestCanvasRecords::deepNestingIsRefused() {
    const int depth = 100'000;
    const std::string deep = R"({"id":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
    QVERIFY_THROWS_EXCEPTION(FormatError, json::parse(deep));
    // Brackets inside strings do not count.
    const std::string text = R"({"name":")" + std::string(depth, '[') + R"(\""})";
    QCOMPARE(json::parse(text)["name"].get<std::string>().size(), size_t(depth + 1));
    QVERIFY_THROWS_EXCEPTION(FormatError, json::parse("{"));
}

void TestCanvasRecords::membership_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");

    QTest::newRow("canvas element")
        << QByteArray(R"({"id":92,"group_id":17,"user_id":3,"workflow_state":"accepted",)"
                      R"("moderator":false,"just_created":true})")
        << "user=3 id=92 group=17 state=accepted";
    QTest::newRow("string user_id only")
        << QByteArray(R"({"user_id":"3"})") << "user=3 id=<null> group=<null> state=<null>";
    QTest::newRow("null optional members")
        << QByteArray(R"({"user_id":3,"id":null,"group_id":null,"workflow_state":null})")
        << "user=3 id=<null> group=<null> state=<null>";
    QTest::newRow("big unsigned user_id")
        << QByteArray(R"({"user_id":18446744073709551615})")
        << "user=18446744073709551615 id=<null> group=<null> state=<null>";

    QTest::newRow("not an object") << QByteArray(R"([{"user_id":3}])") << "FormatError at ";
    QTest::newRow("missing user_id")
        << QByteArray(R"({"id":92,"group_id":17})") << "FormatError at user_id";
    QTest::newRow("null user_id") << QByteArray(R"({"user_id":null})") << "FormatError at user_id";
}

void TestCanvasRecords::membership() {
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    QCOMPARE(readOrFault<Membership>(json), expected);
}

void TestCanvasRecords::canvasFile_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");

    const QString allNull = QStringLiteral(
        "id=<null> filename=<null> display=<null> url=<null> updated=<null> size=<null>");

    QTest::newRow("canvas file")
        << QByteArray(R"({"id":569,"folder_id":4207009,"display_name":"velmora config.json",)"
                      R"("filename":"velmora_config.json","content-type":"application/json",)"
                      R"("url":"https://canvas.test/files/569/download?download_frd=1",)"
                      R"("size":43451,"updated_at":"2024-03-02T08:00:00+01:00"})")
        << "id=569 filename=velmora_config.json display=velmora config.json "
           "url=https://canvas.test/files/569/download?download_frd=1 "
           "updated=2024-03-02 07:00:00.000Z size=43451";
    QTest::newRow("empty object") << QByteArray("{}") << allNull;
    QTest::newRow("nulls where null is allowed")
        << QByteArray(R"({"id":null,"filename":null,"display_name":null,"size":null})") << allNull;
    QTest::newRow("big unsigned id")
        << QByteArray(R"({"id":18446744073709551615})")
        << "id=18446744073709551615 filename=<null> display=<null> url=<null> updated=<null> "
           "size=<null>";
    QTest::newRow("empty url is present")
        << QByteArray(R"({"url":""})")
        << "id=<null> filename=<null> display=<null> url= updated=<null> size=<null>";

    QTest::newRow("not an object") << QByteArray("null") << "FormatError at ";
    QTest::newRow("string id") << QByteArray(R"({"id":"569"})") << "FormatError at id";
    QTest::newRow("float id") << QByteArray(R"({"id":569.0})") << "FormatError at id";
    QTest::newRow("filename a number")
        << QByteArray(R"({"filename":5})") << "FormatError at filename";
    QTest::newRow("display_name an object")
        << QByteArray(R"({"display_name":{}})") << "FormatError at display_name";
    QTest::newRow("null url") << QByteArray(R"({"url":null})") << "FormatError at url";
    QTest::newRow("url an array") << QByteArray(R"({"url":["x"]})") << "FormatError at url";
    QTest::newRow("null updated_at")
        << QByteArray(R"({"updated_at":null})") << "FormatError at updated_at";
    QTest::newRow("updated_at a number")
        << QByteArray(R"({"updated_at":1709366400})") << "FormatError at updated_at";
    QTest::newRow("empty updated_at")
        << QByteArray(R"({"updated_at":""})") << "FormatError at updated_at";
    QTest::newRow("unparseable updated_at")
        << QByteArray(R"({"updated_at":"yesterday"})") << "FormatError at updated_at";
    QTest::newRow("size a string") << QByteArray(R"({"size":"12"})") << "FormatError at size";
    QTest::newRow("size a fraction") << QByteArray(R"({"size":1.5})") << "FormatError at size";
    QTest::newRow("size out of range")
        << QByteArray(R"({"size":18446744073709551615})") << "FormatError at size";
}

void TestCanvasRecords::canvasFile() {
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    QCOMPARE(readOrFault<CanvasFile>(json), expected);
}

void TestCanvasRecords::uploadTicket_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");

    QTest::newRow("params keep server order")
        << QByteArray(R"({"upload_url":"https://files.test/upload",)"
                      R"("upload_params":{"key":"/f/velmora_config.json","acl":"private",)"
                      R"("Filename":"velmora_config.json","content-type":"application/json"},)"
                      R"("file_param":"attachment[uploaded_data]","progress":null})")
        << "url=https://files.test/upload params=[key=/f/velmora_config.json|acl=private|"
           "Filename=velmora_config.json|content-type=application/json] "
           "part=attachment[uploaded_data]";
    QTest::newRow("file part defaults to file")
        << QByteArray(R"({"upload_url":"https://files.test/u","upload_params":{}})")
        << "url=https://files.test/u params=[] part=file";
    QTest::newRow("null file_param")
        << QByteArray(R"({"upload_url":"u","upload_params":{"a":""},"file_param":null})")
        << "url=u params=[a=] part=file";

    QTest::newRow("not an object") << QByteArray(R"("ticket")") << "FormatError at ";
    QTest::newRow("missing upload_url")
        << QByteArray(R"({"upload_params":{}})") << "FormatError at upload_url";
    QTest::newRow("null upload_url")
        << QByteArray(R"({"upload_url":null,"upload_params":{}})") << "FormatError at upload_url";
    QTest::newRow("upload_url a number")
        << QByteArray(R"({"upload_url":1,"upload_params":{}})") << "FormatError at upload_url";
    QTest::newRow("missing upload_params")
        << QByteArray(R"({"upload_url":"u"})") << "FormatError at upload_params";
    QTest::newRow("null upload_params") << QByteArray(R"({"upload_url":"u","upload_params":null})")
                                        << "FormatError at upload_params";
    QTest::newRow("upload_params an array")
        << QByteArray(R"({"upload_url":"u","upload_params":[["key","x"]]})")
        << "FormatError at upload_params";
    QTest::newRow("param a number")
        << QByteArray(R"({"upload_url":"u","upload_params":{"key":"x","size":12}})")
        << "FormatError at upload_params.size";
    QTest::newRow("param null") << QByteArray(R"({"upload_url":"u","upload_params":{"acl":null}})")
                                << "FormatError at upload_params.acl";
    QTest::newRow("file_param a number")
        << QByteArray(R"({"upload_url":"u","upload_params":{},"file_param":1})")
        << "FormatError at file_param";
}

void TestCanvasRecords::uploadTicket() {
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    QCOMPARE(readOrFault<UploadTicket>(json), expected);
}

void TestCanvasRecords::toJsonReadsBack_data() {
    QTest::addColumn<RoundTripRun>("run");

    QTest::newRow("user, every member") << roundTrip(fullUser());
    QTest::newRow("user, name only") << roundTrip(read<User>(R"({"name":"Ann"})"));
    // A login that reads "null" is a login, not a missing one.
    QTest::newRow("user, ids in text form")
        << roundTrip(read<User>(R"({"name":"A","id":5,"login_id":"null","sis_user_id":12})"));

    Enrollment enrollment;
    enrollment.userId = "42";
    enrollment.sisUserId = "S-0042";
    enrollment.type = "StudentEnrollment";
    enrollment.courseSectionId = "900";
    enrollment.courseId = "4821";
    enrollment.role = "StudentEnrollment";
    enrollment.user = std::make_shared<const User>(fullUser());
    enrollment.enrollmentState = "active";
    QTest::newRow("enrollment with user") << roundTrip(enrollment);
    QTest::newRow("enrollment, no members") << roundTrip(read<Enrollment>("{}"));
    enrollment.courseSectionId.reset();
    QTest::newRow("enrollment without section") << roundTrip(enrollment);

    Section section;
    section.id = "40091";
    section.name = "Lab «A»";
    section.courseId = "31104";
    QTest::newRow("section") << roundTrip(section);

    Group group;
    group.name = "Équipe «Nord»";
    group.id = "7301";
    group.membersCount = 9'007'199'254'740'993; // not a double
    QTest::newRow("group") << roundTrip(group);
    group.categoryId = "6101";
    group.categoryName = "Équipes";
    QTest::newRow("group in a named set") << roundTrip(group);
    QTest::newRow("group in a set without its name")
        << roundTrip(read<Group>(R"({"name":"G","id":4,"members_count":1,"group_category_id":7})"));

    // 0.1 + 0.2 has no short decimal form.
    QTest::newRow("assignment") << roundTrip(assignment("45001", "Übung 1", 0.1 + 0.2));
    QTest::newRow("assignment without points") << roundTrip(read<Assignment>(R"({"name":"Quiz"})"));
    QTest::newRow("assignment with group set")
        << roundTrip(read<Assignment>(R"({"id":7,"name":"Team work","group_category_id":"6101"})"));
    QTest::newRow("assignment with due date") << roundTrip(
        read<Assignment>(R"({"name":"Essay","due_at":"2024-03-01T23:59:59.000001Z"})"));
    // A cached course shows its work as it was shown: every flag comes back.
    QTest::newRow("assignment, anonymous group work, moderated") << roundTrip(
        read<Assignment>(R"({"name":"T","anonymous_grading":true,"anonymize_students":false,)"
                         R"("group_category_id":6101,"moderated_grading":true})"));
    QTest::newRow("assignment, anonymous, graded individually") << roundTrip(
        read<Assignment>(R"({"name":"T","anonymous_grading":true,)"
                         R"("group_category_id":"1","grade_group_students_individually":true})"));

    AssignmentGroup labs;
    labs.name = "Labore";
    labs.assignments = {std::make_shared<const Assignment>(assignment("3", "Lab β", 10)),
                        std::make_shared<const Assignment>(assignment("1", "Lab α", 12.5))};
    QTest::newRow("assignment group") << roundTrip(labs);
    QTest::newRow("assignment group, empty")
        << roundTrip(read<AssignmentGroup>(R"({"name":"Empty","assignments":[]})"));

    Submission full;
    full.assignmentId = "45001";
    full.assignment = std::make_shared<const Assignment>(assignment("45001", "Übung 1", 10));
    full.body = "<p>Grüße, \"quoted\"\n</p>";
    full.submissionComments = {"spät", "[not, json]", "\"quoted\""};
    full.htmlUrl = "https://canvas.test/courses/4821/assignments/45001/submissions/42";
    full.id = "98000001";
    full.userId = "42";
    full.anonymousId = "aB3xZ";
    full.grade = "B+";
    full.graderId = "190001";
    full.workflowState = "graded";
    full.submittedAt = *DateTime::parse("2024-03-01T17:45:12.123456Z");
    full.gradedAt = DateTime::parse("2024-03-02T08:00:00.5+01:00");
    full.groupId = "7301";
    full.user = std::make_shared<const User>(fullUser());
    QTest::newRow("submission, every member") << roundTrip(full);
    QTest::newRow("submission, required members only") << roundTrip(read<Submission>(
        R"({"workflow_state":"submitted","submitted_at":"2024-03-01T17:45:12Z"})"));
    // Local times stay local; a null grader_id is the text "null", not none.
    QTest::newRow("submission, local times and null grader")
        << roundTrip(read<Submission>(R"({"workflow_state":"submitted",)"
                                      R"("submitted_at":"2024-03-01T17:45:12.000001",)"
                                      R"("graded_at":"2024-03-01 18:00:00.25","grader_id":null})"));
}

void TestCanvasRecords::toJsonReadsBack() {
    QFETCH(RoundTripRun, run);
    const RoundTrip result = run();
    const QByteArray both = "written:   " + result.written + "\nread back: " + result.readBack;
    QVERIFY2(result.equal, both.constData());
}

QTEST_GUILESS_MAIN(TestCanvasRecords)
#include "tst_canvas_records.moc"
