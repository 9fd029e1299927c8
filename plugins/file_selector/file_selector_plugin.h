#pragma once

#include "common/plugin_export.h"

#include <engine/embedder.h>

// File selection dialogs: registers its channel; every call answers "unavailable" on this platform.
#define FILE_SELECTOR_PLUGIN_NAME "FileSelectorPlugin"

#ifdef __cplusplus
extern "C" {
#endif

ZUNO_PLUGIN_EXPORT void FileSelectorPluginRegister(ZunoPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
