#pragma once

#include "models/errors.h"
#include "services/cloud_drive_service.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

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

private:
    QString _detail;
};

// Mounts a site's Cloud Drive as a local folder by running rclone's mount command, one rclone
// process per site, remembered in memory.
class DesktopMountService
{
public:
    static DesktopMountService &instance();

    DesktopMountService(const DesktopMountService &) = delete;
    DesktopMountService &operator=(const DesktopMountService &) = delete;

    // Empty when mounting is possible; rcloneMissing before fuseMissing.
    QCoro::Task<QList<MountBlocker>> blockers();
    QCoro::Task<MountedDrive> mountSite(DriveCredentials credentials);
    QCoro::Task<void> unmountSite(QString pageId);
    QCoro::Task<void> unmountAll();
    bool isMountedPage(const QString &pageId) const;
    std::optional<QString> localPathFor(const QString &pageId) const;
    QCoro::Task<void> revealInFileManager(QString pageId);

    // The folder that holds one mount point per WebDAV user, created when missing.
    static QString umbrella();

private:
    DesktopMountService();
    ~DesktopMountService();

    struct Private;
    Private *d;
};
