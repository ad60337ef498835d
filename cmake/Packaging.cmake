# SPDX-License-Identifier: GPL-3.0-or-later
# Install rules and the Debian package (cpack -G DEB, or scripts/package).
include(GNUInstallDirs)

set(_programs kelvane kelvane-sim kelvane-access kelvane-cli kelvane-gateway)
set(_installed)
foreach(program IN LISTS _programs)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    list(APPEND _installed ${program})
  endif()
endforeach()
# The trends window's module, loaded by kelvane from there (see src/CMakeLists.txt).
if(TARGET kelvane-trends)
  install(TARGETS kelvane-trends LIBRARY DESTINATION ${KELVANE_TRENDS_INSTALL_DIR})
endif()

set(_data ${PROJECT_SOURCE_DIR}/data)
install(FILES ${_data}/org.kelvane.Kelvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_data}/org.kelvane.Kelvane.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_data}/icons/kelvane.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${_data}/icons/kelvane-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME kelvane.png)
endforeach()

# The site gateway: its service (its own system user, in the serial devices' group) and the commented
# example of its configuration file.
if(TARGET kelvane-gateway)
  install(FILES ${_data}/gateway/kelvane-gateway.service DESTINATION /lib/systemd/system)
  install(FILES ${_data}/gateway/kelvane-gateway.sysusers DESTINATION lib/sysusers.d RENAME kelvane-gateway.conf)
  install(FILES ${_data}/gateway/gateway.conf DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kelvane/examples)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_data}/debian/postinst)
endif()

# Manual pages and the package's changelog, with the version filled in and compressed as Debian
# wants them (gzip -9n: no name, no time stamp, so the package is reproducible).
find_program(KELVANE_GZIP gzip)
set(_gen ${PROJECT_BINARY_DIR}/package)
set(_compressed)
macro(kelvane_gzipped source output destination)
  configure_file(${source} ${_gen}/${output} @ONLY)
  if(KELVANE_GZIP)
    add_custom_command(OUTPUT ${_gen}/${output}.gz
                       COMMAND ${KELVANE_GZIP} -9nf -k ${_gen}/${output}
                       DEPENDS ${_gen}/${output} VERBATIM)
    list(APPEND _compressed ${_gen}/${output}.gz)
    install(FILES ${_gen}/${output}.gz DESTINATION ${destination})
  else()
    install(FILES ${_gen}/${output} DESTINATION ${destination})
  endif()
endmacro()
set(VERSION ${PROJECT_VERSION})
foreach(program IN LISTS _installed)
  if(EXISTS ${_data}/man/${program}.1)
    kelvane_gzipped(${_data}/man/${program}.1 ${program}.1 ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
kelvane_gzipped(${_data}/debian/changelog.in changelog ${CMAKE_INSTALL_DATADIR}/doc/kelvane)
install(FILES ${_data}/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kelvane)
# The user manual that Help → Help (F1) shows, to read in a browser too.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/manual/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kelvane/manual)
add_custom_target(kelvane_package_files ALL DEPENDS ${_compressed})

set(CPACK_PACKAGE_NAME kelvane)
set(CPACK_PACKAGE_VENDOR "Kelvane developers")
set(CPACK_PACKAGE_CONTACT "Kelvane developers <kelvane@kelvane.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Kelvane is free software: GPL-3.0-or-later (it links Qt Charts, which is GPL-3.0). The package
# carries the notice in /usr/share/doc/kelvane/copyright, pointing to Debian's copy of the licence.
set(KELVANE_LICENSE GPL-3.0-or-later)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "service tool for the controller of a cabinet air conditioner")
set(CPACK_PACKAGE_DESCRIPTION
    "Kelvane connects a PC serial port to the controller of a DC-powered air
conditioner that cools an equipment cabinet. In one window a technician
watches live values on instruments, runs commands and reads and writes the
controller's configuration. It comes with kelvane-sim, a simulated
controller on a pseudo-terminal, kelvane-cli, which reads, writes and
compares a controller's configuration and reads its live values from the
command line, kelvane-access, which sets the vendor and service codes
of the machine, and kelvane-gateway, which polls every unit of a site and
publishes what it reads to an MQTT broker.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kelvane.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window needs a platform plugin and fonts that the libraries do not pull in, and libcrypto
# (libssl3), which it loads when an access code is first hashed.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-core, libssl3")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-zenhei, fonts-urw-base35")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
