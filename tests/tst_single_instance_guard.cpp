#include "app/single_instance_guard.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrentRun>
#include <QtTest>
#include <sys/stat.h>

using namespace velmora;

namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A later start's request, made as main makes it: blocking, so on a thread
// of its own while this one answers as the running copy.
QFuture<bool> activateFromAnotherStart(const QString& dataDirectory) {
    return QtConcurrent::run([dataDirectory] {
        SingleInstanceGuard later(dataDirectory);
        if (later.claim())
            return false;
        return later.activateRunning(std::chrono::seconds(5));
    });
}

unsigned modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace

class TestSingleInstanceGuard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup() { m_dir.reset(); }

    void secondStartActivatesTheFirst();
    void lockGoesWithTheCopy();
    void profilesAreApart();
    void plantedLinksAreReplaced();

private:
    QString path(const QString& name) const { return m_dir->path() + '/' + name; }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSingleInstanceGuard::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The socket's place, as a desktop session gives it.
    QVERIFY(QDir().mkpath(path("run")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path("run")));
}

void TestSingleInstanceGuard::secondStartActivatesTheFirst() {
    const QString data = path("profile/data");
    SingleInstanceGuard first(data);
    QVERIFY(first.claim());
    QSignalSpy activated(&first, &SingleInstanceGuard::activationRequested);

    QFuture<bool> later = activateFromAnotherStart(data);
    QTRY_VERIFY_WITH_TIMEOUT(later.isFinished(), 10000);
    QVERIFY(later.result());
    QCOMPARE(activated.count(), 1);
    QVERIFY(SingleInstanceGuard::serverName(data).startsWith(path("run") + "/velmora-"));

    // A copy that holds the lock but does not answer: the later start gives up in time.
    SingleInstanceGuard mute(path("mute"));
    QVERIFY(mute.claim());
    QFile::remove(SingleInstanceGuard::serverName(path("mute")));
    SingleInstanceGuard asking(path("mute"));
    QVERIFY(!asking.claim());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!asking.activateRunning(std::chrono::milliseconds(300)));
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
}

// The system lets go of the lock when its holder ends; the socket file left
// behind does not stop the next copy from listening.
void TestSingleInstanceGuard::lockGoesWithTheCopy() {
    const QString data = path("data");
    auto first = std::make_unique<SingleInstanceGuard>(data);
    QVERIFY(first->claim());
    QVERIFY(!SingleInstanceGuard(data).claim());
    first.reset();
    QFile stale(SingleInstanceGuard::serverName(data));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();

    SingleInstanceGuard next(data);
    QVERIFY(next.claim());
    QSignalSpy activated(&next, &SingleInstanceGuard::activationRequested);
    QFuture<bool> later = activateFromAnotherStart(data);
    QTRY_VERIFY_WITH_TIMEOUT(later.isFinished(), 10000);
    QVERIFY(later.result());
    QCOMPARE(activated.count(), 1);
}

void TestSingleInstanceGuard::profilesAreApart() {
    SingleInstanceGuard one(path("one/data"));
    SingleInstanceGuard two(path("two/data"));
    QVERIFY(one.claim());
    QVERIFY(two.claim());
    QVERIFY(SingleInstanceGuard::serverName(path("one/data")) !=
            SingleInstanceGuard::serverName(path("two/data")));
    // The same directory by another spelling is the same profile.
    QVERIFY(!SingleInstanceGuard(path("one/./data/")).claim());
}

void TestSingleInstanceGuard::plantedLinksAreReplaced() {
    const QString data = path("data");
    QVERIFY(QDir().mkpath(data));
    const QString outside = path("someone-else.txt");
    {
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not Velmora's");
    }
    const QString lock = data + '/' + SingleInstanceGuard::lockFileName;
    QVERIFY(QFile::link(outside, lock));

    SingleInstanceGuard guard(data);
    QVERIFY(guard.claim());
    QVERIFY(!QFileInfo(lock).isSymLink());
    QCOMPARE(modeOf(lock), 0600u);
    QCOMPARE(readFile(outside), QByteArray("not Velmora's"));
    QVERIFY(!SingleInstanceGuard(data).claim());
    QCOMPARE(modeOf(data), 0700u);
}

QTEST_GUILESS_MAIN(TestSingleInstanceGuard)
#include "tst_single_instance_guard.moc"
