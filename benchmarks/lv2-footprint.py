#!/usr/bin/env python3
"""How much memory one LV2 run() touches: distinct cache lines and pages, Tolvane beside a-comp.

valgrind's lackey traces every instruction fetch and data access of a session of instances
(build/benchmarks/tolvane-lv2-session-cost, run round-robin in 64-frame cycles); each run() of the
last cycle lies between two stores to the tool's trace mark. For those runs it prints the mean
number of distinct 64-byte lines and 4 KiB pages of code and of data. These counts are
deterministic: what a run() would have to bring back into caches and TLB that others emptied.

With --detail, the lines of one run() are named: code lines by function (from the libraries'
symbol tables), data lines by where they lie (stack, a library's sections, the heap) and by the
function that touched them first.

With --check (the test suite's BenchmarkLv2Footprint), the exit status is 1 where Tolvane's run()
touches more than LINES_BUDGET times a-comp's lines or PAGES_BUDGET times its pages: a guard
against spreading the hot path out again, measured against a plug-in on the same machine.

    python3 benchmarks/lv2-footprint.py [--build build] [--instances 8] [--layout stereo|mono] [--detail] [--check]
"""
import argparse
import bisect
import collections
import importlib.util
import os
import re
import statistics
import subprocess
import sys
import threading

here = os.path.dirname(os.path.abspath(__file__))
session_loader = importlib.util.spec_from_file_location("session", os.path.join(here, "lv2-session-benchmark.py"))
session = importlib.util.module_from_spec(session_loader)
session_loader.loader.exec_module(session)

LINE = 6
PAGE = 12
# Before the hot path was gathered, Tolvane touched 3.2 times a-comp's lines and 3.0 times its
# pages; after, 2.8 and 1.7; with the callback lock still taken, 2.6 and 1.5; without it, 2.3
# and 1.1.
LINES_BUDGET = 2.5
PAGES_BUDGET = 1.3


class Symbols:
    """Names addresses from the mappings the tool printed and each library's symbol table."""

    def __init__(self, maps):
        self.regions = []  # (start, end, path, file offset, permissions)
        for line in maps:
            fields = line.split()
            start, end = (int(x, 16) for x in fields[0].split("-"))
            path = fields[5] if len(fields) > 5 else "[anonymous]"
            self.regions.append((start, end, path, int(fields[2], 16), fields[1]))
        self.regions.sort()
        self.starts = [r[0] for r in self.regions]
        self.tables = {}

    def region(self, address):
        i = bisect.bisect_right(self.starts, address) - 1
        if i >= 0 and address < self.regions[i][1]:
            return self.regions[i]
        return None

    def table(self, path):
        if path not in self.tables:
            rows = []
            for option in (["--defined-only"], ["-D", "--defined-only"]):
                out = subprocess.run(["nm", "-C", "-S"] + option + [path], capture_output=True, text=True).stdout
                for line in out.splitlines():
                    fields = line.split(None, 3)
                    if len(fields) == 4:
                        rows.append((int(fields[0], 16), max(1, int(fields[1], 16)), fields[3]))
                if rows:
                    break
            rows.sort()
            self.tables[path] = (rows, [r[0] for r in rows])
        return self.tables[path]

    def base(self, path):
        return min(r[0] - r[3] for r in self.regions if r[2] == path)

    def name(self, address):
        region = self.region(address)
        if region is None:
            return "[unmapped]"
        path = region[2]
        if not path.startswith("/"):
            return path
        rows, starts = self.table(path)
        offset = address - self.base(path)
        i = bisect.bisect_right(starts, offset) - 1
        short = os.path.basename(path)
        if i >= 0 and offset < rows[i][0] + rows[i][1]:
            return "%s: %s" % (short, rows[i][2])
        return "%s: %s" % (short, section(path, offset))


_sections = {}


def section(path, offset):
    if path not in _sections:
        out = subprocess.run(["readelf", "-SW", path], capture_output=True, text=True).stdout
        rows = []
        for line in out.splitlines():
            m = re.match(r"\s*\[\s*\d+\]\s+(\S+)\s+\S+\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)", line)
            if m and int(m.group(2), 16):
                rows.append((int(m.group(2), 16), int(m.group(3), 16), m.group(1)))
        _sections[path] = rows
    for start, size, name in _sections[path]:
        if start <= offset < start + size:
            return name
    return "?"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--instances", type=int, default=8)
    parser.add_argument("--layout", choices=["stereo", "mono"], default="stereo")
    parser.add_argument("--detail", action="store_true")
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()

    tool = os.path.join(args.build, "benchmarks", "tolvane-lv2-session-cost")
    if not os.access(tool, os.X_OK):
        sys.exit(tool + " is not built: run ./scripts/test.sh first")
    if not os.path.isdir(session.ACOMP):
        sys.exit("a-comp is not installed (package ardour-lv2-plugins, which ardour brings)")

    print("%s, one run() of 64 frames in a session of %d: distinct lines (64 B) and pages (4 KiB) touched"
          % (args.layout, args.instances))
    print("  %-8s %10s %10s %10s %10s" % ("", "code lines", "data lines", "code pages", "data pages"))
    totals = {}
    for name, command in session.plugins(args.build)[args.layout].items():
        runs, symbols = footprint(tool, args.instances, command)
        mean = lambda f: statistics.mean(f(r) for r in runs)
        figures = (mean(lambda r: len(r[0])), mean(lambda r: len(r[1])),
                   mean(lambda r: len({n >> (PAGE - LINE) for n in r[0]})),
                   mean(lambda r: len({n >> (PAGE - LINE) for n in r[1]})))
        totals[name] = (figures[0] + figures[1], figures[2] + figures[3])
        print("  %-8s %10.1f %10.1f %10.1f %10.1f" % ((name,) + figures))
        if args.detail:
            describe(runs[len(runs) // 2], symbols)
    lines = totals["Tolvane"][0] / totals["a-comp"][0]
    pages = totals["Tolvane"][1] / totals["a-comp"][1]
    print("  Tolvane / a-comp: %.2f times the lines, %.2f times the pages" % (lines, pages))
    if args.check and (lines > LINES_BUDGET or pages > PAGES_BUDGET):
        print("over budget: at most %.1f times the lines and %.1f times the pages" % (LINES_BUDGET, PAGES_BUDGET))
        return 1
    return 0


def footprint(tool, instances, command):
    """Runs the traced session; returns the marked runs, each as (code lines, data lines) with the
    instruction that first touched each line, and the names of the process's addresses."""
    read, write = os.pipe()
    process = subprocess.Popen(["valgrind", "--tool=lackey", "--trace-mem=yes", "--log-fd=%d" % write,
                                tool, str(instances), "12"] + command, pass_fds=(write,), stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, env=dict(os.environ, TOLVANE_LV2_TRACE="1"), text=True)
    os.close(write)

    # The tool prints its mark and mappings on stderr before its first cycle, long before the
    # marked runs reach the trace.
    said = []
    reader = threading.Thread(target=lambda: said.extend(process.stderr))
    reader.start()

    runs, current, mark, last_code = [], None, None, 0
    with os.fdopen(read) as lines:
        for line in lines:
            if mark is None:
                found = [l for l in said[:2] if l.startswith("trace-mark ")]
                if not found:
                    continue
                mark = " S %08x," % int(found[0].split()[1], 16)
            if not line.startswith(mark):
                if current is None:
                    continue
                kind = line[:3].strip()
                address, _, size = line[3:].strip().partition(",")
                if not size:
                    continue
                address, size = int(address, 16), int(size)
                if kind == "I":
                    last_code = address
                    target = current[0]
                else:
                    target = current[1]
                for n in range(address >> LINE, ((address + size - 1) >> LINE) + 1):
                    target.setdefault(n, last_code)
            elif current is None:
                current = ({}, {})
            else:
                runs.append(current)
                current = None
    process.wait()
    reader.join()
    if process.returncode != 0 or not runs:
        sys.exit("the traced session failed:\n" + "".join(said[-5:]))
    return runs, Symbols([l[len("trace-map "):] for l in said if l.startswith("trace-map ")])


def describe(run, symbols):
    """Names the lines of one run(): code by function, data by place and by first toucher."""
    code = collections.Counter(symbols.name(n << LINE) for n in run[0])
    print("    code lines by function:")
    for name, count in code.most_common():
        print("      %4d  %s" % (count, name[:140]))
    places = collections.Counter()
    touchers = collections.Counter()
    for n, toucher in run[1].items():
        region = symbols.region(n << LINE)
        place = "[unmapped]" if region is None else region[2]
        if place.startswith("/"):
            place = symbols.name(n << LINE)
        places[place] += 1
        touchers[symbols.name(toucher)] += 1
    print("    data lines by place:")
    for name, count in places.most_common():
        print("      %4d  %s" % (count, name[:140]))
    print("    data lines by the function that touched them first:")
    for name, count in touchers.most_common():
        print("      %4d  %s" % (count, name[:140]))


if __name__ == "__main__":
    sys.exit(main())
