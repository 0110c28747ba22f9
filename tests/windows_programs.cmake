# Test programs of the Windows build. They are cross-built here and run on Linux under Wine by
# the Linux build's ctest (tests/wine.cmake); GoogleTest is built from Debian's sources with the
# cross compiler.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# rk_add_windows_test(NAME SOURCES... LIBS libs...): build/winNN/tests/NAME.exe
function(rk_add_windows_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} gtest gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endfunction()

rk_add_windows_test(win32_gdi_test
  SOURCES tests/control/win32/win32_gdi_test.cpp LIBS rk_win32_gdi)
rk_add_windows_test(win32_splitter_files_test
  SOURCES tests/control/win32/win32_splitter_files_test.cpp LIBS rk_win32_splitter_files)
rk_add_windows_test(win32_timer_test
  SOURCES tests/control/win32/win32_timer_test.cpp LIBS rk_win32_timer)
rk_add_windows_test(win32_raster_surface_test
  SOURCES tests/control/win32/win32_raster_surface_test.cpp LIBS rk_win32_surfaces)
# The control library as a host meets it; the library is found beside the program's folder.
rk_add_windows_test(win32_lazy_walk_differential_test
  SOURCES tests/control/win32/win32_lazy_walk_differential_test.cpp
  LIBS rk_control rk_win32_control_platform)
rk_add_windows_test(win32_com_control_test
  SOURCES tests/library/win32/win32_com_control_test.cpp
  LIBS rk_com_interfaces_win32 ole32 oleaut32 uuid comctl32 user32 gdi32 windowscodecs)
add_dependencies(win32_com_control_test RKAnimate2)
include(${CMAKE_CURRENT_LIST_DIR}/library/com/win32_programs.cmake)
