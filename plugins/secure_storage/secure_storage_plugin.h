#pragma once

#include "common/plugin_export.h"

#include <engine/embedder.h>

// Secure key-value storage on the platform's keychain (Secret Service, Credential Manager).
// Channel "vantry/secure_storage": "write" {key, value}, "read" {key} -> text or an invalid
// QVariant when absent, "delete" {key} (an absent key is not an error).
#define SECURE_STORAGE_PLUGIN_NAME "SecureStoragePlugin"

#ifdef __cplusplus
extern "C" {
#endif

ZUNO_PLUGIN_EXPORT void SecureStoragePluginRegister(ZunoPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
