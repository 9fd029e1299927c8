/*
 * Marks the toolkit's public classes and functions as exported while building its shared library
 * (ZUNO_TOOLKIT_BUILD on Windows) and imported by code that uses it.
 */
#pragma once

#if defined(_WIN32)
#  if defined(ZUNO_TOOLKIT_BUILD)
#    define TOOLKIT_EXPORT __declspec(dllexport)
#  else
#    define TOOLKIT_EXPORT __declspec(dllimport)
#  endif
#else
/* Default visibility keeps these symbols exported even if the build hides all others. */
#  define TOOLKIT_EXPORT __attribute__((visibility("default")))
#endif
