#pragma once

#include "common/plugin_export.h"

#include <engine/embedder.h>

// Firebase authentication: registers its channel; every call answers "unavailable" on this platform.
#define FIREBASE_AUTH_PLUGIN_NAME "FirebaseAuthPlugin"

#ifdef __cplusplus
extern "C" {
#endif

ZUNO_PLUGIN_EXPORT void FirebaseAuthPluginRegister(ZunoPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
