/*
 * Registers the permissions channel with the shared handler that refuses every call.
 */
#include "permissions/permissions_plugin.h"

#include "common/channels.h"
#include "common/unavailable_plugin.h"

void PermissionsPluginRegister(ZunoPluginRegistrarRef registrar)
{
    plugins::registerUnavailable(registrar, plugins::channels::permissions);
}
