#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <chrono>

class QDBusPendingCallWatcher;
class QJSEngine;
class QQmlEngine;

namespace velmora {

class CredentialStore;

// Light or dark: the user's choice, "system", "light" or "dark", kept in the
// settings ("system" until chosen), and for "system" the desktop's colour
// scheme as the XDG desktop portal tells it, asked without waiting at start
// and followed while the application runs. Without a portal, or when the
// desktop prefers nothing, the look is light.
//
// QML sees one instance, ColorSchemeState: the one main made, or else one the
// engine makes over the application state's store.
class ColorSchemeState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // "system", "light" or "dark"; applies at once and is kept.
    Q_PROPERTY(QString choice READ choice WRITE setChoice NOTIFY choiceChanged)
    // The look to show.
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
public:
    static constexpr const char* systemChoice = "system";
    static constexpr const char* lightChoice = "light";
    static constexpr const char* darkChoice = "dark";

    static constexpr const char* portalService = "org.freedesktop.portal.Desktop";
    static constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* portalInterface = "org.freedesktop.portal.Settings";
    static constexpr const char* appearanceNamespace = "org.freedesktop.appearance";
    static constexpr const char* colorSchemeKey = "color-scheme";

    struct Options {
        // Where the portal is asked.
        QDBusConnection bus = QDBusConnection::sessionBus();
        // How long a read may take before the look stays as it is; the
        // application never waits for it.
        std::chrono::milliseconds portalTimeout{3000};
    };

    // `store` keeps the choice; null: the choice lasts while the object
    // does. Reads the stored choice at once and sends the portal its read.
    explicit ColorSchemeState(CredentialStore* store, QObject* parent = nullptr);
    ColorSchemeState(CredentialStore* store, Options options, QObject* parent = nullptr);
    ~ColorSchemeState() override;

    // QML's singleton factory: the instance main made (still owned by C++),
    // else a new one over AppState's store, owned by the engine.
    static ColorSchemeState* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    QString choice() const { return m_choice; }
    // Applies a valid choice at once, then keeps it; when it cannot be kept
    // it applies all the same and failed() says so. Any other text changes
    // nothing and failed() names it.
    void setChoice(const QString& choice);
    bool dark() const;
    // What the desktop asks for, as last heard: true for dark.
    bool desktopDark() const { return m_desktopDark; }

    // Whether the portal's "color-scheme" value, a uint32 in a variant or in
    // variants nested, asks for dark (1); 0 (no preference), 2 (light) and
    // anything else do not.
    static bool prefersDark(const QVariant& value);

Q_SIGNALS:
    void choiceChanged();
    void darkChanged();
    // A read of the desktop's colour scheme has ended, answered or not;
    // desktopDark() holds what it found.
    void desktopRead();
    // The choice could not be kept, or was no choice; a sentence to show.
    void failed(const QString& message);

private Q_SLOTS:
    void portalSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

private:
    void readDesktop();
    void readFinished(QDBusPendingCallWatcher* call);
    // Sets desktopDark and tells of the change of look it makes.
    void setDesktopDark(bool dark);

    CredentialStore* m_store;
    Options m_options;
    QString m_choice = QString::fromLatin1(systemChoice);
    bool m_desktopDark = false;
};

} // namespace velmora
