#include "recording_url_launcher.h"

#include <engine/channel.h>

namespace TestSupport {

namespace {

engine::MethodChannel channel()
{
    return engine::MethodChannel(QStringLiteral("vantry/url_launcher"));
}

QCoro::Task<QVariant> record(QString method, QVariantMap args)
{
    if (method != u"launch")
        throw engine::MissingPluginException(channel().name(), method);
    launchedUrls() << args.value(QStringLiteral("url")).toString();
    co_return false;
}

QCoro::Task<QVariant> fail(QString, QVariantMap)
{
    throw engine::PlatformException(QStringLiteral("no_app"), QStringLiteral("Nothing can open the address"));
    co_return QVariant();
}

} // namespace

QStringList &launchedUrls()
{
    static QStringList urls;
    return urls;
}

void installRecordingUrlLauncher()
{
    launchedUrls().clear();
    channel().setMethodCallHandler(&record);
}

void installFailingUrlLauncher()
{
    channel().setMethodCallHandler(&fail);
}

void removeUrlLauncher()
{
    channel().setMethodCallHandler({});
}

} // namespace TestSupport
