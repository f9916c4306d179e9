# CPack settings of the Debian package: korvu_VERSION_amd64.deb, section net, dependencies
# from the binary, and the post-install step that grants CAP_NET_RAW.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "the korvu authors <korvu@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# setcap, for the post-install step, as ping's package has it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcap2-bin")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# CPack puts the summary first and indents each of these lines by one blank.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "korvu wakes computers on the local network by Wake-on-LAN. Run it once while
a computer is on: it finds the computer's MAC address (one ICMP echo request,
then the neighbour table) and saves it with the address and subnet mask under
a name of your choosing, optionally with a wake-up shortcut on the desktop.
Later, korvu -w with the name sends the wake-up datagram to the computer's
subnet.

The package grants korvu the CAP_NET_RAW capability, as ping has it, so that
every user can look computers up.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
