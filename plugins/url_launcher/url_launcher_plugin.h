#pragma once

#include "common/plugin_export.h"

#include <engine/embedder.h>

// Opens addresses in the user's default application. Channel "vantry/url_launcher": "launch" {url}
// -> whether the system opened it. Only http, https and mailto addresses are opened.
#define URL_LAUNCHER_PLUGIN_NAME "UrlLauncherPlugin"

#ifdef __cplusplus
extern "C" {
#endif

ZUNO_PLUGIN_EXPORT void UrlLauncherPluginRegister(ZunoPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
