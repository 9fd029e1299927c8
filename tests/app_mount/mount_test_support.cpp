#include "mount_test_support.h"

#include <services/mount_process.h>
#include <services/preferences_store.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace MountTest {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A failed write returns -1, which never equals the size, so a short or failed write gives
    // false.
    const bool written = f.write(content) == content.size();
    f.close();
    return written;
}

bool listedInMounts(const QString &mountPoint)
{
    return MountPlatform::forThisSystem()->isMounted(mountPoint);
}

bool canMountFuse()
{
    // Checks the real system, not a FakeMachine; both the device and the program must exist.
    return QFileInfo::exists(u"/dev/fuse"_s) && !QStandardPaths::findExecutable(u"fusermount3"_s).isEmpty();
}

void usePrivateHome(const QTemporaryDir &root)
{
    QDir().mkpath(root.filePath(u"home"_s));
    QDir().mkpath(root.filePath(u"tmp"_s));
    qputenv("HOME", QFile::encodeName(root.filePath(u"home"_s)));
    qputenv("TMPDIR", QFile::encodeName(root.filePath(u"tmp"_s)));
    qunsetenv("XDG_CACHE_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_STATE_HOME");
}

namespace {

// Shared by noteRcloneRuns and rcloneVerbs; until noteRcloneRuns sets it, rcloneVerbs reads an
// empty path and returns an empty list.
QString verbsFile;

} // namespace

void noteRcloneRuns(const QTemporaryDir &root)
{
    // Looked up before PATH changes, so the script execs the real rclone and not itself.
    const QString real = QStandardPaths::findExecutable(u"rclone"_s);
    const QString bin = root.filePath(u"noting-bin"_s);
    verbsFile = root.filePath(u"rclone-verbs"_s);
    QDir().mkpath(bin);
    const QString script = bin + u"/rclone"_s;
    // The script appends its first argument as one line per run, then hands all arguments to the
    // real rclone.
    writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + QFile::encodeName(verbsFile) + "'\nexec '"
                          + QFile::encodeName(real) + "' \"$@\"\n");
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Prepended, so this process and every child it starts find the script first.
    qputenv("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
}

QStringList rcloneVerbs()
{
    return QString::fromUtf8(readFile(verbsFile)).split(u'\n', Qt::SkipEmptyParts);
}

Stores::Stores()
{
    TestSupport::installSecureStorage();
    _preferences.openFresh();
}

Stores::~Stores()
{
    TestSupport::removeSecureStorage();
}

void Stores::reset()
{
    // Empties the values but keeps the storage installed, unlike the destructor.
    TestSupport::secureValues().clear();
    _preferences.openFresh();
}

FakeMachine::FakeMachine(Kind kind) : _kind(kind)
{
    for (const QString &folder : {executableFolder(), profile(), temp(), binFolder(), stateFolder()})
        QDir().mkpath(folder);
}

FakeMachine::~FakeMachine()
{
    for (const QJsonObject &call : calls()) {
        const QJsonArray arguments = call.value(u"arguments"_s).toArray();
        const qint64 pid = qint64(call.value(u"pid"_s).toDouble());
        // A pid is killed only while it still serves the recorded mount point (the third
        // argument), so a process that ended or moved on is left alone.
        if (arguments.first().toString() == u"mount" && MountProcess::servesMountPoint(pid, arguments.at(2).toString()))
            MountProcess::kill(pid);
    }
}

MountHost FakeMachine::host(bool withoutProfile) const
{
    MountHost host;
    QProcessEnvironment environment;
    // PATH holds only binFolder, so the rules see only programs a test installed.
    environment.insert(u"PATH"_s, binFolder());
    environment.insert(u"FAKE_RCLONE_DIR"_s, stateFolder());
    environment.insert(u"FAKE_RCLONE_MODE"_s, _mode);
    if (_kind == Kind::Linux)
        environment.insert(u"FAKE_RCLONE_MOUNTS"_s, path(u"mounts"_s));
    if (!withoutProfile)
        environment.insert(_kind == Kind::Windows ? u"USERPROFILE"_s : u"HOME"_s, profile());
    // Applied last, so a test's variables override PATH, the mode or the profile.
    for (auto it = _variables.cbegin(); it != _variables.cend(); ++it)
        environment.insert(it.key(), it.value());
    host.environment = environment;
    host.executablePath = executableFolder() + (_kind == Kind::Windows ? u"/zuno.exe"_s : u"/zuno"_s);
    host.tempFolder = temp();
    host.fileSystemRoot = root();
    host.mountTable = path(u"mounts"_s);
    host.accountHome = path(u"account"_s);
    return host;
}

std::unique_ptr<MountPlatform> FakeMachine::platform(bool withoutProfile) const
{
    return _kind == Kind::Windows ? MountPlatform::forWindows(host(withoutProfile))
                                  : MountPlatform::forLinux(host(withoutProfile));
}

void FakeMachine::makeFile(const QString &relative, const QByteArray &content)
{
    const QString file = path(relative);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
}

void FakeMachine::installRclone(const QString &relative)
{
    const QString file = path(relative);
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Removed first because QFile::link does not replace an existing file.
    QFile::remove(file);
    QFile::link(QString::fromUtf8(FAKE_RCLONE), file);
}

void FakeMachine::installScript(const QString &name, const QByteArray &body)
{
    const QString file = binFolder() + u'/' + name;
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write("#!/bin/sh\n" + body + '\n');
    f.close();
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void FakeMachine::installFileSystemDriver()
{
    if (_kind == Kind::Windows) {
        makeFile(u"C/Program Files/WinFsp/bin/winfsp-x64.dll"_s);
        return;
    }
    makeFile(u"dev/fuse"_s);
    installFusermount(true);
}

void FakeMachine::installFusermount(bool lets)
{
    // Takes "-u <mount point>" out of the made-up mount table, or refuses as for a busy mount.
    if (!lets) {
        installScript(u"fusermount3"_s, "echo \"fusermount3: failed to unmount $2: Device or resource busy\" >&2\nexit 1");
        return;
    }
    const QByteArray table = path(u"mounts"_s).toUtf8();
    installScript(u"fusermount3"_s,
                  "p=$(printf '%s' \"$2\" | /bin/sed 's/ /\\\\040/g')\n"
                  "/bin/grep -vF \" $p \" '" + table + "' > '" + table + ".new'\n"
                  "/bin/mv '" + table + ".new' '" + table + "'\n"
                  "exit 0");
}

QList<QJsonObject> FakeMachine::calls() const
{
    QList<QJsonObject> calls;
    QFile file(stateFolder() + u"/calls.jsonl"_s);
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Blank lines, such as the one after the final newline, are skipped.
        if (!line.trimmed().isEmpty())
            calls.append(QJsonDocument::fromJson(line).object());
    }
    return calls;
}

void FakeMachine::setPendingUploads(int count)
{
    QFile f(stateFolder() + u"/pending"_s);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(QByteArray::number(count));
}

} // namespace MountTest
