/*
 * Hands the share channel name to the shared unavailable-plugin registration.
 */
#include "share/share_plugin.h"

#include "common/channels.h"
#include "common/unavailable_plugin.h"

void SharePluginRegister(ZunoPluginRegistrarRef registrar)
{
    plugins::registerUnavailable(registrar, plugins::channels::share);
}
