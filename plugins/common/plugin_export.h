#pragma once

// Marks a plug-in's registration entry point, the one symbol its library exports.
// On Windows a caller declares it without dllimport: a call then goes through the import library's
// stub for a plug-in library and straight to the code for a plug-in linked into the executable
// (ZUNO_PLUGIN_STATIC), so one header serves both bindings.
#if defined(_WIN32)
#  if defined(ZUNO_PLUGIN_BUILD) && !defined(ZUNO_PLUGIN_STATIC)
#    define ZUNO_PLUGIN_EXPORT __declspec(dllexport)
#  else
#    define ZUNO_PLUGIN_EXPORT
#  endif
#else
#  define ZUNO_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif
