#include "services/linux_mount_platform.h"
#include "services/desktop_mount_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#ifndef Q_OS_WIN
#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>
#endif

using namespace Qt::StringLiterals;

namespace {

QByteArray decodeOctalEscapes(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            for (char d : digits)
                ok = ok && d >= '0' && d <= '7';
            if (ok) {
                out.append(char(digits.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

// A folder of the user's alone: made with mode 0700 when missing; an existing one must be a real
// folder (no symbolic link) owned by the user, and is then closed to others.
QString privateFolder(const QString &folder)
{
#ifndef Q_OS_WIN
    const QByteArray path = QFile::encodeName(folder);
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) {
        QDir().mkpath(QFileInfo(folder).absolutePath());
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            throw MountFileError(u"Cannot create the folder %1"_s.arg(folder));
        if (::lstat(path.constData(), &info) != 0)
            throw MountFileError(u"Cannot create the folder %1"_s.arg(folder));
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        throw MountStateError(u"La cartella "_s + folder
                              + u" non e` una cartella privata dell'utente: rclone non vi scrive nulla."_s);
    if ((info.st_mode & 0777) != 0700)
        ::chmod(path.constData(), 0700);
#else
    // The Linux rules on a Windows build serve only tests of the rules themselves.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw MountFileError(u"Cannot create the folder %1"_s.arg(folder));
#endif
    return folder;
}

// The home folder the account database gives the user; empty when it names none.
QString accountHomeFolder()
{
#ifndef Q_OS_WIN
    const long hinted = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hinted > 0 ? size_t(hinted) : 16384);
    struct passwd entry {};
    struct passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return QFile::decodeName(found->pw_dir);
#endif
    return {};
}

} // namespace

QString LinuxMountPlatform::name() const
{
    return u"linux"_s;
}

QString LinuxMountPlatform::profileVariable() const
{
    return u"HOME"_s;
}

QStringList LinuxMountPlatform::rcloneCandidates() const
{
    return {};
}

QCoro::Task<std::optional<QString>> LinuxMountPlatform::lookUpRclone() const
{
    co_return findProgram(u"rclone"_s);
}

bool LinuxMountPlatform::hasUserFilesystemDriver() const
{
    return QFileInfo::exists(onHost(u"/dev/fuse"_s)) && findProgram(u"fusermount3"_s).has_value();
}

QStringList LinuxMountPlatform::mountPoints(const QByteArray &table)
{
    QStringList points;
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() >= 2)
            points.append(QFile::decodeName(decodeOctalEscapes(fields.at(1))));
    }
    return points;
}

bool LinuxMountPlatform::isMounted(const QString &mountPoint) const
{
    // Read from the kernel's table, so a dead or stalled mount never blocks the caller.
    QFile table(host().mountTable);
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QString wanted = QDir::cleanPath(mountPoint);
    return mountPoints(table.readAll()).contains(wanted);
}

QCoro::Task<void> LinuxMountPlatform::prepareMountPoint(QString mountPoint) const
{
    // FUSE mounts on an existing, empty folder.
    const QFileInfo info(mountPoint);
    if (info.exists() && !info.isDir())
        throw MountFileError(u"Cannot mount on %1: it is not a folder"_s.arg(mountPoint));
    if (!info.exists() && !QDir().mkpath(mountPoint))
        throw MountFileError(u"Cannot create the folder %1"_s.arg(mountPoint));
    const QDir folder(mountPoint);
    if (!folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty())
        throw MountStateError(MountStateError::notEmptyText(mountPoint));
    co_return;
}

QCoro::Task<MountStop> LinuxMountPlatform::unmount(QString mountPoint) const
{
    // The kernel refuses while a program still has a file or its working folder in the mount.
    const std::optional<QString> fusermount = findProgram(u"fusermount3"_s);
    if (!fusermount)
        throw MountStateError(u"Non si puo` montare: "_s + toString(MountBlocker::fuseMissing));
    const QStringList arguments{u"-u"_s, mountPoint};
    const ProgramRun run = co_await runProgram(*fusermount, arguments, host().environment);
    if (run.exitCode == 0 || !isMounted(mountPoint))
        co_return MountStop::stopped;
    co_return MountStop::busy;
}

QCoro::Task<void> LinuxMountPlatform::releaseDeadMount(QString mountPoint) const
{
    if (!isMounted(mountPoint))
        co_return;
    const MountStop released = co_await unmount(mountPoint);
    if (released == MountStop::busy)
        throw MountStateError(MountStateError::busyText(mountPoint));
}

QCoro::Task<MountStop> LinuxMountPlatform::stop(QString mountPoint, const RcloneControl &) const
{
    // Once the kernel lets go of the mount, rclone ends by itself with exit code 0.
    co_return co_await unmount(mountPoint);
}

QString LinuxMountPlatform::stateFolder(const QString &name) const
{
    // Logs are state in the desktop's sense: kept across logins (unlike XDG_RUNTIME_DIR, which the
    // session's end empties and which a machine without a login session lacks), and private.
    QString base = host().environment.value(u"XDG_STATE_HOME"_s);
    if (!QDir::isAbsolutePath(base)) {
        // Without HOME, the home the account database names: never a predictable name in the
        // shared temporary folder, where another user could have made it first.
        QString home = profileFolder();
        if (home.isEmpty()) {
            home = host().accountHome.isEmpty() ? accountHomeFolder() : host().accountHome;
            if (!QDir::isAbsolutePath(home))
                throw MountStateError(u"Non c'e` una cartella dell'utente per il log e la cache di rclone: imposta "
                                      "la variabile HOME e riprova."_s);
        }
        base = home + u"/.local/state"_s;
    }
    const QString app = base + u"/vantry-zuno"_s;
    privateFolder(app);
    return privateFolder(app + u'/' + name);
}

QString LinuxMountPlatform::logFolder() const
{
    return stateFolder(u"logs"_s);
}

QString LinuxMountPlatform::cacheFolder() const
{
    // Not the user's cache folder: files waiting for their upload must survive a cache clean-up.
    return stateFolder(u"rclone-cache"_s);
}

bool LinuxMountPlatform::refusesBusyUnmount() const
{
    return true;
}

QCoro::Task<void> LinuxMountPlatform::reveal(QString mountPoint) const
{
    // The desktop's own opener picks the file manager. It may stay until that window closes, so it
    // is started on its own rather than awaited; its outcome is ignored either way.
    const std::optional<QString> opener = findProgram(u"xdg-open"_s);
    if (!opener)
        co_return;
    QProcess process;
    process.setProgram(*opener);
    process.setArguments({mountPoint});
    process.setProcessEnvironment(host().environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.startDetached();
    co_return;
}
