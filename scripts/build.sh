#!/usr/bin/env bash
# Builds the plug-in, installs Velantor.vst3 into ~/.vst3 and shows its job: the offline host
# renders a 440 Hz tone (or the WAV file named as the first argument) through the installed
# plug-in and prints the pitch and loudness of input and output.
# With --windows it cross-builds the 64-bit Windows module instead and says where it is.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"

if [ "${1:-}" = "--windows" ]; then
    bash "$root/scripts/build-windows.sh" "$root/build-windows"
    echo "Windows module: $(find "$root/build-windows/processor" -type d -name Velantor.vst3 -path '*VST3*' | head -n 1)"
    exit 0
fi

bash "$root/scripts/setup.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)" --target Velantor_VST3 VelantorHost

bundle="$(find "$build/processor" -type d -name Velantor.vst3 -path '*VST3*' | head -n 1)"
destination="$HOME/.vst3"
mkdir -p "$destination"
rm -rf "$destination/Velantor.vst3"
cp -R "$bundle" "$destination/"
echo "Installed $destination/Velantor.vst3"

host_args=(--plugin "$destination/Velantor.vst3" --output "$root/velantor-output.wav")
[ $# -ge 1 ] && host_args+=(--input "$1")
"$build/tools/VelantorHost" "${host_args[@]}"
