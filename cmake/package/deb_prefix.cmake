# Run by cpack after the tree is installed into its staging folder, before it is packed. The
# Debian package always lives in /usr, so its .pc file names that prefix instead of reaching it
# from its own folder: pkg-config then leaves the system's include folder out of --cflags, and
# paths come out as /usr/..., not /usr/lib/ARCH/pkgconfig/../../../... Other packages keep the
# relative form, which works wherever the tree is unpacked.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(pc_file ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_RK_PKGCONFIG_FILE})
if(NOT EXISTS "${pc_file}")
  message(FATAL_ERROR "The staged package holds no ${CPACK_RK_PKGCONFIG_FILE}")
endif()
file(READ "${pc_file}" text)
string(REGEX REPLACE "(^|\n)prefix=[^\n]*" "\\1prefix=${CPACK_PACKAGING_INSTALL_PREFIX}" text "${text}")
file(WRITE "${pc_file}" "${text}")
