#include "common/app_launchers.h"

#include "services/app_config.h"

#include <engine/channel.h>

#include <QVariantMap>

using namespace Qt::StringLiterals;

QCoro::Task<void> AppLaunchers::launchVantryPos()
{
    co_await launchUrl(QUrl(AppConfig::posStorePage(), QUrl::StrictMode));
}

QCoro::Task<bool> AppLaunchers::launchUrl(QUrl url)
{
    QVariantMap args;
    args.insert(u"url"_s, url.toString(QUrl::FullyEncoded));
    const QVariant opened = co_await engine::MethodChannel(u"vantry/url_launcher"_s).invoke(u"launch"_s, args);
    co_return opened.toBool();
}
