#!/usr/bin/env bash
# Installs the Debian packages named on the command line with apt-get, through sudo unless run
# as root; with no package named it does nothing. The other scripts work out what is missing
# and call this one for it.
#
# Usage: scripts/install-packages.sh PACKAGE...
set -euo pipefail

[ $# -gt 0 ] || exit 0
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@"
