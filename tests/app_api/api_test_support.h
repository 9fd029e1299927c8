#pragma once

// Shared fixture pieces of the backend-client tests: an in-memory secure storage on its channel,
// a private preferences file, the hosts pointed at local servers, and a console recorder.

#include "services/preferences_store.h"
#include "services/secure_storage.h"
#include "test_http_server.h"

#include <engine/channel.h>

#include <QCoroTask>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtGlobal>

#include <cstdio>
#include <exception>
#include <optional>
#include <unistd.h>

namespace ApiTest {

// QCoro::waitFor never returns when the task throws: run the task to its end and rethrow here.
template <typename T>
struct Outcome
{
    std::optional<T> value;
    std::exception_ptr error;
};

template <typename T>
QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    try {
        outcome.value.emplace(co_await std::move(task));
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

// A task cannot yield a bare exception_ptr (QCoro keeps its own in the same variant).
struct Failure
{
    std::exception_ptr error;
};

inline QCoro::Task<Failure> captureVoid(QCoro::Task<void> task)
{
    Failure failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure.error = std::current_exception();
    }
    co_return failure;
}

template <typename T>
T run(QCoro::Task<T> task)
{
    Outcome<T> outcome = QCoro::waitFor(capture(std::move(task)));
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    return std::move(*outcome.value);
}

inline void run(QCoro::Task<void> task)
{
    if (const Failure failure = QCoro::waitFor(captureVoid(std::move(task))); failure.error)
        std::rethrow_exception(failure.error);
}

// The message of what the task threw ("" when it did not throw).
template <typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        run(std::move(task));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

inline QHash<QString, QString> &secureValues()
{
    static QHash<QString, QString> values;
    return values;
}

// Not a lambda: a capturing coroutine lambda would lose its captures at the first suspension.
inline QCoro::Task<QVariant> handleSecureStorage(QString method, QVariantMap args)
{
    const QString key = args.value(QStringLiteral("key")).toString();
    if (method == QLatin1String("write"))
        secureValues().insert(key, args.value(QStringLiteral("value")).toString());
    else if (method == QLatin1String("delete"))
        secureValues().remove(key);
    else if (method == QLatin1String("read") && secureValues().contains(key))
        co_return QVariant(secureValues().value(key));
    co_return QVariant();
}

inline void installSecureStorage()
{
    secureValues().clear();
    engine::MethodChannel(QString::fromLatin1(SecureStorage::channelName)).setMethodCallHandler(&handleSecureStorage);
}

// A fresh preferences file in dir for each test.
inline void freshPreferences(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("prefs.json"));
    QFile::remove(path);
    PreferencesStore::reopenAt(path);
}

inline void pointHostsAt(const TestHttpServer &api, const TestHttpServer &web)
{
    qputenv("VANTRY_API_HOST", api.baseUrl().toUtf8());
    qputenv("VANTRY_WEB_HOST", web.baseUrl().toUtf8());
}

// Records every Qt message line and everything written to stderr while it lives.
class ConsoleRecorder
{
public:
    ConsoleRecorder()
    {
        lines().clear();
        _previous = qInstallMessageHandler(&ConsoleRecorder::handler);
        std::fflush(stderr);
        _file.open();
        _savedStderr = ::dup(STDERR_FILENO);
        ::dup2(_file.handle(), STDERR_FILENO);
    }

    ~ConsoleRecorder() { stop(); }

    void stop()
    {
        if (_savedStderr < 0)
            return;
        std::fflush(stderr);
        ::dup2(_savedStderr, STDERR_FILENO);
        ::close(_savedStderr);
        _savedStderr = -1;
        qInstallMessageHandler(_previous);
        _file.seek(0);
        _stderrText = QString::fromUtf8(_file.readAll());
    }

    // Every message line, then whatever reached stderr directly.
    QString text()
    {
        stop();
        return lines().join(QLatin1Char('\n')) + QLatin1Char('\n') + _stderrText;
    }

    QStringList messages()
    {
        stop();
        return lines();
    }

private:
    static QStringList &lines()
    {
        static QStringList recorded;
        return recorded;
    }

    static void handler(QtMsgType, const QMessageLogContext &, const QString &message) { lines().append(message); }

    QtMessageHandler _previous = nullptr;
    QTemporaryFile _file;
    int _savedStderr = -1;
    QString _stderrText;
};

} // namespace ApiTest
