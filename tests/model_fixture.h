#pragma once

// What the view-model tests share: one Canvas sandbox for the run, new
// stores for every case (NotifierStores) and the application state over
// them. A test class derives from it beside QObject:
//
//   initTestCase: skip when prepareModels() says why, then QVERIFY(startSandbox())
//   init:         QVERIFY(m_stores.renew())
//   cleanup:      endState()

#include "canvas_sandbox.h"
#include "notifier_stores.h"
#include "views/shell/app_state.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace velmora::test {

class ModelFixture {
protected:
    // `name` starts the keyring service names of the cases.
    explicit ModelFixture(QString name);
    ~ModelFixture();

    // Sets test-mode standard paths; returns why the models cannot be tested
    // here (no keyring session), or an empty text when they can.
    static QString prepareModels();
    // Starts the sandbox; false (with a warning naming the cause) when it did
    // not start.
    bool startSandbox();
    // A notifier whose preferences file holds `prefs` (none when empty),
    // trusting the sandbox; false when it could not start.
    bool startNotifier(const QByteArray& prefs);
    // startNotifier() and the application state over it.
    void startState(const QByteArray& prefs);
    // The state and the notifier gone, the stores removed and the sandbox
    // failing no request any more.
    void endState();

    std::unique_ptr<sandbox::CanvasSandbox> m_sandbox;
    NotifierStores m_stores;
    std::unique_ptr<ServerInfoNotifier> m_notifier;
    std::unique_ptr<AppState> m_state;
};

} // namespace velmora::test
