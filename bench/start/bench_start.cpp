// Benchmark of the start (not a test: `make bench`): the time from exec to the first map of a
// top-level window, and the resident memory 2 s after exec, of the real app (the bundle's
// vantry_desktop, signed out and signed in, in the environment `make run` gives it: a private HOME,
// a preferences file, a D-Bus session of its own with gnome-keyring) side by side with a bare Qt
// Widgets window built with the bench, on a private Xvfb display. Each round starts the three one
// after the other, in an order that turns every round; the first round only warms the caches.
// Usage: bench_start [bundle folder], another build's bundle to measure instead of this one's.
#include "tied_process.h"

#include "run_task.h"

#include "secure_storage/keychain_store.h"
#include "services/session_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int rounds = 10; // the first is a warm-up
constexpr double memoryAtMs = 2000;
constexpr double mapTimeoutMs = 20000;
constexpr double mapTargetMs = 75;
constexpr double memoryTargetMiB = 40;
const QByteArray keyringPassword = "bench-keyring";

[[noreturn]] void die(const QString &why)
{
    std::fprintf(stderr, "bench_start: %s\n", qPrintable(why));
    std::exit(1);
}

double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A service of the bench, ended by its PID when the bench ends (and by the kernel if the bench dies).
struct Service
{
    QProcess process;

    void start(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
    {
        TestSupport::tieToThisProcess(process);
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        if (!process.waitForStarted())
            die(program + u" did not start"_s);
    }

    ~Service()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
    }
};

// Xvfb on the first free display, which it names itself.
QString startDisplay(Service &xvfb, const QString &log)
{
    int fds[2];
    if (pipe(fds) != 0)
        die(u"no pipe"_s);
    xvfb.process.setStandardOutputFile(log);
    xvfb.process.setStandardErrorFile(log);
    xvfb.start(u"Xvfb"_s,
               {u"-displayfd"_s, QString::number(fds[1]), u"-screen"_s, u"0"_s, u"1300x760x24"_s, u"-nolisten"_s, u"tcp"_s},
               QProcessEnvironment::systemEnvironment());
    close(fds[1]);
    QByteArray number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.isEmpty())
        die(u"Xvfb named no display; see "_s + log);
    return u':' + QString::fromLatin1(number);
}

// A D-Bus session of its own with gnome-keyring unlocked in it, as `make run` starts one.
struct PrivateSession
{
    Service bus;
    Service keyring;
    QString address;

    void start(const QProcessEnvironment &home)
    {
        bus.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s}, home);
        if (!bus.process.waitForReadyRead(10000))
            die(u"dbus-daemon gave no address"_s);
        address = QString::fromLatin1(bus.process.readLine().trimmed());
        QProcessEnvironment environment = home;
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, address);
        keyring.process.setStandardOutputFile(QProcess::nullDevice());
        keyring.process.setStandardErrorFile(QProcess::nullDevice());
        keyring.start(u"gnome-keyring-daemon"_s, {u"--foreground"_s, u"--unlock"_s, u"--components=secrets"_s},
                      environment);
        keyring.process.write(keyringPassword);
        keyring.process.closeWriteChannel();
    }
};

// The environment of a started program: the caller's, with HOME, the runtime folder, the display
// and the session bus of the bench, and nothing that would pick another platform or theme.
QProcessEnvironment privateHome(const QString &folder)
{
    QDir().mkpath(folder + u"/home"_s);
    QDir().mkpath(folder + u"/runtime"_s);
    QFile::setPermissions(folder + u"/runtime"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {u"WAYLAND_DISPLAY"_s, u"XDG_CONFIG_HOME"_s, u"XDG_DATA_HOME"_s, u"XDG_CACHE_HOME"_s,
                                u"XDG_STATE_HOME"_s, u"ZUNO_SYSTEM_THEME"_s, u"ZUNO_NO_ANIMATIONS"_s,
                                u"QT_QPA_PLATFORMTHEME"_s, u"QT_SCALE_FACTOR"_s})
        environment.remove(name);
    environment.insert(u"HOME"_s, folder + u"/home"_s);
    environment.insert(u"XDG_RUNTIME_DIR"_s, folder + u"/runtime"_s);
    return environment;
}

// Sees the maps of top-level windows on the display: every child of the root window.
class MapWatcher
{
public:
    explicit MapWatcher(const QString &display)
    {
        int screenNumber = 0;
        _connection = xcb_connect(display.toLatin1().constData(), &screenNumber);
        if (xcb_connection_has_error(_connection))
            die(u"cannot connect to "_s + display);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(_connection));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&screens);
        _root = screens.data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        if (xcb_generic_error_t *error = xcb_request_check(
                _connection, xcb_change_window_attributes_checked(_connection, _root, XCB_CW_EVENT_MASK, &mask))) {
            std::free(error);
            die(u"cannot watch the root window"_s);
        }
        static constexpr char name[] = "_NET_WM_PID";
        xcb_intern_atom_reply_t *atom =
            xcb_intern_atom_reply(_connection, xcb_intern_atom(_connection, 0, sizeof name - 1, name), nullptr);
        _pidAtom = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(atom);
    }

    ~MapWatcher() { xcb_disconnect(_connection); }

    // When (nowMs) a top-level window of pid was first mapped; none when it was not before deadline.
    std::optional<double> waitForMap(pid_t pid, double deadline)
    {
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(_connection)) {
                const double at = nowMs();
                bool ours = false;
                if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                    const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                    ours = map->event == _root && !map->override_redirect && pidOf(map->window) == pid;
                }
                std::free(event);
                if (ours)
                    return at;
            }
            if (xcb_connection_has_error(_connection))
                die(u"lost the display"_s);
            const double left = deadline - nowMs();
            if (left <= 0)
                return std::nullopt;
            pollfd p{xcb_get_file_descriptor(_connection), POLLIN, 0};
            poll(&p, 1, int(left) + 1);
        }
    }

private:
    pid_t pidOf(xcb_window_t window)
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            _connection, xcb_get_property(_connection, 0, window, _pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        pid_t pid = 0;
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = pid_t(*static_cast<const uint32_t *>(xcb_get_property_value(reply)));
        std::free(reply);
        return pid;
    }

    xcb_connection_t *_connection = nullptr;
    xcb_window_t _root = XCB_WINDOW_NONE;
    xcb_atom_t _pidAtom = XCB_ATOM_NONE;
};

// One program the rounds start: its environment as the exec call takes it, prepared once.
struct Contender
{
    QString name;
    QByteArray program;
    QByteArray log;
    std::vector<QByteArray> environment;
    QList<double> mapMs;
    QList<double> residentMiB;

    Contender(QString name_, const QString &program_, const QProcessEnvironment &env, const QString &log_)
        : name(std::move(name_)), program(QFile::encodeName(program_)), log(QFile::encodeName(log_))
    {
        const QStringList entries = env.toStringList();
        for (const QString &entry : entries)
            environment.push_back(entry.toLocal8Bit());
    }
};

// fork and exec; only async-signal-safe calls in the child. The child gets SIGTERM if the bench dies.
pid_t spawn(Contender &c)
{
    std::vector<char *> envp;
    for (QByteArray &entry : c.environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char *argv[] = {c.program.data(), nullptr};
    const int output = open(c.log.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        dup2(input, 0);
        dup2(output, 1);
        dup2(output, 2);
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    close(output);
    close(input);
    if (pid < 0)
        die(u"fork failed"_s);
    return pid;
}

double residentMiB(pid_t pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return -1;
}

void run(Contender &c, MapWatcher &watcher, bool keep)
{
    const double start = nowMs();
    const pid_t pid = spawn(c);
    const std::optional<double> mapped = watcher.waitForMap(pid, start + mapTimeoutMs);
    if (!mapped) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        die(c.name + u" mapped no window; see "_s + QFile::decodeName(c.log));
    }
    const double left = start + memoryAtMs - nowMs();
    if (left > 0)
        QThread::usleep(qint64(left * 1000));
    const double resident = residentMiB(pid);
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != 0)
        die(c.name + u" ended before 2 s; see "_s + QFile::decodeName(c.log));
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (keep) {
        c.mapMs.append(*mapped - start);
        c.residentMiB.append(resident);
    }
}

// Signed in as start-up decides it: a login key in the secure storage and a "user_id" preference.
void signIn(const PrivateSession &session, const QString &preferencesFile)
{
    QFile preferences(preferencesFile);
    if (!preferences.open(QIODevice::WriteOnly)
        || preferences.write(R"({")" + SessionKeys::userId.toUtf8() + R"(": {"int": "1"}})") < 0)
        die(u"cannot write "_s + preferencesFile);
    preferences.close();
    // The keychain is reached through this process's session bus: the signed-in one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", session.address.toLatin1());
    QString failure;
    for (int attempt = 0; attempt < 50; ++attempt) {
        failure = TestSupport::failureOf(KeychainStore::write(SessionKeys::loginKey, u"bench-login-key"_s));
        if (failure.isEmpty())
            return;
        QThread::msleep(100); // gnome-keyring may not have claimed its bus name yet
    }
    die(failure);
}

void printRows(const QString &what, const Contender &ours, const Contender &bare, bool withTargets)
{
    const double map = median(ours.mapMs);
    const double bareMap = median(bare.mapMs);
    const double resident = median(ours.residentMiB);
    const double bareResident = median(bare.residentMiB);
    const QByteArray mapRow = (u"first window mapped ("_s + what + u')').toLatin1();
    const QByteArray memoryRow = (u"resident memory at 2 s ("_s + what + u')').toLatin1();
    std::printf("%-38s ours %6.1f ms    bare window %6.1f ms    difference %+6.1f ms", mapRow.constData(), map,
                bareMap, map - bareMap);
    if (withTargets)
        std::printf(" (target <= +%.0f) %s", mapTargetMs, map - bareMap <= mapTargetMs ? "ok" : "MISSED");
    std::printf("\n%-38s ours %6.1f MiB   bare window %6.1f MiB", memoryRow.constData(), resident, bareResident);
    if (withTargets)
        std::printf("                          (target <= %.0f MiB) %s", memoryTargetMiB,
                    resident <= memoryTargetMiB ? "ok" : "MISSED");
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    for (const QString &tool : {u"Xvfb"_s, u"dbus-daemon"_s, u"gnome-keyring-daemon"_s}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            std::printf("start benchmark skipped: %s is missing\n", qPrintable(tool));
            return 0;
        }
    }
    const QString bundle = argc > 1 ? QFile::decodeName(argv[1]) : QStringLiteral(ZUNO_BUNDLE_DIR);
    const QString app = bundle + u"/vantry_desktop"_s;
    if (!QFileInfo(app).isExecutable())
        die(app + u" is missing"_s);

    QTemporaryDir root;
    if (!root.isValid())
        die(u"no temporary folder"_s);
    const QString logs = root.filePath(u"logs"_s);
    QDir().mkpath(logs);

    Service xvfb;
    const QString display = startDisplay(xvfb, logs + u"/xvfb.log"_s);
    MapWatcher watcher(display);

    // Each start has its own home, keyring and preferences, as a fresh `make run` gives it.
    const auto environmentIn = [&](const QString &name, PrivateSession *session) {
        QProcessEnvironment environment = privateHome(root.filePath(name));
        if (session) {
            session->start(environment);
            environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, session->address);
        }
        environment.insert(u"DISPLAY"_s, display);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        environment.insert(u"VANTRY_PREFERENCES_FILE"_s, root.filePath(name + u"/preferences.json"_s));
        // No backend: a signed-in start refreshes its profile in the background and fails at once.
        environment.insert(u"VANTRY_API_HOST"_s, u"http://127.0.0.1:9"_s);
        environment.insert(u"VANTRY_WEB_HOST"_s, u"http://127.0.0.1:9"_s);
        return environment;
    };
    PrivateSession signedOutSession;
    PrivateSession signedInSession;
    Contender signedOut(u"the app signed out"_s, app, environmentIn(u"signed-out"_s, &signedOutSession),
                        logs + u"/signed-out.log"_s);
    const QProcessEnvironment signedInEnvironment = environmentIn(u"signed-in"_s, &signedInSession);
    signIn(signedInSession, signedInEnvironment.value(u"VANTRY_PREFERENCES_FILE"_s));
    Contender signedIn(u"the app signed in"_s, app, signedInEnvironment, logs + u"/signed-in.log"_s);
    // The bare window on the signed-out session's bus: Qt asks the session bus for accessibility
    // at start, and without a bus it would try to launch one.
    QProcessEnvironment bareEnvironment = environmentIn(u"bare"_s, nullptr);
    bareEnvironment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, signedOutSession.address);
    Contender bare(u"the bare window"_s, QStringLiteral(BARE_WINDOW), bareEnvironment, logs + u"/bare.log"_s);

    std::vector<Contender *> order{&bare, &signedOut, &signedIn};
    for (int i = 0; i < rounds; ++i) {
        for (Contender *c : order)
            run(*c, watcher, i > 0);
        std::rotate(order.begin(), order.begin() + 1, order.end());
    }
    printRows(u"signed out"_s, signedOut, bare, true);
    printRows(u"signed in"_s, signedIn, bare, false);
    return 0;
}
