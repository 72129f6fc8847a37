#include "server_prefs_state.h"

#include "app_state.h"
#include "server_info_notifier.h"

#include <QPointer>

namespace velmora {

namespace {

// Nobody waits for the store; a failure there is not this form's to report.
QCoro::Task<> storeQuietly(QCoro::Task<> store) {
    try {
        co_await store;
    } catch (...) {
    }
}

} // namespace

ServerPrefsState::ServerPrefsState(QObject* parent)
    : QObject(parent) {
    if (AppState* state = AppState::instance()) {
        m_notifier = &state->notifier();
        m_initialHostname = m_notifier->server().value_or(QString());
        m_initialToken = m_notifier->token().value_or(QString());
    }
}

ServerPrefsState::~ServerPrefsState() = default;

QString ServerPrefsState::hostnameHint() const {
    return QStringLiteral("canvas.example.edu");
}

QString ServerPrefsState::tokenHint() const {
    return QStringLiteral("paste token here");
}

QString ServerPrefsState::validateHostname(const QString& text) {
    return text.isEmpty() ? QStringLiteral("No hostname provided") : QString();
}

QString ServerPrefsState::validateToken(const QString& text) {
    return text.isEmpty() ? QStringLiteral("No token provided") : QString();
}

bool ServerPrefsState::submit(const QString& hostname, const QString& token) {
    m_hostnameError = validateHostname(hostname);
    m_tokenError = validateToken(token);
    Q_EMIT errorsChanged();
    if (!m_hostnameError.isEmpty() || !m_tokenError.isEmpty())
        return false;

    m_hostname = hostname;
    m_token = token;
    if (m_notifier) {
        // setPrefs takes both values before it first waits, so the try below
        // already uses them.
        storeQuietly(m_notifier->setPrefs(m_hostname, m_token));
        trySelf();
    }
    return true;
}

QCoro::Task<> ServerPrefsState::trySelf() {
    QPointer<ServerPrefsState> self(this);
    bool ok = false;
    try {
        const CanvasReply reply = co_await m_notifier->getSelf();
        ok = reply.status == 200;
    } catch (...) {
    }
    if (!self)
        co_return;
    if (ok)
        Q_EMIT accepted();
    else
        Q_EMIT rejected(QString::fromLatin1(rejectedText));
}

} // namespace velmora
