/*
 * Finds and releases FUSE mounts and rclone mount processes at or below a folder, working only
 * from /proc. Each public call first turns the folder into its spellings, and every path
 * comparison then goes through isBelow. fuseMountsBelow reads /proc/self/mounts, while
 * rcloneMountsBelow walks the numeric /proc entries and reads each one's cmdline and stat.
 * releaseMountsBelow scans processes before mounts, unmounts lazily with fusermount3, signals and
 * waits for the processes, then unmounts once more.
 */
#include "mount_release.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <csignal>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace TestSupport {

namespace {

// The folder as given and as the kernel names it (no symbolic links), without a trailing "/".
QStringList spellings(const QString &folder)
{
    // The absolute cleaned path comes first. The canonical one is added only when the folder
    // exists and the two differ, so a folder reached through a symbolic link gives two spellings.
    QStringList out{QDir::cleanPath(QDir(folder).absolutePath())};
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (!canonical.isEmpty() && !out.contains(canonical))
        out << canonical;
    return out;
}

bool isBelow(const QString &path, const QStringList &folders)
{
    // Only absolute paths count, so a remote name or a flag in rclone's command line is never
    // taken for a path.
    if (path.isEmpty() || !path.startsWith(u'/'))
        return false;
    const QString clean = QDir::cleanPath(path);
    return std::any_of(folders.cbegin(), folders.cend(), [&](const QString &folder) {
        // The added "/" keeps a sibling such as .../mine-other from matching .../mine, and "/"
        // itself is never taken as a folder.
        return folder != u"/" && (clean == folder || clean.startsWith(folder + u'/'));
    });
}

// The kernel writes a blank, tab, newline and backslash in a path as \040, \011, \012 and \134.
QString decodeMountField(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto octal = [&](qsizetype at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            // Three octal digits make one byte: \040 gives (0<<6)|(4<<3)|0 = 32, a blank.
            out += char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return QFile::decodeName(out);
}

QStringList argumentsOf(qint64 pid)
{
    QFile file(u"/proc/%1/cmdline"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray all = file.readAll();
    // cmdline ends with a NUL, which would otherwise split into an empty last argument.
    if (all.endsWith('\0'))
        all.chop(1);
    QStringList arguments;
    for (const QByteArray &piece : all.split('\0'))
        arguments << QFile::decodeName(piece);
    return arguments;
}

// Gone, or ended and waiting for its parent to collect it.
bool hasEnded(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    // The state letter sits two characters after the last ")", because the command name in
    // parentheses may itself hold ")" or blanks. A line too short to hold one counts as ended.
    const char state = close >= 0 && close + 2 < text.size() ? text.at(close + 2) : 'X';
    return state == 'Z' || state == 'X';
}

bool isRcloneMountBelow(qint64 pid, const QStringList &folders)
{
    const QStringList arguments = argumentsOf(pid);
    if (arguments.isEmpty() || QFileInfo(arguments.first()).fileName() != u"rclone")
        return false;
    bool mount = false;
    bool below = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // The subcommand and the path may be any arguments after the program, so every argument is
        // checked for both.
        mount = mount || arguments[i] == u"mount" || arguments[i] == u"cmount" || arguments[i] == u"nfsmount";
        below = below || isBelow(arguments[i], folders);
    }
    return mount && below && !hasEnded(pid);
}

QList<qint64> rcloneMountsBelow(const QStringList &folders)
{
    QList<qint64> found;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && pid != ::getpid() && isRcloneMountBelow(pid, folders))
            found << pid;
    }
    return found;
}

QStringList fuseMountsBelow(const QStringList &folders)
{
    QFile file(u"/proc/self/mounts"_s);
    QStringList found;
    if (!file.open(QIODevice::ReadOnly))
        return found;
    // /proc files report no size: read to the end.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        // The third field is the file system type; any type beginning with "fuse" counts.
        if (fields.size() < 3 || !fields[2].startsWith("fuse"))
            continue;
        const QString point = decodeMountField(fields[1]);
        if (isBelow(point, folders))
            found << point;
    }
    return found;
}

QString fusermount()
{
    const QString found = QStandardPaths::findExecutable(u"fusermount3"_s);
    // When PATH has no fusermount3, the usual install path is tried.
    return found.isEmpty() ? u"/usr/bin/fusermount3"_s : found;
}

void run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // A program that does not start is left alone; one still running after 10 s is killed and
    // collected.
    if (process.waitForStarted(5000) && !process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

bool waitForEnd(const QList<qint64> &pids, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    for (;;) {
        // Polls every 50 ms; an empty list counts as ended at once.
        if (std::all_of(pids.cbegin(), pids.cend(), hasEnded))
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
}

} // namespace

QStringList fuseMountsBelow(const QString &folder)
{
    return fuseMountsBelow(spellings(folder));
}

QList<qint64> rcloneMountsBelow(const QString &folder)
{
    return rcloneMountsBelow(spellings(folder));
}

QStringList releaseMountsBelow(const QString &folder)
{
    const QStringList folders = spellings(folder);
    QStringList found;
    // Found first: an rclone whose mount goes away ends by itself, and is then no longer seen.
    const QList<qint64> pids = rcloneMountsBelow(folders);
    // Deepest first, so that a mount inside another is released before the outer one.
    QStringList mounts = fuseMountsBelow(folders);
    // Longer path first, so /a/b/c is unmounted before /a/b.
    std::sort(mounts.begin(), mounts.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &point : std::as_const(mounts)) {
        found << u"mount "_s + point;
        run(fusermount(), {u"-uz"_s, point});
    }

    for (const qint64 pid : pids) {
        found << u"rclone "_s + QString::number(pid);
        if (isRcloneMountBelow(pid, folders))
            ::kill(pid_t(pid), SIGTERM);
    }
    if (!waitForEnd(pids, 5000)) {
        // Checked again right before: a process id that has been given to another program is spared.
        for (const qint64 pid : pids)
            if (isRcloneMountBelow(pid, folders))
                ::kill(pid_t(pid), SIGKILL);
        waitForEnd(pids, 5000);
    }
    // A mount whose rclone was still starting may have come up meanwhile.
    for (const QString &point : fuseMountsBelow(folders))
        run(fusermount(), {u"-uz"_s, point});
    return found;
}

} // namespace TestSupport
