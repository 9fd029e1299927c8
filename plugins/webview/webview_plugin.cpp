/*
 * Hands the webview channel name to the shared unavailable-plugin registration.
 */
#include "webview/webview_plugin.h"

#include "common/channels.h"
#include "common/unavailable_plugin.h"

void WebviewPluginRegister(ZunoPluginRegistrarRef registrar)
{
    plugins::registerUnavailable(registrar, plugins::channels::webview);
}
