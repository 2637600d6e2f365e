#!/usr/bin/env bash
# Checks what ships, from a build tree:
#   1. `cmake --install` into a scratch prefix (and through DESTDIR) puts the program, the manual
#      page and the samples where they belong, and the installed zavo runs on scratch copies of
#      the sample logs;
#   2. `cpack -G DEB` builds the Debian package with its fields and files (the logrotate snippet
#      as the conffile /etc/logrotate.d/zavo, which logrotate reads without an error), and
#      lintian reports neither an error nor a warning on it;
#   3. the tool alone builds where GoogleTest is missing;
#   4. the package installs (with dpkg as root, otherwise unpacked into a scratch root), zavo is
#      then on PATH, `man -w zavo` finds the page and it renders, and that zavo runs the samples.
# Usage: scripts/check-install.sh [BUILD_DIR]      (default build/, as the test workflow leaves it)
# Set ZAVO_CHECK_UNPACK_ONLY=1 to unpack the package even when running as root.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build=${1:-build}

fail() {
  echo "check-install: $*" >&2
  exit 1
}
say() { echo "check-install: $*"; }

# Tools whose Debian package has another name than the command.
need=()
command -v man >/dev/null || need+=(man-db)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v file >/dev/null || need+=(file)
command -v lintian >/dev/null || need+=(lintian)
[ -x /usr/sbin/logrotate ] || need+=(logrotate)
./scripts/install-packages.sh "${need[@]}"

nightly=(zavo-nightly zavo-nightly.cron zavo-nightly.service zavo-nightly.timer zavo-nightly.cmd
  zavo-nightly.logrotate)
for sample in CALLER CALLER.OFFGRID move-tar.cmd move-zip.cmd move-xz.cmd "${nightly[@]/#/nightly/}"; do
  [ -f "examples/$sample" ] || fail "examples/$sample is missing"
done

# Configuring again lets CPack see tools installed just now; the build is a no-op when current.
cmake -S "$source_dir" -B "$build" >/dev/null
cmake --build "$build" --target zavo >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Runs the zavo given as $1 on scratch copies of the samples in DOC_DIR ($2), checking the exit
# codes, the key lines of the output and the files left behind.
run_samples() {
  local zavo=$1 doc=$2 work output
  work=$(mktemp -d "$scratch/run.XXXXXX")
  cp "$doc"/examples/CALLER "$doc"/examples/CALLER.OFFGRID "$doc"/examples/move-tar.cmd "$work"
  (
    cd "$work"
    output=$("$zavo" CALLER.OFFGRID /FIX) || fail "$zavo /FIX exited with $?"
    grep -q '^Warning: log file appears out of sync' <<<"$output" || fail "/FIX: no repair"
    [ $(($(stat -c %s CALLER.OFFGRID) % 64)) -eq 0 ] || fail "/FIX left the log off the grid"

    cp CALLER CALLER.PURGE
    output=$("$zavo" CALLER.PURGE /PURGE 30) || fail "$zavo /PURGE exited with $?"
    grep -q '^Lines purged from caller log: [0-9]*\. Lines kept: [0-9]*\.$' <<<"$output" ||
      fail "/PURGE: no count line"$'\n'"$output"

    # As under cron: no COMSPEC, so the archiver runs through /bin/sh.
    output=$(env -u COMSPEC "$zavo" CALLER /MOVE 7 move-tar.cmd) ||
      fail "$zavo /MOVE exited with $?"$'\n'"$output"
    grep -q '^ZAVO Move Shell successful on: "a=ARC[0-9]*\.TAR l=N1[0-9]*\.LOG; .*"\.\.\.$' \
      <<<"$output" || fail "/MOVE: the archiver did not run"$'\n'"$output"
    tar -tf ARC*.TAR | grep -q '^N1[0-9]*\.LOG$' || fail "/MOVE: the archive lacks the library log"
    ! ls N1*.LOG >/dev/null 2>&1 || fail "/MOVE: the library log is left beside the archive"
    [ ! -e ZAVOLOG.TMP ] && [ ! -e MOVELOG.TMP ] || fail "temporary files left behind"
  )
  cmp -s "$doc"/examples/CALLER "$source_dir"/examples/CALLER || fail "the shipped sample changed"
}

# 1. The install tree.
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/zavo share/man/man1/zavo.1 share/doc/zavo/README.md \
  share/doc/zavo/examples/CALLER share/doc/zavo/examples/CALLER.OFFGRID \
  share/doc/zavo/examples/move-tar.cmd share/doc/zavo/examples/move-zip.cmd \
  share/doc/zavo/examples/move-xz.cmd \
  "${nightly[@]/#/share/doc/zavo/examples/nightly/}"; do
  [ -f "$prefix/$file" ] || fail "cmake --install: $file missing"
done
# The developers' documents stay in the source tree.
for file in DEVELOPMENT.md BUILDING.md PERFORMANCE.md; do
  [ -z "$(find "$prefix" -name "$file")" ] || fail "cmake --install: $file is installed"
done
[ -x "$prefix/bin/zavo" ] || fail "cmake --install: bin/zavo is not executable"
DESTDIR=$scratch/destdir cmake --install "$build" --prefix /usr >/dev/null
[ -x "$scratch/destdir/usr/bin/zavo" ] || fail "DESTDIR install: usr/bin/zavo missing"
run_samples "$prefix/bin/zavo" "$prefix/share/doc/zavo"
say "cmake --install tree complete; the installed zavo runs the samples"

# 2. The package.
rm -f "$build"/zavo_*.deb
cpack_log=$(cd "$build" && cpack -G DEB 2>&1) || fail "cpack -G DEB failed:"$'\n'"$cpack_log"
debs=("$build"/zavo_*.deb)
[ -f "${debs[0]}" ] || fail "cpack wrote no zavo_*.deb in $build"
deb=$(realpath "${debs[0]}")
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "package section is not utils"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "package depends on no libc6"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "package has no maintainer"
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/zavo ./usr/share/man/man1/zavo.1.gz ./usr/share/doc/zavo/copyright \
  ./usr/share/doc/zavo/changelog.gz ./usr/share/doc/zavo/README.md.gz \
  ./usr/share/doc/zavo/examples/CALLER ./usr/share/doc/zavo/examples/nightly/zavo-nightly \
  ./usr/share/doc/zavo/examples/move-xz.cmd ./etc/logrotate.d/zavo; do
  grep -q " $file\$" <<<"$contents" || fail "package lacks $file"
done
[ "$(dpkg-deb -I "$deb" conffiles)" = /etc/logrotate.d/zavo ] ||
  fail "the package's conffiles are not /etc/logrotate.d/zavo alone"
! grep -q 'README\.md$\|DEVELOPMENT\|BUILDING\|PERFORMANCE' <<<"$contents" ||
  fail "package holds an uncompressed README or a developers' document"
packaged=$scratch/packaged
dpkg-deb -x "$deb" "$packaged"
file "$packaged/usr/bin/zavo" | grep -q ', stripped' || fail "the packaged zavo is not stripped"
cmp -s "$packaged/etc/logrotate.d/zavo" examples/nightly/zavo-nightly.logrotate ||
  fail "the packaged /etc/logrotate.d/zavo is not examples/nightly/zavo-nightly.logrotate"
rotation=$(/usr/sbin/logrotate --debug --state "$scratch/logrotate.state" \
  "$packaged/etc/logrotate.d/zavo" 2>&1) || fail "logrotate refuses the snippet:"$'\n'"$rotation"
! grep -qi '^error' <<<"$rotation" || fail "logrotate on the snippet:"$'\n'"$rotation"
# Errors and warnings fail the check; lintian's informational tags do not.
lintian_report=$(lintian --fail-on error,warning "$deb" 2>/dev/null) ||
  fail "lintian on $(basename "$deb"):"$'\n'"$lintian_report"
say "built $(basename "$deb") (Depends: $(dpkg-deb -f "$deb" Depends)); lintian: no errors, no warnings"

# 3. The tool alone, in a build tree of its own, as if GoogleTest were not installed.
no_tests=$scratch/build-without-tests
cmake -S "$source_dir" -B "$no_tests" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >/dev/null ||
  fail "configuring without GoogleTest failed"
cmake --build "$no_tests" --target zavo >/dev/null || fail "building zavo without GoogleTest failed"
[ -x "$no_tests/zavo" ] || fail "no zavo built without GoogleTest"
say "zavo builds without GoogleTest"

# 4. The installed package.
if [ "$(id -u)" -eq 0 ] && [ -z "${ZAVO_CHECK_UNPACK_ONLY:-}" ]; then
  installed_before=$(dpkg-query -W -f '${Status}' zavo 2>/dev/null || true)
  dpkg -i "$deb" >/dev/null
  [ "$installed_before" = "install ok installed" ] || trap 'dpkg -P zavo >/dev/null; rm -rf "$scratch"' EXIT
  root=
  how="dpkg -i"
else
  root=$scratch/root
  dpkg-deb -x "$deb" "$root"
  export PATH=$root/usr/bin:$PATH MANPATH=$root/usr/share/man
  how="dpkg-deb -x into a scratch root"
fi
[ "$(command -v zavo)" = "$root/usr/bin/zavo" ] || fail "zavo on PATH is $(command -v zavo)"
page=$(man -w zavo) || fail "man -w zavo finds no page"
[ "$page" = "$root/usr/share/man/man1/zavo.1.gz" ] || fail "man -w zavo gives $page"
warnings=$(MANWIDTH=80 man --warnings zavo 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man zavo warns: $warnings"
MANWIDTH=80 man zavo 2>/dev/null | grep -q 'DIFFERENCES FROM DOS' || fail "man zavo renders no page"
run_samples zavo "$root/usr/share/doc/zavo"
say "package installed ($how): zavo on PATH, man zavo renders, the samples run"
