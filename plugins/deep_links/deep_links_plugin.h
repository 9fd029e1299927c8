#pragma once

#include "common/plugin_export.h"

#include <engine/embedder.h>

// Deep links (links that open the app): registers its channel; every call answers "unavailable" on this platform.
#define DEEP_LINKS_PLUGIN_NAME "DeepLinksPlugin"

#ifdef __cplusplus
extern "C" {
#endif

ZUNO_PLUGIN_EXPORT void DeepLinksPluginRegister(ZunoPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
