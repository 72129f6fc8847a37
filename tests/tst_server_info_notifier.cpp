/*
 * Drives a ServerInfoNotifier through its real storage: an INI settings file for the host, a JSON
 * preferences file for courses and favourites, and the session keyring for the token. init() gives
 * each test, and each data row, its own temporary directory and keyring service name, from which
 * options() builds the notifier's options. Tests plant the stored state first, then construct the
 * notifier and wait for its start-up load, so anything planted after construction could be missed.
 * A second notifier made from the same options stands for a restart and shows what was really
 * stored. The same executable also runs without a D-Bus session, where initTestCase() and
 * cleanup() leave the keyring alone and keyringUnavailable() does its work.
 */
#include "await_task.h"
#include "support/local_errors.h"
#include "support/failure_text.h"
#include "isolated_options.h"
#include "app/server_info_notifier.h"

#include <QCoroSignal>
#include <QDirIterator>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <qt6keychain/keychain.h>
#include <sys/stat.h>

using namespace velmora;
using velmora::test::awaitTask;

namespace {

// Set for the run of this executable that has no D-Bus session to talk to.
bool noKeyringRun() {
    // An unset or non-numeric variable reads as 0, so the value has to be 1 to select this run.
    return qEnvironmentVariableIntValue("VELMORA_TEST_NO_KEYRING") == 1;
}

// A missing file and an empty one both compare equal to an empty array, so tests that must tell
// them apart ask QFile::exists() as well.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed QVERIFY records the failure and leaves this helper only. The file is closed, and so
// flushed, when the helper returns, which lets a notifier read it straight afterwards.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Gives 0 when the file cannot be examined, so a caller checks for a non-zero result before it
// compares two of them.
ino_t inodeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Every file under `dir` whose content holds `secret`.
QStringList filesHolding(const QString& dir, const QByteArray& secret) {
    QStringList found;
    // Hidden entries are included because a temporary or dot file would be just as much of a leak
    // as a visible one. A directory that does not exist yields an empty list.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (readFile(path).contains(secret))
            found << path;
    }
    return found;
}

// The strings are taken by value because they must live in the coroutine's frame: a reference to a
// caller's temporary would dangle once the coroutine suspends.
QCoro::Task<> keychainWrite(QString service, QString value) {
    QKeychain::WritePasswordJob job(service);
    // The job is a local of the coroutine, destroyed with its frame. Left to delete itself after
    // finishing, it would be deleted twice.
    job.setAutoDelete(false);
    // With the fallback off, a missing keyring makes the job fail instead of storing the value in
    // plain text, so initTestCase() can rely on the error.
    job.setInsecureFallback(false);
    job.setKey(QLatin1String(ServerInfoNotifier::tokenKey));
    job.setTextData(value);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    if (job.error() != QKeychain::NoError)
        throw KeychainError(job.error(), job.errorString());
}

// Tells an absent entry, which gives nullopt, from a keyring that failed, which throws. A test can
// thus compare the result with a token without taking a broken keyring for an empty one.
QCoro::Task<std::optional<QString>> keychainRead(QString service) {
    QKeychain::ReadPasswordJob job(service);
    job.setAutoDelete(false);
    job.setKey(QLatin1String(ServerInfoNotifier::tokenKey));
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    if (job.error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job.error() != QKeychain::NoError)
        throw KeychainError(job.error(), job.errorString());
    co_return job.textData();
}

// The job's error is not looked at: cleanup() calls this after every test with a keyring,
// including those that stored no token, where there is no entry to delete.
QCoro::Task<> keychainDelete(QString service) {
    QKeychain::DeletePasswordJob job(service);
    job.setAutoDelete(false);
    job.setKey(QLatin1String(ServerInfoNotifier::tokenKey));
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
}

} // namespace

// Qt Test runs init() and cleanup() around every test function and every row of its data table, so
// the members below never carry stored state from one row to the next.
class TestServerInfoNotifier : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void startupLoad_data();
    void startupLoad();
    void readPrefsKeepsExistingCourseInfo();
    void preferencesRecord_data();
    void preferencesRecord();
    void favourites();
    void savesLandInCallOrder();
    void saveReplacesTheFileWhole();
    void saveFailureIsReported();
    void setPrefs();
    void setPrefsWithNullsKeepsStoredValues();
    void keyringUnavailable();

private:
    ServerInfoNotifier::Options options() const;
    // A notifier whose start-up load has finished (one notification seen).
    std::unique_ptr<ServerInfoNotifier> loaded();
    // Has to name the same directory that options() passes as the data directory, or the tests
    // would plant and inspect a file the notifier never touches.
    QString prefsFile() const { return m_dir->path() + "/data/preferences.json"; }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_service;
    // Counts up over the whole run and is never reset. Together with the process id it makes the
    // service name unique for each row.
    int m_serial = 0;
};

// A skip or failure here keeps the test functions from running at all. Test mode is switched on
// first, so that the standard locations looked up later are already the redirected ones.
void TestServerInfoNotifier::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    if (noKeyringRun())
        return;
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("needs a Secret Service keyring: run through tools/in_session");
    // A session whose keyring cannot store anything fails here, once, rather
    // than in every test.
    const QString probe =
        QStringLiteral("VelmoraTest-probe-%1").arg(QCoreApplication::applicationPid());
    try {
        // Writing alone would leave an entry behind in the session's keyring, so the probe is
        // deleted again at once.
        awaitTask(keychainWrite(probe, "probe"));
        awaitTask(keychainDelete(probe));
    } catch (const KeychainError& error) {
        QFAIL(qPrintable(QStringLiteral("the session's keyring cannot store a secret: %1")
                             .arg(QString::fromUtf8(error.what()))));
    }
}

void TestServerInfoNotifier::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The notifier's data directory is made in advance because most tests plant a preferences file
    // before any notifier exists.
    QDir(m_dir->path()).mkpath("data");
    // Keeps this run away from the user's entry and from parallel runs.
    m_service =
        QStringLiteral("VelmoraTest-%1-%2").arg(QCoreApplication::applicationPid()).arg(++m_serial);
}

// The keyring entry lives outside the temporary directory and would outlast it, so it is deleted
// by name. Resetting the pointer then removes the directory with all its files.
void TestServerInfoNotifier::cleanup() {
    if (!noKeyringRun())
        awaitTask(keychainDelete(m_service));
    m_dir.reset();
}

// Every call within one test names the same directories and the same service, so a second notifier
// built from it finds what the first one stored.
ServerInfoNotifier::Options TestServerInfoNotifier::options() const {
    return velmora::test::isolatedOptions(m_dir->path(), m_dir->path() + "/data", m_service);
}

// The spy can be attached after construction because the load reports from the event loop, which
// first runs in wait(). A timeout only warns, and the notifier is returned all the same for the
// caller's own checks to judge.
std::unique_ptr<ServerInfoNotifier> TestServerInfoNotifier::loaded() {
    auto notifier = std::make_unique<ServerInfoNotifier>(options());
    QSignalSpy spy(notifier.get(), &ServerInfoNotifier::changed);
    if (!spy.wait(10000))
        qWarning("the start-up load did not notify");
    return notifier;
}

// Any malformed part sets the whole file aside: the rows with a good courses array and a bad or
// missing favorites array expect no courses, no favourites and a .bad file.
void TestServerInfoNotifier::startupLoad_data() {
    QTest::addColumn<QByteArray>("file");     // null: no preferences file
    QTest::addColumn<QStringList>("courses"); // "id name" of every CourseInfo, in order
    QTest::addColumn<QStringList>("favorites");
    QTest::addColumn<bool>("setAside");

    QTest::newRow("no file") << QByteArray() << QStringList() << QStringList() << false;
    // 99 is no listed course yet remains a favourite. The expected order 7, 12 also shows that the
    // infos are not walked in plain string order, which would put 12 first.
    QTest::newRow("courses and favourites")
        << QByteArray(R"({"courses":[{"id":"7","name":"Seven"},{"id":"12","name":"Twelve"}],)"
                      R"("favorites":["12","99"]})")
        << QStringList{"7 Seven", "12 Twelve"} << QStringList{"12", "99"} << false;
    QTest::newRow("course listed twice: first name wins")
        << QByteArray(R"({"courses":[{"id":"7","name":"First"},{"id":"7","name":"Second"}],)"
                      R"("favorites":[]})")
        << QStringList{"7 First"} << QStringList() << false;
    QTest::newRow("not JSON") << QByteArray("{\"courses\":[") << QStringList() << QStringList()
                              << true;
    // This is valid JSON but no object, so it is refused by the record's reader and not by the
    // JSON parser.
    QTest::newRow("literal null") << QByteArray("null") << QStringList() << QStringList() << true;
    QTest::newRow("no favorites key")
        << QByteArray(R"({"courses":[]})") << QStringList() << QStringList() << true;
    // A favourite has to be a string already. Only a course id may be a number, as the first row
    // of preferencesRecord_data() shows.
    QTest::newRow("favourite not a string") << QByteArray(R"({"courses":[],"favorites":[12]})")
                                            << QStringList() << QStringList() << true;
}

void TestServerInfoNotifier::startupLoad() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, courses);
    QFETCH(QStringList, favorites);
    QFETCH(bool, setAside);

    if (!file.isNull())
        writeFile(prefsFile(), file);
    // The temporary QSettings writes its file when it is destroyed at the end of the statement, so
    // the host is on disk before the notifier is constructed.
    QSettings(options().settingsFile, QSettings::IniFormat)
        .setValue(ServerInfoNotifier::serverKey, "canvas.example.edu:8443");
    awaitTask(keychainWrite(m_service, "stored-token"));

    // Besides silencing the warning, this demands it: the test fails if the message never comes.
    if (setAside)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot read .*preferences.json"));
    ServerInfoNotifier notifier(options());
    QSignalSpy spy(&notifier, &ServerInfoNotifier::changed);
    // Nothing has been read when the constructor returns.
    QVERIFY(!notifier.prefs());
    QVERIFY(notifier.courses().empty());
    QVERIFY(!notifier.server());
    QVERIFY(!notifier.token());

    QVERIFY(spy.wait(10000));
    QCOMPARE(notifier.server(), QString("canvas.example.edu:8443"));
    QCOMPARE(notifier.token(), QString("stored-token"));
    QVERIFY(notifier.prefs());

    QStringList infos;
    // Each info is flattened to its id and name, so one list comparison covers the number, order
    // and names of the infos.
    for (const auto& [id, info] : notifier.courseInfo())
        infos << QString::fromStdString(id + " " + info->name());
    QCOMPARE(infos, courses);
    QStringList favs;
    for (const std::string& id : notifier.prefs()->favorites)
        favs << QString::fromStdString(id);
    QCOMPARE(favs, favorites);
    // The plain course list keeps both entries of a course listed twice, while courseInfo() has
    // one. Only that row contains the word Second, hence 2 there and the expected number of infos
    // elsewhere.
    QCOMPARE(notifier.courses().size(), std::size_t(file.contains("Second") ? 2 : courses.size()));

    // The load writes nothing; an unreadable file is kept aside, untouched.
    QCOMPARE(QFile::exists(prefsFile()), !file.isNull() && !setAside);
    QCOMPARE(readFile(prefsFile() + ".bad"), setAside ? file : QByteArray());

    // Lets the event loop run on after the load, so that a second, late notification would still
    // be counted.
    QTest::qWait(50);
    QCOMPARE(spy.count(), 1);
}

void TestServerInfoNotifier::readPrefsKeepsExistingCourseInfo() {
    writeFile(prefsFile(), R"({"courses":[{"id":"7","name":"Seven"}],"favorites":[]})");
    auto notifier = loaded();
    // Holding this pointer keeps the object alive, so an equal pointer later means the very same
    // object and not a new one at a reused address.
    const std::shared_ptr<CourseInfo> before = notifier->courseInfo("7");
    QVERIFY(before);

    writeFile(prefsFile(), R"({"courses":[{"id":"7","name":"Renamed"},{"id":"8","name":"Eight"}],)"
                           R"("favorites":[]})");
    QSignalSpy spy(notifier.get(), &ServerInfoNotifier::changed);
    awaitTask(notifier->readPrefs());
    QCOMPARE(spy.count(), 1);
    // Reading again replaces the course list but not an info that exists. Course 7 keeps its
    // object and its old name Seven, although the file now says Renamed, and only course 8 gets a
    // new info.
    QCOMPARE(notifier->courseInfo("7"), before);
    QCOMPARE(before->name(), std::string("Seven"));
    QVERIFY(notifier->courseInfo("8"));
    QCOMPARE(notifier->courses().size(), std::size_t(2));
}

void TestServerInfoNotifier::preferencesRecord_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("written"); // empty: reading fails
    QTest::addColumn<QString>("failingKey");

    // The numeric id 3 becomes the string "3" on the way in, and the enrollments are dropped on
    // the way out.
    QTest::newRow("enrollments are not kept")
        << QByteArray(R"({"courses":[{"id":3,"name":"Algebra","enrollments":)"
                      R"([{"type":"ta","role":"TaEnrollment"}]}],"favorites":["3"]})")
        << QByteArray(R"({"courses":[{"id":"3","name":"Algebra"}],"favorites":["3"]})") << "";
    QTest::newRow("empty record") << QByteArray(R"({"favorites":[],"courses":[]})")
                                  << QByteArray(R"({"courses":[],"favorites":[]})") << "";
    QTest::newRow("courses missing")
        << QByteArray(R"({"favorites":[]})") << QByteArray() << "courses";
    QTest::newRow("favorites missing")
        << QByteArray(R"({"courses":[]})") << QByteArray() << "favorites";
    // The failing key carries a zero-based index: "1" at position 0 is fine and null at position 1
    // is not.
    QTest::newRow("favourite of the wrong type")
        << QByteArray(R"({"courses":[],"favorites":["1",null]})") << QByteArray() << "favorites[1]";
    QTest::newRow("course not an object")
        << QByteArray(R"({"courses":[[]],"favorites":[]})") << QByteArray() << "courses[0]";
    QTest::newRow("opening times kept")
        << QByteArray(R"({"courses":[],"favorites":[],"opened":{"3":"2026-03-01T17:45:12Z"}})")
        << QByteArray(R"({"courses":[],"favorites":[],"opened":{"3":"2026-03-01T17:45:12Z"}})")
        << "";
    QTest::newRow("no opening times written")
        << QByteArray(R"({"courses":[],"favorites":[],"opened":null})")
        << QByteArray(R"({"courses":[],"favorites":[]})") << "";
    QTest::newRow("opening times not an object")
        << QByteArray(R"({"courses":[],"favorites":[],"opened":["3"]})") << QByteArray()
        << "opened";
    // A bad time is reported under the name of the whole map, without the id of the entry that
    // caused it.
    QTest::newRow("opening time not a string")
        << QByteArray(R"({"courses":[],"favorites":[],"opened":{"3":12}})") << QByteArray()
        << "opened";
}

void TestServerInfoNotifier::preferencesRecord() {
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, written);
    QFETCH(QString, failingKey);

    const Json input = Json::parse(json.toStdString());
    if (written.isEmpty()) {
        try {
            Preferences::fromJson(input);
            QFAIL("read a malformed record");
        } catch (const FormatError& error) {
            QCOMPARE(QString::fromStdString(error.key()), failingKey);
        }
        return;
    }
    const Preferences prefs = Preferences::fromJson(input);
    QCOMPARE(QByteArray::fromStdString(prefs.toJson().dump()), written);
    // Reading the written form and writing it again must change nothing, so a record does not
    // drift over repeated loads and saves.
    QCOMPARE(QByteArray::fromStdString(Preferences::fromJson(prefs.toJson()).toJson().dump()),
             written);
}

void TestServerInfoNotifier::favourites() {
    writeFile(prefsFile(), R"({"courses":[{"id":"1","name":"One"}],"favorites":["5","5"]})");
    auto notifier = loaded();
    QSignalSpy spy(notifier.get(), &ServerInfoNotifier::changed);

    // The count and the file are checked without running the event loop in between, so the call
    // must have saved and notified by the time it returns.
    notifier->setFavorite("1");
    QCOMPARE(spy.count(), 1);
    QVERIFY(notifier->isFavorite("1"));
    QCOMPARE(readFile(prefsFile()),
             QByteArray(R"({"courses":[{"id":"1","name":"One"}],"favorites":["5","5","1"]})"));

    // Already a favourite: nothing saved, nobody told.
    QFile::remove(prefsFile());
    notifier->setFavorite("1");
    QCOMPARE(spy.count(), 1);
    QVERIFY(!QFile::exists(prefsFile()));
    // Two occurrences of 5 from the file plus the 1 added above. Duplicates that were loaded are
    // kept, while setFavorite() adds none.
    QCOMPARE(notifier->prefs()->favorites.size(), std::size_t(3));

    // Not a favourite: the file is written again and listeners are told.
    notifier->clearFavorite("42");
    QCOMPARE(spy.count(), 2);
    QVERIFY(QFile::exists(prefsFile()));

    // One occurrence goes; the course stays a favourite.
    notifier->clearFavorite("5");
    QCOMPARE(spy.count(), 3);
    QVERIFY(notifier->isFavorite("5"));
    QCOMPARE(readFile(prefsFile()),
             QByteArray(R"({"courses":[{"id":"1","name":"One"}],"favorites":["5","1"]})"));
    QVERIFY(!notifier->isFavorite("42"));
}

void TestServerInfoNotifier::savesLandInCallOrder() {
    auto notifier = loaded();
    // The first save is started and left running while the record changes and
    // a second save starts.
    QCoro::Task<> first = notifier->saveCourseData();
    // The earlier task has already begun, since a QCoro task runs from the call up to its first
    // suspension. Three saves are now requested, and the file has to end with the state of the
    // last one.
    notifier->setFavorite("2");
    QCoro::Task<> last = notifier->saveCourseData();
    awaitTask(std::move(first));
    awaitTask(std::move(last));
    QCOMPARE(readFile(prefsFile()), QByteArray(R"({"courses":[],"favorites":["2"]})"));
}

void TestServerInfoNotifier::saveReplacesTheFileWhole() {
    const QByteArray longer(
        R"({"courses":[{"id":"1","name":"A long course name"}],"favorites":[]})");
    writeFile(prefsFile(), longer);
    auto notifier = loaded();
    const ino_t before = inodeOf(prefsFile());
    QVERIFY(before != 0);

    // Course 1 is not a favourite here, but clearFavorite() saves regardless, which gives a write
    // with unchanged content. The old file still exists while the new one is made, so their inode
    // numbers cannot coincide.
    notifier->clearFavorite("1");
    // A new file renamed over the old one (never truncated in place), and no
    // temporary left behind.
    QVERIFY(inodeOf(prefsFile()) != before);
    QCOMPARE(readFile(prefsFile()),
             QByteArray(R"({"courses":[{"id":"1","name":"A long course name"}],"favorites":[]})"));
    QCOMPARE(QDir(m_dir->path() + "/data").entryList(QDir::Files | QDir::Hidden),
             QStringList{"preferences.json"});
}

void TestServerInfoNotifier::saveFailureIsReported() {
    auto notifier = loaded();
    // A directory where the file should be: the write cannot succeed.
    QVERIFY(QDir().mkpath(prefsFile()));
    QVERIFY_THROWS_EXCEPTION(StorageError, awaitTask(notifier->saveCourseData()));
    QSignalSpy spy(notifier.get(), &ServerInfoNotifier::changed);
    // The new host stays in memory although the save fails. The caller gets the exception, and
    // listeners are not notified.
    QVERIFY_THROWS_EXCEPTION(StorageError, awaitTask(notifier->setPrefs("h", std::nullopt)));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(notifier->server(), QString("h"));
}

void TestServerInfoNotifier::setPrefs() {
    writeFile(prefsFile(), R"({"courses":[{"id":"1","name":"One"}],"favorites":["1"]})");
    auto notifier = loaded();
    const std::shared_ptr<CourseInfo> info = notifier->courseInfo("1");
    QSignalSpy spy(notifier.get(), &ServerInfoNotifier::changed);

    // The space in front and the newline at the end must survive in memory and in the keyring.
    // Only the Authorization header, checked after the restart, is built from the trimmed token.
    const QString token = QStringLiteral(" s3cr3t-token-9f8e\n");
    QCoro::Task<> task = notifier->setPrefs("canvas.example.edu", token);
    // Taken at once, before anything is stored.
    QCOMPARE(notifier->server(), QString("canvas.example.edu"));
    QCOMPARE(notifier->token(), token);
    awaitTask(std::move(task));
    QCOMPARE(spy.count(), 1);

    QCOMPARE(QSettings(options().settingsFile, QSettings::IniFormat)
                 .value(ServerInfoNotifier::serverKey)
                 .toString(),
             QString("canvas.example.edu"));
    QCOMPARE(awaitTask(keychainRead(m_service)), token);
    QCOMPARE(readFile(prefsFile()),
             QByteArray(R"({"courses":[{"id":"1","name":"One"}],"favorites":["1"]})"));
    // The token lives in the keyring only.
    QCOMPARE(filesHolding(m_dir->path(), "s3cr3t"), QStringList());
    // What was loaded stays.
    QCOMPARE(notifier->courseInfo("1"), info);
    QCOMPARE(notifier->courses().size(), std::size_t(1));

    // A new start restores both.
    auto restarted = loaded();
    QCOMPARE(restarted->server(), QString("canvas.example.edu"));
    QCOMPARE(restarted->token(), token);
    QCOMPARE(restarted->headers(), (HeaderList{{"Authorization", "Bearer s3cr3t-token-9f8e"}}));
}

void TestServerInfoNotifier::setPrefsWithNullsKeepsStoredValues() {
    {
        // The inner block destroys the first notifier before the restart, so the values read
        // afterwards can only come from storage.
        auto notifier = loaded();
        awaitTask(notifier->setPrefs("first.example.edu", "first-token"));
        QSignalSpy spy(notifier.get(), &ServerInfoNotifier::changed);
        // Null arguments clear the values held in memory, and still notify once, but leave the
        // settings file and the keyring entry as they were.
        awaitTask(notifier->setPrefs(std::nullopt, std::nullopt));
        QCOMPARE(spy.count(), 1);
        QVERIFY(!notifier->server());
        QVERIFY(!notifier->token());
        QVERIFY_THROWS_EXCEPTION(NoCredentials, notifier->headers());
    }
    auto restarted = loaded();
    QCOMPARE(restarted->server(), QString("first.example.edu"));
    QCOMPARE(restarted->token(), QString("first-token"));
}

void TestServerInfoNotifier::keyringUnavailable() {
    if (!noKeyringRun())
        QSKIP("runs in its own ctest entry, without a D-Bus session");

    QSettings(options().settingsFile, QSettings::IniFormat)
        .setValue(ServerInfoNotifier::serverKey, "canvas.example.edu");
    // loaded() is not used here because the spies on startupFinished and on the failure signal
    // have to be in place before the event loop first runs.
    auto notifier = std::make_unique<ServerInfoNotifier>(options());
    QSignalSpy started(notifier.get(), &ServerInfoNotifier::startupFinished);
    QSignalSpy failed(&notifier->work(), &BackgroundWork::failed);

    // Start-up stops at the token but still ends, and says why: the host is
    // restored and the failure reaches the user.
    QVERIFY(started.wait(30000));
    QVERIFY(notifier->ready());
    QVERIFY2(notifier->startupError().contains("Secret Service"),
             qPrintable(notifier->startupError()));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(notifier->server(), QString("canvas.example.edu"));
    QVERIFY(!notifier->token());

    // Requests name the keyring, as the settings form does: the token is
    // not "unset", and nothing is sent.
    for (const auto& request : std::vector<std::function<QCoro::Task<>()>>{
             [&]() -> QCoro::Task<> { co_await notifier->getCourses(); },
             [&]() -> QCoro::Task<> { co_await notifier->populateCourse("4821"); },
         }) {
        try {
            awaitTask(request());
            QFAIL("a request ran without a token");
        } catch (...) {
            const QString text = failureText(std::current_exception());
            QVERIFY2(text.contains("keyring (Secret Service) is not available") &&
                         !text.contains("no Canvas server or token is set"),
                     qPrintable(text));
        }
    }
    // The same call throws NoCredentials when the token was merely cleared, as in
    // setPrefsWithNullsKeepsStoredValues(). Here the keyring's own error has to come through.
    QVERIFY_THROWS_EXCEPTION(KeychainError, notifier->headers());

    QSignalSpy spy(notifier.get(), &ServerInfoNotifier::changed);
    try {
        awaitTask(notifier->setPrefs("canvas.example.edu", "pl41nt3xt-never"));
        QFAIL("the token was stored without a keyring");
    } catch (const KeychainError& error) {
        QVERIFY2(QString::fromUtf8(error.what()).contains("Secret Service"), error.what());
    }
    QCOMPARE(spy.count(), 0);
    // Not in our files, nor in any settings or data under the (redirected)
    // home directories.
    QCOMPARE(filesHolding(m_dir->path(), "pl41nt3xt"), QStringList());
    QCOMPARE(filesHolding(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                          "pl41nt3xt"),
             QStringList());
    QCOMPARE(filesHolding(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                          "pl41nt3xt"),
             QStringList());
}

// A core application without a display is enough: the coroutines and spies need only an event
// loop.
QTEST_GUILESS_MAIN(TestServerInfoNotifier)
#include "tst_server_info_notifier.moc"
