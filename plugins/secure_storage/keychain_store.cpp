#include "secure_storage/keychain_store.h"

#include <engine/channel.h>

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMap>
#endif

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<void> finish(QKeychain::Job &job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    // Listen before starting, in case a backend finishes inside start().
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &job, [&done] { done = true; });
    job.start();
    if (!done)
        co_await qCoro(&job, &QKeychain::Job::finished);
}

QString codeFor(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return u"no_keychain"_s;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return u"access_denied"_s;
    default:
        return u"keychain_error"_s;
    }
}

engine::PlatformException failure(const QKeychain::Job &job, const QString &action)
{
    return engine::PlatformException(codeFor(job.error()),
                                     u"Secure storage could not "_s + action
                                         + u" \""_s + job.key()
                                         + u"\": "_s + job.errorString());
}

#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
// The keychain picks KWallet over the Secret Service on a KDE desktop.
bool mayUseKWallet()
{
    const auto named = [](const char *variable, const char *text) {
        return qEnvironmentVariable(variable).contains(QLatin1StringView(text), Qt::CaseInsensitive);
    };
    return named("XDG_CURRENT_DESKTOP", "kde") || named("DESKTOP_SESSION", "kde")
           || named("DESKTOP_SESSION", "plasma") || qEnvironmentVariableIsSet("KDE_FULL_SESSION");
}

// Asks the Secret Service on the session bus whether it holds an item under the attributes the
// keychain stores every entry with and looks it up by. Locked items count: the value is there.
// None when the service does not answer; the keychain's own read then decides (and names the
// failure). A signed-out start learns so without loading the Secret Service client library, GLib's
// GIO and a key exchange, which only a read of the value needs.
QCoro::Task<std::optional<bool>> searchSecretService(QString key)
{
    if (mayUseKWallet())
        co_return std::nullopt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return std::nullopt;
    using Attributes = QMap<QString, QString>;
    static const QMetaType registered = qDBusRegisterMetaType<Attributes>();
    Q_UNUSED(registered);
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.secrets"_s, u"/org/freedesktop/secrets"_s,
                                                       u"org.freedesktop.Secret.Service"_s, u"SearchItems"_s);
    call << QVariant::fromValue(Attributes{{u"user"_s, key}, {u"server"_s, KeychainStore::serviceName()}});
    QDBusPendingCallWatcher watcher(bus.asyncCall(call));
    co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> reply = watcher;
    if (reply.isError())
        co_return std::nullopt;
    co_return !reply.argumentAt<0>().isEmpty() || !reply.argumentAt<1>().isEmpty();
}
#endif

} // namespace

QString KeychainStore::serviceName()
{
    return u"Vantry Zuno"_s;
}

QCoro::Task<void> KeychainStore::write(QString key, QString value)
{
    QKeychain::WritePasswordJob job(serviceName());
    job.setKey(key);
    job.setTextData(value);
    co_await finish(job);
    if (job.error() != QKeychain::NoError)
        throw failure(job, u"write"_s);
}

QCoro::Task<std::optional<QString>> KeychainStore::read(QString key)
{
    QKeychain::ReadPasswordJob job(serviceName());
    job.setKey(key);
    co_await finish(job);
    if (job.error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job.error() != QKeychain::NoError)
        throw failure(job, u"read"_s);
    co_return job.textData();
}

QCoro::Task<void> KeychainStore::remove(QString key)
{
    QKeychain::DeletePasswordJob job(serviceName());
    job.setKey(key);
    co_await finish(job);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        throw failure(job, u"delete"_s);
}

QCoro::Task<bool> KeychainStore::contains(QString key)
{
#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
    const std::optional<bool> found = co_await searchSecretService(key);
    if (found)
        co_return *found;
#endif
    const std::optional<QString> value = co_await read(key);
    co_return value.has_value();
}
