#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QString>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

// Test functions cannot co_await. QCoro 0.8's waitFor never returns when the task throws (and
// wants a default-constructible result), so these run a task to its end on a local event loop and
// hand back its result or its exception.
namespace TestSupport {

namespace detail {

template<typename T>
struct Ending
{
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
};

// The caller keeps the state alive until this coroutine has ended.
template<typename T>
QCoro::Task<void> finish(QCoro::Task<T> task, Ending<T> &ending)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            ending.result = true;
        } else {
            ending.result = co_await std::move(task);
        }
    } catch (...) {
        ending.error = std::current_exception();
    }
    ending.done = true;
    ending.loop.quit();
}

} // namespace detail

// The task's result; what it threw is thrown again here.
template<typename T>
T runToEnd(QCoro::Task<T> task)
{
    detail::Ending<T> ending;
    const QCoro::Task<void> runner = detail::finish<T>(std::move(task), ending);
    if (!ending.done)
        ending.loop.exec();
    if (ending.error)
        std::rethrow_exception(ending.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*ending.result);
}

// What the task threw (null when it completed).
template<typename T>
std::exception_ptr exceptionOf(QCoro::Task<T> task)
{
    try {
        runToEnd(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The message of what the task threw ("" when it completed).
template<typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        runToEnd(std::move(task));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

} // namespace TestSupport
