#pragma once

#include "common/plugin_export.h"

#include <engine/embedder.h>

// Permission queries: registers its channel; every call answers "unavailable" on this platform.
#define PERMISSIONS_PLUGIN_NAME "PermissionsPlugin"

#ifdef __cplusplus
extern "C" {
#endif

ZUNO_PLUGIN_EXPORT void PermissionsPluginRegister(ZunoPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
