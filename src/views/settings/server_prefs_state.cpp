#include "views/settings/server_prefs_state.h"

#include "canvas/access_rules.h"
#include "support/failure_text.h"
#include "app/server_info_notifier.h"

#include <QPointer>

namespace velmora {

ServerPrefsState::ServerPrefsState(QObject* parent)
    : QObject(parent) {
    if (notifier()) {
        m_initialHostname = notifier()->server().value_or(QString());
        m_initialToken = notifier()->token().value_or(QString());
        m_initialRequests = notifier()->requestsInFlight();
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
    QString problem;
    AccessRules::canvasHost(text, &problem);
    return problem;
}

QString ServerPrefsState::validateToken(const QString& text) {
    if (text.trimmed().isEmpty())
        return QStringLiteral("No token provided");
    QString problem;
    AccessRules::canvasToken(text, &problem);
    return problem;
}

bool ServerPrefsState::submit(const QString& hostname, const QString& token, int requests) {
    m_hostnameError = validateHostname(hostname);
    m_tokenError = validateToken(token);
    Q_EMIT errorsChanged();
    if (!m_hostnameError.isEmpty() || !m_tokenError.isEmpty())
        return false;

    m_hostname = AccessRules::canvasHost(hostname);
    m_token = AccessRules::canvasToken(token);
    m_requests = requests;
    if (notifier())
        storeAndTry();
    return true;
}

QCoro::Task<> ServerPrefsState::storeAndTry() {
    QPointer<ServerPrefsState> self(this);
    setBusy(true);
    // A token that cannot be kept is no success: the form stays open and
    // says why.
    std::optional<QString> failure = co_await failureOf(notifier()->setPrefs(m_hostname, m_token));
    if (!self)
        co_return;
    if (!failure) {
        try {
            notifier()->setRequestsInFlight(m_requests);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
    }
    if (!self)
        co_return;
    if (failure) {
        setBusy(false);
        m_tokenError = *failure;
        Q_EMIT errorsChanged();
        Q_EMIT rejected(QStringLiteral("The settings were not saved: ") + *failure);
        co_return;
    }
    bool ok = false;
    try {
        const CanvasReply reply = co_await notifier()->getSelf();
        ok = reply.status == 200;
    } catch (const std::exception&) {
        // Whatever went wrong, the values did not work: the form says so.
    }
    if (!self)
        co_return;
    setBusy(false);
    if (ok)
        Q_EMIT accepted();
    else
        Q_EMIT rejected(QString::fromLatin1(rejectedText));
}

void ServerPrefsState::clearHostnameError() {
    if (m_hostnameError.isEmpty())
        return;
    m_hostnameError.clear();
    Q_EMIT errorsChanged();
}

void ServerPrefsState::clearTokenError() {
    if (m_tokenError.isEmpty())
        return;
    m_tokenError.clear();
    Q_EMIT errorsChanged();
}

void ServerPrefsState::setBusy(bool busy) {
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

} // namespace velmora
