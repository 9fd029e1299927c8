#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QHash>
#include <QString>
#include <QTemporaryDir>

#include <exception>
#include <optional>
#include <type_traits>

// Everything the WebDAV tests share: an in-memory secure storage on the real channel, and the
// preferences store reopened on a file of its own.
namespace WebDAVTest {

class Stores
{
public:
    Stores();  // installs the secure-storage handler and a fresh preferences file
    ~Stores(); // removes the handler (the store stays on the temporary file: never the user's own)

    // Empties both stores and the service's connection.
    void reset();

    // The secure storage's content (key -> text).
    static QHash<QString, QString> &secure();

    const QString &preferencesPath() const { return _prefsPath; }

private:
    QTemporaryDir _dir;
    QString _prefsPath;
};

// Runs a task to its end from a test function and rethrows what it threw. (QCoro 0.8's waitFor
// never returns when the task throws.)
template<typename T>
T wait(QCoro::Task<T> &&task);

// The text of what a task threw ("" when it completed): "WebDAVException: <message>" and so on.
QString failureOf(QCoro::Task<void> &&task);

// A task whose result is not wanted, for failureOf.
template<typename T>
QCoro::Task<void> ignoreResult(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// The five stored connection values as one line, "url|user|pass|pageId|label" ("-" for none).
QString storedConnection();

} // namespace WebDAVTest

namespace WebDAVTest::detail {

template<typename T>
struct Waiting
{
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
};

template<typename T>
QCoro::Task<void> runToEnd(QCoro::Task<T> task, Waiting<T> &state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state.result = true;
        } else {
            state.result = co_await std::move(task);
        }
    } catch (...) {
        state.error = std::current_exception();
    }
    state.done = true;
    state.loop.quit();
}

} // namespace WebDAVTest::detail

template<typename T>
T WebDAVTest::wait(QCoro::Task<T> &&task)
{
    detail::Waiting<T> state;
    auto runner = detail::runToEnd<T>(std::move(task), state);
    if (!state.done)
        state.loop.exec();
    if (state.error)
        std::rethrow_exception(state.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state.result);
}
