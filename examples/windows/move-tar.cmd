for %a in ($) do for %l in (#) do (tar -tf %a %l >nul 2>&1 & if not errorlevel 1 (1>&2 echo not added: %l is already in %a& exit 1) else (tar -rf %a %l & if errorlevel 1 (exit 1) else del %l))
ARCmmyy.TAR
N1mmddyy.LOG
