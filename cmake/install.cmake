# Install rules and the Debian package.
#
# Every destination is relative, so `cmake --install build --prefix P` and `DESTDIR` both work:
#   bin/zavo                     the program
#   share/man/man1/zavo.1        the manual page
#   share/doc/zavo/              README.md (compressed in the package), the samples and the
#                                nightly job of examples/; docs/ and bench/ are for developers
# The package adds /etc/logrotate.d/zavo (examples/nightly/zavo-nightly.logrotate, a conffile),
# which rotates the nightly job's log; an install tree has it among the examples only.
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
# Lines of at most 80 characters, as Debian asks of a package description.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "ZAVO keeps the caller log of a PCBoard bulletin-board system in shape: it\n"
    "repairs lines to the log's fixed width, appends stamped operator notes, splits\n"
    "the log in two at a separator, and removes old calls or moves them into a dated\n"
    "library log that an archiver command (tar, zip) then packs. It is meant to run\n"
    "from cron or a BBS event and reports on standard output with an exit code a\n"
    "script can test.")
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# tar is essential on Debian; the zip and xz samples need these, the log's rotation logrotate.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zip, unzip, xz-utils, logrotate")
# The logrotate snippet, put into the staged tree by prepare-package.cmake, is a conffile: an
# upgrade keeps a sysop's changes.
set(CPACK_ZAVO_LOGROTATE ${PROJECT_SOURCE_DIR}/examples/nightly/zavo-nightly.logrotate)
file(WRITE ${PROJECT_BINARY_DIR}/debian/conffiles "/etc/logrotate.d/zavo\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/conffiles)
# The stripped program, the compressed manual page, the copyright file and the changelog.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/prepare-package.cmake)
set(CPACK_ZAVO_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/cmake/debian)

# The library dependencies come from the binary itself where the Debian tools are at hand
# (CPack needs `file` to find the binaries it hands to dpkg-shlibdeps).
find_program(ZAVO_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(ZAVO_FILE_TOOL file)
if(ZAVO_DPKG_SHLIBDEPS AND ZAVO_FILE_TOOL)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
  if(ZAVO_USE_LIBACL AND ZAVO_ACL_INCLUDE AND ZAVO_ACL_LIBRARY)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libacl1")
  endif()
endif()

include(CPack)
