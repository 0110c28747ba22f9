# The Windows build's tools: rkhost.exe, the host program of the control, and the bundled sample
# beside it.

# rkhost loads the control through COM and atl.dll at run time: it links no part of it.
add_executable(rkhost WIN32 ${CMAKE_CURRENT_LIST_DIR}/rkhost_main_win32.cpp)
target_link_libraries(rkhost PRIVATE ole32 oleaut32 uuid shell32 user32 gdi32)
target_link_options(rkhost PRIVATE -static -municode)

# The sample is made by the same generator as on Linux, built for the build machine.
set(rk_sample_maker ${CMAKE_BINARY_DIR}/tools/make_sample_gif)
add_custom_command(OUTPUT ${rk_sample_maker}
  COMMAND ${RK_HOST_CXX} -std=c++20 -O1 ${CMAKE_CURRENT_LIST_DIR}/make_sample_gif.cpp
          -o ${rk_sample_maker}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_sample_gif.cpp
  COMMENT "Building the sample generator for the build machine")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/bin/sample.gif
  COMMAND ${rk_sample_maker} ${CMAKE_BINARY_DIR}/bin/sample.gif
  DEPENDS ${rk_sample_maker}
  COMMENT "Making the sample GIF")
add_custom_target(sample_gif ALL DEPENDS ${CMAKE_BINARY_DIR}/bin/sample.gif)
