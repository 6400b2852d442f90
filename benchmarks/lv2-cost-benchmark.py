#!/usr/bin/env python3
"""What one Tolvane instance costs a real LV2 host, beside Ardour's stereo compressor a-comp.

Both run in console jalv, side by side on one dummy JACK server at 48 kHz with 64-frame periods,
fed the same input. The audio thread of each jalv is the thread that wakes once per period; its
CPU time (from /proc's schedstat, in nanoseconds) over the measured stretch, divided by the
periods in it, is the cost per cycle. The other threads of each process are reported as well:
a plug-in that sends something to the host every cycle shows up there.

With --run-cost (build/benchmarks/tolvane-lv2-run-cost), it also times each plug-in's run()
alone, in a loop of its own: warm, the plug-in's own work apart from what happens around it; and
cold, with the caches and TLB emptied before each call, what its footprint costs on top.

With --cpu, the server and both hosts share one processor: no wake-up crosses processors, and
the rounds scatter less.

Rounds alternate which plug-in starts first. The first client JACK runs and the second are not
measured alike: a-comp against itself (BUNDLE /usr/lib/lv2/a-comp.lv2, --uri
urn:ardour:a-comp#stereo) shows one place costing up to a fifth more. So the ratio printed last
is the geometric mean of the median ratio in either place, where that factor cancels.

usage: lv2-cost-benchmark.py BUNDLE [--seconds S] [--rounds N] [--uri URI] [--period P] [--cpu C] [--run-cost TOOL]
prints, per round and as medians: Tolvane's and a-comp's µs per cycle and their ratio.
"""
import argparse
import math
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "hosts"))
import hostlib  # noqa: E402

ACOMP = "urn:ardour:a-comp#stereo"
ACOMP_BUNDLE = "/usr/lib/lv2/a-comp.lv2"
RATE = 48000


def threads_of(pid):
    """{tid: (cpu ns, voluntary switches, start time)} for every thread of a process."""
    result = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                cpu = int(f.read().split()[0])
            with open("/proc/%d/task/%s/status" % (pid, tid)) as f:
                switches = next(int(line.split()[1]) for line in f if line.startswith("voluntary_ctxt_switches"))
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                started = int(f.read().rsplit(")", 1)[1].split()[19])
        except (OSError, StopIteration, IndexError, ValueError):
            continue
        result[tid] = (cpu, switches, started)
    return result


def measure(before, after, periods):
    """(audio-thread ns per period, all other threads' ns per period)."""
    deltas = {tid: (after[tid][0] - before[tid][0], after[tid][1] - before[tid][1]) for tid in after if tid in before}
    # jalv starts JACK's process thread last, when it activates the client, after the plug-in was
    # instantiated (and started any threads of its own). It wakes about once per period; a polling
    # thread may wake as often, which is why the count alone does not tell them apart.
    woken = [tid for tid in deltas if deltas[tid][1] >= periods / 2] or list(deltas)
    audio = max(woken, key=lambda tid: (after[tid][2], int(tid)))
    others = sum(d[0] for tid, d in deltas.items() if tid != audio)
    return deltas[audio][0] / periods, others / periods


def one_round(args, env, order):
    """Starts a JACK server and the two jalvs in the given order, and measures both:
    {name: (audio-thread ns per period, other threads' ns per period)}."""
    processes = hostlib.Processes()
    try:
        if not hostlib.start_jack(processes, env, env["JACK_DEFAULT_SERVER"], RATE, args.period):
            raise RuntimeError("the JACK server did not start")
        # JACK client names by start order, not by plug-in: whatever JACK derives from the name or
        # the order (which client it runs first) falls to each plug-in in turn, round by round.
        clients, jack_names = {}, {}
        for index, name in enumerate(order):
            uri = args.uri if name == "tolvane" else ACOMP
            jack_names[name] = "client%d" % (index + 1)
            clients[name] = processes.start(["jalv", "-x", "-n", jack_names[name], uri], env=env, stdin=subprocess.PIPE)
        def audio_inputs(jack_name, ports):
            return sorted(p for p in ports if p.startswith(jack_name + ":") and "in" in p.split(":")[1].lower()
                          and "control" not in p)

        if not hostlib.wait_until(lambda: all(audio_inputs(n, hostlib.jack_ports(env)) for n in jack_names.values()),
                                  30, "both jalv clients"):
            raise RuntimeError("jalv did not start")
        # Both take the dummy driver's capture ports, which carry silence; the two plug-ins do the
        # same arithmetic on silence as on sound (neither has a path that skips it).
        ports = hostlib.jack_ports(env)
        for jack_name in jack_names.values():
            inputs = audio_inputs(jack_name, ports)
            for source, sink in zip(["system:capture_1", "system:capture_2"], inputs[:2]):
                hostlib.run(["jack_connect", source, sink], env=env, timeout=20)
        if args.cpu is not None:
            for process in processes.running:  # the server and both jalvs
                hostlib.run(["taskset", "-a", "-c", "-p", str(args.cpu), str(process.pid)], check=True)
        time.sleep(2.0)

        if args.perf:
            hostlib.run(["perf", "record", "-F", "20000", "-g", "-o", args.perf, "-p", str(clients["tolvane"].pid),
                         "--", "sleep", str(args.seconds)])
            args.perf = None

        before = {n: threads_of(p.pid) for n, p in clients.items()}
        start = time.monotonic()
        time.sleep(args.seconds)
        after = {n: threads_of(p.pid) for n, p in clients.items()}
        periods = (time.monotonic() - start) * RATE / args.period
        return {n: measure(before[n], after[n], periods) for n in clients}
    finally:
        processes.stop_all()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bundle")
    parser.add_argument("--uri", default="https://quendalaudio.example/tolvane")
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--rounds", type=int, default=6)
    parser.add_argument("--period", type=int, default=64)
    parser.add_argument("--cpu", type=int, help="run the server and both hosts on this one processor")
    parser.add_argument("--perf", metavar="FILE", help="also record a perf profile of Tolvane's jalv into FILE")
    parser.add_argument("--run-cost", metavar="TOOL", help="also time each run() alone with this tool")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as scratch:
        lv2 = os.path.join(scratch, "lv2")
        hostlib.install_bundle(args.bundle, lv2)
        # a-comp against itself (--uri urn:ardour:a-comp#stereo) shows how far the method alone scatters.
        if os.path.realpath(args.bundle) != os.path.realpath(ACOMP_BUNDLE):
            hostlib.install_bundle(ACOMP_BUNDLE, lv2)
        env = dict(os.environ, LV2_PATH=lv2, HOME=scratch, XDG_CONFIG_HOME=os.path.join(scratch, "config"),
                   JACK_DEFAULT_SERVER="tolvane-cost-%d" % os.getpid())
        rows = []
        for i in range(args.rounds):
            order = ("tolvane", "acomp") if i % 2 == 0 else ("acomp", "tolvane")
            costs = None
            # A JACK client now and then never comes up (seen: jack_lsp waiting on the server
            # for good); such a round starts again once, on a fresh server.
            for attempt in range(2):
                try:
                    costs = one_round(args, env, order)
                    break
                except (RuntimeError, subprocess.TimeoutExpired) as error:
                    print("round %d: %s%s" % (i + 1, error, ", once more" if attempt == 0 else ""), flush=True)
            if costs is None:
                return 1
            rows.append((order[0], costs))
            print("round %d: Tolvane %.2f us/cycle (other threads %.2f), a-comp %.2f us/cycle (other threads %.2f), "
                  "ratio %.2f, %s first" % (i + 1, costs["tolvane"][0] / 1e3, costs["tolvane"][1] / 1e3,
                                           costs["acomp"][0] / 1e3, costs["acomp"][1] / 1e3,
                                           costs["tolvane"][0] / costs["acomp"][0],
                                           "Tolvane" if order[0] == "tolvane" else "a-comp"), flush=True)

    median = lambda key, i: statistics.median(r[key][i] for _, r in rows) / 1e3  # noqa: E731
    print("median over %d rounds of %g s at %d frames: Tolvane %.2f us/cycle, a-comp %.2f us/cycle; "
          "other threads %.2f and %.2f us/cycle" % (args.rounds, args.seconds, args.period, median("tolvane", 0),
                                                   median("acomp", 0), median("tolvane", 1), median("acomp", 1)))
    # The first client and the second are not measured alike (a-comp against itself shows it), so
    # the ratio is the geometric mean of the median ratio with Tolvane first and with it second:
    # a factor that favours one place cancels out.
    by_place = [statistics.median(r["tolvane"][0] / r["acomp"][0] for first, r in rows if first == place)
                for place in ("tolvane", "acomp") if any(first == place for first, _ in rows)]
    print("median ratio with Tolvane first %s" % " and second ".join("%.2f" % x for x in by_place))
    print("ratio Tolvane / a-comp: %.2f" % math.prod(by_place) ** (1.0 / len(by_place)))

    if args.run_cost:
        # The ports in index order (see the tool), with a-comp's defaults and both plug-ins on.
        # Tolvane: audio, atom in and out, latency, free-wheeling, enabled, then the five
        # parameters at their defaults (power, target, speed, range, output).
        plugins = {"Tolvane": [hostlib.bundle_library(args.bundle), args.uri, args.bundle, "aaooiucccccccc"] + ["0"] * 8 + ["1", "1", "-14", "52", "8", "0"],
                   "a-comp": [ACOMP_BUNDLE + "/a-comp.so", ACOMP, ACOMP_BUNDLE + "/", "cccccccccccaaaoo",
                              "10", "80", "0", "4", "0", "0", "0", "0", "0", "0", "1"]}
        for mode in ("warm", "cold"):
            extra = [] if mode == "warm" else ["--cold"]
            times = {name: statistics.median(float(hostlib.run([args.run_cost] + extra + command).stdout) for _ in range(3))
                     for name, command in plugins.items()}
            print("run() alone for 64 frames, %s (median of 3): Tolvane %.2f us, a-comp %.2f us"
                  % (mode, times["Tolvane"], times["a-comp"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
