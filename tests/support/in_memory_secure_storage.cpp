/*
 * Answers the secure storage channel from a process-wide key-to-value hash. installSecureStorage
 * makes the coroutine answer the channel's handler. After a 1 ms sleep, answer counts the call,
 * then writes, reads, checks or removes the key named in the arguments. failSecureChanges makes
 * writes and removes throw before they touch the hash, while reads still answer. The hash, the
 * counter and the failure flag are file-level state kept across install and remove.
 */
#include "in_memory_secure_storage.h"

#include "services/secure_storage.h"

#include <engine/channel.h>
#include <protocol/channels.h>

#include <QCoroTimer>

#include <chrono>

using namespace Qt::StringLiterals;

namespace TestSupport {

namespace {

int answeredCalls = 0;
bool changesFail = false;

engine::MessageChannel channel()
{
    return engine::MessageChannel(QString::fromLatin1(SecureStorage::channelName));
}

// A free function, not a capturing lambda: a coroutine lambda loses its captures at the first suspension.
QCoro::Task<QVariant> answer(QString method, QVariantMap args)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    // Counted before any throw, so a rejected write or an unknown method still adds to
    // secureStorageCalls.
    ++answeredCalls;
    namespace names = protocol::secureStorage;
    const QString key = args.value(QString::fromLatin1(names::key)).toString();
    const bool write = method == QLatin1StringView(names::write);
    const bool remove = method == QLatin1StringView(names::remove);
    if (changesFail && (write || remove))
        throw engine::PlatformException(u"write_failed"_s, u"keyring locked"_s);
    if (write) {
        secureValues().insert(key, args.value(QString::fromLatin1(names::value)).toString());
        co_return QVariant();
    }
    if (method == QLatin1StringView(names::read)) {
        const auto it = secureValues().constFind(key);
        // A missing key answers a null QVariant, not an empty string.
        co_return it == secureValues().cend() ? QVariant() : QVariant(*it);
    }
    if (method == QLatin1StringView(names::containsKey))
        co_return secureValues().contains(key);
    if (remove) {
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
    channel().setMessageHandler(&answer);
}

void removeSecureStorage()
{
    channel().setMessageHandler({});
}

void failSecureChanges(bool fail)
{
    changesFail = fail;
}

} // namespace TestSupport
