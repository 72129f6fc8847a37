// A word when new work reaches the user's queue: reads of a sandbox course
// through the application state, with work handed in on the sandbox between
// them, and a fake notification service that this test owns on its D-Bus
// session, recording what it is asked to show and clicking it.
#include "app/desktop_notifications.h"
#include "app/server_info_notifier.h"
#include "await_task.h"
#include "canvas_sandbox.h"
#include "notifier_stores.h"
#include "seeded_ids.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDateTime>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace velmora;
using velmora::test::awaitTask;
namespace seeded = velmora::test::seeded;

namespace {

constexpr const char* busName = "velmora-fake-notifications";

// The org.freedesktop.Notifications interface as far as the application
// uses it. Notify records its arguments and answers a new id, or the
// replaced one.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString appName;
        uint replaces = 0;
        QString icon;
        QString summary;
        QStringList actions;
        uint id = 0;
    };
    QList<Shown> shown;

    void click(uint id, const QString& action) { Q_EMIT ActionInvoked(id, action); }

public Q_SLOTS:
    uint Notify(const QString& appName, uint replaces, const QString& icon, const QString& summary,
                const QString& /*body*/, const QStringList& actions, const QVariantMap& /*hints*/,
                int /*timeout*/) {
        const uint id = replaces ? replaces : ++m_lastId;
        shown.append({appName, replaces, icon, summary, actions, id});
        return id;
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions")}; }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);

private:
    uint m_lastId = 40;
};

} // namespace

class TestNewWorkNotices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void oneNoticePerRead_data();
    void oneNoticePerRead();
    void workQueuedOnceStaffIsReadIsNoNews();
    void switchedOffTellsNothing();
    void announcedWorkStaysAnnouncedAfterRestart();
    void withoutServiceNothingBreaks();
    void clickOpensMyQueue();

private:
    void startService();
    void stopService();
    enum class Start { first, again, fromKeptCopy };
    // A state over this case's stores that has read the course once, or
    // (fromKeptCopy) shown its kept copy.
    void startNotifier(Start start = Start::first);
    void read();
    // Every call the state sent before this one has reached the service.
    void settle();
    // Submissions of the user's queue in the course, at most `count`.
    QList<std::string> myQueue(std::size_t count) const;
    nlohmann::ordered_json& sandboxSubmission(const std::string& id);
    void grade(const std::string& id);
    // Handed in (again) now.
    void handIn(const std::string& id);
    QString expected(int count) const {
        return QStringLiteral("%1 new submission%2 to grade in Software Engineering 2026")
            .arg(count)
            .arg(count == 1 ? "" : "s");
    }

    std::unique_ptr<sandbox::CanvasSandbox> m_sandbox;
    nlohmann::ordered_json m_seed;
    test::NotifierStores m_stores{QStringLiteral("velmora-test-notices")};
    std::unique_ptr<ServerInfoNotifier> m_notifier;
    // The fake service has a connection of its own, so that the state's
    // calls and the service's signals go through the bus.
    QDBusConnection m_serviceBus{QString()};
    std::unique_ptr<FakeNotifications> m_service;
    int m_seconds = 0;
};

void TestNewWorkNotices::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("needs a D-Bus session: run through tools/in_session");
    m_serviceBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                 QString::fromLatin1(busName));
    QVERIFY(m_serviceBus.isConnected());
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QString::fromLatin1(DesktopNotifications::service)));
    m_sandbox = std::make_unique<sandbox::CanvasSandbox>();
    QVERIFY2(m_sandbox->start(), qPrintable(m_sandbox->errorString()));
    m_seed = m_sandbox->data();
}

void TestNewWorkNotices::init() {
    m_sandbox->data() = m_seed;
    QVERIFY(m_stores.renew());
    startService();
}

void TestNewWorkNotices::cleanup() {
    m_notifier.reset();
    m_stores.remove();
    stopService();
}

void TestNewWorkNotices::cleanupTestCase() {
    QDBusConnection::disconnectFromBus(QString::fromLatin1(busName));
}

void TestNewWorkNotices::startService() {
    m_service = std::make_unique<FakeNotifications>();
    QVERIFY(m_serviceBus.registerObject(QString::fromLatin1(DesktopNotifications::path),
                                        m_service.get(), QDBusConnection::ExportAllSlots |
                                                             QDBusConnection::ExportAllSignals));
    QVERIFY(m_serviceBus.registerService(QString::fromLatin1(DesktopNotifications::service)));
}

void TestNewWorkNotices::stopService() {
    m_serviceBus.unregisterObject(QString::fromLatin1(DesktopNotifications::path));
    m_serviceBus.unregisterService(QString::fromLatin1(DesktopNotifications::service));
    m_service.reset();
}

void TestNewWorkNotices::startNotifier(Start start) {
    const QByteArray prefs =
        start == Start::first ? QByteArray(R"({"courses":[{"id":"31207","name":"Software Engineering 2026"}],)"
                              R"("favorites":[]})")
                 : QByteArray();
    m_notifier = m_stores.start(prefs, m_sandbox->caFile());
    QVERIFY(m_notifier);
    if (start == Start::first)
        awaitTask(m_notifier->setPrefs(m_sandbox->host(), m_sandbox->token()));
    if (start == Start::fromKeptCopy) {
        QVERIFY(awaitTask(m_notifier->openCached(seeded::text::courseId)));
    } else {
        awaitTask(m_notifier->populateCourse(seeded::text::courseId));
        awaitTask(m_notifier->getUngraded(seeded::text::courseId));
    }
}

void TestNewWorkNotices::read() {
    awaitTask(m_notifier->getUngraded(seeded::text::courseId, CourseLoader::Refresh::changes));
    settle();
}

void TestNewWorkNotices::settle() {
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QString::fromLatin1(DesktopNotifications::service),
        QString::fromLatin1(DesktopNotifications::path),
        QString::fromLatin1(DesktopNotifications::interface), QStringLiteral("GetCapabilities"));
    QDBusPendingCallWatcher answer(QDBusConnection::sessionBus().asyncCall(ask, 5000));
    QTRY_VERIFY_WITH_TIMEOUT(answer.isFinished(), 6000);
}

QList<std::string> TestNewWorkNotices::myQueue(std::size_t count) const {
    QList<std::string> ids;
    const auto queue = m_notifier->courseInfo(seeded::text::courseId)->ungraded(seeded::text::me);
    for (const SubmissionPtr& submission : *queue)
        if (std::size_t(ids.size()) < count)
            ids.append(submission->id);
    return ids;
}

nlohmann::ordered_json& TestNewWorkNotices::sandboxSubmission(const std::string& id) {
    for (auto& course : m_sandbox->data()["courses"])
        for (auto& submission : course["submissions"])
            if (std::to_string(submission["id"].get<long long>()) == id)
                return submission;
    qFatal("no submission %s in the sandbox", id.c_str());
}

void TestNewWorkNotices::grade(const std::string& id) {
    auto& submission = sandboxSubmission(id);
    submission["workflow_state"] = "graded";
    submission["graded_at"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    submission["score"] = 7.0;
    submission["grade"] = "7";
    submission["grade_matches_current_submission"] = true;
}

void TestNewWorkNotices::handIn(const std::string& id) {
    auto& submission = sandboxSubmission(id);
    // Each hand-in a second after the one before: a resubmission is told
    // by its time.
    const QDateTime at = QDateTime::currentDateTimeUtc().addSecs(++m_seconds);
    submission["workflow_state"] = "submitted";
    submission["submitted_at"] = at.toString(Qt::ISODateWithMs).toStdString();
    submission["submission_type"] = "online_upload";
    submission["grade_matches_current_submission"] = false;
}

// Work that comes back into the queue, graded and handed in again, and work
// handed in again without being graded; each read after the first says at
// most once what it found, and a read that finds nothing new says nothing.
void TestNewWorkNotices::oneNoticePerRead_data() {
    QTest::addColumn<int>("regraded");
    QTest::addColumn<int>("resubmitted");
    QTest::newRow("four back in the queue") << 4 << 0;
    QTest::newRow("one resubmitted while queued") << 0 << 1;
    QTest::newRow("both in one read") << 2 << 3;
}

void TestNewWorkNotices::oneNoticePerRead() {
    QFETCH(int, regraded);
    QFETCH(int, resubmitted);
    startNotifier();
    settle();
    // The first read tells of nothing.
    QCOMPARE(m_service->shown.size(), 0);
    const QList<std::string> queue = myQueue(std::size_t(regraded + resubmitted));
    QCOMPARE(queue.size(), regraded + resubmitted);

    for (int i = 0; i < regraded; ++i)
        grade(queue[i]);
    read();
    // Work leaving the queue is no news.
    QCOMPARE(m_service->shown.size(), 0);

    for (const std::string& id : queue)
        handIn(id);
    read();
    QCOMPARE(m_service->shown.size(), 1);
    const FakeNotifications::Shown& shown = m_service->shown.first();
    QCOMPARE(shown.summary, expected(regraded + resubmitted));
    QCOMPARE(shown.appName, QStringLiteral("Velmora"));
    QVERIFY(shown.actions.contains(QStringLiteral("default")));

    // Nothing new: nothing said, again.
    read();
    awaitTask(m_notifier->getUngraded(seeded::text::courseId));
    settle();
    QCOMPARE(m_service->shown.size(), 1);

    // The next news replaces the notification still shown.
    handIn(queue.first());
    read();
    QCOMPARE(m_service->shown.size(), 2);
    QCOMPARE(m_service->shown[1].summary, expected(1));
    QCOMPARE(m_service->shown[1].replaces, shown.id);
}

// The course page reads the submissions and the staff side by side: work
// that comes to the user's queue only once the staff and claims are read is
// no news at the next read.
void TestNewWorkNotices::workQueuedOnceStaffIsReadIsNoNews() {
    m_notifier = m_stores.start(
        R"({"courses":[{"id":"31207","name":"Software Engineering 2026"}],"favorites":[]})",
        m_sandbox->caFile());
    QVERIFY(m_notifier);
    awaitTask(m_notifier->setPrefs(m_sandbox->host(), m_sandbox->token()));
    awaitTask(m_notifier->getUngraded(seeded::text::courseId));
    awaitTask(m_notifier->populateCourse(seeded::text::courseId));
    const QList<std::string> queue = myQueue(1);
    QCOMPARE(queue.size(), 1);
    read();
    QCOMPARE(m_service->shown.size(), 0);
    handIn(queue.first());
    read();
    QCOMPARE(m_service->shown.size(), 1);
    QCOMPARE(m_service->shown.first().summary, expected(1));
}

// Switched off, nothing is said; switched on again, work that came meanwhile
// is not told late. The choice is kept.
void TestNewWorkNotices::switchedOffTellsNothing() {
    startNotifier();
    QVERIFY(m_notifier->notifyNewWork());
    const QList<std::string> queue = myQueue(2);
    m_notifier->setNotifyNewWork(false);
    handIn(queue[0]);
    read();
    QCOMPARE(m_service->shown.size(), 0);

    m_notifier.reset();
    startNotifier(Start::again);
    QVERIFY(!m_notifier->notifyNewWork());
    m_notifier->setNotifyNewWork(true);
    settle();
    QCOMPARE(m_service->shown.size(), 0);
    handIn(queue[1]);
    read();
    QCOMPARE(m_service->shown.size(), 1);
    QCOMPARE(m_service->shown.first().summary, expected(1));
}

// A run that ends right after telling of work, before the course is kept
// with it: the next run, starting from the older kept copy, does not tell of
// it again, only of what came since.
void TestNewWorkNotices::announcedWorkStaysAnnouncedAfterRestart() {
    startNotifier();
    const QList<std::string> queue = myQueue(5);
    QCOMPARE(queue.size(), 5);
    for (const std::string& id : queue)
        grade(id);
    read();
    const auto keptIds = [this, data = m_notifier->localPath()] {
        CourseCache cache(data, m_sandbox->host());
        const auto kept = awaitTask(cache.load(seeded::text::courseId));
        std::optional<QSet<QString>> ids;
        if (kept) {
            ids.emplace();
            for (const SubmissionPtr& submission : kept->ungraded)
                ids->insert(QString::fromStdString(submission->id));
        }
        return ids;
    };
    const QString first = QString::fromStdString(queue[0]);
    QTRY_VERIFY_WITH_TIMEOUT(keptIds() && !keptIds()->contains(first), 8000);

    for (int i = 0; i < 4; ++i)
        handIn(queue[i]);
    read();
    QCOMPARE(m_service->shown.size(), 1);
    QCOMPARE(m_service->shown.first().summary, expected(4));
    m_notifier.reset();
    QVERIFY(!keptIds()->contains(first));

    handIn(queue[4]);
    startNotifier(Start::fromKeptCopy);
    awaitTask(m_notifier->getUngraded(seeded::text::courseId));
    settle();
    QCOMPARE(m_service->shown.size(), 2);
    QCOMPARE(m_service->shown[1].summary, expected(1));
}

// No service owns the name: reads go on as before, and once a service is
// there, only what is new since is told; nothing is tried again.
void TestNewWorkNotices::withoutServiceNothingBreaks() {
    stopService();
    startNotifier();
    const QList<std::string> queue = myQueue(3);
    QSignalSpy changed(m_notifier.get(), &ServerInfoNotifier::changed);
    handIn(queue[0]);
    handIn(queue[1]);
    awaitTask(m_notifier->getUngraded(seeded::text::courseId, CourseLoader::Refresh::changes));
    QCOMPARE(changed.size(), 1);
    QVERIFY(m_notifier->courseProblem(seeded::text::courseId).isEmpty());
    QTest::qWait(200);

    startService();
    handIn(queue[2]);
    read();
    QCOMPARE(m_service->shown.size(), 1);
    QCOMPARE(m_service->shown.first().summary, expected(1));
}

// Clicking the notification asks for the user's queue; a click on another
// program's notification, or another action, does not.
void TestNewWorkNotices::clickOpensMyQueue() {
    startNotifier();
    handIn(myQueue(1).first());
    read();
    QCOMPARE(m_service->shown.size(), 1);
    QSignalSpy asked(m_notifier.get(), &ServerInfoNotifier::myQueueAsked);
    const uint id = m_service->shown.first().id;
    m_service->click(id + 1, QStringLiteral("default"));
    m_service->click(id, QStringLiteral("other"));
    settle();
    m_service->click(id, QStringLiteral("default"));
    QVERIFY(asked.wait(5000));
    QCOMPARE(asked.size(), 1);
}

QTEST_GUILESS_MAIN(TestNewWorkNotices)
#include "tst_new_work_notices.moc"
