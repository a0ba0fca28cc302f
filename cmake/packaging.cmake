# What an installed tree holds and how hosts find it: the plug-in and the host library
# with versions and SONAMEs, the headers a host compiles against, the program, a CMake
# package (imported targets mp4demux::host and mp4demux::plugin), a pkg-config file,
# the licence and documents, and a Debian package built by CPack that lintian accepts.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MP4DEMUX_HEADER_DIR ${CMAKE_INSTALL_INCLUDEDIR}/mp4demux)
set(MP4DEMUX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/mp4demux)
# The people who answer for the package, as the project's commits name them.
set(MP4DEMUX_MAINTAINER "Seed 55dd9fc8 maintainers <maintainers@users.noreply.c-seed-55dd9fc8.example>")

# Manual pages and the Debian changelog are installed compressed, without the time
# stamp or file name gzip would otherwise record, so that builds repeat byte for byte.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(mp4demux_compressed_files)
function(mp4demux_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${GZIP_EXECUTABLE} -9nc ${source} > ${output}
    DEPENDS ${source} VERBATIM)
  set(mp4demux_compressed_files ${mp4demux_compressed_files} ${output} PARENT_SCOPE)
endfunction()

# The host library's SONAME changes with the major version; the plug-in carries the
# same numbers, and hosts load it by its unversioned name.
set_target_properties(mp4host PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR} EXPORT_NAME host)
set_target_properties(mp4demux PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR} EXPORT_NAME plugin
  INSTALL_RPATH "$ORIGIN")  # the plug-in finds the host library beside itself

install(TARGETS mp4demux mp4host EXPORT mp4demuxTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${MP4DEMUX_HEADER_DIR})
if(TARGET mp4demux_tool)
  # The program looks for the plug-in in ../lib beside its own directory.
  install(TARGETS mp4demux_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  file(GLOB manual_pages ${PROJECT_SOURCE_DIR}/tools/*.1)
  foreach(page IN LISTS manual_pages)
    get_filename_component(page_name ${page} NAME)
    mp4demux_gzip(${page} ${PROJECT_BINARY_DIR}/man/${page_name}.gz)
    install(FILES ${PROJECT_BINARY_DIR}/man/${page_name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
endif()

file(GLOB installed_host_headers ${PROJECT_SOURCE_DIR}/host/*.h)
install(FILES ${installed_host_headers} DESTINATION ${MP4DEMUX_HEADER_DIR}/host)
# Every header of plugin/ is for hosts but the plug-in's own (entry points, exports, the
# facts and timed facts it derives, its record helpers) and the umbrella header, which
# goes to the top.
file(GLOB installed_plugin_headers ${PROJECT_SOURCE_DIR}/plugin/*.h)
list(REMOVE_ITEM installed_plugin_headers ${PROJECT_SOURCE_DIR}/plugin/entry_points.h
     ${PROJECT_SOURCE_DIR}/plugin/exports.h ${PROJECT_SOURCE_DIR}/plugin/mp4demux.h
     ${PROJECT_SOURCE_DIR}/plugin/file_facts.h ${PROJECT_SOURCE_DIR}/plugin/timed_facts.h
     ${PROJECT_SOURCE_DIR}/plugin/versioned_record.h)
install(FILES ${installed_plugin_headers} DESTINATION ${MP4DEMUX_HEADER_DIR}/plugin)
# The codec tables live in codecs/ below the box readers; hosts include them as
# <info/codec_tags.h>, as they always have.
install(FILES info/media_info_interfaces.h info/media_info_ids.h codecs/codec_tags.h
        DESTINATION ${MP4DEMUX_HEADER_DIR}/info)
install(FILES plugin/mp4demux.h DESTINATION ${MP4DEMUX_HEADER_DIR})

install(EXPORT mp4demuxTargets NAMESPACE mp4demux:: DESTINATION ${MP4DEMUX_CMAKE_DIR})
configure_package_config_file(cmake/mp4demuxConfig.cmake.in ${PROJECT_BINARY_DIR}/mp4demuxConfig.cmake
  INSTALL_DESTINATION ${MP4DEMUX_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/mp4demuxConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/mp4demuxConfig.cmake ${PROJECT_BINARY_DIR}/mp4demuxConfigVersion.cmake
        DESTINATION ${MP4DEMUX_CMAKE_DIR})

# The pkg-config file finds the prefix from its own place, so the tree can be moved or
# installed under any prefix. Installed under any prefix but the system's, its flags
# carry a run path so that hosts start without LD_LIBRARY_PATH; in /usr (the Debian
# package) the linker finds the libraries itself, and a run path into /usr/lib would
# only override the system's search order.
file(RELATIVE_PATH MP4DEMUX_PC_TO_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
set(MP4DEMUX_PC_RPATH " -Wl,-rpath,\${libdir}")
configure_file(cmake/mp4demux.pc.in mp4demux.pc @ONLY)
set(MP4DEMUX_PC_RPATH "")
configure_file(cmake/mp4demux.pc.in system/mp4demux.pc @ONLY)
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\" OR CMAKE_INSTALL_PREFIX STREQUAL \"/\")
    set(mp4demux_pc \"${PROJECT_BINARY_DIR}/system/mp4demux.pc\")
  else()
    set(mp4demux_pc \"${PROJECT_BINARY_DIR}/mp4demux.pc\")
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\" TYPE FILE
       FILES \"\${mp4demux_pc}\")")

# What a Debian package must carry beside the licence: the copyright file (the licence
# in the machine-readable form) and a changelog in Debian's format.
file(READ LICENSE license_text)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright_line "${license_text}")
set(MP4DEMUX_COPYRIGHT "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n+$" "" license_text "${license_text}")
string(REGEX REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " MP4DEMUX_LICENSE_TEXT " ${license_text}")
configure_file(cmake/debian/copyright.in debian/copyright @ONLY)
# Dated by SOURCE_DATE_EPOCH when it is set, as reproducible builds set it.
string(TIMESTAMP MP4DEMUX_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(cmake/debian/changelog.in debian/changelog @ONLY)
mp4demux_gzip(${PROJECT_BINARY_DIR}/debian/changelog ${PROJECT_BINARY_DIR}/debian/changelog.gz)
add_custom_target(mp4demux_compressed ALL DEPENDS ${mp4demux_compressed_files})

install(FILES LICENSE CHANGELOG.md README.md docs/host-guide.md ${PROJECT_BINARY_DIR}/debian/copyright
              ${PROJECT_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# The JSON Schema of the program's --json outputs, where tools that read them find it
# (not under doc/, which a system may leave out).
install(FILES docs/mp4demux.schema.json DESTINATION ${CMAKE_INSTALL_DATADIR}/mp4demux)

set(CPACK_PACKAGE_NAME mp4demux)
set(CPACK_PACKAGE_VENDOR "mp4demux developers")
set(CPACK_PACKAGE_CONTACT "${MP4DEMUX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Demultiplexer plug-in for MP4, QuickTime and 3GPP files, with its host kit")
# The extended description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "mp4demux reads files of the ISO base media family (MP4, M4A, M4V,
QuickTime MOV, 3GP, 3G2) and delivers their video, audio and subtitle samples
with their times to a host application that loads it as a demux plug-in. It
also reports what a file holds: tracks, codecs and their configuration, edit
lists, chapters, tags and the box tree.
.
This package holds the plug-in, the host library, the headers, the CMake and
pkg-config files a host is built with, the host guide with example hosts, and
the mp4demux command-line program, which looks into files through the plug-in.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A shlibs file and the ldconfig trigger, so installing and removing keeps the
# linker cache right.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# The linker cache is kept by dpkg's ldconfig trigger rather than by calls in maintainer
# scripts. CPack writes such scripts for packages with shared libraries unless the
# control files name their own: naming a postinst and a postrm that do not exist keeps
# it from writing them, and nothing is added in their place.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers
    ${PROJECT_BINARY_DIR}/debian/no-scripts/postinst ${PROJECT_BINARY_DIR}/debian/no-scripts/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The binaries are stripped, with their debugging information in a -dbgsym package
# (found by build ID or by the debug link the stripped files carry).
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/repack-dbgsym.cmake)
set(CPACK_GENERATOR DEB)
include(CPack)
