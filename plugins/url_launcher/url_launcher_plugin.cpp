/*
 * Serves the url launcher channel's single launch method. The text is checked first, and only a
 * passing address goes to QDesktopServices::openUrl.
 */
#include "url_launcher/url_launcher_plugin.h"

#include "common/channels.h"

#include <engine/plugin_registrar.h>

#include <QDesktopServices>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

const QString channelName = QString::fromLatin1(plugins::channels::urlLauncher);

// A file: address or another program's scheme would hand whatever the text names to the system.
QUrl launchableUrl(const QString &text)
{
    // StrictMode rejects malformed text instead of repairing it. Relative addresses such as
    // "/page" are refused because they name no scheme.
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || url.isRelative())
        throw engine::PlatformException(u"invalid_url"_s,
                                        u"Not a valid address"_s);
    const QString scheme = url.scheme();
    // mailto returns before the host check, because "mailto:a@b" has no host.
    if (scheme == u"mailto")
        return url;
    // file, ftp and any custom scheme are refused here.
    if (scheme != u"http" && scheme != u"https")
        throw engine::PlatformException(u"unsupported_scheme"_s,
                                        u"Addresses with the scheme \""_s + scheme
                                            + u"\" are not opened"_s);
    // "http:page" has a scheme and is not relative, but it has no host, so it ends here.
    if (url.host().isEmpty())
        throw engine::PlatformException(u"invalid_url"_s,
                                        u"The address has no host"_s);
    return url;
}

QCoro::Task<QVariant> handle(QString method, QVariantMap args)
{
    if (method != QLatin1StringView(protocol::urlLauncher::launch))
        throw engine::MissingPluginException(channelName, method);
    // A missing url argument becomes an empty string, which fails as invalid_url.
    const QUrl url = launchableUrl(args.value(QString::fromLatin1(protocol::urlLauncher::url)).toString());
    // The bool that openUrl returns goes back to the app as the answer.
    co_return QDesktopServices::openUrl(url);
}

} // namespace

void UrlLauncherPluginRegister(ZunoPluginRegistrarRef registrar)
{
    if (auto *r = engine::PluginRegistrar::fromRef(registrar))
        r->setMessageHandler(channelName, handle);
}
