#include "services/secure_storage.h"
#include "services/preferences_store.h"

#include <engine/channel.h>

namespace {
engine::MessageChannel channel()
{
    return engine::MessageChannel(QString::fromLatin1(SecureStorage::channelName));
}

QString name(const char *text)
{
    return QString::fromLatin1(text);
}

} // namespace

namespace SecureStorage {

namespace method = protocol::secureStorage;

QCoro::Task<void> write(QString key, QString value)
{
    QVariantMap args;
    args.insert(name(method::key), key);
    args.insert(name(method::value), value);
    co_await channel().invoke(name(method::write), args);
}

QCoro::Task<std::optional<QString>> read(QString key)
{
    QVariantMap args;
    args.insert(name(method::key), key);
    const QVariant v = co_await channel().invoke(name(method::read), args);
    if (!v.isValid() || v.isNull())
        co_return std::nullopt;
    co_return v.toString();
}

QCoro::Task<void> remove(QString key)
{
    QVariantMap args;
    args.insert(name(method::key), key);
    co_await channel().invoke(name(method::remove), args);
}

QCoro::Task<bool> contains(QString key)
{
    QVariantMap args;
    args.insert(name(method::key), key);
    const QVariant v = co_await channel().invoke(name(method::containsKey), args);
    co_return v.toBool();
}

} // namespace SecureStorage

namespace SecureEntry {

QCoro::Task<void> write(QString key, QString value)
{
    co_await SecureStorage::write(key, value);
    PreferencesStore::instance().remove(key);
}

QCoro::Task<std::optional<QString>> read(QString key)
{
    // Awaited into a local first: GCC 12 miscompiles a co_await inside an if condition.
    const std::optional<QString> secure = co_await SecureStorage::read(key);
    if (secure)
        co_return secure;
    if (!PreferencesStore::instance().containsKey(key))
        co_return std::nullopt;
    // Left in the plain preferences by an older build: move it. The store is looked up again after
    // the wait, never held across it (tests open a fresh store between their cases).
    const std::optional<QString> legacy = PreferencesStore::instance().getString(key);
    co_await SecureStorage::write(key, *legacy);
    PreferencesStore::instance().remove(key);
    co_return legacy;
}

QCoro::Task<void> remove(QString key)
{
    co_await SecureStorage::remove(key);
    PreferencesStore::instance().remove(key);
}

QCoro::Task<bool> isPresent(QString key)
{
    const bool secure = co_await SecureStorage::contains(key);
    if (secure)
        co_return true;
    if (!PreferencesStore::instance().containsKey(key))
        co_return false;
    // Left in the plain preferences by an older build: moved as a read moves it.
    const std::optional<QString> legacy = co_await read(key);
    co_return legacy.has_value();
}

} // namespace SecureEntry
