#!/usr/bin/env bash
# Proves the Windows build under Wine against the Linux build: runs the Windows test binary
# (with a full file system, a full device and a read-only directory prepared for the host
# tests), then compares zelk.exe with the Linux zelk byte for byte (console, progress, exit code,
# every file) on the examples, the test programs, generated workloads, and the faults a run can
# meet on a host. Skips with a message when Wine is not installed.
# Usage: tests/wine_check.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 LINUX_BUILD_DIR WINDOWS_BUILD_DIR" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
linux=$(realpath "$1")
windows=$(realpath "$2")
# Without a working wine command (wine64 alone has none) nothing could be tested: that fails.
if ! command -v wine >/dev/null 2>&1 || ! wine --version >/dev/null 2>&1; then
  echo "wine_check: cannot run Wine (Debian: apt-get install wine wine64); the Windows build" \
    "was not tested" >&2
  exit 1
fi

started=$SECONDS
work=$(mktemp -d)
mounts=()
cleanup() {
  for mount in ${mounts[@]+"${mounts[@]}"}; do
    umount "$mount" 2>/dev/null || true
  done
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A prefix of its own under the build directory, made without a display, without asking to
# install Mono or Gecko, and kept alive by one wine server for the whole check.
export WINEPREFIX="$windows/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
wineserver -k 2>/dev/null || true
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot -i >/dev/null 2>&1 </dev/null || true
echo "wine_check: Wine started in $((SECONDS - started)) s"

# The Windows name of a Linux path: Wine's drive Z: is the root.
windows_name() { printf 'Z:%s' "${1//\//\\}"; }

# Faults only a file system can show: a full one, a read-only one, a name for /dev/full. Mounting
# needs root; without it those tests say they are skipped.
mkdir -p "$work/full" "$work/readonly"
if mount -t tmpfs -o size=64k tmpfs "$work/full" 2>/dev/null; then
  mounts+=("$work/full")
  dd if=/dev/zero of="$work/full/filler" bs=4k 2>/dev/null || true
  export ZELK_TEST_FULL_DIR
  ZELK_TEST_FULL_DIR=$(windows_name "$work/full")
fi
if mount -t tmpfs -o ro,size=64k tmpfs "$work/readonly" 2>/dev/null; then
  mounts+=("$work/readonly")
  export ZELK_TEST_READONLY_DIR
  ZELK_TEST_READONLY_DIR=$(windows_name "$work/readonly")
fi
[ ${#mounts[@]} -eq 2 ] || echo "wine_check: cannot mount; the full-disk and read-only cases are skipped"
ln -s /dev/full "$work/full.dev"
export ZELK_TEST_FULL_DEVICE
ZELK_TEST_FULL_DEVICE=$(windows_name "$work/full.dev")

(cd "$windows" && wine ./zelk_tests.exe --gtest_brief=1) </dev/null
unset ZELK_TEST_FULL_DIR ZELK_TEST_READONLY_DIR ZELK_TEST_FULL_DEVICE
echo "wine_check: unit tests under Wine after $((SECONDS - started)) s"

cat >"$work/zelk-wine" <<EOF
#!/bin/sh
exec wine "$windows/zelk.exe" "\$@" </dev/null
EOF
chmod +x "$work/zelk-wine"

# The examples, the test programs and generated workloads of every kind.
bash "$root/tests/compare_builds.sh" "$linux/zelk" "$work/zelk-wine"
echo "wine_check: programs compared after $((SECONDS - started)) s"

# Each fault case runs both builds in a fresh directory holding prog.zlk and a directory sub;
# the full and read-only places are shared, so each run starts them empty.
fault_cases=(
  "-q missing"
  "-q sub"
  "-q -lsub prog"
  "-q -ono/such/dir/x.bin prog"
  "-q -o$work/full/x.bin prog"
  "-q -l$work/full/x.lst prog"
  "-q -s -o$work/full.dev prog"
  "-q -g -o$work/full/x.bin prog"
  "-q -l$work/readonly/x.lst prog"
  "-q -o$work/readonly/x.bin prog"
  "-q $(printf 'deep/%.0s' {1..60})prog"
  "-v -l -c -g long$(printf '%.0sname' {1..60})"
)
program=' org 0
 fcb 1
 include "sub\inc.zlk"
 org $ffff
 fcb 2
'
run_fault() {
  local into=$1 zelk=$2 arguments=$3
  mkdir -p "$into/sub" "$into/$(printf 'deep/%.0s' {1..60})"
  printf '%s' "$program" >"$into/prog.zlk"
  printf ' fcb 3\n' >"$into/sub/inc.zlk"
  cp "$into/prog.zlk" "$into/$(printf 'deep/%.0s' {1..60})prog.zlk"
  cp "$into/prog.zlk" "$into/long$(printf '%.0sname' {1..60}).zlk"
  rm -f "$work/full/x".*
  local status=0
  # shellcheck disable=SC2086
  (cd "$into" && "$zelk" $arguments >console.out 2>progress.err) || status=$?
  echo "$status" >"$into/exit.status"
  ls "$work/full" >"$into/full.after"
}
failures=0
fault=0
for arguments in "${fault_cases[@]}"; do
  case_dir="$work/fault-$((++fault))"
  run_fault "$case_dir/linux" "$linux/zelk" "$arguments"
  run_fault "$case_dir/windows" "$work/zelk-wine" "$arguments"
  if ! diff -r "$case_dir/linux" "$case_dir/windows" >"$case_dir/diff" 2>&1; then
    failures=$((failures + 1))
    echo "DIFFERENT: zelk ${arguments//$work/WORK}"
    head -20 "$case_dir/diff"
  fi
done
echo "wine_check faults: $((${#fault_cases[@]} - failures)) passed, $failures failed"
echo "wine_check: done in $((SECONDS - started)) s"
[ "$failures" -eq 0 ]
