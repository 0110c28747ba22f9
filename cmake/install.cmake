# Installing the control on Linux (`cmake --install BUILD --prefix P`) and packaging that tree as a
# tarball and a Debian package (cpack). Layout under P, ARCH the multiarch folder (x86_64-linux-gnu)
# where the system has one:
#   lib/ARCH/rkanimate2/  RKAnimate2.ocx, and rkplay with the sample beside it (links into
#                         share/), as rkplay uses the library beside its own file
#   bin/                  RKUninstall, and rkplay as a link to the one above
#   include/rkanimate2/rkanimate2.h and the headers it includes: everything a host compiles with
#   share/rkanimate2/sample.gif
#   share/RKAnimate2/classes.reg  the registration, read by hosts when share/ is a data folder
#                                 of XDG_DATA_DIRS (/usr/share, /usr/local/share)
#   lib/ARCH/pkgconfig/rkanimate2.pc, lib/ARCH/cmake/RKAnimate2/: where hosts find the headers
#   share/man/man1/, share/doc/rkanimate2/: the manual pages, copyright and changelog
# Every path a file holds is relative to the file itself, so the tree works wherever it is put;
# only the Debian package's .pc file names /usr, which pkg-config then leaves out of the flags.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The package's version is the one the library's version block carries.
file(STRINGS ${PROJECT_SOURCE_DIR}/library/com/version_resource.h rk_version_line
  REGEX "kProductVersion = ")
if(NOT rk_version_line MATCHES "{([0-9]+), ([0-9]+), ([0-9]+), [0-9]+}")
  message(FATAL_ERROR "No product version in library/com/version_resource.h")
endif()
set(RK_PACKAGE_VERSION ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3})

# The control is loaded with dlopen, never linked: it stays in a folder of its own, off the
# linker's path, with the programs that look for it beside themselves.
# The library and the files that name it are architecture-dependent, so they go to the multiarch
# folder, where pkg-config and find_package look and which is off ldconfig's list.
set(rk_install_arch_dir ${CMAKE_INSTALL_LIBDIR})
if(CMAKE_LIBRARY_ARCHITECTURE AND CMAKE_INSTALL_LIBDIR STREQUAL "lib")
  string(APPEND rk_install_arch_dir /${CMAKE_LIBRARY_ARCHITECTURE})
endif()
set(RK_INSTALL_ARCH_DIR ${rk_install_arch_dir} CACHE INTERNAL "lib/ARCH below the install prefix")
set(rk_install_private_dir ${rk_install_arch_dir}/rkanimate2)
set(rk_install_include_dir ${CMAKE_INSTALL_INCLUDEDIR})
set(rk_install_data_dir ${CMAKE_INSTALL_DATADIR}/rkanimate2)
set(rk_install_registration_dir ${CMAKE_INSTALL_DATADIR}/RKAnimate2)
set(rk_install_pkgconfig_dir ${rk_install_arch_dir}/pkgconfig)
set(rk_install_cmake_dir ${rk_install_arch_dir}/cmake/RKAnimate2)

# The host headers, written at build time from the ones in the tree (cmake/public_headers.cmake).
set(rk_public_headers ${CMAKE_BINARY_DIR}/public-headers/rkanimate2)
add_custom_command(OUTPUT ${rk_public_headers}/rkanimate2.h
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DENTRY=library/posix/posix_com_rkanimate2.h -DOUTPUT_DIR=${rk_public_headers}
          -DDEPFILE=${CMAKE_BINARY_DIR}/public-headers.d
          -P ${PROJECT_SOURCE_DIR}/cmake/public_headers.cmake
  DEPFILE ${CMAKE_BINARY_DIR}/public-headers.d
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/public_headers.cmake
          ${PROJECT_SOURCE_DIR}/library/posix/posix_com_rkanimate2.h
  COMMENT "Writing the host headers")
add_custom_target(rk_public_headers ALL DEPENDS ${rk_public_headers}/rkanimate2.h)

# Relative links, made at configure time and installed as links.
function(rk_relative_link link from_dir to_file)
  file(RELATIVE_PATH target /prefix/${from_dir} /prefix/${to_file})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links/${from_dir})
  file(CREATE_LINK ${target} ${CMAKE_BINARY_DIR}/install-links/${from_dir}/${link} SYMBOLIC)
endfunction()
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR
   IS_ABSOLUTE "${CMAKE_INSTALL_DATADIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  message(FATAL_ERROR "The install folders must be relative to CMAKE_INSTALL_PREFIX")
endif()
rk_relative_link(rkplay ${CMAKE_INSTALL_BINDIR} ${rk_install_private_dir}/rkplay)
rk_relative_link(sample.gif ${rk_install_private_dir} ${rk_install_data_dir}/sample.gif)

install(TARGETS RKAnimate2 LIBRARY DESTINATION ${rk_install_private_dir})
install(TARGETS rkplay RUNTIME DESTINATION ${rk_install_private_dir})
install(FILES ${CMAKE_BINARY_DIR}/install-links/${rk_install_private_dir}/sample.gif
  DESTINATION ${rk_install_private_dir})
install(FILES ${CMAKE_BINARY_DIR}/install-links/${CMAKE_INSTALL_BINDIR}/rkplay
  DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS RKUninstall RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${rk_public_headers} DESTINATION ${rk_install_include_dir})
install(FILES ${CMAKE_BINARY_DIR}/bin/sample.gif DESTINATION ${rk_install_data_dir})

# The registration of the installed library, naming it from the registration's own folder. The
# file belongs to the install: removing the install (dpkg -r) removes the registration with it.
file(RELATIVE_PATH rk_registered_library /prefix/${rk_install_registration_dir}
  /prefix/${rk_install_private_dir}/RKAnimate2.ocx)
set(rk_registration ${CMAKE_BINARY_DIR}/install-package/classes.reg)
add_custom_command(OUTPUT ${rk_registration}
  COMMAND rk_com_registration_writer ${rk_registered_library} ${rk_registration}
  DEPENDS rk_com_registration_writer
  COMMENT "Writing the installed library's registration")
add_custom_target(rk_install_registration ALL DEPENDS ${rk_registration})
install(FILES ${rk_registration} DESTINATION ${rk_install_registration_dir})

# Manual pages, the copyright and the changelog, compressed as Debian keeps them (no name or time
# in the gzip header, so the package is the same at every build).
find_program(RK_GZIP gzip REQUIRED)
set(rk_doc_dir ${CMAKE_BINARY_DIR}/install-doc)
configure_file(${PROJECT_SOURCE_DIR}/cmake/package/changelog.in ${rk_doc_dir}/changelog @ONLY)
set(rk_compressed_docs)
foreach(page ${PROJECT_SOURCE_DIR}/tools/rkplay.1 ${PROJECT_SOURCE_DIR}/uninstall/RKUninstall.1
             ${rk_doc_dir}/changelog)
  get_filename_component(name ${page} NAME)
  add_custom_command(OUTPUT ${rk_doc_dir}/${name}.gz
    COMMAND ${RK_GZIP} -9nc ${page} > ${rk_doc_dir}/${name}.gz
    DEPENDS ${page} VERBATIM)
  list(APPEND rk_compressed_docs ${rk_doc_dir}/${name}.gz)
endforeach()
add_custom_target(rk_install_docs ALL DEPENDS ${rk_compressed_docs})
install(FILES ${rk_doc_dir}/rkplay.1.gz ${rk_doc_dir}/RKUninstall.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/package/copyright ${rk_doc_dir}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/rkanimate2)

# pkg-config: every path from the .pc file's own folder.
file(RELATIVE_PATH rk_pc_to_prefix /prefix/${rk_install_pkgconfig_dir} /prefix)
string(REGEX REPLACE "/$" "" rk_pc_to_prefix "${rk_pc_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/rkanimate2.pc.in
  ${CMAKE_BINARY_DIR}/install-package/rkanimate2.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install-package/rkanimate2.pc
  DESTINATION ${rk_install_pkgconfig_dir})

# The CMake package: every path from the package's own folder.
set(RK_INSTALL_LIBRARY ${rk_install_private_dir}/RKAnimate2.ocx)
set(RK_INSTALL_SAMPLE ${rk_install_data_dir}/sample.gif)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/RKAnimate2Config.cmake.in
  ${CMAKE_BINARY_DIR}/install-package/RKAnimate2Config.cmake
  INSTALL_DESTINATION ${rk_install_cmake_dir}
  PATH_VARS rk_install_include_dir RK_INSTALL_LIBRARY RK_INSTALL_SAMPLE)
# The library is 64-bit x86: the version file turns down a host built for another size.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/install-package/RKAnimate2ConfigVersion.cmake
  VERSION ${RK_PACKAGE_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/install-package/RKAnimate2Config.cmake
              ${CMAKE_BINARY_DIR}/install-package/RKAnimate2ConfigVersion.cmake
  DESTINATION ${rk_install_cmake_dir})

# Packages: `cpack -G "TGZ;DEB"` in the build folder (./dev dist).
set(CPACK_PACKAGE_NAME rkanimate2)
set(CPACK_PACKAGE_VERSION ${RK_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "RKAnimate2 developers")
set(CPACK_PACKAGE_CONTACT "RKAnimate2 developers <rkanimate2@example.invalid>")
# Debian's form: a synopsis of a noun phrase without the package's name or a full stop, then a
# description of whole sentences in lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control library that plays animated GIFs, with a player")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "RKAnimate2.ocx is a COM control library whose control plays animated GIFs in"
  "a host. The rkplay program plays a GIF with it in a window, in the terminal or"
  "to PNG files, and RKUninstall removes the shared files of a family of games."
  "Hosts build against the headers, found through pkg-config (rkanimate2) or"
  "CMake (find_package(RKAnimate2)).")
set(CPACK_GENERATOR "TGZ;DEB")
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME RKAnimate2-linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# rkplay opens SDL2 (and SDL2_ttf for the tool tip) only to show a window, so they are not among
# the libraries dpkg-shlibdeps finds; without them it plays in the terminal or to files.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-2.0-0, libsdl2-ttf-2.0-0, fonts-dejavu-core")
# It opens libpng only to write PNG files, which is what it does where nothing is shown: a
# dependency that dpkg-shlibdeps no longer finds.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpng16-16")
# The tarball holds the tree as it is; the Debian package installs it under /usr (its default),
# and its .pc file names that prefix (cmake/package/deb_prefix.cmake).
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package/deb_prefix.cmake)
set(CPACK_RK_PKGCONFIG_FILE ${rk_install_pkgconfig_dir}/rkanimate2.pc)
include(CPack)
