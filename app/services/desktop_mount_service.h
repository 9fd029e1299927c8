#pragma once

#include "models/errors.h"
#include "services/cloud_drive_service.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class MountPlatform;

enum class MountBlocker { rcloneMissing, fuseMissing };

// "MountBlocker.rcloneMissing" and so on.
QString toString(MountBlocker blocker);

// The result of a successful mountSite; it carries no data.
struct MountedDrive
{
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

private:
    QString _detail;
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
// process per site, remembered in memory. A mount outlives the app; unmounting first lets rclone
// finish the uploads it holds.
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
    QCoro::Task<MountedDrive> mountSite(DriveCredentials credentials);
    // Waits (bounded) until rclone has uploaded what it holds, stops it cleanly, then forgets the
    // mount. When the bound runs out, or a program still uses the mount, it fails with a
    // MountStateError and the mount stays as it was.
    QCoro::Task<void> unmountSite(QString pageId);
    // Every mount, those still starting included; fails after trying all when any stays.
    QCoro::Task<void> unmountAll();
    bool isMountedPage(const QString &pageId) const;
    std::optional<QString> localPathFor(const QString &pageId) const;
    QCoro::Task<void> revealInFileManager(QString pageId);

    // The folder that holds one mount point per WebDAV user, created when missing.
    static QString umbrella();
    // The same for this manager's platform rules.
    QString umbrellaFolder() const;

    // How long an unmount waits for pending uploads (30 s by default).
    void setUploadWaitLimit(std::chrono::milliseconds limit);

    // Secure entries: the obscured form of a site's token (kept so that a later mount finds the
    // earlier one's cache), and the record of a running mount (so that a later run can take it over).
    static QString obscuredKey(const QString &pageId);
    static QString mountRecordKey(const QString &pageId);

private:
    struct Mount;
    struct Prepared;

    QList<MountBlocker> _blockers(bool hasRclone) const;
    QCoro::Task<std::optional<QString>> _rclonePath() const;
    QCoro::Task<Prepared> _prepareMountPoint(DriveCredentials credentials);
    QCoro::Task<QString> _obscure(QString rclone, QString token) const;
    QCoro::Task<QString> _obscuredToken(QString rclone, DriveCredentials credentials) const;
    QCoro::Task<bool> _waitUntilMounted(QString mountPoint) const;

    QCoro::Task<void> _mountFresh(DriveCredentials credentials);
    QCoro::Task<void> _stopCleanly(Mount mount);
    QCoro::Task<void> _endProcess(qint64 pid, QString mountPoint);
    QCoro::Task<void> _endFailedStart(QString pageId);

    struct Private;
    std::unique_ptr<Private> d;
};
