for %a in ($) do for %l in (#) do (if exist %a%~nl.ZIP (1>&2 echo not added: %a%~nl.ZIP is already there& exit 1) else (tar -a -cf %a%~nl.ZIP %l & if errorlevel 1 (exit 1) else del %l))
ARCmmyy-
N1mmddyy.LOG
