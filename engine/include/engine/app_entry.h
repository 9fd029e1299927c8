#pragma once

// The entry point every application library exports. The engine resolves it by name after loading
// the library and calls it once, on the UI thread, on the first turn of the event loop (so the host
// has registered its plug-ins by then). argv holds the entry-point arguments only (no program name),
// UTF-8, in the host's order, argv[argc] == NULL; the texts are valid during the call only.
// The entry may return before its root widget exists: content may arrive later through
// engine::Binding::runApp.

#if defined(_WIN32)
#  define ENGINE_ENTRY __declspec(dllexport)
#else
#  define ENGINE_ENTRY __attribute__((visibility("default")))
#endif

#define ZUNO_APP_ENTRY_SYMBOL "zuno_app_main"

#ifdef __cplusplus
extern "C" {
#endif

ENGINE_ENTRY void zuno_app_main(int argc, const char *const *argv);

#ifdef __cplusplus
}

namespace engine {
inline constexpr char appEntrySymbol[] = ZUNO_APP_ENTRY_SYMBOL;
using AppEntryFunction = void (*)(int argc, const char *const *argv);
} // namespace engine
#endif
