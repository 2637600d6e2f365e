@echo off
rem zavo-nightly.cmd: the nightly /MOVE of a BBS's caller logs, one node after the other, all
rem into one archive directory, for the Task Scheduler or a BBS event. Everything that zavo and
rem the archiver print goes to the log file LOG, in order; the console gets one line per node
rem (for the Task Scheduler's history). A node that fails never stops the next one: each node's
rem checks come just before its run. Ends with errorlevel 0 when every node succeeded, with 1
rem otherwise (after a line naming the nodes that failed).
setlocal

rem The settings; each can also be set before the call. In CALLER_LOG and COMMAND_FILE an @
rem stands for the node number.
if not defined NODES set NODES=1 2 3
if not defined CALLER_LOG set CALLER_LOG=C:\BBS\CALLER@
if not defined COMMAND_FILE set COMMAND_FILE=C:\BBS\move-n@.cmd
if not defined ARCHIVE_DIR set ARCHIVE_DIR=C:\BBS\ARCHIVE
if not defined DAYS set DAYS=30
if not defined ZAVO set ZAVO=C:\ZAVO\zavo.exe
if not defined LOG set LOG=C:\BBS\zavo.log

rem Progress dots only on a console: in a log file they would be one endless line.
set ZAVO_PROGRESS=tty

cd /d "%ARCHIVE_DIR%"
if errorlevel 1 (
  >>"%LOG%" echo zavo-nightly: no archive directory %ARCHIVE_DIR%; nothing done.
  echo zavo-nightly: no archive directory %ARCHIVE_DIR%; nothing done.
  exit /b 1
)

set PICTURES=;
set FAILED=
for %%n in (%NODES%) do call :node %%n
if not defined FAILED exit /b 0
>>"%LOG%" echo zavo-nightly: failed on node(s)%FAILED%
echo zavo-nightly: failed on node(s)%FAILED%, see %LOG%
exit /b 1

rem Node %1: its checks, then its move in the archive directory, and its line on the console.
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
"%ZAVO%" "%NODE_LOG%" /MOVE %DAYS% "%FILE%" >>"%LOG%" 2>&1
if errorlevel 1 (
  set FAILED=%FAILED% %1
  echo zavo-nightly: node %1 failed, see %LOG%
  exit /b
)
echo zavo-nightly: node %1 done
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
