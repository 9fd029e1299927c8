/*
 * Answers the url launcher channel with one of two coroutine handlers. record appends the url
 * argument of each launch to a process-wide list and answers false, while fail throws
 * PlatformException for every call.
 */
#include "recording_url_launcher.h"

#include <engine/channel.h>
#include <protocol/channels.h>

using namespace Qt::StringLiterals;

namespace TestSupport {

namespace {

engine::MessageChannel channel()
{
    return engine::MessageChannel(QString::fromLatin1(protocol::channels::urlLauncher));
}

QCoro::Task<QVariant> record(QString method, QVariantMap args)
{
    if (method != QLatin1StringView(protocol::urlLauncher::launch))
        throw engine::MissingPluginException(channel().name(), method);
    launchedUrls() << args.value(QString::fromLatin1(protocol::urlLauncher::url)).toString();
    co_return false;
}

QCoro::Task<QVariant> fail(QString, QVariantMap)
{
    throw engine::PlatformException(u"no_app"_s, u"Nothing can open the address"_s);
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
    // Each install starts an empty record; removing or switching the handler keeps the list.
    launchedUrls().clear();
    channel().setMessageHandler(&record);
}

void installFailingUrlLauncher()
{
    channel().setMessageHandler(&fail);
}

void removeUrlLauncher()
{
    channel().setMessageHandler({});
}

} // namespace TestSupport
