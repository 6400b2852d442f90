#!/bin/sh
# Runs a test that loads Tolvane's bundles so that it sees this build's only. JUCE's LV2 hosting
# always loads ~/.lv2, /usr/lib/lv2 and /usr/local/lib/lv2 first, whatever LV2_PATH says, and
# lilv ignores a later bundle of the same URI: with the Debian package installed, the test would
# load the package's library in place of the build's. In a mount namespace of the test's own,
# every installed Tolvane bundle is covered by an empty file system; the machine is left as it is.
#
# usage: only-this-build.sh COMMAND [ARGUMENT...]
set -eu

if [ "${TOLVANE_ONLY_THIS_BUILD:-}" != 1 ]; then
    export TOLVANE_ONLY_THIS_BUILD=1
    # Root needs no user namespace; anyone else maps themselves to root in one of their own.
    if [ "$(id -u)" = 0 ]; then flags=-m; else flags=-rm; fi

    if command -v unshare > /dev/null 2>&1 && unshare $flags true 2> /dev/null; then
        exec unshare $flags "$0" "$@"
    fi

    echo "only-this-build.sh: no mount namespace here; an installed Tolvane may shadow the build's" >&2
    exec "$@"
fi

for bundle in "$HOME"/.lv2/Tolvane*.lv2 /usr/lib/lv2/Tolvane*.lv2 /usr/local/lib/lv2/Tolvane*.lv2 \
    "$HOME"/.vst3/Tolvane*.vst3 /usr/lib/vst3/Tolvane*.vst3 /usr/local/lib/vst3/Tolvane*.vst3; do
    if [ -d "$bundle" ]; then
        mount -t tmpfs -o size=4k,mode=755 none "$bundle"
    fi
done

exec "$@"
