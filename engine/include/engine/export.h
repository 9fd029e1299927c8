/*
 * Exports engine symbols when building on Windows, imports them otherwise there.
 */
#pragma once

#if defined(_WIN32)
#  if defined(ZUNO_ENGINE_BUILD)
#    define ENGINE_EXPORT __declspec(dllexport)
#  else
#    define ENGINE_EXPORT __declspec(dllimport)
#  endif
#else
#  define ENGINE_EXPORT __attribute__((visibility("default")))
#endif
