/*
 * Registers the deep-links channel with the shared handler that refuses every call.
 */
#include "deep_links/deep_links_plugin.h"

#include "common/channels.h"
#include "common/unavailable_plugin.h"

void DeepLinksPluginRegister(ZunoPluginRegistrarRef registrar)
{
    plugins::registerUnavailable(registrar, plugins::channels::deepLinks);
}
