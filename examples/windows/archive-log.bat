@echo off
rem archive-log.bat KIND ARCHIVE LOG: the archiver of the move command files move-tar.cmd (KIND
rem tar: LOG added to the tar archive ARCHIVE) and move-zip.cmd (KIND zip: a zip archive ARCHIVE
rem of LOG alone), with the tar.exe of Windows 10 and later. The new archive is built beside the
rem old one as ARCHIVE.new, LOG is taken out of it again into the folder ARCHIVE.chk and compared
rem byte for byte (fc /b), and only then does it take the old one's place (move /y) and LOG go.
rem A run cut off at any point (a full disk, the nightly job's bound) leaves the old archive
rem whole and LOG in place; run again on the same names, it finishes: a member of LOG's name
rem already there and the same counts as stored. Errorlevel 1 after "not added: LOG to ARCHIVE"
rem (or "not removed: ..." when LOG, stored, cannot be deleted).
setlocal EnableExtensions DisableDelayedExpansion
set "KIND=%~1"
set "ARCHIVE=%~2"
set "LOG=%~3"
set "NEW=%~2.new"
set "CHECK=%~2.chk"
del "%NEW%" 2>nul
if exist "%CHECK%" rd /s /q "%CHECK%"
md "%CHECK%"
if errorlevel 1 goto failed
if not exist "%ARCHIVE%" goto create
copy /b "%ARCHIVE%" "%NEW%" >nul
if errorlevel 1 goto failed
tar -tf "%NEW%" "%LOG%" >nul 2>&1
if not errorlevel 1 goto check
rem A zip of that name without LOG is another's; a tar archive gets LOG added.
if /i not "%KIND%" == "tar" goto failed
tar -rf "%NEW%" "%LOG%"
if errorlevel 1 goto failed
goto check
:create
if /i "%KIND%" == "zip" tar --format zip -cf "%NEW%" "%LOG%"
if /i not "%KIND%" == "zip" tar -cf "%NEW%" "%LOG%"
if errorlevel 1 goto failed
:check
tar -xf "%NEW%" -C "%CHECK%" "%LOG%"
if errorlevel 1 goto failed
fc /b "%CHECK%\%LOG%" "%LOG%" >nul
if errorlevel 1 goto failed
move /y "%NEW%" "%ARCHIVE%" >nul
if errorlevel 1 goto failed
rd /s /q "%CHECK%"
del "%LOG%"
if not exist "%LOG%" exit /b 0
>&2 echo not removed: %LOG% is in %ARCHIVE% but cannot be deleted
exit /b 1
:failed
del "%NEW%" 2>nul
if exist "%CHECK%" rd /s /q "%CHECK%"
>&2 echo not added: %LOG% to %ARCHIVE%
exit /b 1
