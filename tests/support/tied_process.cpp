/*
 * Ties a QProcess child to this process through a modifier that runs in the child before exec.
 */
#include "tied_process.h"

#include <QProcess>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace TestSupport {

void tieToThisProcess(QProcess &process)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Checked after prctl, because a parent that died before it would never send the signal.
        if (::getppid() != parent)
            ::_exit(1);
    });
}

} // namespace TestSupport
