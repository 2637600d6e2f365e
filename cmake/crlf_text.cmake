# cmake -DIN=windows/ZAVO.TXT -DOUT=ZAVO.TXT -P cmake/crlf_text.cmake
# Copies a text file with CR LF line ends, for reading on Windows.
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
