#pragma once

#include "common/plugin_export.h"

#include <engine/embedder.h>

// Firebase core: registers its channel; every call answers "unavailable" on this platform.
#define FIREBASE_CORE_PLUGIN_NAME "FirebaseCorePlugin"

#ifdef __cplusplus
extern "C" {
#endif

ZUNO_PLUGIN_EXPORT void FirebaseCorePluginRegister(ZunoPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
