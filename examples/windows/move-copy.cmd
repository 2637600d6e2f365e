copy /b # $ >nul
ARCHIVE
LIBmmddyy.LOG
