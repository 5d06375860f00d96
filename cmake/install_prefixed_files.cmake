# Run at install time: the menu entry and the poller's unit, configured for the install's prefix
# (cmake --install --prefix, or the package's /usr). Each prefix configures copies of its own, so
# that installs to two prefixes may run at once.
string(MD5 prefix_key "${CMAKE_INSTALL_PREFIX}")
set(configured "${VELTRONA_BINARY_DIR}/prefixed/${prefix_key}")
set(VELTRONA_MONITOR_PATH "${CMAKE_INSTALL_PREFIX}/${VELTRONA_BINDIR}/veltrona-monitor")
set(VELTRONA_POLL_PATH "${CMAKE_INSTALL_PREFIX}/${VELTRONA_BINDIR}/veltrona-poll")
configure_file("${VELTRONA_SOURCE_DIR}/packaging/veltrona-monitor.desktop.in"
    "${configured}/veltrona-monitor.desktop" @ONLY)
configure_file("${VELTRONA_SOURCE_DIR}/packaging/veltrona-poll.service.in"
    "${configured}/veltrona-poll.service" @ONLY)

file(INSTALL "${configured}/veltrona-monitor.desktop"
    DESTINATION "${CMAKE_INSTALL_PREFIX}/${VELTRONA_DATADIR}/applications")
# The prefix /usr is the system's own: its units lie in /lib/systemd/system, as Debian 12's do.
set(unit_folder "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(unit_folder /lib/systemd/system)
endif()
file(INSTALL "${configured}/veltrona-poll.service" DESTINATION "${unit_folder}")
