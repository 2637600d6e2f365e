for %a in ($) do for %l in (#) do C:\ZAVO\examples\archive-log.bat zip %a%~nl.ZIP %l
ARCmmyy-
N1mmddyy.LOG
