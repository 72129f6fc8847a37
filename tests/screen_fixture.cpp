#include "screen_fixture.h"

#include "seeded_ids.h"
#include "test_data.h"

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
    m_app = std::make_unique<ScreenHarness>(serviceName(m_name, ++m_serial), m_sandbox->caFile());
}

void ScreenFixture::endApp() {
    // Requests still under way end at once before the application goes.
    m_sandbox->setLatency(0);
    m_app.reset();
    m_sandbox->clearFailures();
    m_sandbox->clearRequests();
}

bool ScreenFixture::reseed() {
    return m_sandbox->loadData(sandbox::CanvasSandbox::defaultSeedFile());
}

QByteArray ScreenFixture::oneCoursePreferences() {
    return testData(QStringLiteral("preferences_one_course.json"));
}

bool ScreenFixture::startApp(const QByteArray& preferences) {
    m_app->writePreferences(preferences);
    m_app->store(m_sandbox->host(), m_sandbox->token());
    return m_app->launch();
}

void ScreenFixture::enterCourse() {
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
