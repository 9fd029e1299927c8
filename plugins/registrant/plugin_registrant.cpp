/*
 * Hands each plug-in the registrar the engine keeps under that plug-in's name, calling the ten
 * registration functions in a fixed sequence.
 */
#include "registrant/plugin_registrant.h"

#include "deep_links/deep_links_plugin.h"
#include "file_selector/file_selector_plugin.h"
#include "firebase_auth/firebase_auth_plugin.h"
#include "firebase_core/firebase_core_plugin.h"
#include "geolocation/geolocation_plugin.h"
#include "permissions/permissions_plugin.h"
#include "secure_storage/secure_storage_plugin.h"
#include "share/share_plugin.h"
#include "url_launcher/url_launcher_plugin.h"
#include "webview/webview_plugin.h"

void RegisterAllPlugins(ZunoEngineRef engine)
{
    // A null engine registers nothing and asks for no registrar.
    if (!engine)
        return;
    // Each registrar is fetched by the plug-in's name macro just before its register call; a new
    // plug-in needs its header, a line here and its place in the header's order.
    DeepLinksPluginRegister(ZunoEngineGetPluginRegistrar(engine, DEEP_LINKS_PLUGIN_NAME));
    FileSelectorPluginRegister(ZunoEngineGetPluginRegistrar(engine, FILE_SELECTOR_PLUGIN_NAME));
    FirebaseAuthPluginRegister(ZunoEngineGetPluginRegistrar(engine, FIREBASE_AUTH_PLUGIN_NAME));
    FirebaseCorePluginRegister(ZunoEngineGetPluginRegistrar(engine, FIREBASE_CORE_PLUGIN_NAME));
    WebviewPluginRegister(ZunoEngineGetPluginRegistrar(engine, WEBVIEW_PLUGIN_NAME));
    SecureStoragePluginRegister(ZunoEngineGetPluginRegistrar(engine, SECURE_STORAGE_PLUGIN_NAME));
    GeolocationPluginRegister(ZunoEngineGetPluginRegistrar(engine, GEOLOCATION_PLUGIN_NAME));
    PermissionsPluginRegister(ZunoEngineGetPluginRegistrar(engine, PERMISSIONS_PLUGIN_NAME));
    SharePluginRegister(ZunoEngineGetPluginRegistrar(engine, SHARE_PLUGIN_NAME));
    UrlLauncherPluginRegister(ZunoEngineGetPluginRegistrar(engine, URL_LAUNCHER_PLUGIN_NAME));
}
