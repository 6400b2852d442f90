#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, replays the seed corpus and fuzzes each target for a
# while (FUZZ_SECONDS, 30 by default). Findings land in build-fuzz/findings.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds="${FUZZ_SECONDS:-30}"
dir="$root/build-fuzz"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/tests/sanitizers/ubsan.supp"

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTOLVANE_SANITIZE=fuzzer \
    -DTOLVANE_BUILD_FUZZERS=ON -DTOLVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j"$jobs" --target FuzzState FuzzPresetFile FuzzTypedEntry

mkdir -p "$dir/findings"
passed=0
failed=0

for pair in FuzzState:state FuzzPresetFile:preset FuzzTypedEntry:typed; do
    target="${pair%%:*}"
    seeds="$root/tests/fuzz/corpus/${pair#*:}"
    work="$dir/corpus-${pair#*:}"
    mkdir -p "$work"

    # The seeds alone first, then new inputs for a fixed time.
    if (cd "$dir/findings" && "$dir/tests/fuzz/$target" -runs=0 "$seeds" >"$dir/$target-replay.log" 2>&1) &&
       (cd "$dir/findings" && "$dir/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 "$work" "$seeds" >"$dir/$target.log" 2>&1); then
        echo "$target: $(grep -o 'stat::number_of_executed_units: [0-9]*' "$dir/$target.log" | grep -o '[0-9]*$') inputs, no finding"
        passed=$((passed + 1))
    else
        echo "$target: FAILED, see $dir/$target.log and $dir/findings" >&2
        tail -n 30 "$dir/$target.log" >&2 || true
        failed=$((failed + 1))
    fi
done

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
