#pragma once

#include <engine/embedder.h>

namespace plugins {

// Installs a handler on channel that answers every call with PlatformException code "unavailable".
// Without a registrar it does nothing.
void registerUnavailable(ZunoPluginRegistrarRef registrar, const char *channel);

} // namespace plugins
