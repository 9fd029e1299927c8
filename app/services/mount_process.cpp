/*
 * Starts rclone mount processes detached from the app, then finds, checks and ends them later by
 * process id alone. On Windows a process counts as the recorded rclone only by its image name and
 * creation time, read through a handle that each function opens and closes itself. On Linux the
 * /proc entries give the state letter, the start ticks and the command line, so the mount point
 * itself can be matched and every process serving it found. startTimeOf gives the value that
 * servesMountPoint later compares, so a reused id does not pass for the mount.
 */
#include "services/mount_process.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <csignal>
#include <sys/types.h>
#endif

using namespace Qt::StringLiterals;

namespace MountProcess {

// Every standard stream goes to the null device, so the child never writes into the app's console
// or waits on input; the process object only launches it and its destruction on return does not
// end it.
std::optional<qint64> startDetached(const QString &program, const QStringList &arguments,
                                    const QProcessEnvironment &environment, QString *error)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
    // A hidden console of its own: no window, and no Ctrl+C from a console the app was started in.
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *args) {
        // Drops the flags that would open a visible console or leave it with none, then asks for a
        // windowless console and a group of its own, so a Ctrl+C sent to the app's group does not
        // reach rclone.
        args->flags &= ~DWORD(CREATE_NEW_CONSOLE | DETACHED_PROCESS);
        args->flags |= CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP;
    });
#endif
    qint64 pid = 0;
    // A start that reports success but gives no positive id is a failure too; error is filled only
    // when the caller passed one.
    if (!process.startDetached(&pid) || pid <= 0) {
        if (error)
            *error = process.errorString();
        return std::nullopt;
    }
    return pid;
}

bool isRecordedRclone(const QString &image, std::optional<qint64> startTime, qint64 recorded)
{
    // Keeps what follows the last separator of either kind, so "C:\x\rclone.exe" and
    // "/opt/rclone.exe" both give "rclone.exe"; a recorded 0 or an unreadable start time never
    // matches.
    const QString program = image.section(u'\\', -1).section(u'/', -1);
    return recorded != 0 && startTime == recorded && program.compare(u"rclone.exe"_s, Qt::CaseInsensitive) == 0;
}

#ifdef Q_OS_WIN

namespace {

// Opens only the asked rights; a null handle (id not in use, or rights refused) reads to callers
// as not running or nothing to do.
HANDLE openProcess(qint64 pid, DWORD access)
{
    return ::OpenProcess(access, FALSE, DWORD(pid));
}

} // namespace

bool isRunning(qint64 pid)
{
    HANDLE handle = openProcess(pid, PROCESS_QUERY_LIMITED_INFORMATION);
    if (!handle)
        return false;
    DWORD code = 0;
    const bool running = ::GetExitCodeProcess(handle, &code) && code == STILL_ACTIVE;
    ::CloseHandle(handle);
    return running;
}

std::optional<qint64> creationTime(HANDLE handle)
{
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!::GetProcessTimes(handle, &created, &exited, &kernel, &user))
        return std::nullopt;
    // Joins the two 32-bit halves of the FILETIME into one 64-bit count, e.g. high 0x1 and low 0x2
    // give 0x100000002; values this wide are why the record keeps it as text.
    return qint64((quint64(created.dwHighDateTime) << 32) | created.dwLowDateTime);
}

std::optional<qint64> startTimeOf(qint64 pid)
{
    HANDLE handle = openProcess(pid, PROCESS_QUERY_LIMITED_INFORMATION);
    if (!handle)
        return std::nullopt;
    DWORD code = 0;
    const bool running = ::GetExitCodeProcess(handle, &code) && code == STILL_ACTIVE;
    const std::optional<qint64> created = creationTime(handle);
    ::CloseHandle(handle);
    // The creation time is read either way but given only for a process still running.
    return running ? created : std::nullopt;
}

bool servesMountPoint(qint64 pid, const QString &, qint64 started)
{
    HANDLE handle = openProcess(pid, PROCESS_QUERY_LIMITED_INFORMATION);
    if (!handle)
        return false;
    // Room for twice MAX_PATH characters; size goes in as the capacity and comes back as the
    // length written, which fromWCharArray then uses.
    wchar_t image[MAX_PATH * 2];
    DWORD size = DWORD(std::size(image));
    DWORD code = 0;
    const bool running = ::GetExitCodeProcess(handle, &code) && code == STILL_ACTIVE;
    const bool named = ::QueryFullProcessImageNameW(handle, 0, image, &size) != 0;
    const std::optional<qint64> created = creationTime(handle);
    ::CloseHandle(handle);
    // All three facts are gathered before the handle is closed; a match needs a running process, a
    // readable image name and the recorded start.
    return running && named && isRecordedRclone(QString::fromWCharArray(image, int(size)), created, started);
}

bool canTellMountPoint()
{
    return false;
}

QList<qint64> processesServing(const QString &)
{
    return {};
}

void terminate(qint64 pid)
{
    kill(pid);
}

// The ended process gets exit code 1; a failed open (already gone, or no right) does nothing.
void kill(qint64 pid)
{
    HANDLE handle = openProcess(pid, PROCESS_TERMINATE);
    if (!handle)
        return;
    ::TerminateProcess(handle, 1);
    ::CloseHandle(handle);
}

#else

namespace {

// The fields of /proc/<pid>/stat after the program's name, from the state letter on ('Z' for one
// that has ended, not yet reaped).
QList<QByteArray> statOf(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    // "<pid> (<name>) <state> ...": the name may hold spaces and parentheses.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0 || close + 2 >= text.size())
        return {};
    return text.mid(close + 2).split(' ');
}

char stateOf(qint64 pid)
{
    const QList<QByteArray> fields = statOf(pid);
    // 0 means the state could not be read, which isRunning answers with a signal probe instead.
    return fields.isEmpty() || fields.first().isEmpty() ? char(0) : fields.first().at(0);
}

QStringList argumentsOf(qint64 pid)
{
    QFile file(u"/proc/%1/cmdline"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    // cmdline ends every argument with a NUL, so the split leaves an empty last piece (and a
    // process with no command line gives one empty piece); isMountOf skips empty arguments.
    for (const QByteArray &piece : file.readAll().split('\0'))
        arguments.append(QFile::decodeName(piece));
    return arguments;
}

bool isMountOf(const QStringList &arguments, const QString &mountPoint)
{
    const QString wanted = QDir::cleanPath(mountPoint);
    bool mount = false;
    bool point = false;
    // From 1 to skip the program; the words may stand in any order, and cleanPath makes "/mnt/x/"
    // and "/mnt//x" equal "/mnt/x", so "rclone mount r: /mnt/x/" matches /mnt/x.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        mount = mount || arguments.at(i) == u"mount";
        point = point || (!arguments.at(i).isEmpty() && QDir::cleanPath(arguments.at(i)) == wanted);
    }
    return mount && point;
}

} // namespace

bool isRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
    const char state = stateOf(pid);
    // Z (ended, not reaped) and X (dead) count as ended.
    if (state)
        return state != 'Z' && state != 'X';
    // Signal 0 only tests that the id exists; it also fails for a process the user may not signal,
    // which then reads as not running.
    return ::kill(pid_t(pid), 0) == 0;
}

std::optional<qint64> startTimeOf(qint64 pid)
{
    if (!isRunning(pid))
        return std::nullopt;
    // The 22nd field: the clock ticks from the boot to the process's start.
    bool number = false;
    // Index 19 because statOf starts at the state, the third field: the 22nd field sits at 22 − 3
    // = 19.
    const qint64 ticks = statOf(pid).value(19).toLongLong(&number);
    return number ? std::optional<qint64>(ticks) : std::nullopt;
}

bool servesMountPoint(qint64 pid, const QString &mountPoint, qint64 started)
{
    // The command line first: in a scan of /proc it rules out nearly every process in one read.
    return isMountOf(argumentsOf(pid), mountPoint) && isRunning(pid)
           && (started == 0 || startTimeOf(pid) == started);
}

bool canTellMountPoint()
{
    return true;
}

QList<qint64> processesServing(const QString &mountPoint)
{
    QList<qint64> found;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        // Entries that are not numbers ("self", "sys", …) are skipped; several processes may be
        // found for one mount point.
        if (number && servesMountPoint(pid, mountPoint))
            found.append(pid);
    }
    return found;
}

void terminate(qint64 pid)
{
    // Ids of 0 or below are refused because kill with 0 or -1 would signal a whole group or every
    // process the user may reach.
    if (pid > 0)
        ::kill(pid_t(pid), SIGTERM);
}

void kill(qint64 pid)
{
    if (pid > 0)
        ::kill(pid_t(pid), SIGKILL);
}

#endif

} // namespace MountProcess
