// vantry_devserver: a local stand-in for the commerce backend, for tests and the demo only.

#include "backend.h"
#include "data_store.h"
#include "drives.h"
#include "http.h"
#include "router.h"
#include "seed.h"
#include "site_backend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

#ifdef Q_OS_UNIX
// Holds a connected socket pair: the signal handler writes to end 0 and the event loop reads end
// 1, which turns a signal into a Qt event.
int signalPipe[2] = {-1, -1};

// Calls only write(), which POSIX allows inside a signal handler; Qt must not be called from here.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

// SIGTERM and SIGINT end the event loop, so the server closes its sockets and exits with 0.
bool installSignalHandlers(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return false;
    // The notifier is owned by app and fires inside the event loop when a byte arrives on end 1.
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        // The notifier is disabled after the first byte, since one signal is enough to request
        // quit.
        notifier->setEnabled(false);
        char byte;
        [[maybe_unused]] const auto got = ::read(signalPipe[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}
#else
// Without the socket pair, the handler calls quit directly.
void onSignal(int) { QCoreApplication::quit(); }

bool installSignalHandlers(QCoreApplication &)
{
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    return true;
}
#endif

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"vantry_devserver"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Local stand-in for the Vantry backend (tests and demo only)."_s);
    parser.addHelpOption();
    const QCommandLineOption portOption(u"port"_s, u"Port on 127.0.0.1; 0 picks a free one."_s,
                                        u"port"_s, u"0"_s);
    const QCommandLineOption dataOption(u"data"_s, u"Folder holding the accounts and sites."_s,
                                        u"folder"_s);
    const QCommandLineOption printPortOption(u"print-port"_s,
                                             u"Print only the port number once listening."_s);
    const QCommandLineOption seedOption(u"seed"_s,
                                        u"Seed file for a fresh data folder (default: the demo account)."_s,
                                        u"file"_s);
    const QCommandLineOption rcloneOption(u"rclone"_s,
                                          u"The rclone program (default: VANTRY_DEVSERVER_RCLONE, else rclone on PATH)."_s,
                                          u"path"_s);
    parser.addOptions({portOption, dataOption, printPortOption, seedOption, rcloneOption});
    parser.process(app);

    bool portOk = false;
    // An empty or non-numeric value makes toUInt fail. The default of 0 is accepted and means any
    // free port.
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "devserver: --port needs a number from 0 to 65535\n");
        return 1;
    }
    // Without --data, the per-user application data location is used, and it depends on the
    // application name set above.
    const QString dataFolder = parser.isSet(dataOption)
        ? QDir(parser.value(dataOption)).absolutePath()
        : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);

    if (!installSignalHandlers(app)) {
        std::fprintf(stderr, "devserver: cannot install the signal handlers\n");
        return 1;
    }

    devserver::DataStore store;
    QString error;
    if (!store.open(dataFolder, &error)) {
        std::fprintf(stderr, "devserver: %s\n", qPrintable(error));
        return 1;
    }
    // Drives is built before seeding because the seed writes into its drives folder.
    devserver::Drives drives(store, devserver::Drives::findRclone(parser.value(rcloneOption)));
    // Only a fresh data folder is seeded, from the --seed file or else from the built-in demo
    // seed. A failure in reading or applying the seed exits with 1.
    if (store.isFresh()) {
        QString seedFolder;
        std::optional<QJsonObject> seed = parser.isSet(seedOption)
            ? devserver::Seed::read(parser.value(seedOption), &seedFolder, &error)
            : devserver::Seed::demo(&seedFolder, &error);
        if (!seed || !devserver::Seed::apply(*seed, seedFolder, store, drives.drivesFolder(), &error)) {
            std::fprintf(stderr, "devserver: %s\n", qPrintable(error));
            return 1;
        }
    }
    // A missing rclone is reported, but the server still starts.
    if (!drives.available())
        std::fprintf(stderr, "devserver: rclone was not found: the Cloud Drives are not available\n");

    devserver::Router router;
    devserver::Backend backend(store);
    backend.install(router);
    devserver::SiteBackend sites(backend, store, drives);
    sites.install(router);
    // Every request is answered by router.dispatch. router is declared before server, so it
    // outlives the server's handler.
    devserver::HttpServer server([&router](const devserver::HttpRequest &request) { return router.dispatch(request); });
    if (!server.listen(quint16(port))) {
        std::fprintf(stderr, "devserver: cannot listen on 127.0.0.1:%u: %s\n", port, qPrintable(server.errorString()));
        return 1;
    }
    // With --print-port only the bare number is printed, so a caller that passed port 0 can read
    // the chosen port from stdout.
    if (parser.isSet(printPortOption))
        std::printf("%u\n", unsigned(server.port()));
    else
        std::printf("devserver listening on 127.0.0.1:%u\n", unsigned(server.port()));
    std::fflush(stdout);
    std::fprintf(stderr, "devserver: data folder %s\n", qPrintable(QDir::toNativeSeparators(dataFolder)));
    // Drives start only after the server is listening.
    drives.startAll();

    // exec returns once a signal quits the loop. The listener is closed first, and then every
    // serve is stopped.
    const int code = app.exec();
    server.close();
    drives.stopAll();
    std::fprintf(stderr, "devserver: stopped\n");
    return code;
}
