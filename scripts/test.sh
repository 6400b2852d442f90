#!/usr/bin/env bash
# Builds everything and runs the whole test suite under a virtual display.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$root/scripts/install-deps.sh"
configure -DTOLVANE_BUILD_TESTS=ON -DTOLVANE_BUILD_BENCHMARKS=ON
cmake --build "$build_dir" -j"$jobs"

(cd "$build_dir" && xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j"$jobs" "$@")

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer, the concurrency tests
# under ThreadSanitizer, and a short fuzzing run of each fuzz target. TOLVANE_QUICK=1 skips them.
if [ "${TOLVANE_QUICK:-0}" != 1 ]; then
    "$root/scripts/sanitizers.sh"
    "$root/scripts/fuzz.sh"
fi
