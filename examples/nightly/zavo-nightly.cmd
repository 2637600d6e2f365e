@echo off
rem zavo-nightly.cmd: the nightly /MOVE of a BBS's caller logs, one node after the other, all
rem into one archive directory, for the Task Scheduler or a BBS event. Everything that zavo and
rem the archiver print goes to the log file LOG, in order. Ends with errorlevel 0 when every node
rem succeeded, with 1 otherwise (after a line naming the nodes that failed).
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
  exit /b 1
)

rem Before any node: each has its own command file, and no two name their library logs alike,
rem so that no library log can meet another of the same name in the archive directory.
set PICTURES=;
set STOP=
for %%n in (%NODES%) do call :check %%n
if defined STOP exit /b 1

set FAILED=
for %%n in (%NODES%) do call :move %%n
if not defined FAILED exit /b 0
>>"%LOG%" echo zavo-nightly: failed on node(s)%FAILED%
exit /b 1

rem The checks of node %1's command file.
:check
if defined STOP exit /b
call set FILE=%%COMMAND_FILE:@=%1%%
if not exist "%FILE%" (
  >>"%LOG%" echo zavo-nightly: node %1 has no move command file %FILE%; nothing done.
  set STOP=1
  exit /b
)
set PICTURE=
for /f "usebackq skip=2 delims=" %%p in ("%FILE%") do if not defined PICTURE set PICTURE=%%p
call set OTHERS=%%PICTURES:;%PICTURE%;=%%
if not "%OTHERS%" == "%PICTURES%" (
  >>"%LOG%" echo zavo-nightly: node %1: %FILE% names its library logs "%PICTURE%" as another node's file does; give each node its own, line 3; nothing done.
  set STOP=1
  exit /b
)
set PICTURES=%PICTURES%%PICTURE%;
exit /b

rem The move of node %1, in the archive directory.
:move
call set NODE_LOG=%%CALLER_LOG:@=%1%%
call set NODE_FILE=%%COMMAND_FILE:@=%1%%
"%ZAVO%" "%NODE_LOG%" /MOVE %DAYS% "%NODE_FILE%" >>"%LOG%" 2>&1
if errorlevel 1 set FAILED=%FAILED% %1
exit /b
