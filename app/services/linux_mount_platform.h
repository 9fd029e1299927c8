#pragma once

#include "services/mount_platform.h"

// Linux: rclone from PATH, FUSE (/dev/fuse and fusermount3) as the user-mode file system, the
// profile in HOME, the desktop's file manager through xdg-open. rclone's logs and caches lie in the user's state folder (created 0700). The mount point must exist and be empty when rclone starts; "mounted" means the mount
// table lists it. A mount is stopped by unmounting it (fusermount3 -u), after which rclone exits.
class LinuxMountPlatform : public MountPlatform
{
public:
    using MountPlatform::MountPlatform;

    QString name() const override;
    QString profileVariable() const override;
    QStringList rcloneCandidates() const override;
    QCoro::Task<std::optional<QString>> lookUpRclone() const override;
    bool hasUserFilesystemDriver() const override;
    bool isMounted(const QString &mountPoint) const override;
    QCoro::Task<void> prepareMountPoint(QString mountPoint) const override;
    QCoro::Task<void> releaseDeadMount(QString mountPoint) const override;
    QCoro::Task<MountStop> stop(QString mountPoint, const RcloneControl &control) const override;
    QCoro::Task<void> reveal(QString mountPoint) const override;
    QString logFolder() const override;
    QString cacheFolder() const override;
    bool refusesBusyUnmount() const override;

    // The mount points the table lists, with its octal escapes ("\040" for a space) decoded.
    static QStringList mountPoints(const QByteArray &table);

private:
    // The app's folder of per-user state ($XDG_STATE_HOME or ~/.local/state, the account's home
    // when HOME is unset), made private to the user.
    QString stateFolder(const QString &name) const;
    // fusermount3 -u; busy when the kernel keeps the mount because a program still uses it.
    QCoro::Task<MountStop> unmount(QString mountPoint) const;
};
