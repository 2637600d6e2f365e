for %a in ($) do for %l in (#) do (md %a 2>nul & if exist %a\%l (>&2 echo not copied: %a\%l exists& exit 1) else (copy /b %l %a\%l >nul & if errorlevel 1 (>&2 echo not copied: %l to folder %a& exit 1) else del %l))
ARCmmyy
N1mmddyy.LOG
