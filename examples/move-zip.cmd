zip -m $ #
ARCmmyy.ZIP
LIBmmddyy.LOG
