/*
 * Shows desktop notifications over the session bus and reports a click on one of them as
 * activated(). A show() reaches the bus, subscribes to the service's signals if that is not done
 * yet and sends Notify without blocking; the reply comes back to shown(), which records the id the
 * server gave. The set of open ids decides both what the next notification replaces and whose
 * signals count.
 */
#include "app/desktop_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QVariantMap>

namespace velmora {

namespace {
Q_LOGGING_CATEGORY(lcNotifications, "velmora.notifications", QtWarningMsg)

// The server decides how long a notification stays.
constexpr int serverTimeout = -1;
} // namespace

DesktopNotifications::DesktopNotifications(QObject* parent)
    : QObject(parent) {}

DesktopNotifications::~DesktopNotifications() = default;

QDBusConnection& DesktopNotifications::bus() {
    if (!m_bus)
        m_bus = QDBusConnection::sessionBus();
    return *m_bus;
}

void DesktopNotifications::listen() {
    if (m_listening || !bus().isConnected())
        return;
    const QString name = QString::fromLatin1(service);
    const QString objectPath = QString::fromLatin1(path);
    const QString iface = QString::fromLatin1(interface);
    m_listening =
        bus().connect(name, objectPath, iface, QStringLiteral("ActionInvoked"), this,
                      SLOT(actionInvoked(uint, QString))) &&
        bus().connect(name, objectPath, iface, QStringLiteral("NotificationClosed"), this,
                      SLOT(notificationClosed(uint, uint)));
}

void DesktopNotifications::show(const QString& summary, const QString& actionText) {
    if (!bus().isConnected()) {
        // Logged only while no failure is remembered. The text set next silences repeats until
        // shown() clears it after a success.
        if (m_lastFailure.isEmpty())
            qCInfo(lcNotifications) << "no session bus: notifications are not shown";
        m_lastFailure = QStringLiteral("no bus");
        return;
    }
    // Subscribed before the call goes out, so that a click or a close that follows at once is not
    // missed.
    listen();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(interface),
        QStringLiteral("Notify"));
    // An id of 0 asks for a new notification. With 7 the newest and still open, 7 is sent and that
    // one is replaced; once notificationClosed() has removed 7, 0 is sent.
    const uint replaces = m_open.contains(m_newest) ? m_newest : 0;
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), QString::fromLatin1(desktopEntry)},
    };
    call << QString::fromLatin1(appName) << replaces << QString::fromLatin1(iconName) << summary
         << QString() << QStringList{QString::fromLatin1(defaultAction), actionText} << hints
         << serverTimeout;
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &DesktopNotifications::shown);
}

void DesktopNotifications::shown(QDBusPendingCallWatcher* call) {
    // Deleted later, not here, because the watcher is still emitting finished().
    call->deleteLater();
    const QDBusPendingReply<uint> reply = *call;
    if (reply.isError()) {
        // Said once for each new reason: a desktop without the service
        // would otherwise fill the log.
        const QString failure = reply.error().name();
        if (failure != m_lastFailure)
            qCInfo(lcNotifications).noquote()
                << "the notification was not shown:" << reply.error().message();
        m_lastFailure = failure;
        return;
    }
    m_lastFailure.clear();
    m_newest = reply.value();
    m_open.insert(m_newest);
}

void DesktopNotifications::actionInvoked(uint id, const QString& action) {
    if (m_open.contains(id) && action == QLatin1String(defaultAction))
        Q_EMIT activated();
}

void DesktopNotifications::notificationClosed(uint id, uint) {
    m_open.remove(id);
}

} // namespace velmora
