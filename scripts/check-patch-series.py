#!/usr/bin/env python3
"""Checks the series of changes to JUCE's plug-in clients in patches/:
- the whole series applies, in the order patches/series gives, each patch exactly (no fuzz)
  to what the patches before it left;
- each patch's header says what it applies to, the host, the symptom, the reason and the test,
  and each of its hunks carries a "TOLVANE:" comment;
- dropping any one patch leaves the rest applicable, or the patches that then fail are named as
  depending on it (information, not an error);
- with --compile-commands (a build's compile_commands.json), the client as each prefix of the
  series leaves it compiles, so that the series can be cut after any patch.

usage: check-patch-series.py [--modules JUCE_MODULES_DIR] [--compile-commands FILE]
       (the modules default to Debian's /usr/share/juce/modules)
"""
import argparse
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PATCHES = os.path.join(ROOT, "patches")
HEADER_FIELDS = ("Applies to ", "Change:", "Host:", "Symptom:", "Reason:", "Test:")


def read_series():
    with open(os.path.join(PATCHES, "series")) as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")]


def target_of(name):
    """The client file a patch changes, as its "--- a/..." line names it."""
    with open(os.path.join(PATCHES, name)) as f:
        for line in f:
            if line.startswith("--- a/"):
                return line[len("--- a/"):].split("\t")[0].strip()
    return None


def apply(copy, name):
    result = subprocess.run(["patch", "--quiet", "--batch", "--forward", "--fuzz=0", "-r", "-", copy,
                             os.path.join(PATCHES, name)], capture_output=True, text=True)
    return result.returncode == 0


def fresh_copies(modules, names, work):
    """A copy of each client the patches change, as JUCE ships it with Unix line endings."""
    copies = {}
    for name in names:
        target = target_of(name)
        if target in copies:
            continue
        with open(os.path.join(modules, "juce_audio_plugin_client", target), "rb") as f:
            text = f.read().replace(b"\r\n", b"\n")
        path = os.path.join(work, target.replace("/", "_"))
        with open(path, "wb") as f:
            f.write(text)
        copies[target] = path
    return copies


def apply_all(modules, names):
    """The patches that did not apply, in order; each later patch is tried all the same."""
    with tempfile.TemporaryDirectory() as work:
        copies = fresh_copies(modules, names, work)
        return [name for name in names if not apply(copies[target_of(name)], name)]


def header_problems(name):
    with open(os.path.join(PATCHES, name)) as f:
        text = f.read()
    header, _, body = text.partition("\n--- a/")
    problems = ["no '%s' in the header" % field.strip() for field in HEADER_FIELDS if field not in header]
    for number, hunk in enumerate(re.split(r"^@@ ", body, flags=re.M)[1:], 1):
        changed = [line for line in hunk.splitlines()[1:] if line[:1] in "+-"]
        if not any("TOLVANE" in line for line in changed):
            problems.append("hunk %d carries no TOLVANE: comment" % number)
    return problems


def compile_command(entries, target):
    """The build's command for the patched copy of a client, to compile another text in its place."""
    name = os.path.basename(target)
    for entry in entries:
        if entry["file"].endswith("/juce-patched/" + name):
            args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
            return entry["directory"], entry["file"], args
    return None


def compile_prefixes(modules, series, compile_commands):
    """Each prefix of the series compiled (syntax and types only); the patches after which the
    client does not compile."""
    with open(compile_commands) as f:
        entries = json.load(f)
    failures = []
    with tempfile.TemporaryDirectory() as work:
        copies = fresh_copies(modules, series, work)
        for name in series:
            target = target_of(name)
            apply(copies[target], name)
            found = compile_command(entries, target)
            if found is None:
                failures.append((name, "no compile command for " + target))
                continue
            directory, original, args = found
            command, skip = [], False
            for arg in args:
                if skip:
                    skip = False
                elif arg == "-o":
                    skip = True
                else:
                    command.append(copies[target] if arg == original else arg)
            if os.path.basename(command[0]) == "ccache":
                command = command[1:]
            result = subprocess.run(command + ["-fsyntax-only", "-w"], cwd=directory, capture_output=True, text=True)
            if result.returncode != 0:
                failures.append((name, result.stderr.strip().splitlines()[0] if result.stderr.strip() else "failed"))
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--modules", default="/usr/share/juce/modules")
    parser.add_argument("--compile-commands")
    arguments = parser.parse_args()
    modules = arguments.modules
    series = read_series()
    failed = False

    missing = [name for name in series if not os.path.exists(os.path.join(PATCHES, name))]
    listed = set(series)
    unlisted = sorted(f for f in os.listdir(PATCHES) if f.endswith(".patch") and f not in listed)
    for name in missing:
        print("FAIL  %s is in the series but not in patches/" % name)
    for name in unlisted:
        print("FAIL  %s is in patches/ but not in the series" % name)
    failed |= bool(missing or unlisted)
    if missing:
        return 1

    broken = apply_all(modules, series)
    for name in broken:
        print("FAIL  %s does not apply exactly in its place" % name)
    if not broken:
        print("ok    the series applies in order, each patch exactly (%d patches)" % len(series))
    failed |= bool(broken)

    for name in series:
        problems = header_problems(name)
        for problem in problems:
            print("FAIL  %s: %s" % (name, problem))
        failed |= bool(problems)

    if broken:
        return 1

    for index, name in enumerate(series):
        rest = series[:index] + series[index + 1:]
        dependents = apply_all(modules, rest)
        if dependents:
            print("      without %s, these no longer apply: %s" % (name, ", ".join(dependents)))
        else:
            print("ok    without %s, the rest applies" % name)

    if arguments.compile_commands:
        failures = compile_prefixes(modules, series, arguments.compile_commands)
        for name, why in failures:
            print("FAIL  the client does not compile after %s: %s" % (name, why))
        if not failures:
            print("ok    the client compiles after each patch of the series")
        failed |= bool(failures)

    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
