#!/usr/bin/env bash
# Runs every fuzz target of a sanitizer build at once, each for the given number of seconds (60 by
# default), starting from its seed corpus in tests/fuzz/corpus/<target>/. Inputs that find new
# coverage go to <build>/fuzz/corpus/<target>/, a crashing or hanging input to
# <build>/fuzz/artifacts/<target>/. Prints each target's speed and coverage; fails when any target
# finds a crash, a hang, a leak or runs out of memory.
#
#     scripts/fuzz.sh [build-dir] [seconds]      (build-dir defaults to build-asan)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-asan}"
seconds="${2:-60}"
targets=(processor_state_fuzzer component_state_fuzzer resource_lookup_fuzzer engine_process_fuzzer)

pids=()
names=()
for target in "${targets[@]}"; do
    executable="$build/tests/fuzz/$target"
    if [ ! -x "$executable" ]; then
        echo "missing fuzz target: $executable" >&2
        exit 1
    fi

    corpus="$build/fuzz/corpus/$target"
    artifacts="$build/fuzz/artifacts/$target"
    mkdir -p "$corpus" "$artifacts"
    # A slow input counts as a hang after 10 s; 2 GB of memory is more than any target needs.
    "$executable" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
                  -artifact_prefix="$artifacts/" "$corpus" "$root/tests/fuzz/corpus/$target" \
                  > "$build/fuzz/$target.log" 2>&1 &
    pids+=("$!")
    names+=("$target")
done

failed=0
for i in "${!pids[@]}"; do
    log="$build/fuzz/${names[$i]}.log"
    if wait "${pids[$i]}"; then
        runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)"
        speed="$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)"
        coverage="$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1 || true)"
        echo "${names[$i]}: ${runs:-?} runs, ${speed:-?} per second, ${coverage:-no coverage line}"
    else
        failed=1
        echo "${names[$i]} FAILED; the end of its log ($log):"
        grep -v '^"' "$log" | tail -n 60
    fi
done

exit "$failed"
