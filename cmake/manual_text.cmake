# cmake -DGROFF=... -DPAGE=man/zavo.1 -DOUT=ZAVO.TXT -P cmake/manual_text.cmake
# Renders the manual page as plain text with CR LF line ends, for reading on Windows.
execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${PAGE}
                OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
