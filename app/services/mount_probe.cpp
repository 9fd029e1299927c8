#include "services/mount_probe.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

using namespace std::chrono_literals;

namespace MountProbe {

namespace {

// Shared with the thread, which may outlive the wait (a listing held by a dead mount).
struct Outcome
{
    std::atomic<bool> done = false;
    std::mutex lock;
    bool listed = false;
    QString error;
};

void list(const std::filesystem::path &folder, const std::shared_ptr<Outcome> &outcome)
{
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    // Walking to the end makes rclone read the whole folder from the server.
    while (!error && it != std::filesystem::directory_iterator())
        it.increment(error);
    {
        const std::lock_guard<std::mutex> guard(outcome->lock);
        outcome->listed = !error;
        if (error)
            outcome->error = QString::fromLocal8Bit(error.message());
    }
    outcome->done = true;
}

} // namespace

QCoro::Task<Listing> listRoot(QString folder, std::chrono::milliseconds bound)
{
    auto outcome = std::make_shared<Outcome>();
    const std::filesystem::path path = QDir::toNativeSeparators(folder).toStdU16String();
    std::thread(list, path, outcome).detach();

    const QDeadlineTimer deadline(bound);
    while (!outcome->done) {
        if (deadline.hasExpired())
            co_return Listing{false, true, {}};
        co_await QCoro::sleepFor(20ms);
    }
    const std::lock_guard<std::mutex> guard(outcome->lock);
    co_return Listing{outcome->listed, false, outcome->error};
}

} // namespace MountProbe
