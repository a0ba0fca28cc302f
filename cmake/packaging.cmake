# What an installed tree holds and how hosts find it: the plug-in and the host library
# with versions and SONAMEs, the headers a host compiles against, the program, a CMake
# package (imported targets mp4demux::host and mp4demux::plugin), a pkg-config file,
# the licence and documents, and a Debian package built by CPack.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MP4DEMUX_HEADER_DIR ${CMAKE_INSTALL_INCLUDEDIR}/mp4demux)
set(MP4DEMUX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/mp4demux)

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
  install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

file(GLOB installed_host_headers ${PROJECT_SOURCE_DIR}/host/*.h)
install(FILES ${installed_host_headers} DESTINATION ${MP4DEMUX_HEADER_DIR}/host)
# Every header of plugin/ is for hosts but the plug-in's own (entry points, exports, the
# facts it derives) and the umbrella header,
# which goes to the top.
file(GLOB installed_plugin_headers ${PROJECT_SOURCE_DIR}/plugin/*.h)
list(REMOVE_ITEM installed_plugin_headers ${PROJECT_SOURCE_DIR}/plugin/entry_points.h
     ${PROJECT_SOURCE_DIR}/plugin/exports.h ${PROJECT_SOURCE_DIR}/plugin/mp4demux.h
     ${PROJECT_SOURCE_DIR}/plugin/file_facts.h)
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
# installed under any prefix.
file(RELATIVE_PATH MP4DEMUX_PC_TO_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
configure_file(cmake/mp4demux.pc.in mp4demux.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/mp4demux.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES LICENSE CHANGELOG.md README.md docs/host-guide.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_PACKAGE_NAME mp4demux)
set(CPACK_PACKAGE_VENDOR "mp4demux developers")
set(CPACK_PACKAGE_CONTACT "mp4demux developers <mp4demux@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Demultiplexer plug-in for MP4, QuickTime and 3GPP files, with its host kit")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A shlibs file and the ldconfig trigger, so installing and removing keeps the
# linker cache right.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_GENERATOR DEB)
include(CPack)
