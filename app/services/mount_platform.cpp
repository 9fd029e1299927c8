/*
 * Supplies the shared part of MountPlatform: choosing the Linux or Windows subclass, resolving
 * folders and programs against the injected MountHost, and running external programs as
 * coroutines. An empty host field falls back to the real process value, so tests can redirect
 * executable, temporary folder, file system root and PATH through the host alone.
 */
#include "services/mount_platform.h"
#include "services/linux_mount_platform.h"
#include "services/windows_mount_platform.h"

#include <QCoreApplication>
#include <QCoroProcess>
#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

MountPlatform::MountPlatform(MountHost host) : _host(std::move(host)) {}

MountPlatform::~MountPlatform() = default;

std::unique_ptr<MountPlatform> MountPlatform::forThisSystem()
{
#ifdef Q_OS_WIN
    return forWindows();
#else
    return forLinux();
#endif
}

std::unique_ptr<MountPlatform> MountPlatform::forWindows(MountHost host)
{
    return std::make_unique<WindowsMountPlatform>(std::move(host));
}

std::unique_ptr<MountPlatform> MountPlatform::forLinux(MountHost host)
{
    return std::make_unique<LinuxMountPlatform>(std::move(host));
}

QCoro::Task<bool> MountPlatform::checkMounted(QString mountPoint) const
{
    co_return isMounted(mountPoint);
}

QString MountPlatform::executablePath() const
{
    return _host.executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : _host.executablePath;
}

QString MountPlatform::tempFolder() const
{
    return _host.tempFolder.isEmpty() ? QDir::tempPath() : _host.tempFolder;
}

QString MountPlatform::profileFolder() const
{
    return _host.environment.value(profileVariable());
}

QString MountPlatform::umbrella() const
{
    const QString profile = profileFolder();
    // Without the profile variable the umbrella folder goes under the temporary folder instead.
    const QString folder = (profile.isEmpty() ? tempFolder() : profile) + u"/Vantry Zuno"_s;
    if (!QFileInfo(folder).isDir())
        QDir().mkpath(folder);
    return folder;
}

QString MountPlatform::onHost(const QString &rootedPath) const
{
    // An empty root means the real file system, so the path is used unchanged.
    if (_host.fileSystemRoot.isEmpty())
        return rootedPath;
    QString path = rootedPath;
    path.replace(u'\\', u'/');
    // "C:/Program Files" lies at "<root>/C/Program Files".
    if (path.size() >= 2 && path.at(1) == u':')
        path = u'/' + path.left(1) + path.mid(2);
    return _host.fileSystemRoot + path;
}

std::optional<QString> MountPlatform::findProgram(const QString &name) const
{
    const QString pathList = _host.environment.value(u"PATH"_s);
    const QStringList folders = pathList.split(QDir::listSeparator(), Qt::SkipEmptyParts);
    // Only the host's PATH is searched; an empty PATH gives none instead of letting findExecutable
    // fall back to the system's own search path.
    const QString found = folders.isEmpty() ? QString() : QStandardPaths::findExecutable(name, folders);
    if (found.isEmpty())
        return std::nullopt;
    return found;
}

QCoro::Task<bool> startProcess(QProcess &process, const QString &program, const QStringList &arguments)
{
    // QCoro's own start waits for "running" alone, so a program that cannot start would hang it.
    process.start(program, arguments);
    // stateChanged also fires on the move to NotRunning when the start fails, so either Running or
    // NotRunning ends the wait.
    while (process.state() == QProcess::Starting)
        co_await qCoro(&process, &QProcess::stateChanged);
    co_return process.state() == QProcess::Running;
}

QCoro::Task<ProgramRun> runProgram(QString program, QStringList arguments, QProcessEnvironment environment)
{
    ProgramRun run;
    QProcess process;
    process.setProcessEnvironment(environment);
    // The null device gives end-of-file to a program that reads its input, so it cannot wait for
    // input forever.
    process.setStandardInputFile(QProcess::nullDevice());
    const bool started = co_await startProcess(process, program, arguments);
    if (!started) {
        run.failure = process.errorString();
        co_return run;
    }
    run.started = true;
    // A timeout of -1 means none: the coroutine waits as long as the program runs.
    co_await qCoro(process).waitForFinished(std::chrono::milliseconds(-1));
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    // After a crash the error string is reported and exitCode is not set; only a normal exit
    // records it.
    if (process.exitStatus() != QProcess::NormalExit) {
        run.failure = process.errorString();
        co_return run;
    }
    run.exitCode = process.exitCode();
    co_return run;
}
