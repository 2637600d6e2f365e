# The Windows zip: `cpack -G ZIP` in a Windows build tree writes zavo-VERSION-win64.zip with
#   zavo.exe                   the program (self-contained: no DLL beside it)
#   README.md                  the README
#   ZAVO.TXT                   the manual page as text, CR LF line ends
#   examples/                  the sample logs and the move command files for Windows
set(ZAVO_MANUAL_TEXT ${PROJECT_BINARY_DIR}/ZAVO.TXT)
find_program(ZAVO_GROFF groff REQUIRED)
add_custom_command(
  OUTPUT ${ZAVO_MANUAL_TEXT}
  COMMAND ${CMAKE_COMMAND} -DGROFF=${ZAVO_GROFF} -DPAGE=${PROJECT_SOURCE_DIR}/man/zavo.1
          -DOUT=${ZAVO_MANUAL_TEXT} -P ${PROJECT_SOURCE_DIR}/cmake/manual_text.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/man/zavo.1 ${PROJECT_SOURCE_DIR}/cmake/manual_text.cmake
  COMMENT "The manual page as text for Windows")
add_custom_target(manual_text ALL DEPENDS ${ZAVO_MANUAL_TEXT})

install(TARGETS zavo RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${ZAVO_MANUAL_TEXT} DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/examples/CALLER ${PROJECT_SOURCE_DIR}/examples/CALLER.OFFGRID
        DESTINATION examples)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/windows/ DESTINATION examples)

set(CPACK_PACKAGE_NAME zavo)
set(CPACK_PACKAGE_VENDOR "ZAVO developers")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
include(CPack)
