# Install rules and the Debian package.
#
# Every destination is relative, so `cmake --install build --prefix P` and `DESTDIR` both work:
#   bin/zavo                     the program
#   share/man/man1/zavo.1        the manual page
#   share/doc/zavo/              README.md and the sample files of examples/
include(GNUInstallDirs)

install(TARGETS zavo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/zavo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The package: `cpack -G DEB` in the build tree writes zavo_VERSION_ARCH.deb there.
set(CPACK_PACKAGE_NAME zavo)
set(CPACK_PACKAGE_VENDOR "ZAVO developers")
set(CPACK_PACKAGE_CONTACT "ZAVO developers <zavo@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "maintenance of a PCBoard BBS caller log")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "ZAVO keeps the caller log of a PCBoard bulletin-board system in shape: it repairs\n"
    "lines to the log's fixed width, appends stamped operator notes, splits the log in\n"
    "two at a separator, and removes old calls or moves them into a dated library log\n"
    "that an archiver command (tar, zip) then packs. It is meant to run from cron or a\n"
    "BBS event and reports on standard output with an exit code a script can test.")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "tar, zip")

# The library dependencies come from the binary itself where the Debian tools are at hand
# (CPack needs `file` to find the binaries it hands to dpkg-shlibdeps).
find_program(ZAVO_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(ZAVO_FILE_TOOL file)
if(ZAVO_DPKG_SHLIBDEPS AND ZAVO_FILE_TOOL)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()

include(CPack)
