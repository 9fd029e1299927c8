# Compiles the engine's sources for Windows with the MinGW-w64 compiler, syntax only, against the
# Qt headers of this machine (there is no MinGW build of Qt to link against).
#   cmake -DCOMPILER=... -DSOURCES=a;b -DINCLUDES=x;y [-DWERROR=ON] -P syntax_check.cmake
if(NOT COMPILER OR COMPILER MATCHES "NOTFOUND$")
  message("syntax check skipped: x86_64-w64-mingw32-g++-posix is not installed")
  return()
endif()

set(flags -std=c++20 -fsyntax-only -Wall -Wextra -Wno-attributes
  -DUNICODE -D_UNICODE -DZUNO_ENGINE_BUILD
  -DQT_NO_CAST_FROM_ASCII -DQT_NO_CONTEXTLESS_CONNECT -DQT_USE_QSTRINGBUILDER -DQT_NO_URL_CAST_FROM_STRING)
if(WERROR)
  list(APPEND flags -Werror)
endif()
# The Linux system headers and Qt's Linux platform definitions would shadow the Windows ones.
list(REMOVE_DUPLICATES INCLUDES)
foreach(dir IN LISTS INCLUDES)
  if(dir STREQUAL "/usr/include" OR dir STREQUAL "/usr/local/include" OR dir MATCHES "/mkspecs/")
    continue()
  endif()
  list(APPEND flags "-I${dir}")
endforeach()

set(failed 0)
foreach(source IN LISTS SOURCES)
  execute_process(COMMAND ${COMPILER} ${flags} ${source} RESULT_VARIABLE result)
  if(result EQUAL 0)
    message("ok: ${source}")
  else()
    message("FAILED: ${source}")
    math(EXPR failed "${failed} + 1")
  endif()
endforeach()
if(failed GREATER 0)
  message(FATAL_ERROR "${failed} engine source(s) do not compile for Windows")
endif()
