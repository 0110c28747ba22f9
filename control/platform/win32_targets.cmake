# The control's Windows platform and the Windows control library: the Windows build's part of
# control/platform.

add_library(rk_win32_gdi STATIC ${CMAKE_CURRENT_LIST_DIR}/win32_gdi.cpp)
target_include_directories(rk_win32_gdi PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(rk_win32_gdi PUBLIC gdi32)
# Surfaces on DIB sections: the same surface code as on Linux, over the real gdi32.
add_library(rk_win32_surfaces STATIC ${CMAKE_CURRENT_LIST_DIR}/raster_surface.cpp)
target_link_libraries(rk_win32_surfaces PUBLIC rk_win32_gdi rk_picture_decoders)
# The module the code is linked into (its folder, its window classes).
add_library(rk_win32_module STATIC ${CMAKE_CURRENT_LIST_DIR}/win32_module.cpp)
target_include_directories(rk_win32_module PUBLIC ${PROJECT_SOURCE_DIR})
add_library(rk_win32_splitter_files STATIC ${CMAKE_CURRENT_LIST_DIR}/win32_splitter_files.cpp)
target_link_libraries(rk_win32_splitter_files PUBLIC rk_win32_module)
add_library(rk_win32_timer STATIC ${CMAKE_CURRENT_LIST_DIR}/win32_timer.cpp)
target_link_libraries(rk_win32_timer PUBLIC rk_win32_module)

# The type library of this architecture, from the same interface description as on Linux.
set(rk_idl ${PROJECT_SOURCE_DIR}/control/com/rk_animate2.idl)
find_program(RK_WIDL NAMES ${RK_MINGW_ARCH}-w64-mingw32-widl REQUIRED)
find_path(RK_WINE_IDL_DIR oaidl.idl PATHS /usr/include PATH_SUFFIXES wine/wine/windows
  NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(RK_STDOLE2_DIR stdole2.tlb
  PATHS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/i386-linux-gnu/wine/i386-windows
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
if(RK_MINGW_ARCH STREQUAL "x86_64")
  set(rk_widl_arch --win64)
else()
  set(rk_widl_arch --win32)
endif()
set(rk_com_dir ${CMAKE_BINARY_DIR}/com)
file(MAKE_DIRECTORY ${rk_com_dir})
set(RK_COM_TYPE_LIBRARY ${rk_com_dir}/RKAnimate2.tlb)
add_custom_command(OUTPUT ${RK_COM_TYPE_LIBRARY}
  COMMAND ${RK_WIDL} ${rk_widl_arch} -t -I ${RK_WINE_IDL_DIR} -L ${RK_STDOLE2_DIR}
          -o ${RK_COM_TYPE_LIBRARY} ${rk_idl}
  DEPENDS ${rk_idl}
  COMMENT "Compiling the type library RKAnimate2.tlb (${RK_MINGW_ARCH})")

# The resources as files and the script that embeds them, written by a small program built for
# the build machine from the same resource data the Linux library carries.
find_program(RK_HOST_CXX NAMES g++ c++ REQUIRED)
set(rk_writer_sources
  ${CMAKE_CURRENT_LIST_DIR}/win32_resources_writer.cpp
  ${PROJECT_SOURCE_DIR}/control/com/library_resources.cpp
  ${PROJECT_SOURCE_DIR}/control/com/toolbox_bitmap.cpp
  ${PROJECT_SOURCE_DIR}/control/com/version_resource.cpp)
set(rk_writer ${rk_com_dir}/rk_win32_resources_writer)
add_custom_command(OUTPUT ${rk_writer}
  COMMAND ${RK_HOST_CXX} -std=c++20 -O1 -I${PROJECT_SOURCE_DIR} ${rk_writer_sources} -o ${rk_writer}
  DEPENDS ${rk_writer_sources}
  COMMENT "Building the resource writer for the build machine")
set(RK_COM_RESOURCE_SCRIPT ${rk_com_dir}/resources.rc)
add_custom_command(OUTPUT ${RK_COM_RESOURCE_SCRIPT}
  COMMAND ${rk_writer} ${RK_COM_TYPE_LIBRARY} ${rk_com_dir}
  DEPENDS ${rk_writer} ${RK_COM_TYPE_LIBRARY}
  COMMENT "Writing the library's resources")
add_custom_target(rk_com_resources_win32 DEPENDS ${RK_COM_RESOURCE_SCRIPT})

# The interfaces of the type library as C++ declarations, written by widl from the same interface
# description: the control implements them and C++ hosts call them.
set(RK_COM_INTERFACE_HEADER ${rk_com_dir}/rk_animate2.h)
add_custom_command(OUTPUT ${RK_COM_INTERFACE_HEADER}
  COMMAND ${RK_WIDL} ${rk_widl_arch} -h -I ${RK_WINE_IDL_DIR} -L ${RK_STDOLE2_DIR}
          -o ${RK_COM_INTERFACE_HEADER} ${rk_idl}
  DEPENDS ${rk_idl}
  COMMENT "Writing the interface header rk_animate2.h (${RK_MINGW_ARCH})")
add_custom_target(rk_com_interface_header_win32 DEPENDS ${RK_COM_INTERFACE_HEADER})
add_library(rk_com_interfaces_win32 INTERFACE)
target_include_directories(rk_com_interfaces_win32 INTERFACE ${rk_com_dir})
add_dependencies(rk_com_interfaces_win32 rk_com_interface_header_win32)

# The control's whole Windows platform, and its window.
add_library(rk_win32_control_platform STATIC
  ${CMAKE_CURRENT_LIST_DIR}/win32_control_platform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32_control_window.cpp)
target_link_libraries(rk_win32_control_platform PUBLIC rk_win32_surfaces rk_win32_timer
  rk_win32_splitter_files rk_picture_decoders comctl32 user32 gdi32)

# The control as an ActiveX control: RKAnimate2.ocx, exporting the four entry points by the
# ordinals of its .def file, with the type library and the other resources embedded.
set(rk_def_file ${CMAKE_CURRENT_LIST_DIR}/win32_rkanimate2.def)
add_library(RKAnimate2 SHARED
  ${CMAKE_CURRENT_LIST_DIR}/win32_com_control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32_com_ole_embedding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32_com_exports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32_com_identifiers.cpp
  ${rk_def_file}
  ${RK_COM_RESOURCE_SCRIPT})
add_dependencies(RKAnimate2 rk_com_resources_win32)
target_link_libraries(RKAnimate2 PRIVATE rk_com_interfaces_win32 rk_control rk_com_dispatch
  rk_win32_control_platform rk_com_registration_records ole32 oleaut32 uuid comctl32 user32
  gdi32 advapi32)
set_target_properties(RKAnimate2 PROPERTIES PREFIX "" SUFFIX ".ocx" LINK_DEPENDS ${rk_def_file})
target_link_options(RKAnimate2 PRIVATE -static)
if(RK_MINGW_ARCH STREQUAL "i686")
  target_link_options(RKAnimate2 PRIVATE -Wl,--enable-stdcall-fixup)
endif()
