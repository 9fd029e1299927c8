#pragma once

#include "common/plugin_export.h"

#include <engine/embedder.h>

// Geolocation: registers its channel; every call answers "unavailable" on this platform.
#define GEOLOCATION_PLUGIN_NAME "GeolocationPlugin"

#ifdef __cplusplus
extern "C" {
#endif

ZUNO_PLUGIN_EXPORT void GeolocationPluginRegister(ZunoPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
