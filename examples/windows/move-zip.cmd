tar -a -cf $ #
ARCmmddyy.ZIP
LIBmmddyy.LOG
