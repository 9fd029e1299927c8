/*
 * Sends launch requests over the URL launcher's message channel. The channel, method and argument
 * names come from the protocol's constants.
 */
#include "common/app_launchers.h"

#include "services/app_config.h"

#include <engine/channel.h>
#include <protocol/channels.h>

#include <QVariantMap>

namespace {

QString name(const char *text)
{
    return QString::fromLatin1(text);
}

} // namespace

QCoro::Task<void> AppLaunchers::launchVantryPos()
{
    co_await launchUrl(QUrl(AppConfig::posStorePage(), QUrl::StrictMode));
}

QCoro::Task<bool> AppLaunchers::launchUrl(QUrl url)
{
    namespace launcher = protocol::urlLauncher;
    QVariantMap args;
    args.insert(name(launcher::url), url.toString(QUrl::FullyEncoded));
    // The reply is read with toBool, so an empty reply, or any reply that does not convert to
    // true, counts as not opened.
    const QVariant opened =
        co_await engine::MessageChannel(name(protocol::channels::urlLauncher)).invoke(name(launcher::launch), args);
    co_return opened.toBool();
}
