for %a in ($) do for %l in (#) do (if exist %a\%l (1>&2 echo not copied: %a\%l is already there& exit 1) else (copy /b %l %a\%l >nul & if errorlevel 1 (exit 1) else del %l))
ARCHIVE
N1mmddyy.LOG
