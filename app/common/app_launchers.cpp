#include "common/app_launchers.h"

#include "services/app_config.h"

#include <engine/channel.h>

#include <QUrl>
#include <QVariantMap>

QCoro::Task<void> AppLaunchers::launchVantryPos()
{
    const QUrl url(AppConfig::posStorePage(), QUrl::StrictMode);
    QVariantMap args;
    args.insert(QStringLiteral("url"), url.toString(QUrl::FullyEncoded));
    co_await engine::MethodChannel(QStringLiteral("vantry/url_launcher")).invoke(QStringLiteral("launch"), args);
}
