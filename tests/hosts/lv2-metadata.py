#!/usr/bin/env python3
"""What an LV2 host learns about Tolvane from its bundle: the bundle is installed into a
scratch LV2_PATH (never the user's own folders), lilv's lv2info must find and describe the
plug-in, and the bundle's data must declare the five parameters with their ranges and defaults.

usage: lv2-metadata.py BUNDLE URI
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

EXPECTED = {  # symbol: (label, minimum, maximum, default)
    "power": ("Power", 0, 1, 1),
    "target": ("Target", -24, -6, -14),
    "speed": ("Speed", 0, 100, 52),
    "range": ("Range", 1, 18, 8),
    "output": ("Output", -12, 12, 0),
}

failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what)
    if not condition:
        failures.append(what)


def main():
    bundle, uri = sys.argv[1], sys.argv[2]

    with tempfile.TemporaryDirectory() as lv2_path:
        installed = os.path.join(lv2_path, os.path.basename(bundle.rstrip("/")))
        shutil.copytree(bundle, installed)
        env = dict(os.environ, LV2_PATH=lv2_path)

        listing = subprocess.run(["lv2ls"], env=env, capture_output=True, text=True).stdout.split()
        check(uri in listing, "lv2ls lists " + uri)

        info = subprocess.run(["lv2info", uri], env=env, capture_output=True, text=True)
        out = info.stdout
        check(info.returncode == 0, "lv2info describes the plug-in")
        check(re.search(r"^\s*Name:\s+Tolvane$", out, re.M) is not None, "its name is Tolvane")
        check(re.search(r"^\s*Author:\s+Quendal Audio$", out, re.M) is not None, "its author is Quendal Audio")

        audio_in = len(re.findall(r"lv2core#AudioPort\s+\S+lv2core#InputPort", out))
        audio_out = len(re.findall(r"lv2core#AudioPort\s+\S+lv2core#OutputPort", out))
        check(audio_in == 2 and audio_out == 2, "a stereo pair of audio inputs and of outputs (%d in, %d out)" % (audio_in, audio_out))

        with open(os.path.join(installed, "dsp.ttl"), encoding="utf-8") as f:
            ttl = f.read()

        for symbol, (label, low, high, default) in EXPECTED.items():
            block = re.search(r"plug:%s\s+a lv2:Parameter\s*;(.*?)\.\s*\n\n" % symbol, ttl, re.S)
            check(block is not None, "parameter %s is declared" % symbol)
            if block is None:
                continue
            body = block.group(1)

            def number(key):
                m = re.search(r"lv2:%s\s+(-?[0-9.]+)" % key, body)
                return float(m.group(1)) if m else None

            check('rdfs:label "%s"' % label in body, "%s is labelled %s" % (symbol, label))
            check(number("minimum") == low and number("maximum") == high,
                  "%s runs from %g to %g" % (symbol, low, high))
            check(number("default") == default, "%s defaults to %g" % (symbol, default))

    print("LV2 metadata: %s" % ("%d check(s) failed" % len(failures) if failures else "as expected"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
