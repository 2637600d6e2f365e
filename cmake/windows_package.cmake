# The Windows zip: `cpack -G ZIP` in a Windows build tree writes zavo-VERSION-win64.zip, with no
# folder of its own, so that unpacked into C:\ZAVO it gives C:\ZAVO\zavo.exe:
#   zavo.exe                   the program (self-contained: no DLL beside it)
#   README.md                  the README
#   ZAVO.TXT                   the manual for Windows (windows/ZAVO.TXT), CR LF line ends
#   examples/                  the sample logs, the move command files for Windows and the
#                              nightly job zavo-nightly.cmd
set(ZAVO_MANUAL_TEXT ${PROJECT_BINARY_DIR}/ZAVO.TXT)
add_custom_command(
  OUTPUT ${ZAVO_MANUAL_TEXT}
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/windows/ZAVO.TXT -DOUT=${ZAVO_MANUAL_TEXT}
          -P ${PROJECT_SOURCE_DIR}/cmake/crlf_text.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/windows/ZAVO.TXT ${PROJECT_SOURCE_DIR}/cmake/crlf_text.cmake
  COMMENT "The manual for Windows, with CR LF line ends")
add_custom_target(manual_text ALL DEPENDS ${ZAVO_MANUAL_TEXT})

install(TARGETS zavo RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${ZAVO_MANUAL_TEXT} DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/examples/CALLER ${PROJECT_SOURCE_DIR}/examples/CALLER.OFFGRID
        ${PROJECT_SOURCE_DIR}/examples/nightly/zavo-nightly.cmd DESTINATION examples)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/windows/ DESTINATION examples)

set(CPACK_PACKAGE_NAME zavo)
set(CPACK_PACKAGE_VENDOR "ZAVO developers")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
