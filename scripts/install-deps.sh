#!/usr/bin/env bash
# The one list of Debian packages this project needs, for building, running and testing.
# Idempotent, and quick when everything is already installed.
set -euo pipefail

PACKAGES=(
    cmake g++ make pkg-config ccache patch # patch: the mends to JUCE, applied to a copy at configure time
    juce-modules-source # JUCE 7 with its CMake package, juceaide and the -dev libraries it needs
    libexpat1-dev       # the XML reader for saved states and preset files, linked statically
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-dejavu-core # the panel's text in screenshots and pixel tests
    xvfb xauth # a display for the GUI tests
    bsdutils   # script(1): a terminal for the renderer's progress-bar test
    clang-14 libclang-rt-14-dev # libFuzzer for the fuzz targets
    python3 lilv-utils lv2-dev sordi # what an LV2 host sees of the bundle, checked against the schema
    jackd2 libjack-jackd2-dev jalv # the plug-in in a real LV2 host on a dummy JACK server
    x11-utils imagemagick          # finding and capturing the host's window
    xdotool openbox wmctrl         # real X input to the editor, under a window manager
    ardour                         # a headless DAW session (ardour7-lua, ardour-vst3-scanner)
    audacity                       # the podcasters' editor, driven through its mod-script-pipe module
    lv2file ecasound gstreamer1.0-tools gstreamer1.0-plugins-bad gstreamer1.0-plugins-base gstreamer1.0-plugins-good # LV2 hosts that offer little
    libsndfile1-dev libebur128-dev # the renderer's file formats and loudness figures (not the plug-in's)
    libmpg123-dev                  # the header of libsndfile's MP3 decoder, which the renderer quietens
    libswresample-dev libavutil-dev # the renderer's true peak, read as ffmpeg reads it
    dpkg-dev lintian desktop-file-utils appstream man-db # the Debian package: dependencies, and its checks
    ffmpeg time                    # the renderer's benchmark: ffmpeg for comparison, GNU time for CPU and memory
    valgrind                       # the LV2 benchmarks: instructions, cache misses and lines touched per run()
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
        sudo=(sudo)
    else
        echo "Missing packages. Run:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
fi

echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
