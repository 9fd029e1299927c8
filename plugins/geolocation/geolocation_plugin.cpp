/*
 * Registers the geolocation channel with the shared handler that refuses every call.
 */
#include "geolocation/geolocation_plugin.h"

#include "common/channels.h"
#include "common/unavailable_plugin.h"

void GeolocationPluginRegister(ZunoPluginRegistrarRef registrar)
{
    plugins::registerUnavailable(registrar, plugins::channels::geolocation);
}
