#pragma once

#include "in_memory_secure_storage.h"
#include "run_task.h"
#include "temporary_preferences.h"

#include <services/mount_platform.h>

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace MountTest {

// A whole file's bytes (empty when it cannot be read); writing one whole, true when all went in.
QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &content);
// The kernel lists a mount at that folder.
bool listedInMounts(const QString &mountPoint);

// /dev/fuse and fusermount3 are there, so real mounts can run.
bool canMountFuse();
// HOME and TMPDIR become <root>/home and <root>/tmp, and the XDG cache, configuration and state
// folders follow HOME: mount points, rclone's cache and logs all stay below root. Call first in main,
// before anything reads them.
void usePrivateHome(const QTemporaryDir &root);
// Puts a stand-in named rclone first on PATH that notes the verb of every run (its first
// argument) and then becomes the real rclone: a test can tell what the app ran rclone for. Call in
// main, after usePrivateHome. rcloneVerbs: the verbs noted so far, in order.
void noteRcloneRuns(const QTemporaryDir &root);
QStringList rcloneVerbs();

// The in-memory secure storage on the real channel and a private preferences file.
class Stores
{
public:
    Stores();
    ~Stores();
    void reset();

private:
    TestSupport::TemporaryPreferences _preferences;
};

// A made-up machine in a temporary folder: a file-system root, an executable folder, a profile,
// a temporary folder and a PATH of its own, with stand-in programs put where a test wants them.
class FakeMachine
{
public:
    enum class Kind { Windows, Linux };

    explicit FakeMachine(Kind kind);
    // Ends any stand-in mount a failed test left running.
    ~FakeMachine();

    Kind kind() const { return _kind; }
    QString root() const { return _dir.path(); }
    QString path(const QString &relative) const { return _dir.filePath(relative); }
    // The folder of the app's executable ("<root>/app/bin"), the profile and the temp folder.
    QString executableFolder() const { return path(QStringLiteral("app/bin")); }
    QString profile() const { return path(QStringLiteral("profile")); }
    QString temp() const { return path(QStringLiteral("temp")); }
    QString binFolder() const { return path(QStringLiteral("pathbin")); }
    // Where the stand-in rclone writes what it was asked.
    QString stateFolder() const { return path(QStringLiteral("state")); }

    // The host record the platform rules read; profile set unless withoutProfile. The account
    // database's home of the user is "<root>/account".
    MountHost host(bool withoutProfile = false) const;
    std::unique_ptr<MountPlatform> platform(bool withoutProfile = false) const;

    void setMode(const QString &mode) { _mode = mode; }
    // One more variable of the environment the rules (and so the stand-in rclone) get.
    void setVariable(const QString &name, const QString &value) { _variables.insert(name, value); }
    // A file under the fake root (folders made as needed).
    void makeFile(const QString &relative, const QByteArray &content = {});
    // The stand-in rclone at this path under the root (a link to the test helper program).
    void installRclone(const QString &relative);
    // A shell script on the fake PATH (which holds nothing else: name other programs by full path).
    void installScript(const QString &name, const QByteArray &body);
    // The WinFsp library (Windows) or /dev/fuse and fusermount3 (Linux).
    void installFileSystemDriver();
    // fusermount3 that takes the mount out of the made-up table, or one that answers "busy".
    void installFusermount(bool lets);
    // What the stand-in rclone recorded, one object per run (pid, arguments, environment).
    QList<QJsonObject> calls() const;
    // Queued uploads the stand-in's remote control reports.
    void setPendingUploads(int count);

private:
    Kind _kind;
    QTemporaryDir _dir;
    QString _mode = QStringLiteral("folder");
    QHash<QString, QString> _variables;
};

} // namespace MountTest
