#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <optional>
#include <QString>

class QDBusPendingCallWatcher;

namespace velmora {

// Desktop notifications through the freedesktop Notifications service
// (org.freedesktop.Notifications on the session bus). Each notification
// offers the "default" action, taken when the user clicks it; a new one
// replaces the one of this object still shown. Without the service, or when
// it refuses, nothing is shown and nothing is tried again: the next show()
// asks anew.
class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    static constexpr const char* service = "org.freedesktop.Notifications";
    static constexpr const char* path = "/org/freedesktop/Notifications";
    static constexpr const char* interface = "org.freedesktop.Notifications";
    static constexpr const char* appName = "Velmora";
    // The icon the package installs.
    static constexpr const char* iconName = "velmora";
    static constexpr const char* desktopEntry = "io.github.velmora.Velmora";
    static constexpr const char* defaultAction = "default";

    // The session bus is first reached by the first show().
    explicit DesktopNotifications(QObject* parent = nullptr);
    ~DesktopNotifications() override;

    // Sends the notification without waiting for the service.
    void show(const QString& summary, const QString& actionText);

Q_SIGNALS:
    // The user clicked one of this object's notifications.
    void activated();

private Q_SLOTS:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    void listen();
    void shown(QDBusPendingCallWatcher* call);

    QDBusConnection& bus();

    std::optional<QDBusConnection> m_bus;
    bool m_listening = false;
    // This object's notifications not closed yet, the newest last shown.
    QSet<uint> m_open;
    uint m_newest = 0;
    QString m_lastFailure;
};

} // namespace velmora
