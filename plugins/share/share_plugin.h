#pragma once

#include "common/plugin_export.h"

#include <engine/embedder.h>

// Sharing: registers its channel; every call answers "unavailable" on this platform.
#define SHARE_PLUGIN_NAME "SharePlugin"

#ifdef __cplusplus
extern "C" {
#endif

ZUNO_PLUGIN_EXPORT void SharePluginRegister(ZunoPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
