# One interface target carries the standard, warnings and strict Qt defines; every target links it.
add_library(zuno_common INTERFACE)
target_compile_features(zuno_common INTERFACE cxx_std_20)
# Compiler flags for C and C++ only: a Windows build also compiles resource scripts.
if(MSVC)
  target_compile_options(zuno_common INTERFACE "$<$<COMPILE_LANGUAGE:C,CXX>:/W4;/utf-8;/permissive->"
    "$<$<AND:$<BOOL:${ZUNO_WERROR}>,$<COMPILE_LANGUAGE:C,CXX>>:/WX>")
else()
  target_compile_options(zuno_common INTERFACE "$<$<COMPILE_LANGUAGE:C,CXX>:-Wall;-Wextra;-fvisibility=hidden>"
    "$<$<AND:$<BOOL:${ZUNO_WERROR}>,$<COMPILE_LANGUAGE:C,CXX>>:-Werror>")
endif()
target_compile_definitions(zuno_common INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CONTEXTLESS_CONNECT
  QT_USE_QSTRINGBUILDER
  QT_NO_URL_CAST_FROM_STRING
  QT_FORCE_ASSERTS)

# Qt Test executables: one per file, labelled for CTest, run on the offscreen platform by default.
function(zuno_add_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE zuno_common Qt6::Test ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZUNO_BUNDLE_DIR=${ZUNO_BUNDLE_DIR};ZUNO_SOURCE_DIR=${PROJECT_SOURCE_DIR};${T_ENV}")
endfunction()
