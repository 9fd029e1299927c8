#pragma once

#include <engine/channel.h>

#include <QCoroTimer>

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <QTemporaryFile>
#include <QVariant>

#include <cstdio>
#include <exception>
#include <unistd.h>

namespace shellfixture {

// What the in-memory secure storage holds; tests read and seed it directly.
inline QHash<QString, QString> &secureValues()
{
    static QHash<QString, QString> values;
    return values;
}

// Calls answered so far.
inline int &secureCalls()
{
    static int calls = 0;
    return calls;
}

inline QCoro::Task<QVariant> secureStorageHandler(QString method, QVariantMap args)
{
    // Answer from the event loop, as the real storage does.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    ++secureCalls();
    const QString key = args.value(QStringLiteral("key")).toString();
    if (method == u"write") {
        secureValues().insert(key, args.value(QStringLiteral("value")).toString());
        co_return QVariant();
    }
    if (method == u"read") {
        const auto it = secureValues().constFind(key);
        co_return it == secureValues().cend() ? QVariant() : QVariant(*it);
    }
    if (method == u"delete") {
        secureValues().remove(key);
        co_return QVariant();
    }
    throw engine::PlatformException(QStringLiteral("unknown_method"), method);
}

inline void installSecureStorage()
{
    engine::MethodChannel(QStringLiteral("vantry/secure_storage"))
        .setMethodCallHandler([](QString method, QVariantMap args) { return secureStorageHandler(method, args); });
}

// A task cannot carry an exception_ptr itself (QCoro keeps one beside the value).
struct Failure
{
    std::exception_ptr exception;
};

inline QCoro::Task<Failure> failureOf(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        co_return Failure{std::current_exception()};
    }
    co_return Failure{};
}

// QCoro::waitFor never returns when the task fails: wait for its failure instead and rethrow it.
inline void waitRethrowing(QCoro::Task<void> task)
{
    if (const Failure failure = QCoro::waitFor(failureOf(std::move(task))); failure.exception)
        std::rethrow_exception(failure.exception);
}

// Collects what is written to the process's stderr (file descriptor 2) while it lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        _file.open();
        std::fflush(stderr);
        _saved = ::dup(2);
        ::dup2(_file.handle(), 2);
    }
    ~StderrCapture() { restore(); }

    QString text()
    {
        restore();
        QFile in(_file.fileName());
        in.open(QIODevice::ReadOnly);
        return QString::fromUtf8(in.readAll());
    }

private:
    void restore()
    {
        if (_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(_saved, 2);
        ::close(_saved);
        _saved = -1;
    }

    QTemporaryFile _file;
    int _saved = -1;
};

} // namespace shellfixture
