#!/usr/bin/env bash
# Builds the Debian package: build/tolvane_VERSION_amd64.deb, from the same build as the tests.
#   sudo apt install ./build/tolvane_*_amd64.deb      (or: sudo dpkg -i ...)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$root/scripts/install-deps.sh"
configure
cmake --build "$build_dir" -j"$jobs" --target Tolvane_VST3 Tolvane_LV2 TolvaneMono_LV2 Tolvane_Standalone tolvane-render
(cd "$build_dir" && cpack -G DEB --config CPackConfig.cmake -B "${TOLVANE_PACKAGE_DIR:-$build_dir}" >/dev/null)
ls "${TOLVANE_PACKAGE_DIR:-$build_dir}"/tolvane_*.deb
