/*
 * Starts a private dbus-daemon and a gnome-keyring-daemon for tests, and stops them again.
 * startBus writes a session config into the fixture's temporary folder, starts the bus and reads
 * its address from the first output line. It then exports that address and the desktop variables
 * for this process. startKeyring needs that address, so it must come after startBus; it then waits
 * until the secrets name is owned on the bus. stop and the destructor end the keyring before the
 * bus.
 */
#include "secret_service_fixture.h"

#include "tied_process.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

const QString secretsName = u"org.freedesktop.secrets"_s;

// Does nothing when the process is not running, so stop may be called from cleanup and again from
// the destructor. Otherwise it asks the process to end, and kills it if it is still up after 5 s.
void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

SecretServiceFixture::~SecretServiceFixture()
{
    stop();
}

bool SecretServiceFixture::startBus(QString *error)
{
    const QString config = _dir.filePath(u"session.conf"_s);
    QFile file(config);
    if (!_dir.isValid() || !file.open(QIODevice::WriteOnly)) {
        *error = u"cannot write the bus configuration"_s;
        return false;
    }
    // The bus listens on a socket in the temporary folder and allows every send, eavesdrop and
    // name ownership, so the daemons and the tests need no further policy.
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir=");
    file.write(QFile::encodeName(_dir.path()));
    file.write("</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy></busconfig>\n");
    file.close();

    TestSupport::tieToThisProcess(_bus);
    _bus.start(u"dbus-daemon"_s,
               {u"--nofork"_s, u"--print-address=1"_s,
                u"--config-file="_s + config});
    if (!_bus.waitForStarted(10000)) {
        *error = u"dbus-daemon did not start: "_s + _bus.errorString();
        return false;
    }
    const QDeadlineTimer deadline(10000);
    // Waits in 200 ms steps until a full line is there, 10 s have passed, or the daemon has
    // exited.
    while (!_bus.canReadLine() && !deadline.hasExpired() && _bus.state() == QProcess::Running)
        _bus.waitForReadyRead(200);
    _address = QString::fromUtf8(_bus.readLine()).trimmed();
    if (_address.isEmpty()) {
        *error = u"dbus-daemon gave no address: "_s
                 + QString::fromUtf8(_bus.readAllStandardError());
        return false;
    }
    // Set in this process only after the address is known, so session-bus clients started
    // afterwards here connect to the private bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", _address.toUtf8());
    // The keychain picks its backend from the desktop; this one means the Secret Service.
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    // Removing these leaves XDG_CURRENT_DESKTOP as the one desktop hint left.
    qunsetenv("KDE_SESSION_VERSION");
    qunsetenv("DESKTOP_SESSION");
    return true;
}

bool SecretServiceFixture::startKeyring(QString *error)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, _address);
    for (const char *name : {"HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                             "XDG_CACHE_HOME"}) {
        // Each variable gets its own owner-only folder named in lower case, e.g. HOME becomes
        // <tmp>/home, so the keyring makes a fresh login keyring there.
        const QString dir = _dir.filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QString::fromLatin1(name), dir);
    }
    _keyring.setProcessEnvironment(env);
    TestSupport::tieToThisProcess(_keyring);
    _keyring.start(u"gnome-keyring-daemon"_s,
                   {u"--foreground"_s, u"--unlock"_s,
                    u"--components=secrets"_s});
    if (!_keyring.waitForStarted(10000)) {
        *error = u"gnome-keyring-daemon did not start: "_s + _keyring.errorString();
        return false;
    }
    // The test keyring's password goes in on standard input only.
    _keyring.write("PASSWORD");
    // Closing standard input marks the end of the password.
    _keyring.closeWriteChannel();

    // A separate named connection does the polling; it is dropped afterwards so the name is free
    // on the next call.
    QDBusConnection probe = QDBusConnection::connectToBus(_address, u"fixture-probe"_s);
    const QDeadlineTimer deadline(15000);
    bool up = false;
    // Polls every 50 ms, running events, until the secrets name is registered, 15 s pass, or the
    // keyring exits.
    while (!(up = probe.isConnected() && probe.interface()->isServiceRegistered(secretsName))
           && !deadline.hasExpired() && _keyring.state() == QProcess::Running) {
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    QDBusConnection::disconnectFromBus(u"fixture-probe"_s);
    if (!up) {
        *error = u"the Secret Service did not come up: "_s
                 + QString::fromUtf8(_keyring.readAllStandardError());
        return false;
    }
    return true;
}

void SecretServiceFixture::stop()
{
    // The keyring is a client of the bus, so it is stopped first.
    stopProcess(_keyring);
    stopProcess(_bus);
}
