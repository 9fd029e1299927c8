#pragma once

// The C interface a host uses to embed the engine. Plain C, opaque handles; every call is made on
// the UI thread. Texts are UTF-8.

#include "engine/export.h"

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZunoEngine *ZunoEngineRef;
typedef struct ZunoViewController *ZunoViewControllerRef;
typedef struct ZunoView *ZunoViewRef;
typedef struct ZunoPluginRegistrar *ZunoPluginRegistrarRef;

// A native window: an HWND on Windows, the Qt window id (WId) where Qt does the windowing.
typedef uintptr_t ZunoNativeWindow;

// A monitor: an HMONITOR on Windows, a QScreen pointer where Qt does the windowing; NULL is the primary one.
typedef void *ZunoMonitor;

// What the engine runs. Relative paths are taken relative to the folder of the running executable.
// The engine copies everything it needs during ZunoViewControllerCreate.
typedef struct {
    const char *assets_path;      // the assets folder; its "fonts" subfolder is loaded at start
    const char *icu_data_path;    // ICU data file (Qt carries its own ICU, so it need not exist)
    const char *app_library_path; // the application library exporting ZUNO_APP_ENTRY_SYMBOL
    int entrypoint_argc;
    const char *const *entrypoint_argv; // handed to the entry point as they are, in order
} ZunoEngineProject;

// Creates the engine (and a QApplication when none exists), loads the application library and makes
// a view of width x height physical pixels. The entry point runs on the next turn of the event loop.
// Never NULL: a controller whose engine could not be made answers NULL for its engine and view
// (the reason is written to stderr).
ENGINE_EXPORT ZunoViewControllerRef ZunoViewControllerCreate(int width, int height,
                                                             const ZunoEngineProject *project);

// Destroys the view (with the app's content) and the engine; the plug-ins' handlers go with it.
ENGINE_EXPORT void ZunoViewControllerDestroy(ZunoViewControllerRef controller);

ENGINE_EXPORT ZunoEngineRef ZunoViewControllerGetEngine(ZunoViewControllerRef controller);
ENGINE_EXPORT ZunoViewRef ZunoViewControllerGetView(ZunoViewControllerRef controller);

// Asks for a new frame of the view, drawn even while the host window is still hidden.
ENGINE_EXPORT void ZunoViewControllerForceRedraw(ZunoViewControllerRef controller);

// Offers a message of the host's top-level window to the engine first. True when the engine handled
// it, with its answer in *result; false means the host handles it (always false under Qt windowing;
// in a Win32 host, true when one of Qt's native event filters took it).
ENGINE_EXPORT bool ZunoViewControllerHandleTopLevelWindowMessage(ZunoViewControllerRef controller,
                                                                 ZunoNativeWindow window,
                                                                 uint32_t message, uintptr_t wparam,
                                                                 intptr_t lparam, intptr_t *result);

// The view's native window, for the host to make it the child of its own window. On Windows it is a
// child window of the engine's that the view always fills.
ENGINE_EXPORT ZunoNativeWindow ZunoViewGetNativeWindow(ZunoViewRef view);

typedef void (*ZunoFrameCallback)(void *user_data);

// Runs callback once, after the next frame of the view that shows the app's content. A second call
// before that frame replaces the first callback.
ENGINE_EXPORT void ZunoEngineSetNextFrameCallback(ZunoEngineRef engine, ZunoFrameCallback callback,
                                                  void *user_data);

// Loads the fonts of the assets folder that are not loaded yet.
ENGINE_EXPORT void ZunoEngineReloadSystemFonts(ZunoEngineRef engine);

// The registrar for a plug-in's registration name (the same one for the same name), or NULL
// without an engine. It lives as long as the engine.
ENGINE_EXPORT ZunoPluginRegistrarRef ZunoEngineGetPluginRegistrar(ZunoEngineRef engine,
                                                                  const char *plugin_name);

// The monitor's DPI: 96 at 100 % scaling. On Windows it is asked of the system, so the answer holds
// before the engine or any Qt object exists.
ENGINE_EXPORT uint32_t ZunoGetDpiForMonitor(ZunoMonitor monitor);

// Resynchronises the engine's output streams after the host has pointed stdout/stderr elsewhere.
ENGINE_EXPORT void ZunoResyncOutputStreams(void);

#ifdef __cplusplus
}
#endif
