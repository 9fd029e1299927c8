#pragma once

#include <engine/embedder.h>

#ifdef __cplusplus
extern "C" {
#endif

// Registers the ten plug-ins with engine, one after the other in their fixed order: deep links,
// file selector, Firebase auth, Firebase core, web view, secure storage, geolocation, permissions,
// share, URL launcher. Without an engine nothing is registered.
void RegisterAllPlugins(ZunoEngineRef engine);

#ifdef __cplusplus
}
#endif
