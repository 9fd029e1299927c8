/*
 * Runs one site's rclone WebDAV serve as a child process and keeps the site's DriveGuard told how
 * that serve stands. serve() stops whatever ran before, has prepare() write the htpasswd file and
 * the documentation folder, gives the guard the site's access and the serve's own Basic
 * credentials, then startProcess() launches rclone on a fresh loopback port. A timer drives
 * poll(), which opens a probe connection each tick until the port answers and then marks the guard
 * ready. onFinished() restarts a serve that died before being ready; otherwise giveUp() logs,
 * stops and marks the guard failed.
 */
#include "drive_server.h"

#include "drive_tokens.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace devserver {

namespace {

constexpr int pollIntervalMs = 50;
// Measured from the latest start, so each retry gets its own 20 seconds.
constexpr int startTimeoutMs = 20'000;
// Counts starts, the first included: startProcess increments _attempts and onFinished retries only
// below this, so one serve() call makes at most three starts.
constexpr int maxAttempts = 3;
const auto docsResource = u":/vantry"_s;

// Binds port 0 on loopback so the system picks a free port, and frees it again when the probe goes
// out of scope. Another process may take it before rclone binds, which is what onFinished's retry
// covers. If listen fails, serverPort() gives 0.
quint16 freeLocalPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

void say(const QString &line)
{
    std::fprintf(stderr, "devserver: %s\n", qPrintable(line));
    std::fflush(stderr);
}

// QSaveFile writes to a temporary file and renames it only on commit, so a failed write leaves an
// existing file untouched. The permissions are set before the commit. error must not be null.
bool writeFile(const QString &path, const QByteArray &content, QFileDevice::Permissions permissions, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        *error = u"cannot write %1: %2"_s.arg(path, file.errorString());
        return false;
    }
    file.setPermissions(permissions);
    if (!file.commit()) {
        *error = u"cannot write %1: %2"_s.arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

DriveServer::DriveServer(QString siteId, QString rclone, QString root, QString runFolder, QObject *parent)
    : QObject(parent)
    , _siteId(std::move(siteId))
    , _rclone(std::move(rclone))
    , _root(std::move(root))
    , _runFolder(std::move(runFolder))
    , _guard(_siteId)
{
    _poll.setInterval(pollIntervalMs);
    connect(&_poll, &QTimer::timeout, this, &DriveServer::poll);
}

DriveServer::~DriveServer()
{
    stop();
}

bool DriveServer::listen(quint16 preferredPort, QString *error)
{
    // A preferred port of 0, or one already taken, falls through to any free port; Drives then
    // stores the port actually used.
    if ((preferredPort != 0 && _guard.listen(preferredPort)) || _guard.listen(0))
        return true;
    *error = u"drive %1: cannot listen on 127.0.0.1: %2"_s.arg(_siteId, _guard.errorString());
    return false;
}

QString DriveServer::url() const
{
    return u"http://127.0.0.1:%1/"_s.arg(_guard.port());
}

qint64 DriveServer::pid() const
{
    return _process && _process->state() != QProcess::NotRunning ? _process->processId() : 0;
}

void DriveServer::serve(const QString &user, const QByteArray &tokenDigest)
{
    // The old process and probe are gone before a new password exists, and prepare() below
    // overwrites the old htpasswd.
    stop();
    _user = user;
    // An empty user or digest leaves the guard with empty access in state none.
    if (tokenDigest.isEmpty() || user.isEmpty()) {
        _guard.setAccess({}, {}, {});
        _guard.setUpstream(DriveGuard::Upstream::none);
        return;
    }
    // The serve gets a password of its own for this run, held here and given to rclone only as a
    // digest: the site's token opens the guard, never the serve's port.
    const QString secret = newDriveToken();
    QString error;
    if (!prepare(user, driveTokenDigest(secret), &error)) {
        giveUp(error);
        return;
    }
    // The guard sends "Basic " followed by Base64 of "user:secret", the form rclone checks against
    // the htpasswd line written by prepare().
    _guard.setAccess(user, tokenDigest, "Basic " + (user + u':' + secret).toUtf8().toBase64());
    // Resets the count so every serve() call gets its own three starts.
    _attempts = 0;
    startProcess();
}

bool DriveServer::prepare(const QString &user, const QByteArray &secretDigest, QString *error)
{
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!QDir().mkpath(_root) || !QDir().mkpath(_runFolder)) {
        *error = u"cannot create the folders of drive %1"_s.arg(_siteId);
        return false;
    }
    // The run folder holds the htpasswd file, so only the owner may list or enter it.
    QFile::setPermissions(_runFolder, ownerOnly | QFileDevice::ExeOwner);
    // Only the digest: the serve's password is never written anywhere.
    if (!writeFile(QDir(_runFolder).filePath(u"htpasswd"_s),
                   user.toUtf8() + ":{SHA}" + secretDigest.toBase64() + '\n', ownerOnly, error))
        return false;

    // The documentation is ours: whatever the folder holds is replaced by the devserver's copy.
    QDir docs(QDir(_root).filePath(u"vantry"_s));
    // Removing the folder first also drops files under it that the resource no longer has.
    if (docs.exists() && !docs.removeRecursively()) {
        *error = u"cannot refresh %1"_s.arg(docs.path());
        return false;
    }
    QDirIterator it(docsResource, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // A resource ":/vantry/a/b.md" lands at <root>/vantry/a/b.md, with its folders created as
        // needed.
        const QString target = docs.filePath(QDir(docsResource).relativeFilePath(source));
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile file(source);
        file.open(QIODevice::ReadOnly);
        if (!writeFile(target, file.readAll(), ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther, error))
            return false;
    }
    return true;
}

void DriveServer::startProcess()
{
    ++_attempts;
    // A new port on every start, so a retry after a lost port race binds somewhere else.
    _upstreamPort = freeLocalPort();
    _process = new QProcess(this);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // rclone takes any flag from an RCLONE_ variable: none of the caller's may change this serve.
    for (const QString &name : environment.keys())
        if (name.startsWith(u"RCLONE_"_s))
            environment.remove(name);
    // Points rclone at an empty config, so no config file of the user's is read either.
    environment.insert(u"RCLONE_CONFIG"_s, u"/dev/null"_s);
    _process->setProcessEnvironment(environment);
    _process->setProcessChannelMode(QProcess::MergedChannels);
    _process->setStandardInputFile(QProcess::nullDevice());
    _process->setStandardOutputFile(QDir(_runFolder).filePath(u"rclone.log"_s), QIODevice::Append);
#ifdef Q_OS_LINUX
    // A devserver that dies without cleaning up (crash, SIGKILL) takes its serves with it.
    const pid_t parent = ::getpid();
    // Runs in the child before exec. If the devserver died between fork and prctl, the death
    // signal would never come, so the parent check exits instead.
    _process->setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(1);
    });
#endif
    connect(_process, &QProcess::finished, this, &DriveServer::onFinished);

    // Folders are cached for a second only, so that files changed on disk show in the next listing.
    _process->start(_rclone, {u"serve"_s, u"webdav"_s, _root,
                              u"--addr"_s, u"127.0.0.1:%1"_s.arg(_upstreamPort),
                              u"--htpasswd"_s, QDir(_runFolder).filePath(u"htpasswd"_s),
                              u"--realm"_s, u"Vantry Cloud Drive"_s,
                              u"--dir-cache-time"_s, u"1s"_s,
                              u"--log-level"_s, u"NOTICE"_s});
    // Must follow the start: requests arriving now wait for poll() to report the port.
    _guard.setUpstream(DriveGuard::Upstream::starting);
    _startedMs = nowMs();
    _poll.start();
}

void DriveServer::poll()
{
    // A process that ended is handled by onFinished, which also decides about retries.
    if (!_process || _process->state() == QProcess::NotRunning)
        return; // onFinished decides
    if (nowMs() - _startedMs > startTimeoutMs) {
        giveUp(u"drive %1: rclone did not start listening"_s.arg(_siteId));
        return;
    }
    // One probe at a time; the QPointer turns null once a failed probe deletes itself, so the next
    // tick tries again.
    if (_probe)
        return;
    _probe = new QTcpSocket(this);
    connect(_probe, &QTcpSocket::connected, this, [this] {
        _probe->deleteLater();
        _poll.stop();
        // The guard learns the port only here, once something is listening on it.
        _guard.setUpstream(DriveGuard::Upstream::ready, _upstreamPort);
        say(u"drive of site %1 at %2 as %3 (rclone pid %4)"_s
                .arg(_siteId, url(), _user)
                .arg(_process->processId()));
    });
    connect(_probe, &QTcpSocket::errorOccurred, _probe, &QObject::deleteLater);
    _probe->connectToHost(QHostAddress::LocalHost, _upstreamPort);
}

void DriveServer::onFinished(int exitCode, QProcess::ExitStatus status)
{
    // stop() waits for the process synchronously, which emits finished; without this flag that
    // would count as a crash and start a new serve.
    if (_stopping)
        return;
    const bool wasReady = _guard.upstream() == DriveGuard::Upstream::ready;
    // Only a serve that never became ready is retried; an exit after ready goes straight to
    // giveUp.
    if (!wasReady && _attempts < maxAttempts) {
        // Most likely the port was taken between choosing and binding it: try another.
        _process->deleteLater();
        startProcess();
        return;
    }
    giveUp(u"drive %1: rclone ended (%2 %3); see %4"_s
               .arg(_siteId, status == QProcess::NormalExit ? u"exit code"_s : u"signal"_s)
               .arg(exitCode)
               .arg(QDir(_runFolder).filePath(u"rclone.log"_s)));
}

void DriveServer::giveUp(const QString &why)
{
    say(why);
    stop();
    // Must come after stop(), which sets the guard to none when a process existed.
    _guard.setUpstream(DriveGuard::Upstream::failed);
}

void DriveServer::stop()
{
    _poll.stop();
    if (_probe) {
        _probe->abort();
        _probe->deleteLater();
    }
    if (!_process)
        return;
    // Set before waiting so that onFinished ignores the finished signal raised during
    // waitForFinished.
    _stopping = true;
    if (_process->state() != QProcess::NotRunning) {
        _process->terminate(); // SIGTERM to this one process
        // Each wait takes up to five seconds: first for SIGTERM, then for the kill.
        if (!_process->waitForFinished(5000)) {
            _process->kill();
            _process->waitForFinished(5000);
        }
    }
    // Cuts the finished connection so no late signal reaches onFinished after _stopping is
    // cleared.
    _process->disconnect(this);
    _process->deleteLater(); // this may run inside one of its signals
    _process = nullptr;
    _stopping = false;
    _guard.setUpstream(DriveGuard::Upstream::none);
}

} // namespace devserver
