// velmora-sandbox [--port N] [--data FILE]: the local Canvas server for the demo
// and for trying the app by hand. Prints "host=... token=... ca=..." once it
// listens and serves until SIGINT or SIGTERM.
#include "canvas_sandbox.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-sandbox"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A local Canvas LMS server over HTTPS."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (0: a free one)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption dataOption(
        QStringLiteral("data"),
        QStringLiteral("Seed file (default: %1).")
            .arg(velmora::sandbox::CanvasSandbox::defaultSeedFile()),
        QStringLiteral("FILE"));
    const QCommandLineOption uploadOption(
        QStringLiteral("upload-mode"),
        QStringLiteral("How uploads finish: 201 (Created with a Location) or 302 (redirect to a "
                       "confirm address)."),
        QStringLiteral("MODE"), QStringLiteral("201"));
    const QCommandLineOption latencyOption(QStringLiteral("latency"),
                                           QStringLiteral("Delay every reply by MS milliseconds."),
                                           QStringLiteral("MS"), QStringLiteral("0"));
    parser.addOptions({portOption, dataOption, uploadOption, latencyOption});
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "velmora-sandbox: --port wants a number from 0 to 65535\n");
        return 2;
    }
    const QString mode = parser.value(uploadOption);
    if (mode != QLatin1String("201") && mode != QLatin1String("302")) {
        std::fprintf(stderr, "velmora-sandbox: --upload-mode is 201 or 302\n");
        return 2;
    }

    velmora::sandbox::CanvasSandbox sandbox;
    if (parser.isSet(dataOption) && !sandbox.loadData(parser.value(dataOption))) {
        std::fprintf(stderr, "velmora-sandbox: %s\n", qPrintable(sandbox.errorString()));
        return 1;
    }
    sandbox.setUploadMode(mode == QLatin1String("302")
                              ? velmora::sandbox::CanvasSandbox::UploadMode::Redirect302
                              : velmora::sandbox::CanvasSandbox::UploadMode::Created201);
    sandbox.setLatency(parser.value(latencyOption).toInt());

    // Signals arrive on a socket pair so that quitting happens in the event loop.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        std::perror("velmora-sandbox: socketpair");
        return 1;
    }
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    if (!sandbox.start(quint16(port))) {
        std::fprintf(stderr, "velmora-sandbox: %s\n", qPrintable(sandbox.errorString()));
        return 1;
    }
    std::printf("host=%s token=%s ca=%s\n", qPrintable(sandbox.host()), qPrintable(sandbox.token()),
                qPrintable(sandbox.caFile()));
    std::fflush(stdout);
    return app.exec();
}
