#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// rclone mount processes by their process id. They are started on their own, not as children
// held by a process object, so that closing the app never ends a mount (and the uploads it holds).
namespace MountProcess {

// Starts the program directly (no shell), detached from the app, with no standard streams.
// Gives its process id, or none with the reason in error.
std::optional<qint64> startDetached(const QString &program, const QStringList &arguments,
                                    const QProcessEnvironment &environment, QString *error);

// The process runs (a process that has ended but not been reaped counts as ended).
bool isRunning(qint64 pid);

// When the process began, in the system's own measure (Windows: its creation time; Linux: its
// start since boot); none when it does not run.
std::optional<qint64> startTimeOf(qint64 pid);

// The process runs and is the rclone mount of this mount point that began at started (0: not
// known), so a stale id never reaches another program.
bool servesMountPoint(qint64 pid, const QString &mountPoint, qint64 started = 0);

// Where the system names no process's mount point (Windows): a process is the recorded rclone
// when its program is an rclone.exe and it began when the recorded one did. Without a recorded
// start it is not (a reused id, after a reboot, may belong to the user's own rclone).
bool isRecordedRclone(const QString &image, std::optional<qint64> startTime, qint64 recorded);

// Whether servesMountPoint can check the mount point itself (Linux); elsewhere it checks only
// that the process is an rclone that began when the recorded one did.
bool canTellMountPoint();

// The ids of the running processes that serve this mount point (empty where the system does
// not tell).
QList<qint64> processesServing(const QString &mountPoint);

// Asks the process to end (SIGTERM; on Windows there is no such request, so it is ended).
void terminate(qint64 pid);
// Ends the process at once.
void kill(qint64 pid);

} // namespace MountProcess
