// Light and dark: the user's choice, kept in the settings file, and the
// desktop's colour scheme read from a fake XDG desktop portal that this test
// owns on its D-Bus session; then the real window following both.
#include "views/shell/color_scheme_state.h"
#include "app/credential_store.h"
#include "screen_harness.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>
#include <memory>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using velmora::ColorSchemeState;
using velmora::CredentialStore;
using velmora::test::ScreenHarness;

namespace {

const QString appearance = QString::fromLatin1(ColorSchemeState::appearanceNamespace);
const QString colorSchemeKey = QString::fromLatin1(ColorSchemeState::colorSchemeKey);

// The colour-scheme values of the portal.
constexpr uint noPreference = 0;
constexpr uint prefersDark = 1;
constexpr uint prefersLight = 2;

// The Settings interface of org.freedesktop.portal.Desktop, as far as the
// application uses it. Read answers `value` for the colour scheme, wrapped in
// a second variant as the portal does when `nested`; anything else, or an
// invalid `value`, is the portal's NotFound error.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QVariant value;
    bool nested = true;

    // Sends SettingChanged for the colour scheme, the value in one variant as
    // the portal does.
    void change(const QString& ns, const QString& key, uint newValue) {
        value = newValue;
        Q_EMIT SettingChanged(ns, key, QDBusVariant(newValue));
    }

public Q_SLOTS:
    QDBusVariant Read(const QString& ns, const QString& key) {
        if (ns != appearance || key != colorSchemeKey || !value.isValid()) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            return {};
        }
        return nested ? QDBusVariant(QVariant::fromValue(QDBusVariant(value)))
                      : QDBusVariant(value);
    }

Q_SIGNALS:
    void SettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);
};

} // namespace

class TestColorScheme : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void startsFromChoiceAndPortal_data();
    void startsFromChoiceAndPortal();
    void followsPortalWhileRunning();
    void choiceIsKept_data();
    void choiceIsKept();
    void choiceThatCannotBeKeptStillApplies();
    void windowFollowsChoice();

private:
    // Owns the portal's name on the session bus with `portal` behind it.
    void startPortal();
    // A state over a store of this case's settings file, once its first
    // read of the portal has ended.
    std::unique_ptr<ColorSchemeState> startState(CredentialStore& store);
    CredentialStore::Options storeOptions() const {
        CredentialStore::Options options;
        options.settingsFile = m_dir->path() + QStringLiteral("/settings.ini");
        options.dataDirectory = m_dir->path() + QStringLiteral("/data");
        return options;
    }

    // The fake portal has a connection of its own, so that the application's
    // calls and signals go through the bus as they would to a real portal.
    QDBusConnection m_portalBus{QString()};
    std::unique_ptr<FakePortal> m_portal;
    std::unique_ptr<QTemporaryDir> m_dir;
    int m_serial = 0;
};

void TestColorScheme::initTestCase() {
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("needs a D-Bus session: run through tools/in_session");
    m_portalBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                QStringLiteral("velmora-fake-portal"));
    QVERIFY(m_portalBus.isConnected());
    // No real portal may answer in the fake one's place.
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QString::fromLatin1(ColorSchemeState::portalService)));
    velmora::test::prepareScreens();
}

void TestColorScheme::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_portal = std::make_unique<FakePortal>();
}

void TestColorScheme::cleanup() {
    m_portalBus.unregisterObject(QString::fromLatin1(ColorSchemeState::portalPath));
    m_portalBus.unregisterService(QString::fromLatin1(ColorSchemeState::portalService));
    m_portal.reset();
    m_dir.reset();
}

void TestColorScheme::cleanupTestCase() {
    QDBusConnection::disconnectFromBus(QStringLiteral("velmora-fake-portal"));
}

void TestColorScheme::startPortal() {
    QVERIFY(m_portalBus.registerObject(
        QString::fromLatin1(ColorSchemeState::portalPath), m_portal.get(),
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    QVERIFY(m_portalBus.registerService(QString::fromLatin1(ColorSchemeState::portalService)));
}

std::unique_ptr<ColorSchemeState> TestColorScheme::startState(CredentialStore& store) {
    auto state = std::make_unique<ColorSchemeState>(&store);
    QSignalSpy read(state.get(), &ColorSchemeState::desktopRead);
    if (!read.wait(5000))
        return nullptr;
    return state;
}

void TestColorScheme::startsFromChoiceAndPortal_data() {
    QTest::addColumn<QString>("stored"); // empty: never chosen
    QTest::addColumn<bool>("portal");    // whether the portal runs
    QTest::addColumn<QVariant>("value"); // its colour scheme; invalid: not found
    QTest::addColumn<bool>("nested");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("dark");

    const QVariant dark(prefersDark), light(prefersLight), none(noPreference);
    QTest::newRow("desktop prefers dark") << "" << true << dark << true << "system" << true;
    QTest::newRow("value in one variant") << "" << true << dark << false << "system" << true;
    QTest::newRow("desktop prefers light") << "" << true << light << true << "system" << false;
    QTest::newRow("no preference") << "" << true << none << true << "system" << false;
    QTest::newRow("value not a number")
        << "" << true << QVariant(QStringLiteral("1")) << true << "system" << false;
    QTest::newRow("portal knows no colour scheme")
        << "" << true << QVariant() << true << "system" << false;
    QTest::newRow("no portal") << "" << false << QVariant() << true << "system" << false;
    QTest::newRow("system chosen") << "system" << true << dark << true << "system" << true;
    QTest::newRow("dark chosen, light desktop")
        << "dark" << true << light << true << "dark" << true;
    QTest::newRow("dark chosen, no portal")
        << "dark" << false << QVariant() << true << "dark" << true;
    QTest::newRow("light chosen, dark desktop")
        << "light" << true << dark << true << "light" << false;
    QTest::newRow("unknown stored choice counts as system")
        << "sepia" << true << dark << true << "system" << true;
}

void TestColorScheme::startsFromChoiceAndPortal() {
    QFETCH(QString, stored);
    QFETCH(bool, portal);
    QFETCH(QVariant, value);
    QFETCH(bool, nested);
    QFETCH(QString, choice);
    QFETCH(bool, dark);

    if (!stored.isEmpty())
        QSettings(storeOptions().settingsFile, QSettings::IniFormat)
            .setValue(CredentialStore::colorSchemeKey, stored);
    m_portal->value = value;
    m_portal->nested = nested;
    if (portal)
        startPortal();

    CredentialStore store(storeOptions());
    const auto state = startState(store);
    QVERIFY(state);
    QCOMPARE(state->choice(), choice);
    QCOMPARE(state->dark(), dark);
}

void TestColorScheme::followsPortalWhileRunning() {
    m_portal->value = prefersDark;
    startPortal();
    CredentialStore store(storeOptions());
    const auto state = startState(store);
    QVERIFY(state);
    QVERIFY(state->dark());
    QSignalSpy changes(state.get(), &ColorSchemeState::darkChanged);

    m_portal->change(appearance, colorSchemeKey, prefersLight);
    QTRY_VERIFY(!state->dark());
    QCOMPARE(changes.size(), 1);

    // Other settings of the portal change nothing.
    m_portal->change(appearance, QStringLiteral("accent-color"), prefersDark);
    m_portal->change(QStringLiteral("org.gnome.desktop.interface"), colorSchemeKey, prefersDark);
    QTest::qWait(200);
    QVERIFY(!state->dark());

    // A choice of light or dark holds whatever the desktop does; back on
    // "system", the desktop's latest word counts.
    state->setChoice(QStringLiteral("light"));
    m_portal->change(appearance, colorSchemeKey, prefersDark);
    QTRY_VERIFY(state->desktopDark());
    QVERIFY(!state->dark());
    state->setChoice(QStringLiteral("system"));
    QVERIFY(state->dark());
    m_portal->change(appearance, colorSchemeKey, noPreference);
    QTRY_VERIFY(!state->dark());
    // light -> dark (system again) -> light: each change of look told once.
    QCOMPARE(changes.size(), 3);
}

void TestColorScheme::choiceIsKept_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("dark"); // after a restart, the desktop preferring dark

    QTest::newRow("dark") << "light"
                          << "dark" << true;
    QTest::newRow("light") << "dark"
                           << "light" << false;
    QTest::newRow("back to system") << "light"
                                    << "system" << true;
}

void TestColorScheme::choiceIsKept() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, dark);

    m_portal->value = prefersDark;
    startPortal();
    {
        CredentialStore store(storeOptions());
        const auto state = startState(store);
        QVERIFY(state);
        QSignalSpy failed(state.get(), &ColorSchemeState::failed);
        state->setChoice(first);
        state->setChoice(second);
        QCOMPARE(state->choice(), second);
        QCOMPARE(state->dark(), dark);
        QCOMPARE(failed.size(), 0);
    }
    CredentialStore store(storeOptions());
    const auto restarted = startState(store);
    QVERIFY(restarted);
    QCOMPARE(restarted->choice(), second);
    QCOMPARE(restarted->dark(), dark);
    QCOMPARE(QSettings(storeOptions().settingsFile, QSettings::IniFormat)
                 .value(CredentialStore::colorSchemeKey)
                 .toString(),
             second);
}

void TestColorScheme::choiceThatCannotBeKeptStillApplies() {
    // A directory where the settings file should be: nothing can be written.
    const CredentialStore::Options options = storeOptions();
    QVERIFY(QDir().mkpath(options.settingsFile));
    CredentialStore store(options);
    const auto state = startState(store);
    QVERIFY(state);
    QVERIFY(!state->dark());
    QSignalSpy failed(state.get(), &ColorSchemeState::failed);

    state->setChoice(QStringLiteral("dark"));
    QVERIFY(state->dark());
    QCOMPARE(state->choice(), QString("dark"));
    QCOMPARE(failed.size(), 1);
    const QString message = failed.at(0).at(0).toString();
    QVERIFY2(message.startsWith("The appearance was not saved: ") &&
                 message.contains(options.settingsFile),
             qPrintable(message));

    // No choice at all changes nothing and says what was wrong.
    state->setChoice(QStringLiteral("Dark"));
    QCOMPARE(state->choice(), QString("dark"));
    QCOMPARE(failed.size(), 2);
    QVERIFY2(failed.at(1).at(0).toString().contains("\"Dark\""),
             qPrintable(failed.at(1).at(0).toString()));
}

void TestColorScheme::windowFollowsChoice() {
    if (const QString why = velmora::test::screensUnavailable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    m_portal->value = prefersDark;
    startPortal();
    // No Canvas is reached: without a host and token the settings page opens.
    ScreenHarness app(velmora::test::serviceName(QStringLiteral("VelmoraColorScheme"), ++m_serial),
                      QString());
    QVERIFY(app.launch());
    QTRY_COMPARE_WITH_TIMEOUT(app.currentPage(), QString("serverPrefsView"), 3000);

    // The window of the current launch.
    const auto evaluate = [&app](const char* expression) {
        QQuickWindow* window = app.window();
        QQmlExpression read(qmlContext(window), window, QString::fromLatin1(expression));
        bool failed = false;
        const QVariant value = read.evaluate(&failed);
        if (failed)
            qWarning() << read.error();
        return value;
    };
    const auto materialDark = [&] {
        return evaluate("Material.theme === Material.Dark").toBool();
    };
    const QColor darkSurface("#151218");
    const QColor lightSurface("#fef7ff");
    const QColor darkText("#e7e0e8");
    const QColor lightText("#1d1b20");
    const auto radio = [&](const char* choice) {
        return app.shownItem(QStringLiteral("appearance_") + QLatin1String(choice));
    };

    // "System" on a dark desktop: dark from the start.
    QTRY_VERIFY(materialDark());
    QCOMPARE(app.window()->color(), darkSurface);
    QCOMPARE(evaluate("Theme.contentOnSurface").value<QColor>(), darkText);
    QVERIFY(radio("system")->property("checked").toBool());

    QVERIFY(app.click(radio("light")));
    QTRY_VERIFY(!materialDark());
    QCOMPARE(app.window()->color(), lightSurface);
    QCOMPARE(evaluate("Theme.contentOnSurface").value<QColor>(), lightText);
    QVERIFY(radio("light")->property("checked").toBool());
    QVERIFY(!radio("system")->property("checked").toBool());
    QCOMPARE(QSettings(app.options().settingsFile, QSettings::IniFormat)
                 .value(CredentialStore::colorSchemeKey)
                 .toString(),
             QString("light"));

    QVERIFY(app.click(radio("system")));
    QTRY_VERIFY(materialDark());
    QCOMPARE(app.window()->color(), darkSurface);
    // The desktop turning light turns the window light.
    m_portal->change(appearance, colorSchemeKey, prefersLight);
    QTRY_VERIFY(!materialDark());
    QCOMPARE(app.window()->color(), lightSurface);

    QVERIFY(app.click(radio("dark")));
    QTRY_VERIFY(materialDark());
    QCOMPARE(app.window()->color(), darkSurface);
    QVERIFY(!app.find("snackBar")->property("opened").toBool());

    // A modal dialog dims the dark window with a dark scrim, not the
    // style's light grey.
    evaluate("unsavedDialog.open()");
    QTRY_VERIFY(evaluate("unsavedDialog.opened").toBool());
    const auto* overlay = evaluate("unsavedDialog.parent").value<QQuickItem*>();
    QVERIFY(overlay);
    const QQuickItem* scrim = nullptr;
    for (const QQuickItem* item : overlay->childItems())
        if (item->objectName() == QLatin1String("modalScrim"))
            scrim = item;
    QVERIFY(scrim && scrim->isVisible());
    const QColor dim = scrim->property("color").value<QColor>();
    QVERIFY2(dim.lightness() < 10 && std::abs(dim.alphaF() - 0.32) < 0.01,
             qPrintable(dim.name(QColor::HexArgb)));
    evaluate("unsavedDialog.close()");
    QTRY_VERIFY(!evaluate("unsavedDialog.visible").toBool());

    // The choice is there again at the next start.
    app.quit();
    QVERIFY(app.launch());
    QTRY_VERIFY(materialDark());
    QTRY_VERIFY(radio("dark") && radio("dark")->property("checked").toBool());
}

QTEST_MAIN(TestColorScheme)

#include "tst_color_scheme.moc"
