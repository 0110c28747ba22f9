# Windows tests run under Wine in one private prefix. This file alone decides which loader runs
# which architecture: the 64-bit loader always (it makes the prefix too); the 32-bit one only
# where this machine starts 32-bit programs (natively, or through an emulator that ./dev sets up
# where the kernel refuses them) fast enough for the tests. Where a loader cannot run, its tests
# are reported by ctest as skipped, with the reason in their output.

set(RK_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(rk_wine_skip_code 77)
# A 32-bit program in a ready prefix starts within 1 to 3 s natively or through a good emulator;
# a slow one (Debian 12's own qemu-user) takes a minute, which every test would pay.
set(rk_wine32_probe_seconds 10)

find_program(RK_WINE64_LOADER NAMES wine64 PATHS /usr/lib/wine NO_CACHE)
set(RK_WINE32_LOADER /usr/lib/wine/wine)
set(rk_wine_make_prefix ${CMAKE_CURRENT_LIST_DIR}/make_wine_prefix.sh ${RK_WINE_PREFIX}
    ${RK_WINE64_LOADER} ${RK_WINE32_LOADER})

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

# A real 32-bit Windows program, the prefix's own cmd.exe, under a time limit: an emulator that
# starts the loader but runs Wine too slowly is found here, not by tests that time out. The
# server is started first and stopped after, so that only the 32-bit side is timed. Output goes
# to files, not pipes: the server lives on in the background and would hold a pipe open.
function(rk_probe_wine32_program out_reason)
  set(env ${CMAKE_COMMAND} -E env WINEPREFIX=${RK_WINE_PREFIX} WINEDEBUG=-all)
  set(log ${CMAKE_BINARY_DIR}/wine32-probe.log)
  execute_process(COMMAND ${env} wineserver -p60 OUTPUT_FILE ${log} ERROR_FILE ${log} TIMEOUT 60)
  string(TIMESTAMP start %s)
  execute_process(
    COMMAND ${env} WINELOADER=${RK_WINE32_LOADER} ${RK_WINE32_LOADER}
            "C:\\windows\\syswow64\\cmd.exe" /c exit 7
    RESULT_VARIABLE rc OUTPUT_FILE ${log} ERROR_FILE ${log} TIMEOUT ${rk_wine32_probe_seconds})
  string(TIMESTAMP end %s)
  execute_process(COMMAND ${env} wineserver -k OUTPUT_FILE ${log} ERROR_FILE ${log} TIMEOUT 60)
  math(EXPR seconds "${end} - ${start}")
  if(rc EQUAL 7)
    set(${out_reason} "" PARENT_SCOPE)
    message(STATUS "A 32-bit Windows program under Wine: started and ended within ${seconds} s")
  elseif(seconds GREATER_EQUAL rk_wine32_probe_seconds)
    set(${out_reason} "32-bit programs start too slowly here: cmd.exe under ${RK_WINE32_LOADER} \
did not end within ${rk_wine32_probe_seconds} s (a slow emulator?)" PARENT_SCOPE)
  else()
    set(${out_reason} "${RK_WINE32_LOADER} cannot run a 32-bit Windows program (cmd.exe in the \
tests' prefix ended with \"${rc}\")" PARENT_SCOPE)
  endif()
endfunction()

rk_probe_wine_loader("${RK_WINE64_LOADER}" rk_wine64_skip)
rk_probe_wine_loader("${RK_WINE32_LOADER}" rk_wine32_skip)
if(rk_wine64_skip)
  set(rk_wine32_skip "${rk_wine64_skip}")  # no prefix without the 64-bit loader
else()
  # The prefix is made now (once; the fixture below makes it again if it goes), since the probe
  # runs in it.
  execute_process(COMMAND ${rk_wine_make_prefix} RESULT_VARIABLE rc TIMEOUT 600
                  OUTPUT_FILE ${CMAKE_BINARY_DIR}/wineprefix.log
                  ERROR_FILE ${CMAKE_BINARY_DIR}/wineprefix.log)
  if(NOT rc EQUAL 0)
    message(NOTICE "The Wine prefix for the Windows tests cannot be made (${rc})")
    if(NOT rk_wine32_skip)
      set(rk_wine32_skip "the Wine prefix for the tests cannot be made")
    endif()
  elseif(NOT rk_wine32_skip)
    rk_probe_wine32_program(rk_wine32_skip)
  endif()
endif()

foreach(arch 32 64)
  if(rk_wine${arch}_skip)
    message(NOTICE "Windows tests of win${arch} skipped: ${rk_wine${arch}_skip}")
  endif()
endforeach()

if(NOT rk_wine64_skip)
  add_test(NAME wine_prefix
    COMMAND ${rk_wine_make_prefix})
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 600)
endif()

# rk_wine_loader_of(<build/win32|build/win64> <out>): the loader that runs the build's programs
# here, or nothing where they cannot run.
function(rk_wine_loader_of build_dir out)
  get_filename_component(arch ${build_dir} NAME)
  if(arch STREQUAL "win32" AND NOT rk_wine32_skip)
    set(${out} ${RK_WINE32_LOADER} PARENT_SCOPE)
  elseif(arch STREQUAL "win64" AND NOT rk_wine64_skip)
    set(${out} ${RK_WINE64_LOADER} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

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
