#include "secure_storage/secure_storage_plugin.h"
#include "secure_storage/keychain_store.h"

#include "common/channels.h"

#include <engine/plugin_registrar.h>

namespace {

const QString channelName = QString::fromLatin1(plugins::channels::secureStorage);

QString textArgument(const QVariantMap &args, const QString &name, const QString &method,
                     bool allowEmpty)
{
    const QVariant value = args.value(name);
    if (value.metaType().id() != QMetaType::QString || (!allowEmpty && value.toString().isEmpty()))
        throw engine::PlatformException(QStringLiteral("bad_args"),
                                        QStringLiteral("\"") + method + QStringLiteral("\" needs a")
                                            + (allowEmpty ? QString() : QStringLiteral(" non-empty"))
                                            + QStringLiteral(" text \"") + name + QStringLiteral("\""));
    return value.toString();
}

QCoro::Task<QVariant> handle(QString method, QVariantMap args)
{
    if (method == u"write") {
        const QString key = textArgument(args, QStringLiteral("key"), method, false);
        const QString value = textArgument(args, QStringLiteral("value"), method, true);
        co_await KeychainStore::write(key, value);
        co_return QVariant();
    }
    if (method == u"read") {
        const std::optional<QString> value =
            co_await KeychainStore::read(textArgument(args, QStringLiteral("key"), method, false));
        co_return value ? QVariant(*value) : QVariant();
    }
    if (method == u"delete") {
        co_await KeychainStore::remove(textArgument(args, QStringLiteral("key"), method, false));
        co_return QVariant();
    }
    throw engine::MissingPluginException(channelName, method);
}

} // namespace

void SecureStoragePluginRegister(ZunoPluginRegistrarRef registrar)
{
    if (auto *r = engine::PluginRegistrar::fromRef(registrar))
        r->setMethodCallHandler(channelName, handle);
}
