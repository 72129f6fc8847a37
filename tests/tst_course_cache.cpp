#include "await_task.h"
#include "support/local_errors.h"
#include "course/course_cache.h"

#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <sys/stat.h>

using namespace velmora;

namespace {

using Snapshot = CourseCache::Snapshot;
// Turns the text of a saved file into the text put in its place.
using FileEdit = std::function<QByteArray(const QByteArray&)>;

const QString kHost = QStringLiteral("canvas.example.edu");

std::shared_ptr<const User> user(std::string id, std::string name) {
    User u;
    u.id = std::move(id);
    u.name = std::move(name);
    u.loginId = "login-" + u.id;
    u.hasLoginId = true;
    u.sisUserId = "null";
    u.email = u.id + "@example.edu";
    return std::make_shared<const User>(std::move(u));
}

EnrollmentPtr enrollment(std::string userId, std::string name, std::string role) {
    Enrollment e;
    e.userId = userId;
    e.sisUserId = "null";
    e.type = role == "StudentEnrollment" ? "StudentEnrollment" : "TaEnrollment";
    e.courseSectionId = "900";
    e.courseId = "4821";
    e.role = std::move(role);
    e.user = user(std::move(userId), std::move(name));
    e.enrollmentState = "active";
    return std::make_shared<const Enrollment>(std::move(e));
}

GroupPtr group(std::string id, std::string name, std::vector<std::string> members) {
    auto g = std::make_shared<Group>();
    g->id = std::move(id);
    g->name = std::move(name);
    g->membersCount = std::int64_t(members.size());
    g->memberIds = std::move(members);
    return g;
}

AssignmentPtr assignment(std::string id, std::string name) {
    Assignment a;
    a.id = std::move(id);
    a.name = std::move(name);
    a.pointsPossible = 7.5;
    return std::make_shared<const Assignment>(std::move(a));
}

SubmissionPtr submission(std::string id, std::string userId, std::string assignmentId,
                         std::optional<std::string> groupId) {
    Submission s;
    s.id = std::move(id);
    s.userId = std::move(userId);
    s.assignmentId = std::move(assignmentId);
    s.grade = "null";
    s.workflowState = "submitted";
    s.submittedAt = *DateTime::parse("2026-03-01T17:45:12.123456Z");
    s.groupId = std::move(groupId);
    return std::make_shared<const Submission>(std::move(s));
}

// A small course with names outside ASCII, an empty group and lists whose
// order is not the order of their ids.
Snapshot sampleCourse() {
    Snapshot snapshot;
    snapshot.savedAt =
        QDateTime::fromString(QStringLiteral("2026-03-02T08:15:30.250Z"), Qt::ISODateWithMs);
    snapshot.enrollments = {enrollment("190001", "Åsa Lindqvist", "TaEnrollment"),
                            enrollment("210002", "Zoë Brontë", "StudentEnrollment"),
                            enrollment("210001", "李 雷", "StudentEnrollment")};
    snapshot.groups = {group("7302", "Équipe Nord", {"210002", "210001"}),
                       group("7301", "Empty", {})};
    AssignmentGroup labs;
    labs.name = "Übungen";
    labs.assignments = {assignment("45002", "Lab β"), assignment("45001", "Lab α")};
    snapshot.assignmentGroups = {std::make_shared<const AssignmentGroup>(std::move(labs))};
    const ChangeStamp stamp{1'772'400'000'123'456, "190001"};
    snapshot.config.assignments.insert_or_assign(
        "45002", AssignmentGrading{"45002", Grading::byGroup, std::nullopt, stamp});
    snapshot.config.students.insert_or_assign("210002", StudentGrading{"210002", "190001", stamp});
    snapshot.config.groups.insert_or_assign("7302", GroupGrading{"7302", std::nullopt});
    snapshot.ungraded = {submission("98000002", "210002", "45002", "7302"),
                         submission("98000001", "210001", "45001", std::nullopt)};
    snapshot.user = user("190001", "Åsa Lindqvist");
    return snapshot;
}

// The groups' values: the snapshot shares its Group objects with whoever
// built it.
std::vector<Group> groupValues(const Snapshot& snapshot) {
    std::vector<Group> values;
    for (const GroupPtr& g : snapshot.groups)
        values.push_back(*g);
    return values;
}

template <typename Pointer>
bool sameValues(const std::vector<Pointer>& a, const std::vector<Pointer>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Pointer& x, const Pointer& y) { return *x == *y; });
}

// Compares list by list, so that a failure names the list.
void verifySame(const Snapshot& loaded, const Snapshot& saved, const std::vector<Group>& groups) {
    QCOMPARE(loaded.savedAt, saved.savedAt);
    QVERIFY(loaded.savedAt.timeSpec() == Qt::UTC);
    QVERIFY(sameValues(loaded.enrollments, saved.enrollments));
    QVERIFY(groupValues(loaded) == groups);
    QVERIFY(sameValues(loaded.assignmentGroups, saved.assignmentGroups));
    QVERIFY(loaded.config == saved.config);
    QVERIFY(sameValues(loaded.ungraded, saved.ungraded));
    QCOMPARE(bool(loaded.user), bool(saved.user));
    if (saved.user)
        QCOMPARE(*loaded.user, *saved.user);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// The permission bits in octal, as chmod takes them.
QString fileMode(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("no file");
    return QString::number(info.st_mode & 07777, 8);
}

FileEdit setMember(const char* key, Json value) {
    return [key, value](const QByteArray& text) {
        Json file = Json::parse(text.toStdString());
        file[key] = value;
        return QByteArray::fromStdString(file.dump());
    };
}

} // namespace

Q_DECLARE_METATYPE(FileEdit)

class TestCourseCache : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadGivesWhatWasSaved();
    void workRunsInOrder();
    void fileIsPrivate();
    void plantedLinkIsReplaced_data();
    void plantedLinkIsReplaced();
    void unusableFile_data();
    void unusableFile();
    void removeAllEmptiesTheFolder();
    void saveFailureThrows();
};

void TestCourseCache::loadGivesWhatWasSaved() {
    QTemporaryDir dir;
    CourseCache cache(dir.path(), kHost);
    const Snapshot saved = sampleCourse();
    const std::vector<Group> groups = groupValues(saved);

    auto saving = cache.save("4821", saved);
    // The model goes on changing its groups while the worker writes.
    saved.groups[0]->memberIds.push_back("210003");
    saved.groups[1]->name = "Renamed";
    QCoro::waitFor(saving);

    const std::optional<Snapshot> loaded = QCoro::waitFor(cache.load("4821"));
    QVERIFY(loaded);
    verifySame(*loaded, saved, groups);
    QVERIFY(!QCoro::waitFor(cache.load("4822")));

    // A course kept while the user was not known, or before the user was
    // kept with it, opens without one.
    Snapshot anonymous = sampleCourse();
    anonymous.user = nullptr;
    QCoro::waitFor(cache.save("4822", anonymous));
    const QString path = cache.filePath("4822");
    QVERIFY(readFile(path).contains(R"("user":null)"));
    Json older = Json::parse(readFile(path).toStdString());
    older.erase("user");
    writeFile(path, QByteArray::fromStdString(older.dump()));
    const std::optional<Snapshot> unknown = QCoro::waitFor(cache.load("4822"));
    QVERIFY(unknown);
    verifySame(*unknown, anonymous, groupValues(anonymous));
}

void TestCourseCache::workRunsInOrder() {
    QTemporaryDir dir;
    CourseCache cache(dir.path(), kHost);
    const Snapshot older = sampleCourse();
    Snapshot newer = sampleCourse();
    newer.ungraded.pop_back();
    newer.savedAt = newer.savedAt.addSecs(60);

    // Nothing is awaited before the load is asked for: it must read the
    // second save, which must not be overwritten by the first.
    auto first = cache.save("4821", older);
    auto second = cache.save("4821", newer);
    const std::optional<Snapshot> loaded = QCoro::waitFor(cache.load("4821"));
    QCoro::waitFor(first);
    QCoro::waitFor(second);
    QVERIFY(loaded);
    verifySame(*loaded, newer, groupValues(newer));
}

void TestCourseCache::fileIsPrivate() {
    QTemporaryDir dir;
    CourseCache cache(dir.path(), kHost);
    const mode_t oldMask = ::umask(022);
    const auto restoreMask = qScopeGuard([&] { ::umask(oldMask); });

    QCoro::waitFor(cache.save("4821", sampleCourse()));
    const QString path = cache.filePath("4821");
    QCOMPARE(fileMode(path), QStringLiteral("600"));

    // A file left readable by others (copied in, or chmod'ed) is narrowed.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    QCoro::waitFor(cache.save("4821", sampleCourse()));
    QCOMPARE(fileMode(path), QStringLiteral("600"));
}

void TestCourseCache::plantedLinkIsReplaced_data() {
    QTest::addColumn<bool>("folder"); // the cache's folder is the link, else the course's file
    QTest::newRow("file") << false;
    QTest::newRow("folder") << true;
}

// Nothing is written or chmod'ed through the link: the cache's own file or
// folder takes its place.
void TestCourseCache::plantedLinkIsReplaced() {
    QFETCH(bool, folder);
    QTemporaryDir dir;
    CourseCache cache(dir.path(), kHost);
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QFile::setPermissions(elsewhere, QFile::ReadOwner | QFile::WriteOwner |
                                                 QFile::ExeOwner | QFile::ReadOther |
                                                 QFile::ExeOther));
    const QString target = elsewhere + QStringLiteral("/4821.json");
    writeFile(target, "someone else's");
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    const QString courses = dir.filePath(QStringLiteral("courses"));
    if (folder) {
        QVERIFY(QFile::link(elsewhere, courses));
    } else {
        QVERIFY(QDir().mkpath(courses));
        QVERIFY(QFile::link(target, cache.filePath("4821")));
    }

    QCoro::waitFor(cache.save("4821", sampleCourse()));
    QVERIFY(!QFileInfo(courses).isSymLink());
    QVERIFY(!QFileInfo(cache.filePath("4821")).isSymLink());
    QCOMPARE(fileMode(courses), QStringLiteral("700"));
    QCOMPARE(fileMode(cache.filePath("4821")), QStringLiteral("600"));
    QVERIFY(QCoro::waitFor(cache.load("4821")));
    QCOMPARE(readFile(target), QByteArray("someone else's"));
    QCOMPARE(fileMode(target), QStringLiteral("604"));
    QCOMPARE(fileMode(elsewhere), QStringLiteral("705"));
}

void TestCourseCache::unusableFile_data() {
    QTest::addColumn<FileEdit>("edit");
    QTest::addColumn<bool>("removed");

    QTest::newRow("not JSON") << FileEdit([](const QByteArray&) { return QByteArray("{]\x01"); })
                              << true;
    QTest::newRow("truncated") << FileEdit([](const QByteArray& text) {
        return text.left(text.size() / 2);
    }) << true;
    QTest::newRow("older format version") << setMember("format_version", 0) << true;
    QTest::newRow("format version as text") << setMember("format_version", "1") << true;
    QTest::newRow("another host") << setMember("host", "canvas.other.edu") << true;
    QTest::newRow("list missing") << FileEdit([](const QByteArray& text) {
        Json file = Json::parse(text.toStdString());
        file.erase("groups");
        return QByteArray::fromStdString(file.dump());
    }) << true;
    QTest::newRow("record that does not read") << FileEdit([](const QByteArray& text) {
        Json file = Json::parse(text.toStdString());
        file["ungraded"][1].erase("submitted_at");
        return QByteArray::fromStdString(file.dump());
    }) << true;
    QTest::newRow("configuration that does not read") << setMember("config", Json::array()) << true;
    QTest::newRow("user that does not read") << setMember("user", Json::array()) << true;
    // What a save puts in place before it writes: that save is under way.
    QTest::newRow("empty") << FileEdit([](const QByteArray&) { return QByteArray(); }) << false;
}

void TestCourseCache::unusableFile() {
    QFETCH(FileEdit, edit);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    CourseCache cache(dir.path(), kHost);
    QCoro::waitFor(cache.save("4821", sampleCourse()));
    const QString path = cache.filePath("4821");
    writeFile(path, edit(readFile(path)));

    QVERIFY(!QCoro::waitFor(cache.load("4821")));
    QCOMPARE(QFile::exists(path), !removed);
    // The next save writes it anew.
    QCoro::waitFor(cache.save("4821", sampleCourse()));
    QVERIFY(QCoro::waitFor(cache.load("4821")));
}

void TestCourseCache::removeAllEmptiesTheFolder() {
    QTemporaryDir dir;
    CourseCache cache(dir.path(), kHost);
    // Ids are not paths: neither may leave the cache's folder.
    const std::vector<std::string> ids = {"4821", "../../4822"};
    for (const std::string& id : ids)
        QCoro::waitFor(cache.save(id, sampleCourse()));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("courses")});
    QCOMPARE(QDir(dir.filePath(QStringLiteral("courses"))).entryList(QDir::Files).size(), 2);
    QVERIFY(QCoro::waitFor(cache.load(ids[1])));

    cache.removeAll();
    for (const std::string& id : ids)
        QVERIFY(!QCoro::waitFor(cache.load(id)));
    QVERIFY(QDir(dir.filePath(QStringLiteral("courses"))).isEmpty());
    QCoro::waitFor(cache.save(ids[0], sampleCourse()));
    QVERIFY(QCoro::waitFor(cache.load(ids[0])));
}

void TestCourseCache::saveFailureThrows() {
    QTemporaryDir dir;
    // A file where the data directory should be: the folder cannot be made.
    const QString notADirectory = dir.filePath(QStringLiteral("data"));
    writeFile(notADirectory, "x");
    CourseCache cache(notADirectory, kHost);
    // QCoro::waitFor does not return from a task that throws.
    QVERIFY_THROWS_EXCEPTION(StorageError, test::awaitTask(cache.save("4821", sampleCourse())));
}

QTEST_GUILESS_MAIN(TestCourseCache)
#include "tst_course_cache.moc"
