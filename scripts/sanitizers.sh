#!/usr/bin/env bash
# The test suite under AddressSanitizer with UndefinedBehaviorSanitizer, and the concurrency
# tests under ThreadSanitizer, each in a build of its own:
#   ./scripts/sanitizers.sh            both
#   ./scripts/sanitizers.sh address    one of them (address or thread)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/tests/sanitizers/ubsan.supp"
export ASAN_OPTIONS="detect_leaks=1:suppressions=$root/tests/sanitizers/asan.supp"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp"

run_address() {
    local dir="$root/build-asan"
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTOLVANE_SANITIZE=address >/dev/null
    cmake --build "$dir" -j"$jobs" --target tolvane_tests tolvane_engine_tests tolvane_validation tolvane-render
    # The host checks, the wrapper validation and the package need the plug-in bundles, which this build leaves out.
    (cd "$dir" && xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j"$jobs" -LE 'hosts|wrappers|gui|package')
}

run_thread() {
    local dir="$root/build-tsan"
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTOLVANE_SANITIZE=thread >/dev/null
    cmake --build "$dir" -j"$jobs" --target tolvane_validation tolvane-render
    # The tests where threads meet: state while processing, automation, the editor, listeners.
    (cd "$dir" && xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -R 'StateValidation\.|EditorStress\.')
    # A batch riding and plotting on several threads: the renderer under ThreadSanitizer, driven
    # by the plain build's test.
    cmake --build "$build_dir" -j"$jobs" --target tolvane_tests
    HOME="$build_dir/tests/home" TOLVANE_RENDER="$dir/tools/tolvane-render" \
        xvfb-run -a "$build_dir/tests/tolvane_tests" --gtest_filter='RenderFixture.ABatchDraws*'
}

kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(address thread)

for kind in "${kinds[@]}"; do
    case "$kind" in
        address) run_address ;;
        thread) run_thread ;;
        *) echo "unknown sanitizer: $kind" >&2; exit 2 ;;
    esac
done
