#pragma once

// What the stand-in plug-ins call on the stand-in engine: a record of each registration.

#include <engine/embedder.h>

#ifdef __cplusplus
extern "C" {
#endif

ENGINE_EXPORT void ZunoStandInPluginRegistered(const char *entry, ZunoPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
