#include "services/mount_probe.h"
#include "services/off_thread.h"

#include <QDir>

#include <filesystem>
#include <system_error>

namespace MountProbe {

QCoro::Task<Listing> listRoot(QString folder, std::chrono::milliseconds bound)
{
    // A listing held by a dead mount may never end: the thread is left to it.
    const std::filesystem::path path = QDir::toNativeSeparators(folder).toStdU16String();
    std::function<Listing()> list = [path] {
        std::error_code error;
        std::filesystem::directory_iterator it(path, error);
        // Walking to the end makes rclone read the whole folder from the server.
        while (!error && it != std::filesystem::directory_iterator())
            it.increment(error);
        return Listing{!error, false, error ? QString::fromLocal8Bit(error.message()) : QString()};
    };
    const std::optional<Listing> listing = co_await OffThread::run<Listing>(std::move(list), bound);
    co_return listing.value_or(Listing{false, true, {}});
}

} // namespace MountProbe
