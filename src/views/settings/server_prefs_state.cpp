#include "views/settings/server_prefs_state.h"

#include "canvas/access_rules.h"
#include "canvas/canvas_errors.h"
#include "json/format_error.h"
#include "support/local_errors.h"
#include "app/server_info_notifier.h"

#include <QPointer>

namespace velmora {

ServerPrefsState::ServerPrefsState(QObject* parent)
    : QObject(parent) {
    if (notifier()) {
        m_initialHostname = notifier()->server().value_or(QString());
        m_initialToken = notifier()->token().value_or(QString());
        m_initialRequests = notifier()->requestsInFlight();
        m_notifyNewWork = notifier()->notifyNewWork();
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
    setRejectedReason(QString());
    // The values are stored only once Canvas has accepted them: a mistyped
    // token leaves the working one in use.
    std::exception_ptr refused;
    std::optional<QString> failure;
    try {
        co_await notifier()->signIn(*m_hostname, *m_token);
    } catch (const KeychainError& error) {
        failure = QString::fromUtf8(error.what());
    } catch (const StorageError& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        refused = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure && !refused) {
        try {
            notifier()->setRequestsInFlight(m_requests);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
    }
    setBusy(false);
    // A token that cannot be kept is no success: the form stays open and
    // says why.
    if (failure) {
        m_tokenError = *failure;
        Q_EMIT errorsChanged();
        Q_EMIT rejected(QStringLiteral("The settings were not saved: ") + *failure);
    } else if (refused) {
        setRejectedReason(reasonFor(refused));
        Q_EMIT rejected(QString::fromLatin1(rejectedText));
    } else {
        Q_EMIT accepted();
    }
}

QString ServerPrefsState::reasonFor(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const HttpError& e) {
        if (e.status() == 401)
            return QStringLiteral("Token refused: Canvas does not accept it (mistyped, expired "
                                  "or revoked).");
        return e.message().isEmpty()
                   ? QStringLiteral("The server answered with status %1.").arg(e.status())
                   : QStringLiteral("The server answered with status %1: %2")
                         .arg(e.status())
                         .arg(e.message());
    } catch (const TimeoutError&) {
        return QStringLiteral("The server did not answer in time.");
    } catch (const ReplyTooLarge&) {
        return QStringLiteral("The server's reply is not Canvas's.");
    } catch (const NetworkError& e) {
        switch (e.code()) {
        case QNetworkReply::HostNotFoundError:
            return QStringLiteral("Host not found: no server has this name.");
        case QNetworkReply::ConnectionRefusedError:
            return QStringLiteral("Connection refused: nothing answers at this address.");
        case QNetworkReply::SslHandshakeFailedError:
            return QStringLiteral("Secure connection (TLS) failed: %1")
                .arg(QString::fromUtf8(e.what()));
        default:
            return QStringLiteral("The server cannot be reached: %1")
                .arg(QString::fromUtf8(e.what()));
        }
    } catch (const FormatError&) {
        return QStringLiteral("The server's reply is not Canvas's.");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("An unknown error.");
    }
}

void ServerPrefsState::setNotifyNewWork(bool on) {
    if (m_notifyNewWork == on)
        return;
    m_notifyNewWork = on;
    Q_EMIT notifyNewWorkChanged();
    if (!notifier())
        return;
    try {
        notifier()->setNotifyNewWork(on);
    } catch (const StorageError& error) {
        Q_EMIT rejected(QStringLiteral("The choice was not saved: ") +
                        QString::fromUtf8(error.what()));
    }
}

void ServerPrefsState::clearHostnameError() {
    setRejectedReason(QString());
    if (m_hostnameError.isEmpty())
        return;
    m_hostnameError.clear();
    Q_EMIT errorsChanged();
}

void ServerPrefsState::clearTokenError() {
    setRejectedReason(QString());
    if (m_tokenError.isEmpty())
        return;
    m_tokenError.clear();
    Q_EMIT errorsChanged();
}

void ServerPrefsState::setRejectedReason(const QString& reason) {
    if (m_rejectedReason == reason)
        return;
    m_rejectedReason = reason;
    Q_EMIT rejectedReasonChanged();
}

void ServerPrefsState::setBusy(bool busy) {
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

} // namespace velmora
