#include "mount_guard.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

MountGuard::MountGuard(const QString &folder)
{
    watch(folder);
}

MountGuard::~MountGuard()
{
    for (const QString &folder : std::as_const(_folders))
        releaseMountsBelow(folder);
    // Their pipe ends: each watcher does one more pass (finding nothing) and exits.
    for (const int fd : std::as_const(_watchers))
        ::close(fd);
}

void MountGuard::watch(const QString &folder)
{
    if (folder.isEmpty() || _folders.contains(folder))
        return;
    _folders << folder;

    // Everything the child needs is made before fork: between fork and exec a child of a
    // process with threads may only make plain system calls.
    const QByteArray program = QFile::encodeName(QStringLiteral(ZUNO_MOUNT_WATCHER));
    const QByteArray path = QFile::encodeName(folder);
    char *const argv[] = {const_cast<char *>(program.constData()), const_cast<char *>(path.constData()), nullptr};
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return;
    const pid_t middle = ::fork();
    if (middle == 0) {
        // The watcher is a grandchild that belongs to no one here: reparented, it is outside the
        // tree that a time-out kills. It waits on the pipe, which ends when this process does.
        if (::fork() == 0) {
            ::setsid();
            ::dup2(ends[0], 0);
            const int null = ::open("/dev/null", O_WRONLY);
            // Never on this process's output: CTest would wait for the watcher before ending the test.
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execv(argv[0], argv);
            ::_exit(127);
        }
        ::_exit(0);
    }
    ::close(ends[0]);
    if (middle < 0) {
        ::close(ends[1]);
        return;
    }
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    _watchers << ends[1];
}

} // namespace TestSupport
