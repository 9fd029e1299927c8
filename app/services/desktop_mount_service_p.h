#pragma once

// The mount manager's inner parts, shared by its source files (mounting and the record index in
// desktop_mount_service.cpp, stopping and credential changes in desktop_mount_stop.cpp).

#include "services/desktop_mount_service.h"
#include "services/mount_platform.h"
#include "services/mount_records.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QProcessEnvironment>
#include <QStringList>

#include <exception>
#include <memory>

// The outcome of an operation that later callers for the same site (or the same restore) wait on.
class MountGate : public QObject
{
    Q_OBJECT

public:
    void finish(std::exception_ptr failure = nullptr)
    {
        error = failure;
        done = true;
        Q_EMIT ended();
    }

    bool done = false;
    std::exception_ptr error;

Q_SIGNALS:
    void ended();
};

QCoro::Task<void> awaitGate(std::shared_ptr<MountGate> gate);
QCoro::Task<void> awaitGateQuietly(std::shared_ptr<MountGate> gate);

// One running mount, found by its process id: the app holds no process object for it.
struct DesktopMountService::Mount : MountRecord
{
    std::shared_ptr<MountGate> ending; // while an unmount runs
};

struct DesktopMountService::Private
{
    std::unique_ptr<MountPlatform> platform;
    QStringList order; // page ids in the order their mounts were recorded
    QHash<QString, Mount> mounts;
    QHash<QString, std::shared_ptr<MountGate>> starting;
    // Records of earlier mounts whose rclone is gone while their cache still holds files not
    // uploaded: the sign-out uploads them (a mount of the site does so too).
    QMap<QString, Mount> gone;
    std::shared_ptr<MountGate> restoring;
    std::chrono::milliseconds uploadWaitLimit = std::chrono::seconds(30);

    void record(const QString &pageId, Mount mount)
    {
        order.removeAll(pageId);
        order.append(pageId);
        mounts.insert(pageId, std::move(mount));
    }

    void forget(const QString &pageId)
    {
        order.removeAll(pageId);
        mounts.remove(pageId);
    }

    // The environment that makes rclone's ":webdav:" the site's drive (no configuration file).
    QProcessEnvironment remoteEnvironment(const MountRecord &mount) const;
};

namespace MountTexts {

QString stillUploading(const QString &logFile);
QString failingUploads(const QString &logFile);
QString controlSilent(const QString &logFile);
QString leftAfterStop(const QString &files, const QString &logFile);

} // namespace MountTexts

// What the log holds after a mount's start (at most its last MiB).
QByteArray logSince(const QString &logFile, qint64 start);
// rclone's log shows that the server refused the mount's token.
bool logShowsTokenRefused(const QString &logFile, qint64 start);
// rclone's log shows uploads that failed and that it will try again.
bool logShowsFailedUploads(const QString &logFile, qint64 start);
// Removes the mount point once nothing is mounted on it any more and it is empty.
void removeEmptyMountPoint(const MountPlatform &platform, const QString &mountPoint);
// Removes a secure entry or record; one left behind is found stale later and dropped then.
QCoro::Task<void> removeRecordQuietly(QString pageId);
QCoro::Task<bool> waitForExit(qint64 pid, std::chrono::milliseconds limit);
