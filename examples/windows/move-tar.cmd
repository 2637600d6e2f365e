C:\ZAVO\examples\archive-log.bat tar $ #
ARCmmyy.TAR
N1mmddyy.LOG
