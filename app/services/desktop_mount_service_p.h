#pragma once

// The mount manager's inner parts, shared by its source files (mounting and the record index in
// desktop_mount_service.cpp, stopping and credential changes in desktop_mount_stop.cpp).

#include "services/desktop_mount_service.h"
#include "services/mount_platform.h"
#include "services/mount_records.h"

#include <QHash>
#include <QObject>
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

// A mount that is starting, and with what: a second mountSite shares its outcome only when it
// brings the same.
struct Starting
{
    std::shared_ptr<MountGate> gate;
    QString url;
    QString user;
    QString tokenHash;
};

struct DesktopMountService::Private
{
    std::unique_ptr<MountPlatform> platform;
    QStringList order; // page ids in the order their mounts were recorded
    QHash<QString, Mount> mounts;
    QHash<QString, Starting> starting;
    // Mounts of an earlier run found gone: a sign-out names what they left in their caches.
    QHash<QString, Mount> gone;
    // rclone's obscured form of each token this run mounted with, by the token's digest: kept in
    // memory only (as the token itself is), since rclone takes a moment to make it.
    QHash<QString, QString> obscured;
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
};

namespace MountTexts {

QString stillUploading(const QString &logFile);
QString failingUploads(const QString &logFile);
QString controlSilent(const QString &logFile);
QString tokenRefusedWhileMounted(const QString &user, const QString &logFile);
QString leftAfterStop(const QString &files, const QString &logFile);

} // namespace MountTexts

// What the log holds after a mount's start (at most its last MiB).
QByteArray logSince(const QString &logFile, qint64 start);
// The log's size now (0 when there is none): what is written later lies after it.
qint64 logSize(const QString &logFile);
// rclone's log shows that the server refused the mount's token (401: a read-only folder gives 403).
bool logShowsTokenRefused(const QString &logFile, qint64 start);
// rclone's log shows uploads that failed and that it will try again.
bool logShowsFailedUploads(const QString &logFile, qint64 start);
// Removes the mount point once nothing is mounted on it any more and it is empty.
void removeEmptyMountPoint(const MountPlatform &platform, const QString &mountPoint);
// Removes a secure entry or record; one left behind is found stale later and dropped then.
QCoro::Task<void> removeRecordQuietly(QString pageId);
QCoro::Task<bool> waitForExit(qint64 pid, std::chrono::milliseconds limit);
// The token's digest that records keep and compare (the token itself is never kept).
QString tokenHash(const QString &token);
