// velmora: the application window over the one ServerInfoNotifier.
//
//   velmora                          the application
//   velmora --version | --help       what it says, then exits
//   velmora --seed-credentials HOST  stores HOST as the Canvas host and the
//                                    first line of standard input as the
//                                    token, then exits (used by tools/run to
//                                    prepare an isolated profile)
//
// One copy runs per user and profile: a second start brings the running
// window to the front and exits.
#include "views/shell/app_state.h"
#include "views/shell/color_scheme_state.h"
#include "canvas/log_redactor.h"
#include "views/shell/scene_graph_backend.h"
#include "app/server_info_notifier.h"
#include "app/single_instance_guard.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {

// The data directory of the profile, as CredentialStore finds it.
QString dataDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QCoro::Task<> seedCredentials(velmora::ServerInfoNotifier& notifier, QString host, QString token,
                              int& status) {
    try {
        // The stored record must be read before setPrefs saves it again.
        if (!notifier.ready())
            co_await qCoro(&notifier, &velmora::ServerInfoNotifier::startupFinished);
        if (!notifier.startupError().isEmpty())
            throw std::runtime_error(notifier.startupError().toStdString());
        co_await notifier.setPrefs(host, token);
        status = 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora: cannot store the credentials: %s\n", e.what());
        status = 1;
    }
    QCoreApplication::exit(status);
}

int runSeedCredentials(int argc, char* argv[], const QString& host) {
    QCoreApplication app(argc, argv);
    QTextStream in(stdin);
    const QString token = in.readLine().trimmed();
    if (host.isEmpty() || token.isEmpty()) {
        std::fprintf(stderr, "velmora: --seed-credentials wants a host and a token on stdin\n");
        return 2;
    }
    // A running copy would write its own record over the one stored here.
    velmora::SingleInstanceGuard guard(dataDirectory());
    if (!guard.claim()) {
        std::fprintf(stderr, "velmora: cannot store the credentials: Velmora is running on this "
                             "profile; close it first\n");
        return 1;
    }
    velmora::ServerInfoNotifier notifier;
    int status = 1;
    auto task = seedCredentials(notifier, host, token, status);
    // A keyring that never answers must not keep the caller waiting for ever.
    QTimer::singleShot(std::chrono::seconds(60), &app, [] {
        std::fprintf(stderr, "velmora: cannot store the credentials: the system keyring did not "
                             "answer within 60 s\n");
        QCoreApplication::exit(1);
    });
    app.exec();
    return status;
}

// VELMORA_EXIT_AFTER_FIRST_FRAME=1 (start-up measurements): prints the wall
// clock time of the first frame, "first-frame-ms=<ms since the epoch>", and quits.
void exitAfterFirstFrame(QQmlApplicationEngine& engine) {
    const auto objects = engine.rootObjects();
    auto* window = objects.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(objects.first());
    if (!window)
        return;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            static bool done = false;
            if (std::exchange(done, true))
                return;
            std::printf("first-frame-ms=%lld\n",
                        static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            std::fflush(stdout);
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));

    // Behind the rule that no request header is logged: no log line shows the token.
    velmora::LogRedactor::install();

    if (argc == 2 && qstrcmp(argv[1], "--version") == 0) {
        std::printf("velmora %s\n", VELMORA_VERSION);
        return 0;
    }
    if (argc == 2 && (qstrcmp(argv[1], "--help") == 0 || qstrcmp(argv[1], "-h") == 0)) {
        std::printf("Usage: velmora [--version | --help]\n"
                    "       velmora --seed-credentials HOST   (the token is read from the first "
                    "line of standard input)\n\n"
                    "Divides the grading work of a Canvas course among its teaching staff.\n");
        return 0;
    }

    if (argc == 3 && qstrcmp(argv[1], "--seed-credentials") == 0)
        return runSeedCredentials(argc, argv, QString::fromLocal8Bit(argv[2]));

    QGuiApplication app(argc, argv);
    // Before anything kept is read: a second copy would write the same files
    // from its own memory.
    velmora::SingleInstanceGuard guard(dataDirectory());
    if (!guard.claim()) {
        if (guard.activateRunning())
            std::printf("velmora: already running on this profile; its window is brought to "
                        "the front\n");
        else
            std::fprintf(stderr, "velmora: already running on this profile, but its window "
                                 "does not answer\n");
        return 0;
    }
    // Wayland desktops find the installed desktop entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.velmora.Velmora"));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    velmora::chooseSceneGraphBackend();

    velmora::ServerInfoNotifier notifier;
    velmora::AppState state(&notifier);
    // Made before the window so that the desktop portal's answer is usually
    // in before the first frame.
    velmora::ColorSchemeState colorScheme(&notifier.store());

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Velmora/Velmora.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    state.setUpWindow(window);
    QObject::connect(&guard, &velmora::SingleInstanceGuard::activationRequested, window,
                     [window] { velmora::AppState::bringToFront(window); });
    // A click on a notification of new work shows the window, where the
    // screens open the user's queue.
    QObject::connect(&notifier, &velmora::ServerInfoNotifier::myQueueAsked, window,
                     [window] { velmora::AppState::bringToFront(window); });
    if (qEnvironmentVariableIntValue("VELMORA_EXIT_AFTER_FIRST_FRAME") == 1)
        exitAfterFirstFrame(engine);
    return app.exec();
}
