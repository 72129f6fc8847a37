#include "app_state.h"

#include "server_info_notifier.h"

#include <QJSEngine>
#include <QtGlobal>

namespace velmora {

namespace {
AppState* current = nullptr;
}

AppState::AppState(ServerInfoNotifier* notifier, QObject* parent)
    : QObject(parent)
    , m_notifier(notifier) {
    Q_ASSERT(notifier);
    Q_ASSERT_X(!current, "AppState", "there is one AppState at a time");
    current = this;
    connect(notifier, &ServerInfoNotifier::changed, this, &AppState::changed);
}

AppState::~AppState() {
    if (current == this)
        current = nullptr;
}

AppState* AppState::instance() {
    return current;
}

AppState* AppState::create(QQmlEngine*, QJSEngine*) {
    if (!current)
        qFatal("AppState: QML asked for the application state before main made it");
    QJSEngine::setObjectOwnership(current, QJSEngine::CppOwnership);
    return current;
}

bool AppState::credentialsMissing() const {
    return !m_notifier->server() || !m_notifier->token();
}

} // namespace velmora
