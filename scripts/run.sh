#!/usr/bin/env bash
# Builds Tolvane, installs the VST3 and LV2 plug-ins (LV2 also as "Tolvane Mono") for this user,
# and rides a file:
#   ./scripts/run.sh                       rides the built-in demo clip into out/, with a plot
#   ./scripts/run.sh in.wav out.wav --target -16 --speed 30
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$root/scripts/install-deps.sh"
configure
cmake --build "$build_dir" -j"$jobs" --target Tolvane_VST3 Tolvane_LV2 TolvaneMono_LV2 Tolvane_Standalone tolvane-render

for pair in "Tolvane_artefacts/Release/VST3/Tolvane.vst3:$HOME/.vst3" \
    "Tolvane_artefacts/Release/LV2/Tolvane.lv2:$HOME/.lv2" \
    "TolvaneMono_artefacts/Release/LV2/TolvaneMono.lv2:$HOME/.lv2"; do
    src="$build_dir/${pair%%:*}"
    dest="${pair#*:}"
    mkdir -p "$dest"
    rm -rf "${dest:?}/$(basename "$src")"
    cp -R "$src" "$dest/"
    echo "Installed $dest/$(basename "$src")"
done

# Hosts take a per-user copy before the package's, or load both; say so once.
for system in /usr/lib/lv2/Tolvane.lv2 /usr/lib/vst3/Tolvane.vst3; do
    if [ -e "$system" ]; then
        echo "Note: the Debian package is installed too; hosts now find these copies before its own."
        echo "      To use the package's, remove them: rm -rf ~/.lv2/Tolvane.lv2 ~/.lv2/TolvaneMono.lv2 ~/.vst3/Tolvane.vst3"
        break
    fi
done

if [ $# -eq 0 ]; then
    # The demo: the ridden clip and a picture of the rider at work.
    "$build_dir/tools/tolvane-render" -y --plot out/tolvane-demo.png
else
    "$build_dir/tools/tolvane-render" "$@"
fi
