#include "views/shell/color_scheme_state.h"

#include "app/credential_store.h"
#include "app/server_info_notifier.h"
#include "views/components/view_model.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QJSEngine>
#include <QLoggingCategory>

namespace velmora {

namespace {

Q_LOGGING_CATEGORY(lcColorScheme, "velmora.colorscheme", QtWarningMsg)

ColorSchemeState* current = nullptr;

bool isChoice(const QString& text) {
    return text == QLatin1String(ColorSchemeState::systemChoice) ||
           text == QLatin1String(ColorSchemeState::lightChoice) ||
           text == QLatin1String(ColorSchemeState::darkChoice);
}

} // namespace

ColorSchemeState::ColorSchemeState(CredentialStore* store, QObject* parent)
    : ColorSchemeState(store, Options{}, parent) {}

ColorSchemeState::ColorSchemeState(CredentialStore* store, Options options, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_options(std::move(options)) {
    if (!current)
        current = this;
    if (m_store) {
        const std::optional<QString> stored = m_store->colorScheme();
        if (stored && isChoice(*stored))
            m_choice = *stored;
        else if (stored)
            qCWarning(lcColorScheme) << "ignoring the stored colour scheme" << *stored;
    }

    const QString service = QLatin1String(portalService);
    m_options.bus.connect(service, QLatin1String(portalPath), QLatin1String(portalInterface),
                          QStringLiteral("SettingChanged"), this,
                          SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    // A portal that starts after the application is asked once it is there.
    auto* watcher = new QDBusServiceWatcher(service, m_options.bus,
                                            QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &ColorSchemeState::readDesktop);
    readDesktop();
}

ColorSchemeState::~ColorSchemeState() {
    if (current == this)
        current = nullptr;
}

ColorSchemeState* ColorSchemeState::create(QQmlEngine*, QJSEngine*) {
    if (current) {
        QJSEngine::setObjectOwnership(current, QJSEngine::CppOwnership);
        return current;
    }
    ServerInfoNotifier* notifier = ViewModel::currentNotifier();
    return new ColorSchemeState(notifier ? &notifier->store() : nullptr);
}

void ColorSchemeState::setChoice(const QString& choice) {
    if (!isChoice(choice)) {
        Q_EMIT failed(QStringLiteral("\"%1\" is not a colour scheme: the choices are system, "
                                     "light and dark")
                          .arg(choice));
        return;
    }
    if (choice == m_choice)
        return;
    const bool wasDark = dark();
    m_choice = choice;
    Q_EMIT choiceChanged();
    if (dark() != wasDark)
        Q_EMIT darkChanged();
    if (!m_store)
        return;
    try {
        m_store->setColorScheme(choice);
    } catch (const std::exception& error) {
        Q_EMIT failed(QStringLiteral("The appearance was not saved: ") +
                      QString::fromUtf8(error.what()));
    }
}

bool ColorSchemeState::dark() const {
    if (m_choice == QLatin1String(darkChoice))
        return true;
    if (m_choice == QLatin1String(lightChoice))
        return false;
    return m_desktopDark;
}

bool ColorSchemeState::prefersDark(const QVariant& value) {
    // Read answers a variant holding the value; older portals wrap it once more.
    QVariant inner = value;
    for (int depth = 0; depth < 4 && inner.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth)
        inner = inner.value<QDBusVariant>().variant();
    const int type = inner.typeId();
    if (type != QMetaType::UInt && type != QMetaType::Int)
        return false;
    return inner.toUInt() == 1;
}

void ColorSchemeState::readDesktop() {
    QDBusMessage message =
        QDBusMessage::createMethodCall(QLatin1String(portalService), QLatin1String(portalPath),
                                       QLatin1String(portalInterface), QStringLiteral("Read"));
    message << QString::fromLatin1(appearanceNamespace) << QString::fromLatin1(colorSchemeKey);
    auto* call = new QDBusPendingCallWatcher(
        m_options.bus.asyncCall(message, int(m_options.portalTimeout.count())), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, &ColorSchemeState::readFinished);
}

void ColorSchemeState::readFinished(QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *call;
    if (reply.isError())
        // No portal (most desktops without one), or it knows no colour
        // scheme: the look stays as it is.
        qCDebug(lcColorScheme) << "no colour scheme from the desktop portal:"
                               << reply.error().message();
    else
        setDesktopDark(prefersDark(reply.value().variant()));
    Q_EMIT desktopRead();
}

void ColorSchemeState::portalSettingChanged(const QString& ns, const QString& key,
                                            const QDBusVariant& value) {
    if (ns == QLatin1String(appearanceNamespace) && key == QLatin1String(colorSchemeKey))
        setDesktopDark(prefersDark(value.variant()));
}

void ColorSchemeState::setDesktopDark(bool dark) {
    if (dark == m_desktopDark)
        return;
    const bool wasDark = this->dark();
    m_desktopDark = dark;
    if (this->dark() != wasDark)
        Q_EMIT darkChanged();
}

} // namespace velmora
