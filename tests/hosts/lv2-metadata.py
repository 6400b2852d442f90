#!/usr/bin/env python3
"""What an LV2 host learns about Tolvane from its bundle: the bundle is installed into a
scratch LV2_PATH (never the user's own folders), lilv's lv2info must find and describe the
plug-in, and the bundle's data must declare the five parameters with their ranges and defaults.

usage: lv2-metadata.py BUNDLE URI NAME CHANNELS
"""
import os
import re
import subprocess
import sys
import tempfile

import hostlib
from hostlib import check


# The LV2 specifications the bundle's data refers to, with the schemas they rest on.
SPEC_BUNDLES = ["schemas", "core", "atom", "buf-size", "options", "patch", "parameters", "port-props", "units",
                "urid", "state", "ui", "midi", "time", "presets", "port-groups", "worker", "resize-port",
                "data-access", "instance-access", "log", "event", "uri-map", "dynmanifest", "morph"]


def main():
    bundle, uri, name, channels = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])

    with tempfile.TemporaryDirectory() as lv2_path:
        installed = hostlib.install_bundle(bundle, lv2_path)
        # The system's specifications too: lilv names a class only from the schema that declares it.
        env = dict(os.environ, LV2_PATH=lv2_path + ":/usr/lib/lv2")

        listing = subprocess.run(["lv2ls"], env=env, capture_output=True, text=True).stdout.split()
        check(uri in listing, "lv2ls lists " + uri)

        info = subprocess.run(["lv2info", uri], env=env, capture_output=True, text=True)
        out = info.stdout
        check(info.returncode == 0, "lv2info describes the plug-in")
        check(re.search(r"^\s*Name:\s+%s$" % re.escape(name), out, re.M) is not None, "its name is " + name)
        check(re.search(r"^\s*Author:\s+Quendal Audio$", out, re.M) is not None, "its author is Quendal Audio")
        # An empty IRI is the data file itself: no author's address may point into the bundle.
        for field, value in (("Email", "mailto:packages@quendalaudio.example"),
                             ("Homepage", "https://quendalaudio.example/tolvane")):
            shown = re.search(r"^\s*Author %s:\s+(\S+)$" % field, out, re.M)
            check(shown is not None and shown.group(1) == value,
                  "the author's %s is %s (%s)" % (field.lower(), value, shown.group(1) if shown else "none"))

        audio_in = len(re.findall(r"lv2core#AudioPort\s+\S+lv2core#InputPort", out))
        audio_out = len(re.findall(r"lv2core#AudioPort\s+\S+lv2core#OutputPort", out))
        check(audio_in == channels and audio_out == channels,
              "%d audio input(s) and output(s) (%d in, %d out)" % (channels, audio_in, audio_out))

        with open(os.path.join(installed, "dsp.ttl"), encoding="utf-8") as f:
            ttl = f.read()

        for symbol, (label, low, high, default) in hostlib.PARAMETERS.items():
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

        check_port_units(ttl)
        check(re.search(r'doap:license <https://spdx\.org/licenses/GPL-3\.0-or-later>', ttl) is not None,
              "the licence is declared, as the package's copyright file gives it")
        check(re.search(r'rdfs:comment "[^"]+"', ttl) is not None, "a comment describes the plug-in to hosts")
        check(re.search(r"^\s*Class:\s+Dynamics Plugin$", out, re.M) is not None, "its class is Dynamics")
        check("pset:Preset" not in open(os.path.join(installed, "manifest.ttl"), encoding="utf-8").read(),
              "no empty preset is offered")
        validate_schema(installed)
        check_exports(installed)

    return hostlib.finish("LV2 metadata")


def port_block(ttl, symbol):
    """The text of the control port of this symbol, up to the next port's symbol."""
    m = re.search(r'lv2:symbol "%s"(.*?)(?=lv2:symbol|\Z)' % re.escape(symbol), ttl, re.S)
    return m.group(1) if m else ""


def check_port_units(ttl):
    """What a host prints beside its own control for a port (Ardour formats the value with the
    unit's units:render) is what the editor's readout shows."""
    for symbol, value, text in [("target", -14, "-14.0 dB"), ("target", -6.5, "-6.5 dB"), ("range", 8, "8.0 dB"),
                                ("output", 3.5, "+3.5 dB"), ("output", -12, "-12.0 dB")]:
        render = re.search(r'units:render "([^"]*)"', port_block(ttl, symbol))
        shown = render.group(1) % value if render else "no unit"
        check(shown == text, "units: a host prints %s %g as %s (%s)" % (symbol, value, text, shown))
    # A 0 to 100 setting that the editor shows in ms: the port's value is not a time.
    check("units:unit" not in port_block(ttl, "speed"), "units: the Speed port claims no unit")
    check("lv2:toggled" in port_block(ttl, "power"), "the Power port is a toggle")


def check_exports(installed):
    """The library gives the host its entry points, not the plug-in's own code: every host
    shares one namespace of symbols with the plug-ins it loads, and calls inside the library to
    exported functions go the long way, through the PLT."""
    symbols = hostlib.run(["nm", "-D", "-C", "--defined-only", hostlib.bundle_library(installed)]).stdout.splitlines()
    ours = [line for line in symbols if re.search(r"\btolvane::|\bTolvane[A-Za-z]*::", line)]
    check(any(line.endswith(" lv2_descriptor") for line in symbols), "the library exports lv2_descriptor")
    check(ours == [], "the library exports none of the plug-in's own symbols%s"
          % "".join("\n      " + line for line in ours[:5]))


def sord_errors(files):
    """sord_validate's errors as (message, predicate, object) triples."""
    result = hostlib.run(["sord_validate"] + files)
    errors = []
    for block in re.split(r"^error: ", result.stdout + result.stderr, flags=re.M)[1:]:
        lines = [line.strip() for line in block.splitlines()]
        fields = [line for line in lines[1:] if line]
        errors.append((lines[0], fields[1] if len(fields) > 1 else "", fields[2] if len(fields) > 2 else ""))
    return errors


def validate_schema(installed):
    specs = []
    for name in SPEC_BUNDLES:
        folder = "/usr/lib/lv2/%s.lv2" % name
        specs += sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".ttl"))
    check(sord_errors(specs) == [], "sord_validate finds the LV2 specifications consistent on their own")

    ours = sorted(os.path.join(installed, f) for f in os.listdir(installed) if f.endswith(".ttl"))
    errors = sord_errors(specs + ours)
    check(errors == [], "sord_validate: %d error(s) in the bundle's .ttl files%s"
          % (len(errors), "".join("\n      " + " ".join(e) for e in errors)))


if __name__ == "__main__":
    sys.exit(main())
