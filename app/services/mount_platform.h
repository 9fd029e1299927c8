#pragma once

#include <QCoroTask>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class RcloneControl;

// What the mount rules read from the machine. Defaults are the running system; tests put a fake
// file-system root, executable, temporary folder, environment or mount table here.
struct MountHost
{
    // The environment the rules read (profile folder, PATH) and that every child starts with.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The running executable; empty: the application's own.
    QString executablePath;
    // The system temporary folder; empty: QDir::tempPath().
    QString tempFolder;
    // Prefixed to every rooted path the rules name ("C:\Program Files\…", "/usr/bin/…", "/dev/fuse").
    QString fileSystemRoot;
    // The mount table (Linux).
    QString mountTable = QStringLiteral("/proc/self/mounts");
    // The user's home folder as the account database names it (Linux, when HOME is unset); empty:
    // looked up.
    QString accountHome;
};

// How a clean stop of a running rclone mount ended: asked to end; refused by the system because a
// program still uses the mount; or the request to end was not taken (its remote control is silent).
enum class MountStop { stopped, busy, unanswered };

// The rules of one platform that the mount manager stands on: where rclone and the user-mode file
// system are found, where the profile folder is, what "mounted" means, how a mount point is
// prepared and how a running mount is stopped. Everything else is shared.
class MountPlatform
{
public:
    explicit MountPlatform(MountHost host);
    virtual ~MountPlatform();

    MountPlatform(const MountPlatform &) = delete;
    MountPlatform &operator=(const MountPlatform &) = delete;

    // The rules of the system the app runs on.
    static std::unique_ptr<MountPlatform> forThisSystem();
    static std::unique_ptr<MountPlatform> forWindows(MountHost host = {});
    static std::unique_ptr<MountPlatform> forLinux(MountHost host = {});

    const MountHost &host() const { return _host; }
    QString executablePath() const;
    QString tempFolder() const;
    // The profile folder's variable's value; empty when unset.
    QString profileFolder() const;
    // The profile folder + "/Vantry Zuno" (the temporary folder's when the profile is unset),
    // created with its parents when missing.
    QString umbrella() const;
    // A rooted path of the rules, under the fake root when there is one.
    QString onHost(const QString &rootedPath) const;
    // A program found on the environment's PATH, or none.
    std::optional<QString> findProgram(const QString &name) const;

    virtual QString name() const = 0;
    // "USERPROFILE" or "HOME".
    virtual QString profileVariable() const = 0;
    // Files tested in order before any lookup; the first that exists is rclone.
    virtual QStringList rcloneCandidates() const = 0;
    // The search after the candidates ("where" on Windows, PATH on Linux); never fails.
    virtual QCoro::Task<std::optional<QString>> lookUpRclone() const = 0;
    virtual bool hasUserFilesystemDriver() const = 0;
    // The sign that the mount is up, read at once. On Windows it asks the mounted file system itself,
    // which a hung rclone holds: the mount manager asks checkMounted instead.
    virtual bool isMounted(const QString &mountPoint) const = 0;
    // The same, never holding the calling thread for longer than a moment: a mount point that does
    // not answer counts as mounted (something serves it, and does not answer).
    virtual QCoro::Task<bool> checkMounted(QString mountPoint) const;
    // Readies a mount point that nothing serves any more, for a new rclone. Fails with the
    // file-system error of the step.
    virtual QCoro::Task<void> prepareMountPoint(QString mountPoint) const = 0;
    // Takes away a mount whose rclone has ended (Linux leaves it in the mount table); nothing when
    // there is none.
    virtual QCoro::Task<void> releaseDeadMount(QString mountPoint) const = 0;
    // Asks a running rclone mount to end once nothing it holds is pending; busy when the system
    // refuses because a program still uses the mount.
    virtual QCoro::Task<MountStop> stop(QString mountPoint, const RcloneControl &control) const = 0;
    // Shows the mount point in the desktop's file manager; its outcome is ignored.
    virtual QCoro::Task<void> reveal(QString mountPoint) const = 0;
    // The user's own folder for rclone's logs (and the short-lived configuration it starts with) and
    // the one for its caches of pending uploads, both created when missing; they fail with a
    // MountStateError when the folder is not the user's alone.
    virtual QString logFolder() const = 0;
    virtual QString cacheFolder() const = 0;
    // The system itself refuses to unmount while a program uses the mount (Linux); elsewhere the
    // mount manager has to ask rclone which files are still open for writing.
    virtual bool refusesBusyUnmount() const = 0;

private:
    MountHost _host;
};

// The outcome of one run of a program to its end.
struct ProgramRun
{
    bool started = false;
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
    QString failure; // why it did not start or did not end normally
};

// Starts the process and waits until it runs (true) or failed to start (false).
QCoro::Task<bool> startProcess(QProcess &process, const QString &program, const QStringList &arguments);

// Runs a program directly (no shell) with the given environment and waits for its end.
QCoro::Task<ProgramRun> runProgram(QString program, QStringList arguments, QProcessEnvironment environment);
