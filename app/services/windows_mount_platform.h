#pragma once

#include "services/mount_platform.h"

// Windows: rclone.exe beside the app (never in a folder at the drive's root, which any local user
// can create) or found by "where", WinFsp as the user-mode file system, the profile in USERPROFILE,
// Explorer as the file manager. The mount point must not exist when rclone starts (WinFsp creates
// it), so its appearance means "mounted"; looking at it asks the mounted file system, so that runs
// off the UI thread. rclone ignores WM_CLOSE, so it is stopped over its remote control. Its logs lie in
// the user's own temporary folder, its caches in the user's local application data.
class WindowsMountPlatform : public MountPlatform
{
public:
    using MountPlatform::MountPlatform;

    QString name() const override;
    QString profileVariable() const override;
    QStringList rcloneCandidates() const override;
    QCoro::Task<std::optional<QString>> lookUpRclone() const override;
    bool hasUserFilesystemDriver() const override;
    bool isMounted(const QString &mountPoint) const override;
    QCoro::Task<bool> checkMounted(QString mountPoint) const override;
    QCoro::Task<void> prepareMountPoint(QString mountPoint) const override;
    QCoro::Task<void> releaseDeadMount(QString mountPoint) const override;
    QCoro::Task<MountStop> stop(QString mountPoint, const RcloneControl &control) const override;
    QCoro::Task<void> reveal(QString mountPoint) const override;
    QString logFolder() const override;
    QString cacheFolder() const override;
    bool refusesBusyUnmount() const override;

    // The two WinFsp library files, in the order they are tested.
    static QStringList driverFiles();
    // "where" or "explorer"; under a fake file-system root, the one found on the test's PATH.
    QString systemProgram(const QString &name) const;
};
