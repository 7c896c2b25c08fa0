#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the benchmarks need.
# Idempotent: when everything is present it returns at once without touching apt.
set -euo pipefail

packages=(
    build-essential cmake pkg-config git patch
    juce-modules-source
    libgtest-dev libgmock-dev libbenchmark-dev
    libfftw3-dev libkissfft-dev librubberband-dev libsoundtouch-dev
    fonts-dejavu-core
    xvfb xauth xdotool x11-apps imagemagick
    clang libclang-rt-14-dev llvm
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]} > 0)); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
    "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ "${VELANTOR_WINDOWS:-0}" = 1 ] && [ -f "$(dirname "$0")/setup-windows.sh" ]; then
    bash "$(dirname "$0")/setup-windows.sh"
fi
