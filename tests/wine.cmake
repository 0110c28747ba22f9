# Windows tests run under Wine in one private prefix. This file alone decides which loader runs
# which architecture: the 64-bit loader always (it makes the prefix too); the 32-bit one only
# where this machine's kernel runs 32-bit programs. Where a loader cannot run, its tests are
# reported by ctest as skipped, with the reason in their output.

set(RK_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(rk_wine_skip_code 77)

find_program(RK_WINE64_LOADER NAMES wine64 PATHS /usr/lib/wine NO_CACHE)
set(RK_WINE32_LOADER /usr/lib/wine/wine)

# Asked once per configuration: does the loader start at all?
function(rk_probe_wine_loader loader out_reason)
  if(NOT loader OR NOT EXISTS "${loader}")
    set(${out_reason} "no Wine loader is installed (${loader})" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND "${loader}" --version RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET
                  TIMEOUT 30)
  if(rc EQUAL 0)
    set(${out_reason} "" PARENT_SCOPE)
  else()
    # Typically a kernel that refuses 32-bit programs ("Exec format error").
    set(${out_reason} "this machine cannot start ${loader} (\"${loader} --version\" fails)"
        PARENT_SCOPE)
  endif()
endfunction()

rk_probe_wine_loader("${RK_WINE64_LOADER}" rk_wine64_skip)
rk_probe_wine_loader("${RK_WINE32_LOADER}" rk_wine32_skip)
if(rk_wine64_skip)
  set(rk_wine32_skip "${rk_wine64_skip}")  # no prefix without the 64-bit loader
endif()

foreach(arch 32 64)
  if(rk_wine${arch}_skip)
    message(NOTICE "Windows tests of win${arch} skipped: ${rk_wine${arch}_skip}")
  endif()
endforeach()

if(NOT rk_wine64_skip)
  add_test(NAME wine_prefix
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/make_wine_prefix.sh ${RK_WINE_PREFIX} ${RK_WINE64_LOADER})
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 600)
endif()

# rk_add_wine_test(NAME <name> BUILD_DIR <build/win32|build/win64> COMMAND <cmd...>
#                  [ENVIRONMENT <VAR=value...>])
# Runs COMMAND on Linux with RK_WINE_LOADER naming the loader for the build's architecture (the
# command starts the Windows program through it), and WINEPREFIX set.
function(rk_add_wine_test)
  cmake_parse_arguments(ARG "" "NAME;BUILD_DIR" "COMMAND;ENVIRONMENT" ${ARGN})
  get_filename_component(arch ${ARG_BUILD_DIR} NAME)
  if(arch STREQUAL "win32")
    set(loader ${RK_WINE32_LOADER})
    set(skip "${rk_wine32_skip}")
  else()
    set(loader ${RK_WINE64_LOADER})
    set(skip "${rk_wine64_skip}")
  endif()
  if(skip)
    add_test(NAME ${ARG_NAME}
      COMMAND sh -c "echo \"skipped: $1\"; exit ${rk_wine_skip_code}" sh "${skip}")
    set_tests_properties(${ARG_NAME} PROPERTIES SKIP_RETURN_CODE ${rk_wine_skip_code})
    return()
  endif()
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_COMMAND})
  set_tests_properties(${ARG_NAME} PROPERTIES
    FIXTURES_REQUIRED wine_prefix
    RESOURCE_LOCK wine
    TIMEOUT 600
    ENVIRONMENT "RK_WINE_LOADER=${loader};WINELOADER=${loader};WINEPREFIX=${RK_WINE_PREFIX};WINEDEBUG=-all;${ARG_ENVIRONMENT}")
endfunction()
