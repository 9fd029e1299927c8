#include "services/windows_mount_platform.h"
#include "services/desktop_mount_service.h"
#include "services/off_thread.h"
#include "services/rclone_control.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A look at the mount point asks the file system mounted there; a hung rclone holds it.
constexpr auto lookBound = 2s;

} // namespace

QString WindowsMountPlatform::name() const
{
    return u"windows"_s;
}

QString WindowsMountPlatform::profileVariable() const
{
    return u"USERPROFILE"_s;
}

QStringList WindowsMountPlatform::rcloneCandidates() const
{
    const QFileInfo exe(executablePath());
    const QString exeDir = exe.absolutePath();
    const QString appDir = QFileInfo(exeDir).absolutePath();
    const QString binary = u"rclone.exe"_s;
    // Only the app's own folders: any local user can make a folder at the root of a drive (such as
    // \usr\bin) and plant an rclone.exe there, which would then be handed the drive token.
    return {appDir + u"/Resources/"_s + binary, exeDir + u'/' + binary};
}

QString WindowsMountPlatform::systemProgram(const QString &name) const
{
    // On Windows "where" and "explorer" live in the system folders; a test host puts its own on PATH.
    if (host().fileSystemRoot.isEmpty())
        return name;
    return findProgram(name).value_or(name);
}

QCoro::Task<std::optional<QString>> WindowsMountPlatform::lookUpRclone() const
{
    const QStringList arguments{u"rclone.exe"_s};
    const ProgramRun run = co_await runProgram(systemProgram(u"where"_s), arguments, host().environment);
    if (!run.started || run.exitCode != 0)
        co_return std::nullopt;
    const QStringList lines = QString::fromUtf8(run.output).split(u'\n');
    for (const QString &line : lines) {
        const QString path = line.trimmed();
        if (!path.isEmpty())
            co_return path;
    }
    co_return std::nullopt;
}

QStringList WindowsMountPlatform::driverFiles()
{
    return {u"C:\\Program Files (x86)\\WinFsp\\bin\\winfsp-x64.dll"_s,
            u"C:\\Program Files\\WinFsp\\bin\\winfsp-x64.dll"_s};
}

bool WindowsMountPlatform::hasUserFilesystemDriver() const
{
    for (const QString &file : driverFiles()) {
        if (QFileInfo(onHost(file)).isFile())
            return true;
    }
    return false;
}

bool WindowsMountPlatform::isMounted(const QString &mountPoint) const
{
    // WinFsp creates the folder when the mount comes up; a file of that name is no mount.
    return QFileInfo(mountPoint).isDir();
}

QCoro::Task<bool> WindowsMountPlatform::checkMounted(QString mountPoint) const
{
    std::function<bool()> look = [mountPoint] { return QFileInfo(mountPoint).isDir(); };
    const std::optional<bool> mounted = co_await OffThread::run<bool>(std::move(look), lookBound);
    co_return mounted.value_or(true);
}

QCoro::Task<void> WindowsMountPlatform::prepareMountPoint(QString mountPoint) const
{
    // The mount point must not exist when rclone starts. A leftover folder is removed, never
    // recursively: one that still holds files makes this fail.
    enum class Outcome { ready, notEmpty, failed };
    struct Result
    {
        Outcome outcome = Outcome::ready;
        QString error;
    };
    const std::filesystem::path path = QDir::toNativeSeparators(mountPoint).toStdU16String();
    std::function<Result()> prepare = [path] {
        std::error_code error;
        if (!std::filesystem::is_directory(path, error) || std::filesystem::remove(path, error) || !error)
            return Result{};
        std::error_code ignored;
        if (!std::filesystem::is_empty(path, ignored) && !ignored)
            return Result{Outcome::notEmpty, {}};
        return Result{Outcome::failed, QString::fromLocal8Bit(error.message())};
    };
    const std::optional<Result> result = co_await OffThread::run<Result>(std::move(prepare), lookBound);
    if (!result)
        throw MountStateError(MountStateError::busyText(mountPoint));
    if (result->outcome == Outcome::notEmpty)
        throw MountStateError(MountStateError::notEmptyText(mountPoint));
    if (result->outcome == Outcome::failed)
        throw MountFileError(u"Cannot delete the folder %1: %2"_s.arg(mountPoint, result->error));
}

QCoro::Task<void> WindowsMountPlatform::releaseDeadMount(QString) const
{
    // A WinFsp mount ends with its process.
    co_return;
}

QCoro::Task<MountStop> WindowsMountPlatform::stop(QString, const RcloneControl &control) const
{
    // rclone, a console program, ignores WM_CLOSE; asked over its remote control it unmounts and exits.
    const bool taken = co_await control.quit();
    co_return taken ? MountStop::stopped : MountStop::unanswered;
}

QString WindowsMountPlatform::logFolder() const
{
    // The temporary folder of a Windows user lies in the user's own profile.
    return tempFolder();
}

QString WindowsMountPlatform::cacheFolder() const
{
    const QString local = host().environment.value(u"LOCALAPPDATA"_s);
    const QString folder = (local.isEmpty() ? tempFolder() : QDir::fromNativeSeparators(local))
                           + u"/Vantry Zuno/rclone-cache"_s;
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw MountFileError(u"Cannot create the folder %1"_s.arg(folder));
    return folder;
}

bool WindowsMountPlatform::refusesBusyUnmount() const
{
    // WinFsp ends a mount with files still open when rclone is asked to quit.
    return false;
}

QCoro::Task<void> WindowsMountPlatform::reveal(QString mountPoint) const
{
    // Explorer takes only backslashes: with "/" it opens the default folder instead.
    const QStringList arguments{QDir::toNativeSeparators(mountPoint)};
    co_await runProgram(systemProgram(u"explorer"_s), arguments, host().environment);
}
