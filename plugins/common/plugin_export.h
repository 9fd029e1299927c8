#pragma once

// Marks a plug-in's registration entry point, the one symbol its library exports.
#if defined(_WIN32)
#  if defined(ZUNO_PLUGIN_BUILD)
#    define ZUNO_PLUGIN_EXPORT __declspec(dllexport)
#  else
#    define ZUNO_PLUGIN_EXPORT __declspec(dllimport)
#  endif
#else
#  define ZUNO_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif
