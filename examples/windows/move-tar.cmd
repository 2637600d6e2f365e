tar -rf $ #
ARCmmyy.TAR
LIBmmddyy.LOG
