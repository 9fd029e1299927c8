#pragma once

#include "models/errors.h"
#include "services/cloud_drive_service.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class MountPlatform;

enum class MountBlocker { rcloneMissing, fuseMissing };

// "MountBlocker.rcloneMissing" and so on.
QString toString(MountBlocker blocker);

// The result of a successful mountSite.
struct MountedDrive
{
    // Files an earlier version's mounts of the site left in rclone's cache where this mount's rclone
    // does not look: the message names them and says where they are. None when there were none.
    std::optional<QString> notice;
};

// How a site's mount fared across a change of its token or address.
struct RemountOutcome
{
    bool wasMounted = false;
    std::optional<QString> failure; // the text form of the new mount's failure
    std::optional<QString> notice;  // the new mount's notice
};

// A failure of the mount manager. Its text form is "Bad state: " followed by the message.
class MountStateError : public AppError
{
public:
    explicit MountStateError(const QString &message) : AppError(QStringLiteral("Bad state: ") + message), _detail(message) {}

    // The message without the "Bad state: " prefix.
    const QString &detail() const { return _detail; }

    // A program still uses the mount, so the system will not let go of it.
    static QString busyText(const QString &mountPoint);
    // The mount point holds files of its own, so nothing can be mounted on it.
    static QString notEmptyText(const QString &mountPoint);

private:
    QString _detail;
};

// The drive's server refused the site's token: only a new token mounts the drive (or, for a running
// mount, uploads what it holds).
class MountTokenRefused : public MountStateError
{
public:
    using MountStateError::MountStateError;
};

// rclone runs but its remote control does not answer, so the mount stays: ending it anyway
// (DesktopMountService::endSite) loses nothing, which offer() says.
class MountControlSilent : public MountStateError
{
public:
    using MountStateError::MountStateError;

    static QString offer();
};

// rclone has ended, but files written through the mount were not uploaded: the drive is no longer
// mounted, and the message names the files and where they wait for the site's next mount.
class MountEndedWithPending : public MountStateError
{
public:
    using MountStateError::MountStateError;
};

// unmountAll left mounts running: each site with the failure that kept it. The text names them all.
class MountsKept : public MountStateError
{
public:
    struct Kept
    {
        QString pageId;
        std::exception_ptr failure;
    };

    MountsKept(const QString &message, QList<Kept> kept) : MountStateError(message), _kept(std::move(kept)) {}

    const QList<Kept> &kept() const { return _kept; }

private:
    QList<Kept> _kept;
};

// A change of a mounted site's credentials that failed, after which the drive did not come up
// again either: the text is the change's failure and, on the next line, the mount's.
class MountChangeFailed : public AppError
{
public:
    MountChangeFailed(const QString &change, const QString &remount)
        : AppError(change + QLatin1Char('\n') + remount), _change(change), _remount(remount)
    {
    }

    const QString &changeText() const { return _change; }
    const QString &remountText() const { return _remount; }

private:
    QString _change;
    QString _remount;
};

// A file-system step of the mount manager that failed (a mount point that cannot be prepared).
class MountFileError : public AppError
{
public:
    using AppError::AppError;
};

// rclone could not be started.
class MountProcessError : public AppError
{
public:
    using AppError::AppError;
};

// Mounts a site's Cloud Drive as a local folder by running rclone's mount command, one rclone
// process per site, remembered in memory and in the secure storage. A mount outlives the app; a
// later run learns of it (restore); unmounting first lets rclone finish the uploads it holds. Each
// site is one rclone remote, named after the site, so that rclone's cache of it stays the same
// whatever the token: what one mount could not upload, rclone uploads with the site's next.
class DesktopMountService
{
public:
    static DesktopMountService &instance();

    // A manager on the given platform rules (the instance uses the running system's).
    explicit DesktopMountService(std::unique_ptr<MountPlatform> platform);
    ~DesktopMountService();

    DesktopMountService(const DesktopMountService &) = delete;
    DesktopMountService &operator=(const DesktopMountService &) = delete;

    // Empty when mounting is possible; rcloneMissing before fuseMissing.
    QCoro::Task<QList<MountBlocker>> blockers();
    // Mounts the drive and completes once its root lists through the mount. The address must be
    // https (plain http to this machine only): the token travels with every request; rclone gets
    // the address in the form that was checked. A running mount of an earlier run with these
    // credentials is taken over, unless the server refuses its token: it then ends, and the mount
    // fails with MountTokenRefused. A second call while one starts shares its outcome when it
    // brings the same address, user and token, and otherwise follows it.
    QCoro::Task<MountedDrive> mountSite(DriveCredentials credentials);
    // Learns the mounts that an earlier run of the app left running, from the index of mount
    // records; one whose token the server now refuses is ended, and a record whose rclone is gone
    // is cleared (what either held goes up with the site's next mount). Calls that overlap share
    // one run. Fails with a MountStateError when the secure storage cannot be read.
    QCoro::Task<void> restore();
    // Runs change (which gives the site a new token or address) while the site is not mounted: a
    // mounted site (one of an earlier run included) is first unmounted with the no-loss wait,
    // whose failure refuses the change (it then fails with that message and change does not run);
    // a mount whose token the server already refuses ends without that wait, what it holds going
    // up with the new mount. Afterwards the site is mounted again with the credentials of then
    // (CloudDriveService::resolve unless credentials is given), also when change fails (it then
    // fails with change's failure, or with MountChangeFailed when the drive did not come up
    // either). Pass the
    // functions as named objects: GCC 12 destroys a lambda converted in a coroutine's call twice.
    QCoro::Task<RemountOutcome> changeCredentials(QString pageId, std::function<QCoro::Task<void>()> change,
                                                  std::function<QCoro::Task<DriveCredentials>()> credentials = {});
    // Waits (bounded) until rclone has uploaded what it holds, stops it cleanly, then forgets the
    // mount. When the bound runs out, or a program still uses the mount, it fails with a
    // MountStateError and the mount stays as it was; at once with MountTokenRefused when rclone's
    // log shows the server refusing the token while files wait, and with MountControlSilent when
    // rclone's remote control does not answer. MountEndedWithPending: ended, with files left for
    // the site's next mount.
    QCoro::Task<void> unmountSite(QString pageId);
    // Ends the site's rclone without waiting for its uploads (for one whose remote control does not
    // answer): what waits in its cache stays there and goes up with the site's next mount.
    QCoro::Task<void> endSite(QString pageId);
    // Every mount, those still starting and those of earlier runs included; fails with MountsKept
    // after trying all when any stays or ended with files not uploaded (also one of an earlier run
    // whose rclone was found gone: its files are named once).
    QCoro::Task<void> unmountAll();
    // A mount of the site is recorded and its rclone runs.
    bool isMountedPage(const QString &pageId) const;
    std::optional<QString> localPathFor(const QString &pageId) const;
    QCoro::Task<void> revealInFileManager(QString pageId);

    // The folder that holds one mount point per WebDAV user, created when missing.
    static QString umbrella();
    // The same for this manager's platform rules.
    QString umbrellaFolder() const;

    // How long an unmount waits for pending uploads (30 s by default).
    void setUploadWaitLimit(std::chrono::milliseconds limit);

    // The secure entry of a running mount's record (so that a later run can take it over).
    static QString mountRecordKey(const QString &pageId);
    // The rclone remote of a site: "zuno-" and the page id (a digest of it when it holds other
    // characters than letters, digits, "-" and "_").
    static QString remoteName(const QString &pageId);

    // rclone's log file for a WebDAV user, in the user's own log folder.
    QString logFileFor(const QString &user) const;
    // The configuration file that defines the site's remote while its rclone starts (the log folder,
    // mode 0600): it holds the obscured token, so it is removed once the mount is up or has failed,
    // and at the start of every mount (one a crash left).
    QString configFileFor(const QString &pageId) const;
    // The folder of rclone's cache for a site's mounts.
    QString cacheDirFor(const QString &pageId) const;

private:
    struct Mount;
    struct Prepared;
    struct Private;

    QList<MountBlocker> _blockers(bool hasRclone) const;
    QCoro::Task<std::optional<QString>> _rclonePath() const;
    QString _mountPointFor(const QString &user) const;
    QCoro::Task<Prepared> _prepareMountPoint(DriveCredentials credentials);
    QCoro::Task<QString> _obscure(QString rclone, QString token) const;
    void _writeConfig(const QString &file, const QString &remote, const DriveCredentials &credentials,
                      const QString &obscured) const;
    QCoro::Task<bool> _waitUntilMounted(QString mountPoint) const;
    QCoro::Task<void> _restoreOnce();
    QCoro::Task<void> _endRecorded(QString pageId);
    QCoro::Task<bool> _refusesToken(QString pageId, std::chrono::milliseconds bound);
    QCoro::Task<void> _checkAnswers(QString pageId, QString mountPoint, QString logFile, qint64 logStart);
    QCoro::Task<std::optional<QString>> _handOver(QString cacheDir, QString remote) const;

    QCoro::Task<MountedDrive> _mountFresh(DriveCredentials credentials);
    QCoro::Task<void> _unmount(QString pageId, bool forChange);
    QCoro::Task<void> _stopCleanly(QString pageId, Mount mount, bool forChange);
    QCoro::Task<void> _waitForUploads(Mount mount, bool forChange);
    QCoro::Task<void> _reportWhatStayed(Mount mount, QString pageId);
    QCoro::Task<void> _endProcess(qint64 pid, qint64 started, QString mountPoint);
    QCoro::Task<void> _endFailedStart(QString pageId);

    std::unique_ptr<Private> d;
};
