#!/usr/bin/env bash
# Runs the Windows build's tests under wine, headless, with a wine prefix of their own inside
# the build tree (created on first use, about ten seconds).
#
# Usage: tests/windows/run_windows_tests.sh [build directory] [ctest arguments...]
#        (default build directory: build-windows, as made by scripts/build-windows.sh)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-${root}/build-windows}" && pwd)
shift || true

export WINEPREFIX="${build}/wine-prefix"
export WINEDEBUG=-all
export WINEARCH=win64
# No browser or .NET runtime downloads when the prefix is made, and no web page ever reaches a
# browser on this machine through wine's browser bridge; no display is used.
export WINEDLLOVERRIDES="mscoree,mshtml=;winebrowser.exe=d"
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "${WINEPREFIX}/system.reg" ]; then
    echo "== creating the wine prefix ${WINEPREFIX}"
    wineboot --init > "${build}/wine-prefix.log" 2>&1
    wineserver --wait
fi

# One wine server and one set of wine's background services for the whole run. Started here,
# away from ctest: a background service that the first test program started would hold that
# program's output pipe open, and ctest would wait for it until its timeout.
wineserver --persistent=60 < /dev/null > /dev/null 2>&1 || true
trap 'wineserver --kill || true' EXIT
wine cmd /c exit < /dev/null > /dev/null 2>&1

# The module file's import table first, read with MinGW's objdump: wine supplies DLLs of its own
# that a stock Windows machine does not have, so only this check sees such a dependency. (ctest
# itself needs the wine set-up above: it lists the test programs' tests by running them.)
ctest --test-dir "${build}" --output-on-failure --no-tests=error -R '^ModuleFile\.'
# Each test program runs through wine_test_launcher.sh (the build's emulator), which starts a
# program once more only when wine failed to start it; no failing test is retried.
ctest --test-dir "${build}" --output-on-failure -j "${VELANTOR_JOBS:-4}" -E '^ModuleFile\.' "$@"
