# The Debian package: `cpack -G DEB` in the build folder makes veltrona_VERSION_amd64.deb from
# the install rules, installed with the prefix /usr (the unit then goes to /lib/systemd/system).
set(VELTRONA_PACKAGE_MAINTAINER "Veltrona Monitor maintainers <maintainers@veltrona.example>"
    CACHE STRING "The package's Maintainer field: Name <address>")

# What only the package ships: the poller's options as a conffile (a plain install leaves
# /etc alone, so an edited file is never overwritten) and the files Debian asks of a package.
string(TIMESTAMP VELTRONA_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP VELTRONA_PACKAGE_YEAR "%Y" UTC)
set(veltrona_debian_docs ${CMAKE_CURRENT_BINARY_DIR}/debian)
configure_file(packaging/copyright.in ${veltrona_debian_docs}/copyright @ONLY)
configure_file(packaging/changelog.in ${veltrona_debian_docs}/changelog @ONLY)
# Compressed the way lintian checks: the most, and without a name or time stamp.
execute_process(COMMAND gzip -9nc ${veltrona_debian_docs}/changelog
    OUTPUT_FILE ${veltrona_debian_docs}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES packaging/veltrona-poll.env DESTINATION /etc/default RENAME veltrona-poll
    COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${veltrona_debian_docs}/copyright ${veltrona_debian_docs}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/veltrona COMPONENT debian EXCLUDE_FROM_ALL)
file(WRITE ${veltrona_debian_docs}/conffiles "/etc/default/veltrona-poll\n")

set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};veltrona;ALL;/" "${CMAKE_BINARY_DIR};veltrona;debian;/")
# Installed below a staging folder with the package's own prefix, which the install rules read.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_PACKAGE_NAME veltrona)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VELTRONA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "monitor and poller for RS-485 chargers, inverters and BMS")
# Lines of at most 79 characters, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop monitor that polls, shows and sets up the charger, inverter and\n\
BMS on one RS-485 bus; a headless poller that writes CSV rows and serves the\n\
latest values over Modbus TCP, MQTT and as Prometheus metrics (with a systemd\n\
unit, not enabled); command-line tools for device settings and firmware; and\n\
device stand-ins for trying them without a bus.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own dialogs in Russian.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-translations-l10n)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${veltrona_debian_docs}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
