/*
 * Builds what a model test needs from the bottom up, the sandbox, then a notifier trusting its
 * certificate, then the state over that notifier, and takes it down in reverse.
 */
#include "model_fixture.h"

#include <QStandardPaths>
#include <QtTest>

namespace velmora::test {

ModelFixture::ModelFixture(QString name)
    : m_stores(std::move(name)) {}

ModelFixture::~ModelFixture() = default;

QString ModelFixture::prepareModels() {
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QStringLiteral("needs a Secret Service keyring: run through tools/in_session");
    return {};
}

bool ModelFixture::startSandbox() {
    m_sandbox = std::make_unique<sandbox::CanvasSandbox>();
    if (m_sandbox->start())
        return true;
    qWarning("the sandbox did not start: %s", qPrintable(m_sandbox->errorString()));
    return false;
}

bool ModelFixture::startNotifier(const QByteArray& prefs) {
    m_notifier = m_stores.start(prefs, m_sandbox->caFile());
    return m_notifier != nullptr;
}

void ModelFixture::startState(const QByteArray& prefs) {
    // On failure QVERIFY leaves only this function, so the calling test goes on with no state.
    QVERIFY(startNotifier(prefs));
    m_state = std::make_unique<AppState>(m_notifier.get());
}

void ModelFixture::endState() {
    // The state holds a plain pointer to the notifier, and the stores may be removed only once the
    // notifier is gone.
    m_state.reset();
    m_notifier.reset();
    m_stores.remove();
    if (m_sandbox)
        m_sandbox->clearFailures();
}

} // namespace velmora::test
