# Run by CPack on the staged files before it packs them (CPACK_PRE_BUILD_SCRIPTS). For the
# Debian package only: the manual page and the README compressed with `gzip -9n`, the copyright
# file and the compressed changelog in the documentation directory, the program stripped, as
# Debian's policy asks; the logrotate snippet of the nightly job's log as /etc/logrotate.d/zavo.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

find_program(ZAVO_GZIP gzip REQUIRED)
find_program(ZAVO_STRIP strip REQUIRED)

set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")

execute_process(COMMAND "${ZAVO_STRIP}" --strip-unneeded --remove-section=.comment
                        --remove-section=.note "${root}/bin/zavo"
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${ZAVO_GZIP}" -9nf "${root}/share/man/man1/zavo.1"
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${ZAVO_GZIP}" -9nf "${doc}/README.md" COMMAND_ERROR_IS_FATAL ANY)
file(COPY "${CPACK_ZAVO_DEBIAN_DIR}/copyright" DESTINATION "${doc}")
file(COPY "${CPACK_ZAVO_DEBIAN_DIR}/changelog" DESTINATION "${doc}")
execute_process(COMMAND "${ZAVO_GZIP}" -9nf "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)
file(MAKE_DIRECTORY "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/etc/logrotate.d")
file(COPY_FILE "${CPACK_ZAVO_LOGROTATE}" "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/etc/logrotate.d/zavo")
