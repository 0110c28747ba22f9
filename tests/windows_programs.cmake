# Test programs of the Windows build. They are cross-built here and run on Linux under Wine by
# the Linux build's ctest (tests/wine.cmake); GoogleTest is built from Debian's sources with the
# cross compiler.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_executable(win32_gdi_test tests/control/platform/win32_gdi_test.cpp)
target_include_directories(win32_gdi_test PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(win32_gdi_test PRIVATE rk_win32_gdi gtest gtest_main)
set_target_properties(win32_gdi_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
