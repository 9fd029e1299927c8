#include "in_memory_secure_storage.h"

#include "services/secure_storage.h"

#include <engine/channel.h>

#include <QCoroTimer>

#include <chrono>

namespace TestSupport {

namespace {

int answeredCalls = 0;
bool changesFail = false;

engine::MethodChannel channel()
{
    return engine::MethodChannel(QString::fromLatin1(SecureStorage::channelName));
}

// A free function, not a capturing lambda: a coroutine lambda loses its captures at the first suspension.
QCoro::Task<QVariant> answer(QString method, QVariantMap args)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    ++answeredCalls;
    const QString key = args.value(QStringLiteral("key")).toString();
    if (changesFail && (method == u"write" || method == u"delete"))
        throw engine::PlatformException(QStringLiteral("write_failed"), QStringLiteral("keyring locked"));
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
    throw engine::MissingPluginException(channel().name(), method);
}

} // namespace

QHash<QString, QString> &secureValues()
{
    static QHash<QString, QString> values;
    return values;
}

int secureStorageCalls()
{
    return answeredCalls;
}

void installSecureStorage()
{
    channel().setMethodCallHandler(&answer);
}

void removeSecureStorage()
{
    channel().setMethodCallHandler({});
}

void failSecureChanges(bool fail)
{
    changesFail = fail;
}

} // namespace TestSupport
