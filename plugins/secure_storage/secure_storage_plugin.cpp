/*
 * Sends each of the secure storage channel's four methods to KeychainStore once its arguments have
 * been checked, and turns any other method name into a MissingPluginException. When containsKey
 * finds a key, it starts loading the Secret Service client library on a worker thread, so the read
 * that follows does not load it on the UI thread.
 */
#include "secure_storage/secure_storage_plugin.h"
#include "secure_storage/keychain_store.h"

#include "common/channels.h"

#include <engine/plugin_registrar.h>

#include <QLibrary>
#include <QThreadPool>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString channelName = QString::fromLatin1(plugins::channels::secureStorage);

QString textArgument(const QVariantMap &args, const QString &name, const QString &method,
                     bool allowEmpty)
{
    const QVariant value = args.value(name);
    // Only a genuine QString passes: a number, a list or a missing argument fails even if it could
    // be converted. For a write with no key the message reads "write" needs a non-empty text
    // "key".
    if (value.metaType().id() != QMetaType::QString || (!allowEmpty && value.toString().isEmpty()))
        throw engine::PlatformException(u"bad_args"_s,
                                        u"\""_s + method + u"\" needs a"_s
                                            + (allowEmpty ? QString() : u" non-empty"_s)
                                            + u" text \""_s + name + u"\""_s);
    return value.toString();
}

// The keychain loads the Secret Service client (with the GLib libraries it needs) at its first
// read or write, on the UI thread: once a read is known to come, it is loaded here on a worker.
void preloadSecretClient()
{
#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
    static bool started = false;
    // std::exchange returns the old flag, so only the first call gets past this point and later
    // finds return at once.
    if (std::exchange(started, true))
        return;
    // Version 0 makes QLibrary look for libsecret-1.so.0. The QLibrary object goes out of scope
    // without unloading, so the library stays loaded for the keychain.
    QThreadPool::globalInstance()->start([] { QLibrary(u"secret-1"_s, 0).load(); });
#endif
}

QCoro::Task<QVariant> handle(QString method, QVariantMap args)
{
    namespace names = protocol::secureStorage;
    const QString key = QString::fromLatin1(names::key);
    if (method == QLatin1StringView(names::write)) {
        const QString name = textArgument(args, key, method, false);
        const QString value = textArgument(args, QString::fromLatin1(names::value), method, true);
        co_await KeychainStore::write(name, value);
        co_return QVariant();
    }
    if (method == QLatin1StringView(names::read)) {
        const std::optional<QString> value = co_await KeychainStore::read(textArgument(args, key, method, false));
        co_return value ? QVariant(*value) : QVariant();
    }
    if (method == QLatin1StringView(names::containsKey)) {
        const bool found = co_await KeychainStore::contains(textArgument(args, key, method, false));
        if (found)
            preloadSecretClient(); // the value is read next
        co_return found;
    }
    if (method == QLatin1StringView(names::remove)) {
        co_await KeychainStore::remove(textArgument(args, key, method, false));
        co_return QVariant();
    }
    // Any method name not matched above.
    throw engine::MissingPluginException(channelName, method);
}

} // namespace

void SecureStoragePluginRegister(ZunoPluginRegistrarRef registrar)
{
    // When the reference yields no registrar, the channel is left without a handler.
    if (auto *r = engine::PluginRegistrar::fromRef(registrar))
        r->setMessageHandler(channelName, handle);
}
