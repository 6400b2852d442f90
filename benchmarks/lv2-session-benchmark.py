#!/usr/bin/env python3
"""What one Tolvane instance costs in a session, beside Ardour's compressor a-comp.

For each plug-in, stereo and mono, N instances (1, 8, 32, 64) run round-robin in 64-frame
cycles in one process, as a host runs a session's tracks (build/benchmarks/tolvane-lv2-session-cost).
Printed per instance and per cycle: the median and the 99th percentile of one run() in
microseconds, and Tolvane / a-comp. Timings on a shared machine scatter; so, as a figure that
does not, valgrind's cachegrind gives the instructions and the simulated cache misses of one
run() in a session of 32 (the difference between two cycle counts, so that loading and setting
up cancel out).

    python3 benchmarks/lv2-session-benchmark.py [--build build] [--instances 1 8 32 64] [--cycles 3000] [--no-cachegrind]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "hosts"))
import hostlib  # noqa: E402

ACOMP = "/usr/lib/lv2/a-comp.lv2"

# Ports in index order (a audio in, o audio out, c control, i atom in, u atom out) and a value for
# each: both plug-ins at their defaults and switched on.
TOLVANE_CONTROLS = ["1", "1", "-14", "52", "8", "0"]  # enabled, then power, target, speed, range, output


def plugins(build):
    stereo = os.path.join(build, "Tolvane_artefacts", "Release", "LV2", "Tolvane.lv2")
    mono = os.path.join(build, "TolvaneMono_artefacts", "Release", "LV2", "TolvaneMono.lv2")
    acomp = [ACOMP + "/a-comp.so"]
    acomp_controls = ["10", "80", "0", "4", "0", "0", "0", "0", "0", "0", "1"]
    return {
        "stereo": {
            "Tolvane": [hostlib.bundle_library(stereo), "https://quendalaudio.example/tolvane", stereo, "aaooiucccccccc"] + ["0"] * 8 + TOLVANE_CONTROLS,
            "a-comp": acomp + ["urn:ardour:a-comp#stereo", ACOMP + "/", "cccccccccccaaaoo"] + acomp_controls,
        },
        "mono": {
            "Tolvane": [hostlib.bundle_library(mono), "https://quendalaudio.example/tolvane-mono", mono, "aoiucccccccc"] + ["0"] * 6 + TOLVANE_CONTROLS,
            "a-comp": acomp + ["urn:ardour:a-comp", ACOMP + "/", "cccccccccccaao"] + acomp_controls,
        },
    }


def timed(tool, instances, cycles, command):
    median, p99 = hostlib.run([tool, str(instances), str(cycles)] + command, check=True).stdout.split()
    return float(median), float(p99)


def cachegrind(tool, instances, cycles, command):
    """Instructions, first-level misses (instructions and data) and last-level misses, in all."""
    out = subprocess.run(["valgrind", "--tool=cachegrind", "--cache-sim=yes", "--cachegrind-out-file=/dev/null",
                          tool, str(instances), str(cycles)] + command, capture_output=True, text=True).stderr
    def figure(pattern):
        return int(re.search(pattern + r":\s+([\d,]+)", out).group(1).replace(",", ""))

    return {"I": figure(r"I\s+refs"), "I1": figure(r"I1\s+misses"), "D1": figure(r"D1\s+misses"), "LL": figure(r"LL\s+misses")}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--instances", type=int, nargs="+", default=[1, 8, 32, 64])
    parser.add_argument("--cycles", type=int, default=3000)
    parser.add_argument("--no-cachegrind", action="store_true")
    args = parser.parse_args()

    tool = os.path.join(args.build, "benchmarks", "tolvane-lv2-session-cost")
    if not os.access(tool, os.X_OK):
        sys.exit(tool + " is not built: run ./scripts/test.sh first")
    if not os.path.isdir(ACOMP):
        sys.exit("a-comp is not installed (package ardour-lv2-plugins, which ardour brings)")

    for layout, pair in plugins(args.build).items():
        print("\n%s, run() for 64 frames, per instance and cycle, microseconds" % layout)
        print("  %-10s%20s%20s%18s" % ("instances", "Tolvane median p99", "a-comp median p99", "ratio med p99"))
        for n in args.instances:
            t = timed(tool, n, args.cycles, pair["Tolvane"])
            a = timed(tool, n, args.cycles, pair["a-comp"])
            print("  %-10d%10.2f %9.2f%10.2f %9.2f%9.2f %8.2f" % (n, t[0], t[1], a[0], a[1], t[0] / a[0], t[1] / a[1]))

        if not args.no_cachegrind and shutil.which("valgrind"):
            n, short, long = 32, 50, 150
            print("  cachegrind, a session of %d, per run(): instructions, I1 and D1 misses, last-level misses" % n)
            per_run = {}
            for name, command in pair.items():
                first, second = cachegrind(tool, n, short, command), cachegrind(tool, n, long, command)
                per_run[name] = {k: (second[k] - first[k]) / float(n * (long - short)) for k in first}
                print("    %-8s %9.0f %8.1f %8.1f %8.1f" % (name, per_run[name]["I"], per_run[name]["I1"], per_run[name]["D1"], per_run[name]["LL"]))
            print("    ratio    %9.2f" % (per_run["Tolvane"]["I"] / per_run["a-comp"]["I"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
