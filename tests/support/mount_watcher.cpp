// The detached watcher of MountGuard: waits until its standard input ends (the test has let it go,
// or died), then releases what is still mounted below the folder it was given.
#include "mount_release.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>

#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    char buffer[64];
    for (;;) {
        const ssize_t got = ::read(0, buffer, sizeof buffer);
        if (got == 0 || (got < 0 && errno != EINTR))
            break;
    }
    QCoreApplication application(argc, argv);
    TestSupport::releaseMountsBelow(QFile::decodeName(argv[1]));
    return 0;
}
