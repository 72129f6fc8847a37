/*
 * Runs one sandbox for all cases and a fresh application harness for each, and brings the
 * application to the seeded course's page. startScreens() comes first, since renewApp() takes the
 * certificate from the sandbox, and startApp() needs the harness that renewApp() made. Cases share
 * the sandbox's data, so a case that changes it has to load the seed again.
 */
#include "screen_fixture.h"

#include "seeded_ids.h"
#include "test_data.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <QtTest>

namespace velmora::test {

ScreenFixture::ScreenFixture(QString name)
    : m_name(std::move(name)) {}

ScreenFixture::~ScreenFixture() = default;

bool ScreenFixture::startScreens() {
    prepareScreens();
    m_sandbox = std::make_unique<sandbox::CanvasSandbox>();
    if (m_sandbox->start())
        return true;
    qWarning("the sandbox did not start: %s", qPrintable(m_sandbox->errorString()));
    return false;
}

void ScreenFixture::renewApp() {
    // The serial rises with each case, so no two cases of a run share a keyring service.
    m_app = std::make_unique<ScreenHarness>(serviceName(m_name, ++m_serial), m_sandbox->caFile());
}

void ScreenFixture::endApp() {
    // Requests still under way end at once before the application goes.
    m_sandbox->setLatency(0);
    // The application goes before the records are cleared, so that requests it makes while ending
    // do not show up in the next case.
    m_app.reset();
    m_sandbox->clearFailures();
    m_sandbox->clearRequests();
}

bool ScreenFixture::reseed() {
    return m_sandbox->loadData(sandbox::CanvasSandbox::defaultSeedFile());
}

bool ScreenFixture::reseedRenamed(const QMap<qint64, QString>& users,
                                  const QMap<qint64, QString>& groups) {
    QFile seedFile(sandbox::CanvasSandbox::defaultSeedFile());
    if (!seedFile.open(QIODevice::ReadOnly))
        return false;
    QJsonObject seed = QJsonDocument::fromJson(seedFile.readAll()).object();
    // Works on a copy of the list and returns it; entries whose id is not in the map stay as they
    // are.
    const auto rename = [](QJsonArray list, const QMap<qint64, QString>& names,
                           const QStringList& keys) {
        for (auto entry = list.begin(); entry != list.end(); ++entry) {
            QJsonObject object = entry->toObject();
            const auto name = names.constFind(object.value("id").toInteger());
            if (name == names.constEnd())
                continue;
            for (const QString& key : keys)
                object.insert(key, *name);
            *entry = object;
        }
        return list;
    };
    seed.insert("users", rename(seed.value("users").toArray(), users, {"name", "sortable_name"}));
    QJsonArray courses = seed.value("courses").toArray();
    // Groups are nested in their courses, so each course object is taken out, changed and written
    // back.
    for (auto course = courses.begin(); course != courses.end(); ++course) {
        QJsonObject object = course->toObject();
        object.insert("groups", rename(object.value("groups").toArray(), groups, {"name"}));
        *course = object;
    }
    seed.insert("courses", courses);
    QTemporaryFile renamed;
    // Flushed because the sandbox opens the file by its name; the file is deleted when this
    // function returns.
    if (!renamed.open() || renamed.write(QJsonDocument(seed).toJson()) < 0 || !renamed.flush())
        return false;
    return m_sandbox->loadData(renamed.fileName());
}

QByteArray ScreenFixture::oneCoursePreferences() {
    return testData(QStringLiteral("preferences_one_course.json"));
}

bool ScreenFixture::startApp(const QByteArray& preferences) {
    // Preferences, host and token must be in the stores before launch(), which reads them while
    // starting.
    m_app->writePreferences(preferences);
    m_app->store(m_sandbox->host(), m_sandbox->token());
    return m_app->launch();
}

void ScreenFixture::enterCourse() {
    // The checks follow the order of events: the page is on top, its slide has ended, the loading
    // dialog is gone. A failed one leaves only this function, not the test that called it.
    QVERIFY(m_app->click("courseRow_" + seeded::courseId));
    QTRY_COMPARE_WITH_TIMEOUT(m_app->currentPage(), QString("singleCoursePage"), 20000);
    QTRY_VERIFY(!m_app->find("pageStack")->property("busy").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->find("progressDialog")->property("visible").toBool(), 20000);
}

void ScreenFixture::openSeededCourse(QSize size) {
    QVERIFY(startApp());
    m_app->window()->resize(size);
    enterCourse();
}

} // namespace velmora::test
