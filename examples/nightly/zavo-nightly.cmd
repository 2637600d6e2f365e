@echo off
rem zavo-nightly.cmd: the nightly /MOVE of a BBS's caller logs, one node after the other, all
rem into one archive directory, for the Task Scheduler or a BBS event. Everything that zavo and
rem the archiver print goes to the log file LOG, node after node, with zavo's banner once, before
rem the first node; the console gets one line per node (for the Task Scheduler's history). A node
rem that fails never stops the next one: each node's checks come just before its run, and each
rem run is bounded by NODE_TIMEOUT. Ends with errorlevel 0 when every node succeeded, with 1
rem otherwise (after a line naming the nodes that failed).
rem The job runs each node's zavo in the background (this file again, with :run) and waits for
rem it a second at a time; a run still going at the bound is stopped with taskkill, which finds
rem it by the name of the night's own copy of zavo.exe, and with it the archiver it started.
if "%~1" == ":run" goto run
setlocal EnableExtensions DisableDelayedExpansion

rem The settings; each can also be set before the call. In CALLER_LOG and COMMAND_FILE an @
rem stands for the node number. NODE_TIMEOUT is the longest a node's run may take: 30m is 30
rem minutes, 90s or 90 is 90 seconds, 2h two hours, 0 no bound.
if not defined NODES set NODES=1 2 3
if not defined CALLER_LOG set CALLER_LOG=C:\BBS\CALLER@
if not defined COMMAND_FILE set COMMAND_FILE=C:\BBS\move-n@.cmd
if not defined ARCHIVE_DIR set ARCHIVE_DIR=C:\BBS\ARCHIVE
if not defined DAYS set DAYS=30
if not defined ZAVO set ZAVO=C:\ZAVO\zavo.exe
if not defined NODE_TIMEOUT set NODE_TIMEOUT=30m
if not defined LOG set LOG=C:\BBS\zavo.log

rem Progress dots only on a console: in a log file they would be one endless line.
set ZAVO_PROGRESS=tty
set SELF=%~f0

call :seconds
if not defined BOUND (
  call :say "NODE_TIMEOUT=%NODE_TIMEOUT% is no time such as 30m, 90s or 2h; nothing done."
  exit /b 1
)
cd /d "%ARCHIVE_DIR%"
if errorlevel 1 (
  call :say "no archive directory %ARCHIVE_DIR%; nothing done."
  exit /b 1
)
rem A new folder of the night's own, for the runs' output and the copy of zavo.exe.
:new_work
set WORK=%TEMP%\zavo-nightly-%RANDOM%%RANDOM%
if exist "%WORK%" goto new_work
set IMAGE=zavo-nightly-%RANDOM%.exe
md "%WORK%" >nul 2>&1
copy /b /y "%ZAVO%" "%WORK%\%IMAGE%" >nul 2>&1
if errorlevel 1 (
  call :say "cannot copy %ZAVO% into %WORK%: ZAVO names zavo.exe in full; nothing done."
  rd /s /q "%WORK%" >nul 2>&1
  exit /b 1
)
call :write_script

set PICTURES=;
set FAILED=
set BANNER=
for %%n in (%NODES%) do call :node %%n
rd /s /q "%WORK%" >nul 2>&1
if not defined FAILED exit /b 0
>>"%LOG%" echo zavo-nightly: failed on node(s)%FAILED%
echo zavo-nightly: failed on node(s)%FAILED%, see %LOG%
exit /b 1

rem The line %1 (in quotes) in the log file and on the console.
:say
>>"%LOG%" echo zavo-nightly: %~1
echo zavo-nightly: %~1
exit /b

rem Node %1: its checks, then its bounded run in the archive directory, its output into the log
rem file, and its line on the console.
:node
set SKIP=
call :check %1
if defined SKIP (
  >>"%LOG%" echo zavo-nightly: node %1: %SKIP%; node %1 skipped.
  echo zavo-nightly: node %1: %SKIP%; node %1 skipped.
  set FAILED=%FAILED% %1
  exit /b
)
call set NODE_LOG=%%CALLER_LOG:@=%1%%
call :bounded %1
call :output %1
if not defined STOPPED if "%STATUS%" == "0" (
  echo zavo-nightly: node %1 done
  exit /b
)
set FAILED=%FAILED% %1
if not defined STOPPED (
  echo zavo-nightly: node %1 failed, see %LOG%
  exit /b
)
>>"%LOG%" echo zavo-nightly: node %1 stopped after %NODE_TIMEOUT% (NODE_TIMEOUT); a library log it made stays in %ARCHIVE_DIR%, to be archived by hand; see that the archive answers, or raise NODE_TIMEOUT.
echo zavo-nightly: node %1 stopped after %NODE_TIMEOUT% (NODE_TIMEOUT), see %LOG%
exit /b

rem The run of node %1 in the background, waited for a second at a time up to BOUND seconds,
rem then stopped (STOPPED set). STATUS is its errorlevel, as the run recorded it in ended%1.
:bounded
set STOPPED=
set STATUS=
set WAITED=0
start "" /b "%ComSpec%" /d /c ""%SELF%" :run %1"
:bounded_wait
if exist "%WORK%\ended%1" goto bounded_ended
if %BOUND% gtr 0 if %WAITED% geq %BOUND% goto bounded_stop
ping -n 2 127.0.0.1 >nul
set /a WAITED+=1
goto bounded_wait
rem taskkill stops the copy of zavo.exe and every program it started (/t; where taskkill has
rem no /t, zavo alone); when it found none, the run ended by itself meanwhile. The run then
rem records its end, which is waited for up to 30 seconds.
:bounded_stop
taskkill /f /t /im %IMAGE% >nul 2>&1 || taskkill /f /im %IMAGE% >nul 2>&1
if not errorlevel 1 set STOPPED=1
set WAITED=0
:bounded_stopping
if exist "%WORK%\ended%1" goto bounded_ended
if %WAITED% geq 30 exit /b
ping -n 2 127.0.0.1 >nul
set /a WAITED+=1
goto bounded_stopping
:bounded_ended
set /p STATUS=<"%WORK%\ended%1"
exit /b

rem The background run of node %2: zavo, its output into out%2, then its errorlevel into ended%2
rem (written whole before it takes that name).
:run
"%WORK%\%IMAGE%" "%NODE_LOG%" /MOVE %DAYS% "%FILE%" >"%WORK%\out%2" 2>&1
>"%WORK%\ended.tmp" echo %errorlevel%
ren "%WORK%\ended.tmp" ended%2
exit /b

rem The output of node %1's run into the log file, less its first five lines when they are the
rem banner that the first output (kept as banner) began with. Lines are compared and copied by
rem output.js (Windows Script Host), since no command of cmd copies text from a line on as it
rem stands; where it cannot run, the output goes in whole.
:output
if not exist "%WORK%\out%1" exit /b
set SHOWN=
cscript //nologo "%WORK%\output.js" "%WORK%\out%1" "%WORK%\banner" "%LOG%" >nul 2>&1
if errorlevel 3 if not errorlevel 4 set SHOWN=1
if not defined SHOWN type "%WORK%\out%1" >>"%LOG%" 2>nul
if not exist "%WORK%\banner" for %%f in ("%WORK%\out%1") do if %%~zf gtr 0 copy /b "%%~f" "%WORK%\banner" >nul
exit /b

rem output.js, OUTPUT BANNER LOG: appends OUTPUT to LOG, less its first five lines when BANNER
rem begins with the same; ends with 3 once it is written.
:write_script
> "%WORK%\output.js" echo var fso = new ActiveXObject("Scripting.FileSystemObject");
>>"%WORK%\output.js" echo var args = WScript.Arguments;
>>"%WORK%\output.js" echo function read(name) {
>>"%WORK%\output.js" echo   if (!fso.FileExists(name) ^|^| fso.GetFile(name).Size == 0) return "";
>>"%WORK%\output.js" echo   var stream = fso.OpenTextFile(name, 1, false, 0);
>>"%WORK%\output.js" echo   var text = stream.ReadAll();
>>"%WORK%\output.js" echo   stream.Close();
>>"%WORK%\output.js" echo   return text;
>>"%WORK%\output.js" echo }
>>"%WORK%\output.js" echo var text = read(args(0)), banner = read(args(1)), cut = 0, lines = 0;
>>"%WORK%\output.js" echo for (var end = text.indexOf("\n"); lines != 5 ^&^& end != -1; end = text.indexOf("\n", cut)) {
>>"%WORK%\output.js" echo   cut = end + 1;
>>"%WORK%\output.js" echo   lines++;
>>"%WORK%\output.js" echo }
>>"%WORK%\output.js" echo if (lines != 5 ^|^| banner.substr(0, cut) != text.substr(0, cut)) cut = 0;
>>"%WORK%\output.js" echo var log = fso.OpenTextFile(args(2), 8, true, 0);
>>"%WORK%\output.js" echo log.Write(text.substr(cut));
>>"%WORK%\output.js" echo log.Close();
>>"%WORK%\output.js" echo WScript.Quit(3);
exit /b

rem NODE_TIMEOUT in seconds into BOUND: a number of up to five digits and no leading 0 (set /a
rem reads those as octal), alone or followed by s, m or h; BOUND stays undefined otherwise.
:seconds
set BOUND=
set FACTOR=
set NUMBER=%NODE_TIMEOUT%
if /i "%NODE_TIMEOUT:~-1%" == "s" set FACTOR=1
if /i "%NODE_TIMEOUT:~-1%" == "m" set FACTOR=60
if /i "%NODE_TIMEOUT:~-1%" == "h" set FACTOR=3600
if defined FACTOR set NUMBER=%NODE_TIMEOUT:~0,-1%
if not defined FACTOR set FACTOR=1
if not defined NUMBER exit /b
if not "%NUMBER:~5%" == "" exit /b
for /f "delims=0123456789" %%x in ("%NUMBER%") do exit /b
if "%NUMBER:~0,1%" == "0" if not "%NUMBER%" == "0" exit /b
set /a BOUND=NUMBER*FACTOR
exit /b

rem The checks of node %1's command file: it is there, has its line 3, and no node before it
rem names its library logs alike (one library log would meet the other's name in the archive
rem directory). SKIP says what is wrong.
:check
call set FILE=%%COMMAND_FILE:@=%1%%
if not exist "%FILE%" (
  set SKIP=no move command file %FILE%
  exit /b
)
set PICTURE=
for /f "usebackq skip=2 delims=" %%p in ("%FILE%") do if not defined PICTURE set PICTURE=%%p
if not defined PICTURE (
  set SKIP=%FILE% has no line 3, the library log picture
  exit /b
)
call set OTHERS=%%PICTURES:;%PICTURE%;=%%
if not "%OTHERS%" == "%PICTURES%" (
  set SKIP=%FILE% names its library logs "%PICTURE%" as another node's file does; give each node its own, line 3
  exit /b
)
set PICTURES=%PICTURES%%PICTURE%;
exit /b
