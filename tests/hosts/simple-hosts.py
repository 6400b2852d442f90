#!/usr/bin/env python3
"""Tolvane in the LV2 hosts that offer a plug-in little or nothing: lv2apply and ecasound (no
features at all), lv2file (urid:map and options, no bounded block length) and GStreamer's lv2
element (urid:map only). Each rides a test file, stereo through Tolvane and mono through Tolvane
Mono, at settings it sets by its own means, and must match tolvane-render at the same settings
sample for sample.

Where a host cannot do it alone, the check says so: GStreamer 1.22 makes every lv2:toggled port
a boolean property that starts false whatever its lv2:default, so Power is given as power=true
in the pipeline; ecasound starts every control at 0 unless given, so it is given every value.

usage: simple-hosts.py BUNDLE URI MONO_BUNDLE MONO_URI TOLVANE_RENDER
"""
import os
import shutil
import subprocess
import sys
import tempfile

import hostlib
from hostlib import check

SETTINGS = {"target": -18, "speed": 80, "range": 12, "output": -6}


def gst_element(uri):
    """The element name GStreamer makes of a plug-in's URI: host and path, dots and slashes as dashes."""
    return uri.split("://", 1)[1].replace(".", "-").replace("/", "-")


def read_pcm24_wav(path):
    """Channels of hostlib's 24-bit test WAV, as floats the way every reader scales them."""
    with open(path, "rb") as f:
        data = f.read()
    pos, channels, samples = 12, 0, b""
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], int.from_bytes(data[pos + 4:pos + 8], "little")
        if chunk == b"fmt ":
            channels = int.from_bytes(data[pos + 10:pos + 12], "little")
        elif chunk == b"data":
            samples = data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    values = [int.from_bytes(samples[i:i + 3], "little", signed=True) / 8388608.0 for i in range(0, len(samples) - 2, 3)]
    return [values[c::channels] for c in range(channels)]


def commands(uri, channels, wav, out):
    """Each host's command to ride wav into out (a float WAV) at SETTINGS."""
    values = SETTINGS
    return {
        "lv2apply": ["lv2apply", "-i", wav, "-o", out] + [a for k, v in values.items() for a in ("-c", k, str(v))] + [uri],
        "lv2file": ["lv2file", "-i", wav, "-o", out] + ["-p%s:%s" % (k, v) for k, v in values.items()] + [uri],
        # ecasound's list is every control port in order: latency, free-wheeling, enabled, power,
        # then the parameters.
        "ecasound": ["ecasound", "-q", "-i", wav, "-f:f32_le,%d,48000" % channels, "-o", out,
                     "-elv2:%s,0,0,1,1,%s" % (uri, ",".join(str(values[k]) for k in ("target", "speed", "range", "output")))],
        "GStreamer": ["gst-launch-1.0", "-q", "filesrc", "location=" + wav, "!", "wavparse", "!", "audioconvert", "!",
                      gst_element(uri), "power=true"] + ["%s=%s" % (k, v) for k, v in values.items()] +
                     ["!", "audioconvert", "!", "audio/x-raw,format=F32LE", "!", "wavenc", "!", "filesink", "location=" + out],
    }


def main():
    bundle, uri, mono_bundle, mono_uri, render = sys.argv[1:6]

    with tempfile.TemporaryDirectory(prefix="tolvane-simple-hosts-") as work:
        lv2_path = os.path.join(work, "lv2")
        hostlib.install_bundle(bundle, lv2_path)
        hostlib.install_bundle(mono_bundle, lv2_path)
        env = dict(os.environ, LV2_PATH=lv2_path, HOME=work, XDG_CACHE_HOME=os.path.join(work, "cache"))

        for plugin, channels in ((uri, 2), (mono_uri, 1)):
            # As a plain float WAV: lv2apply and lv2file write what they read, and compare_aligned
            # reads floats.
            pcm, wav = os.path.join(work, "in-%d-pcm.wav" % channels), os.path.join(work, "in-%d.wav" % channels)
            reference = os.path.join(work, "reference-%d.wav" % channels)
            hostlib.write_test_wav(pcm, channels=channels)
            hostlib.write_float_wav(wav, read_pcm24_wav(pcm), 48000)
            hostlib.render_reference(render, wav, reference, SETTINGS)
            what_settings = " ".join("%s=%s" % kv for kv in SETTINGS.items())

            for host, command in commands(plugin, channels, wav, os.path.join(work, "{host}-%d.wav" % channels)).items():
                out = os.path.join(work, "%s-%d.wav" % (host, channels))
                command = [a.replace("{host}", host) for a in command]
                what = "%s, %s, %s" % (host, "stereo" if channels == 2 else "Tolvane Mono", what_settings)
                if shutil.which(command[0]) is None:
                    check(False, "%s: %s is installed" % (what, command[0]))
                    continue
                ran = subprocess.run(command, env=env, capture_output=True, text=True, timeout=120)
                if not check(ran.returncode == 0 and os.path.exists(out), "%s: rode the file (%s)" % (what, (ran.stderr or ran.stdout).strip()[-300:])):
                    continue
                lag = hostlib.compare_aligned(out, reference, 1024, what, tolerance=1e-6)
                check(lag == 0, "%s: no latency (lag %s)" % (what, lag))

    return hostlib.finish("simple LV2 hosts")


if __name__ == "__main__":
    sys.exit(main())
