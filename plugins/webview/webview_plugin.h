#pragma once

#include "common/plugin_export.h"

#include <engine/embedder.h>

// Embedded web view: registers its channel; every call answers "unavailable" on this platform.
#define WEBVIEW_PLUGIN_NAME "WebviewPlugin"

#ifdef __cplusplus
extern "C" {
#endif

ZUNO_PLUGIN_EXPORT void WebviewPluginRegister(ZunoPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
