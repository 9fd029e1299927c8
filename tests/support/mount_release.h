#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What a test that mounts for real can leave behind when it fails: FUSE mounts below its own
// folder, and the rclone processes that serve them (the app starts rclone detached, so nothing
// ends it with the test). Only mount points at or below the folder given are touched, and only
// rclone mount processes whose command line names such a path, each by its process id.
namespace TestSupport {

// The FUSE mount points at or below folder, as /proc/self/mounts lists them (escapes decoded).
QStringList fuseMountsBelow(const QString &folder);

// The running rclone mount processes whose command line names a path at or below folder.
QList<qint64> rcloneMountsBelow(const QString &folder);

// Lazily unmounts (fusermount3 -uz) every FUSE mount below folder and ends the rclone mounts that
// name a path below it (SIGTERM, then SIGKILL for one that is still there after a few seconds).
// Gives what it found ("mount <point>", "rclone <pid>"), empty when nothing was left.
QStringList releaseMountsBelow(const QString &folder);

} // namespace TestSupport
