#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the unit, module and hosted
# tests, every test again under AddressSanitizer and UndefinedBehaviorSanitizer, each fuzz target
# for a minute, the concurrency tests under ThreadSanitizer, and each benchmark once (no timing is
# asserted).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"

bash "$root/scripts/setup.sh"

step() { printf '\n==> %s\n' "$*"; }

step "Release build"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build" -j "$jobs"

step "Tests"
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

step "Every test under AddressSanitizer and UndefinedBehaviorSanitizer (clang)"
# One clang build serves the tests and the fuzz targets: all its code carries the coverage hooks
# that libFuzzer is guided by (fuzzer-no-link), and only the fuzz targets link libFuzzer itself. The
# sanitizer runtime is the shared one, so that the plug-in module that tests load with dlopen
# uses the runtime of the executable that loads it.
sanitizer_runtime="$(clang++ -print-resource-dir)/lib/linux"
sanitizers="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer"
sanitizer_link="-fsanitize=address,undefined -shared-libsan -Wl,-rpath,$sanitizer_runtime"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVELANTOR_BUILD_BENCHMARKS=OFF -DVELANTOR_BUILD_FUZZERS=ON \
      -DCMAKE_C_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS="$sanitizers" \
      -DCMAKE_EXE_LINKER_FLAGS="$sanitizer_link" -DCMAKE_SHARED_LINKER_FLAGS="$sanitizer_link" \
      -DCMAKE_MODULE_LINKER_FLAGS="$sanitizer_link"
cmake --build "$root/build-asan" -j "$jobs"
ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"

step "Fuzz targets, one minute each, all at once"
bash "$root/scripts/fuzz.sh" "$root/build-asan" 60

step "Concurrency tests under ThreadSanitizer"
thread_sanitizer="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S "$root" -B "$root/build-thread" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELANTOR_BUILD_BENCHMARKS=OFF \
      -DCMAKE_CXX_FLAGS="$thread_sanitizer" -DCMAKE_C_FLAGS="$thread_sanitizer" \
      -DCMAKE_EXE_LINKER_FLAGS="$thread_sanitizer" -DCMAKE_SHARED_LINKER_FLAGS="$thread_sanitizer" -DCMAKE_MODULE_LINKER_FLAGS="$thread_sanitizer"
cmake --build "$root/build-thread" -j "$jobs" --target processor_tests vst3_module_tests
TSAN_OPTIONS="halt_on_error=1" "$root/build-thread/tests/processor/processor_tests" --gtest_filter='*Concurrency*'
# The module tests load the built module, which this build instruments too.
TSAN_OPTIONS="halt_on_error=1" "$root/build-thread/tests/module/vst3_module_tests" --gtest_filter='*Concurrency*'

step "Windows module: cross build with MinGW-w64, tests under wine"
VELANTOR_JOBS="$jobs" bash "$root/scripts/build-windows.sh" "$root/build-windows"
VELANTOR_JOBS="$jobs" bash "$root/tests/windows/run_windows_tests.sh" "$root/build-windows"

step "Benchmarks, one short run each"
for benchmark in "$root"/build/bench/*Bench; do
    [ -x "$benchmark" ] || continue
    echo "-- $(basename "$benchmark")"
    "$benchmark" --benchmark_min_time=0.01
done

step "Done"
