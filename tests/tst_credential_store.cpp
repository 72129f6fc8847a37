#include "await_task.h"
#include "support/local_errors.h"
#include "app/credential_store.h"
#include "app/server_info_notifier.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace velmora;
using velmora::test::awaitTask;

namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush();
}

QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The keyring is no part of these tests (the ctest entry has no D-Bus
// session): load() ends with a KeychainError after everything else is read.
void load(CredentialStore& store) {
    try {
        awaitTask(store.load());
    } catch (const KeychainError&) {
    }
}

QStringList messagesContaining(const QSignalSpy& spy, const QString& text) {
    QStringList found;
    for (const QList<QVariant>& call : spy) {
        if (call.at(0).toString().contains(text))
            found << call.at(0).toString();
    }
    return found;
}

// A tmpfs of a few pages on `path` (needs root), unmounted when it goes.
class TinyFilesystem {
public:
    TinyFilesystem(const QString& path, int kilobytes)
        : m_path(QFile::encodeName(path)) {
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
        m_mounted = QDir().mkpath(path) &&
                    ::mount("tmpfs", m_path.constData(), "tmpfs", 0, options.constData()) == 0;
        if (!m_mounted)
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~TinyFilesystem() {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    TinyFilesystem(const TinyFilesystem&) = delete;
    TinyFilesystem& operator=(const TinyFilesystem&) = delete;

    bool mounted() const { return m_mounted; }
    QString skipReason() const {
        return QStringLiteral("cannot mount a tmpfs here (%1); run as root").arg(m_error);
    }
    bool setReadOnly(bool readOnly) {
        return ::mount("tmpfs", m_path.constData(), "tmpfs",
                       MS_REMOUNT | (readOnly ? MS_RDONLY : 0), nullptr) == 0;
    }
    // Takes all free space but `sparePages` pages into the file "filler".
    bool fill(int sparePages) {
        const QString dir = QFile::decodeName(m_path);
        for (int i = 0; i < sparePages; ++i) {
            if (!writeFile(dir + QStringLiteral("/spare%1").arg(i), "x"))
                return false;
        }
        QFile filler(dir + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray chunk(512, 'f');
        while (filler.write(chunk) == chunk.size()) {
        }
        for (int i = 0; i < sparePages; ++i)
            QFile::remove(dir + QStringLiteral("/spare%1").arg(i));
        return true;
    }

private:
    QByteArray m_path;
    bool m_mounted = false;
    QString m_error;
};

// About two pages of JSON.
Preferences longRecord() {
    Preferences prefs;
    for (int i = 0; i < 120; ++i)
        prefs.courses.push_back(
            Course{std::to_string(1000 + i),
                   "A course with a rather long name, number " + std::to_string(i),
                   {}});
    prefs.favorites = {"1001", "1002"};
    return prefs;
}

QByteArray jsonOf(const Preferences& prefs) {
    return QByteArray::fromStdString(prefs.toJson().dump());
}

// The permission bits of what stands at `path` (a link itself, not its
// target), in octal as chmod takes them; "link" for a symbolic link.
QString modeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("nothing");
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("link");
    return QString::number(info.st_mode & 07777, 8);
}

} // namespace

class TestCredentialStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup() { m_dir.reset(); }

    void preferencesRoundTrip();
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
    void unwritableDirectory_data();
    void unwritableDirectory();
    void unreadableFileIsKept_data();
    void unreadableFileIsKept();
    void interruptedSavesAreRemoved();
    void keptFilesArePrivate_data();
    void keptFilesArePrivate();
    void settingsWritersLoseNothing();

    // Through the state object
    void startupPublishesNoticesOnce_data();
    void startupPublishesNoticesOnce();
    void failedSaveIsPublishedAndRetried();

private:
    CredentialStore::Options options(const QString& dataDirectory) const {
        CredentialStore::Options options;
        options.keychainService = QStringLiteral("VelmoraTest-store");
        options.settingsFile = m_dir->path() + "/settings.ini";
        options.dataDirectory = dataDirectory;
        return options;
    }
    QString path(const QString& name) const { return m_dir->path() + '/' + name; }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCredentialStore::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestCredentialStore::preferencesRoundTrip() {
    {
        CredentialStore store(options(path("data")));
        load(store);
        QVERIFY(store.prefs());
        QVERIFY(store.prefs()->courses.empty());
        store.setCourses({Course{"7", "Seven", {}}, Course{"12", "Twelve", {}}});
        QVERIFY(store.addFavorite("12"));
        QVERIFY(!store.addFavorite("12"));
        QVERIFY(store.addFavorite("7"));
        store.removeFavorite("7");
        store.removeFavorite("99");
        store.setOpened("7", QDateTime(QDate(2026, 3, 1), QTime(17, 45, 12), Qt::UTC));
        store.save();
        QVERIFY(store.takeNotices().isEmpty());
    }
    CredentialStore store(options(path("data")));
    load(store);
    QVERIFY(store.prefs());
    QCOMPARE(jsonOf(*store.prefs()),
             QByteArray(R"({"courses":[{"id":"7","name":"Seven"},{"id":"12","name":"Twelve"}],)"
                        R"("favorites":["12"],"opened":{"7":"2026-03-01T17:45:12Z"}})"));
    QCOMPARE(store.openedAt("7"), QDateTime(QDate(2026, 3, 1), QTime(17, 45, 12), Qt::UTC));
    QCOMPARE(store.openedAt("12"), std::nullopt);
    QVERIFY(store.isFavorite("12"));
    QVERIFY(!store.isFavorite("7"));
    QVERIFY(store.takeNotices().isEmpty());
    QCOMPARE(entries(path("data")), QStringList{"preferences.json"});
}

void TestCredentialStore::fullDiskKeepsTheOldFile_data() {
    QTest::addColumn<bool>("settings"); // the host's settings file, else the preferences
    QTest::addColumn<int>("sparePages");
    QTest::addColumn<bool>("mustFail");

    QTest::newRow("preferences, disk full") << false << 0 << true;
    QTest::newRow("preferences, room for part of the record") << false << 1 << true;
    QTest::newRow("preferences, room for the record") << false << 3 << false;
    QTest::newRow("settings, disk full") << true << 0 << true;
    QTest::newRow("settings, one free page") << true << 1 << false;
    QTest::newRow("settings, two free pages") << true << 2 << false;
    QTest::newRow("settings, three free pages") << true << 3 << false;
}

// Whatever the space left: either the write succeeds and the file holds the
// new content, or it fails with StorageError and the old file is untouched.
// Once space is freed the next write succeeds.
void TestCredentialStore::fullDiskKeepsTheOldFile() {
    QFETCH(bool, settings);
    QFETCH(int, sparePages);
    QFETCH(bool, mustFail);

    TinyFilesystem disk(path("disk"), 40);
    if (!disk.mounted())
        QSKIP(qPrintable(disk.skipReason()));
    CredentialStore::Options opts = options(settings ? path("data") : path("disk"));
    if (settings)
        opts.settingsFile = path("disk/settings.ini");
    const QString target = settings ? opts.settingsFile : path("disk/preferences.json");
    const QByteArray old =
        settings ? QByteArray("[General]\nCanvas_Server=old.example.edu\n\n[Window]\nwidth=800\n")
                 : QByteArray(R"({"courses":[{"id":"1","name":"Old"}],"favorites":["1"]})");
    QVERIFY(writeFile(target, old));

    CredentialStore store(opts);
    load(store);
    store.setCourses(longRecord().courses);
    QVERIFY(store.addFavorite("1002"));
    QVERIFY(disk.fill(sparePages));

    auto write = [&] {
        if (settings)
            awaitTask(store.setCredentials("new.example.edu", std::nullopt));
        else
            store.save();
    };
    bool failed = false;
    try {
        write();
    } catch (const StorageError& error) {
        failed = true;
        QVERIFY2(QString::fromUtf8(error.what()).contains(target), error.what());
    }
    if (mustFail)
        QVERIFY(failed);

    auto checkNewContent = [&] {
        const QByteArray content = readFile(target);
        if (settings) {
            QVERIFY2(content.contains("Canvas_Server=new.example.edu\n"), content.constData());
            QVERIFY2(content.contains("width=800\n"), content.constData());
        } else {
            QCOMPARE(content, jsonOf(*store.prefs()));
        }
    };
    if (failed)
        QCOMPARE(readFile(target), old);
    else
        checkNewContent();
    if (QTest::currentTestFailed())
        return;
    const QStringList files{"filler", QFileInfo(target).fileName()};
    QCOMPARE(entries(path("disk")), files);

    QVERIFY(QFile::remove(path("disk/filler")));
    write();
    checkNewContent();
    QCOMPARE(entries(path("disk")), QStringList{QFileInfo(target).fileName()});
}

void TestCredentialStore::unwritableDirectory_data() {
    QTest::addColumn<bool>("readOnly"); // else a file stands where the directory belongs
    QTest::addColumn<QByteArray>("saved");

    QTest::newRow("read-only")
        << true << QByteArray(R"({"courses":[{"id":"1","name":"One"}],"favorites":["1","2"]})");
    QTest::newRow("cannot be created")
        << false << QByteArray(R"({"courses":[],"favorites":["1","2"]})");
}

// Reported at load; changes stay in memory while saves fail and are all
// written by the first save that succeeds.
void TestCredentialStore::unwritableDirectory() {
    QFETCH(bool, readOnly);
    QFETCH(QByteArray, saved);

    std::unique_ptr<TinyFilesystem> disk;
    QString data = path("blocker/data");
    if (readOnly) {
        data = path("disk");
        disk = std::make_unique<TinyFilesystem>(data, 64);
        if (!disk->mounted())
            QSKIP(qPrintable(disk->skipReason()));
        QVERIFY(writeFile(data + "/preferences.json",
                          R"({"courses":[{"id":"1","name":"One"}],"favorites":[]})"));
        QVERIFY(disk->setReadOnly(true));
    } else {
        QVERIFY(writeFile(path("blocker"), "a file"));
    }

    CredentialStore store(options(data));
    load(store);
    const QStringList notices = store.takeNotices();
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices[0].contains(data) && notices[0].contains("kept while Velmora runs"),
             qPrintable(notices[0]));
    QVERIFY(store.takeNotices().isEmpty());

    QVERIFY(store.addFavorite("1"));
    QVERIFY_THROWS_EXCEPTION(StorageError, store.save());
    QVERIFY(store.isFavorite("1"));

    if (readOnly)
        QVERIFY(disk->setReadOnly(false));
    else
        QVERIFY(QFile::remove(path("blocker")));
    QVERIFY(store.addFavorite("2"));
    store.save();
    QCOMPARE(readFile(data + "/preferences.json"), saved);
}

void TestCredentialStore::unreadableFileIsKept_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("writable directory") << false;
    QTest::newRow("read-only directory") << true;
}

// Moved aside (or, when it cannot be moved, never overwritten), and the user
// is told once where it went.
void TestCredentialStore::unreadableFileIsKept() {
    QFETCH(bool, readOnly);
    const QByteArray broken(R"({"courses":[{"id":"1","name":"One"}],"favorites":[)");

    TinyFilesystem disk(path("disk"), 64);
    if (!disk.mounted()) {
        if (readOnly)
            QSKIP(qPrintable(disk.skipReason()));
        QVERIFY(QDir().mkpath(path("disk")));
    }
    const QString file = path("disk/preferences.json");
    QVERIFY(writeFile(file, broken));
    if (readOnly)
        QVERIFY(disk.setReadOnly(true));

    CredentialStore store(options(path("disk")));
    load(store);
    QVERIFY(store.prefs());
    QVERIFY(store.prefs()->courses.empty());
    const QStringList notices = store.takeNotices();
    QCOMPARE(notices.size(), readOnly ? 2 : 1);
    const QString& notice = notices.last();
    QVERIFY2(notice.contains(file) && notice.contains(file + ".bad") &&
                 notice.contains("course list and favourites were reset"),
             qPrintable(notice));
    QVERIFY(store.takeNotices().isEmpty());

    QVERIFY(store.addFavorite("5"));
    if (readOnly) {
        QCOMPARE(readFile(file), broken);
        QVERIFY_THROWS_EXCEPTION(StorageError, store.save());
        QCOMPARE(readFile(file), broken);
        QVERIFY(disk.setReadOnly(false));
    }
    store.save();
    QCOMPARE(readFile(file + ".bad"), broken);
    QCOMPARE(readFile(file), QByteArray(R"({"courses":[],"favorites":["5"]})"));
}

void TestCredentialStore::interruptedSavesAreRemoved() {
    const QString data = path("data");
    QVERIFY(QDir().mkpath(data + "/preferences.json.Subdir"));
    const QByteArray record(R"({"courses":[],"favorites":["3"]})");
    // In sorted order.
    const QStringList kept{"notes.json.AbCdEf",        "preferences.json",
                           "preferences.json.Ab-dEf",  "preferences.json.AbCdE",
                           "preferences.json.AbCdEfG", "preferences.json.Subdir",
                           "preferences.json.bad",     "preferences.jsonxAbCdEf",
                           "settings.ini.AbCdEf",      "xpreferences.json.AbCdEf"};
    for (const QString& name : kept) {
        if (name != "preferences.json.Subdir")
            QVERIFY(writeFile(data + '/' + name, name == "preferences.json" ? record : "x"));
    }
    for (const QString& name : QStringList{"preferences.json.AbCdEf", "preferences.json.zYxW9v"})
        QVERIFY(writeFile(data + '/' + name, "{\"courses\":[],\"favo"));

    CredentialStore store(options(data));
    load(store);
    QStringList left = entries(data);
    left.sort();
    QCOMPARE(left, kept);
    QCOMPARE(jsonOf(*store.prefs()), record);
    QVERIFY(store.takeNotices().isEmpty());
}

void TestCredentialStore::keptFilesArePrivate_data() {
    QTest::addColumn<bool>("settings");  // the host's settings file, else the preferences
    QTest::addColumn<QString>("before"); // what stands at the file's place
    for (const bool settings : {false, true}) {
        for (const char* before : {"nothing", "a file readable by others", "a link"})
            QTest::addRow("%s, %s", settings ? "settings" : "preferences", before)
                << settings << QString::fromLatin1(before);
    }
}

// Whatever the umask and whatever stood there, a written file is the user's
// only; a planted link is replaced, its target neither written nor chmod'ed.
void TestCredentialStore::keptFilesArePrivate() {
    QFETCH(bool, settings);
    QFETCH(QString, before);
    const mode_t oldMask = ::umask(022);
    const auto restoreMask = qScopeGuard([&] { ::umask(oldMask); });

    // The data directory as earlier versions made it.
    const QString data = path("data");
    QVERIFY(QDir().mkpath(data));
    QVERIFY(QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadOther | QFile::ExeOther));
    const QString target = settings ? path("settings.ini") : data + "/preferences.json";
    const QString outside = path("someone-else.txt");
    const QByteArray outsideText("not Velmora's\n");
    QVERIFY(writeFile(outside, outsideText));
    if (before == "a link") {
        QVERIFY(QFile::link(outside, target));
    } else if (before != "nothing") {
        QVERIFY(writeFile(target, settings
                                      ? QByteArray("[General]\nCanvas_Server=old.example.edu\n")
                                      : QByteArray(R"({"courses":[],"favorites":[]})")));
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0644) == 0);
    }
    QCOMPARE(modeOf(outside), QStringLiteral("644"));

    CredentialStore store(options(data));
    load(store);
    QCOMPARE(modeOf(data), QStringLiteral("700"));
    if (settings) {
        store.setRequestsInFlight(3);
    } else {
        QVERIFY(store.addFavorite("5"));
        store.save();
    }

    QCOMPARE(modeOf(target), QStringLiteral("600"));
    QVERIFY2(readFile(target).contains(settings ? "Requests_In_Flight=3" : R"(["5"])"),
             readFile(target).constData());
    QCOMPARE(readFile(outside), outsideText);
    QCOMPARE(modeOf(outside), QStringLiteral("644"));
    // A new data directory is private from the start.
    CredentialStore fresh(options(path("fresh/data")));
    QCOMPARE(modeOf(fresh.localPath()), QStringLiteral("700"));
}

// Two profiles that share the settings file (their own data directories)
// each change their own setting many times at once: every change of one
// outlives the other's writes.
void TestCredentialStore::settingsWritersLoseNothing() {
    const QString settingsFile = options({}).settingsFile;
    const auto valueIn = [&settingsFile](const char* key) {
        const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(QLatin1String(key)),
                                      QRegularExpression::MultilineOption);
        return line.match(QString::fromUtf8(readFile(settingsFile))).captured(1);
    };
    constexpr int rounds = 60;
    const auto writer = [&](const QString& data, const char* key,
                            const std::function<QString(int)>& valueOf, QString& fault) {
        CredentialStore store(options(data));
        for (int i = 1; i <= rounds && fault.isEmpty(); ++i) {
            const QString found = valueIn(key);
            if (i > 1 && found != valueOf(i - 1)) {
                fault = QStringLiteral("%1 was %2 before write %3").arg(key, found).arg(i);
                break;
            }
            try {
                if (std::strcmp(key, CredentialStore::requestsKey) == 0)
                    store.setRequestsInFlight(i);
                else
                    store.setColorScheme(valueOf(i));
            } catch (const std::exception& error) {
                fault = QString::fromUtf8(error.what());
            }
        }
    };
    QString requestsFault;
    QString schemeFault;
    std::thread requests(
        writer, path("one"), CredentialStore::requestsKey, [](int i) { return QString::number(i); },
        std::ref(requestsFault));
    std::thread scheme(
        writer, path("two"), CredentialStore::colorSchemeKey,
        [](int i) { return QStringLiteral("scheme%1").arg(i); }, std::ref(schemeFault));
    requests.join();
    scheme.join();
    QVERIFY2(requestsFault.isEmpty(), qPrintable(requestsFault));
    QVERIFY2(schemeFault.isEmpty(), qPrintable(schemeFault));
    QCOMPARE(valueIn(CredentialStore::requestsKey), QString::number(rounds));
    QCOMPARE(valueIn(CredentialStore::colorSchemeKey), QStringLiteral("scheme%1").arg(rounds));
    QCOMPARE(modeOf(settingsFile), QStringLiteral("600"));
}

void TestCredentialStore::startupPublishesNoticesOnce_data() {
    QTest::addColumn<bool>("blocked"); // else an unreadable preferences file
    QTest::addColumn<QString>("message");
    QTest::newRow("unreadable file") << false << "preferences.json.bad";
    QTest::newRow("directory cannot be created") << true << "cannot create the directory";
}

void TestCredentialStore::startupPublishesNoticesOnce() {
    QFETCH(bool, blocked);
    QFETCH(QString, message);

    ServerInfoNotifier::Options opts;
    static_cast<CredentialStore::Options&>(opts) =
        options(blocked ? path("blocker/data") : path("data"));
    if (blocked) {
        QVERIFY(writeFile(path("blocker"), "a file"));
    } else {
        QVERIFY(QDir().mkpath(path("data")));
        QVERIFY(writeFile(path("data/preferences.json"), "not JSON"));
    }

    ServerInfoNotifier notifier(opts);
    QSignalSpy started(&notifier, &ServerInfoNotifier::startupFinished);
    QSignalSpy failed(&notifier.work(), &BackgroundWork::failed);
    QVERIFY(started.wait(30000));
    QCOMPARE(messagesContaining(failed, message).size(), 1);

    // The file was moved: a second load has nothing to tell. A directory that
    // still cannot be made is reported again.
    try {
        awaitTask(notifier.readPrefs());
    } catch (const KeychainError&) {
    }
    QCOMPARE(messagesContaining(failed, message).size(), blocked ? 2 : 1);
}

// Every failed save reaches the user; the record stays in memory and the
// first save that succeeds writes all of it.
void TestCredentialStore::failedSaveIsPublishedAndRetried() {
    QVERIFY(writeFile(path("blocker"), "a file"));
    ServerInfoNotifier::Options opts;
    static_cast<CredentialStore::Options&>(opts) = options(path("blocker/data"));
    ServerInfoNotifier notifier(opts);
    QSignalSpy started(&notifier, &ServerInfoNotifier::startupFinished);
    QSignalSpy failed(&notifier.work(), &BackgroundWork::failed);
    QVERIFY(started.wait(30000));

    const QString saving =
        QStringLiteral("Saving the preferences failed: cannot create the directory");
    notifier.setFavorite("3");
    notifier.setFavorite("4");
    QCOMPARE(messagesContaining(failed, saving).size(), 2);
    QVERIFY(notifier.isFavorite("3"));

    QVERIFY(QFile::remove(path("blocker")));
    notifier.clearFavorite("4");
    QCOMPARE(messagesContaining(failed, saving).size(), 2);
    QCOMPARE(readFile(path("blocker/data/preferences.json")),
             QByteArray(R"({"courses":[],"favorites":["3"]})"));
}

QTEST_GUILESS_MAIN(TestCredentialStore)
#include "tst_credential_store.moc"
