#pragma once

#include <QCoroTask>
#include <QCoroTimer>
#include <QDeadlineTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Runs work that may take long (a scan of a folder tree) or hang (a look at a mounted file system
// whose server or rclone does not answer) on a thread of its own, so that the UI thread never
// waits on it. The caller waits at most the bound and gets none after it; the thread may outlive
// the wait, and its late result is dropped.
namespace OffThread {

namespace detail {

template<typename T>
struct Outcome
{
    std::atomic<bool> done = false;
    std::mutex lock;
    std::optional<T> value;
};

} // namespace detail

template<typename T>
QCoro::Task<std::optional<T>> run(std::function<T()> work, std::chrono::milliseconds bound)
{
    auto outcome = std::make_shared<detail::Outcome<T>>();
    std::thread([work = std::move(work), outcome] {
        T value = work();
        {
            const std::lock_guard<std::mutex> guard(outcome->lock);
            outcome->value = std::move(value);
        }
        outcome->done = true;
    }).detach();

    // Short turns first: most of this work ends within a millisecond or two.
    const QDeadlineTimer deadline(bound);
    std::chrono::milliseconds turn(1);
    while (!outcome->done) {
        if (deadline.hasExpired())
            co_return std::nullopt;
        co_await QCoro::sleepFor(turn);
        turn = std::min(turn * 2, std::chrono::milliseconds(20));
    }
    const std::lock_guard<std::mutex> guard(outcome->lock);
    co_return std::move(outcome->value);
}

// The same without a bound, for work that always ends (the local disk, not a mount).
template<typename T>
QCoro::Task<T> run(std::function<T()> work)
{
    std::optional<T> value = co_await run<T>(std::move(work), std::chrono::hours(24 * 365));
    co_return std::move(*value);
}

} // namespace OffThread
