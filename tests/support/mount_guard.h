#pragma once

#include "mount_release.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace TestSupport {

// Releases the mounts below the folders it watches when it goes, and also when this process is
// killed outright (a CTest time-out sends SIGKILL): a detached watcher, which no process-tree kill
// reaches, then does the same. Declare it after the temporary folder it watches, so that it goes
// first; a test that makes itself a child subreaper starts it before that.
class MountGuard
{
public:
    MountGuard() = default;
    explicit MountGuard(const QString &folder);
    ~MountGuard();
    MountGuard(const MountGuard &) = delete;
    MountGuard &operator=(const MountGuard &) = delete;

    void watch(const QString &folder);

private:
    QStringList _folders;
    QList<int> _watchers; // the write ends of the pipes the watchers wait on
};

} // namespace TestSupport
