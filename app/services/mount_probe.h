#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>

// Whether a mounted drive answers: its root folder is listed through the mount. The listing runs
// on a thread of its own, since a mount whose server or rclone does not answer can hold it for
// long (or, dead, for ever); the caller waits at most the bound and never blocks its thread.
namespace MountProbe {

struct Listing
{
    bool listed = false;
    bool timedOut = false;
    QString error; // the system's reason when it could not be listed
};

QCoro::Task<Listing> listRoot(QString folder, std::chrono::milliseconds bound);

} // namespace MountProbe
