#!/usr/bin/env python3
"""tolvane-render against ffmpeg's speechnorm on long 48 kHz stereo speech-like files.

Every command runs under GNU time, which gives the whole process's wall time, CPU time (user +
system) and peak memory; `cp` of the input shows the floor that reading and writing the files
set. The commands take turns, RUNS times over, and the medians are compared, so that a
busy moment of the machine falls on all of them alike. Prints each figure and each goal's ratio.

    python3 benchmarks/render-benchmark.py [--minutes 10 60] [--runs 5] [--build build]

It needs tolvane-render and tolvane-ebur128-cost built (./scripts/test.sh builds both), ffmpeg
and GNU time (both in scripts/install-deps.sh). Files go to BUILD/render-benchmark.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile

# Speech-like: pink noise in bursts of changing level with pauses, the right channel a little lower.
LEVELS = "0.02+0.5*gt(sin(t*0.7),0)*abs(sin(t*3.1))+0.3*gt(sin(t*0.13+1),0.5)"


def make_inputs(folder, minutes):
    base = os.path.join(folder, f"speech-{minutes}min")
    wav, flac, pcm16 = base + ".wav", base + ".flac", base + "-16bit.wav"

    if not os.path.exists(wav):
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                        f"anoisesrc=color=pink:sample_rate=48000:amplitude=0.5:seed=7:duration={minutes * 60}",
                        "-af", f"volume='{LEVELS}':eval=frame,pan=stereo|c0=c0|c1=0.9*c0",
                        "-c:a", "pcm_f32le", "-y", wav], check=True)
    if not os.path.exists(flac):
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", wav, "-c:a", "flac", "-sample_fmt", "s32", "-bits_per_raw_sample", "24", "-y", flac], check=True)
    if not os.path.exists(pcm16):
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", wav, "-c:a", "pcm_s16le", "-y", pcm16], check=True)

    return wav, flac, pcm16


def measure(command, leftovers):
    """Wall seconds, CPU seconds and peak memory in MB of one run of the command. The files an earlier run
    left are deleted and the disk is synced first, so that no run pays for freeing or writing
    back another's output."""
    for path in leftovers:
        if os.path.exists(path):
            os.remove(path)
    os.sync()

    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", "-o", report.name] + command,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wall, user, system, kilobytes = report.read().split()[-4:]
    return float(wall), float(user) + float(system), int(kilobytes) / 1024.0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--minutes", type=int, nargs="+", default=[10, 60])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    args = parser.parse_args()

    render = os.path.join(args.build, "tools", "tolvane-render")
    ebur128_cost = os.path.join(args.build, "benchmarks", "tolvane-ebur128-cost")

    for tool in (render, ebur128_cost):
        if not os.access(tool, os.X_OK):
            sys.exit(f"{tool} is not built: run ./scripts/test.sh first")

    folder = os.path.join(args.build, "render-benchmark")
    os.makedirs(folder, exist_ok=True)
    failed = False

    for minutes in args.minutes:
        wav, flac, pcm16 = make_inputs(folder, minutes)
        out = os.path.join(folder, "out.wav")
        side = os.path.join(folder, "side")
        commands = {
            "cp": ["cp", wav, out],
            "ffmpeg speechnorm": ["ffmpeg", "-nostdin", "-v", "error", "-i", wav, "-af", "speechnorm", "-c:a", "pcm_f32le", "-y", out],
            "ride, no analysis": [render, wav, out, "--quiet", "-y", "--no-analysis"],
            "ride, default": [render, wav, out, "--quiet", "-y"],
            "ride, --csv": [render, wav, out, "--quiet", "-y", "--csv", side + ".csv"],
            "ride, --plot": [render, wav, out, "--quiet", "-y", "--plot", side + ".png"],
            "ride, --loudness -16": [render, wav, out, "--quiet", "-y", "--loudness", "-16"],
            "FLAC in, no analysis": [render, flac, out, "--quiet", "-y", "--no-analysis"],
            "16-bit in, no analysis": [render, pcm16, out, "--quiet", "-y", "--no-analysis"],
        }
        wall = {name: [] for name in commands}
        cpu = {name: [] for name in commands}
        memory = {name: [] for name in commands}
        ebur128 = []

        for _ in range(args.runs):
            for name, command in commands.items():
                elapsed, seconds, megabytes = measure(command, [out, side + ".csv", side + ".png"])
                wall[name].append(elapsed)
                cpu[name].append(seconds)
                memory[name].append(megabytes)

            # libebur128 alone on the same two signals: the input and the ridden output.
            subprocess.run([render, wav, out, "--quiet", "-y", "--no-analysis"], check=True, stdout=subprocess.DEVNULL)
            result = subprocess.run([ebur128_cost, wav, out], check=True, capture_output=True, text=True)
            ebur128.append(float(result.stdout.split()[-1]))

        median = {name: statistics.median(values) for name, values in cpu.items()}
        median_wall = {name: statistics.median(values) for name, values in wall.items()}
        peak = {name: max(values) for name, values in memory.items()}
        own = statistics.median(ebur128)

        print(f"\n{minutes} minutes, 48 kHz stereo float WAV, medians of {args.runs} interleaved runs")
        print(f"  {'command':<26}{'wall s':>8}{'CPU s':>8}{'peak MB':>10}")
        for name in commands:
            print(f"  {name:<26}{median_wall[name]:>8.2f}{median[name]:>8.2f}{peak[name]:>10.1f}")
        print(f"  {'libebur128 alone, in + out':<26}{own:>8.2f}")

        plain, full = median["ride, no analysis"], median["ride, default"]
        goals = [
            ("default ride wall / speechnorm wall", median_wall["ride, default"] / median_wall["ffmpeg speechnorm"], 1.0),
            ("--loudness wall / default ride wall", median_wall["ride, --loudness -16"] / median_wall["ride, default"], 1.6),
            ("no analysis CPU / speechnorm CPU", plain / median["ffmpeg speechnorm"], 0.5),
            ("(cp CPU / speechnorm CPU, the floor)", median["cp"] / median["ffmpeg speechnorm"], 1.0),
            ("(default - no analysis) / libebur128", (full - plain) / own, 1.1),
            ("--csv / default", median["ride, --csv"] / full, 1.1),
            ("--plot / default", median["ride, --plot"] / full, 1.1),
            ("FLAC in / float WAV in", median["FLAC in, no analysis"] / plain, 1.1),
            ("16-bit in / float WAV in", median["16-bit in, no analysis"] / plain, 1.1),
            ("peak memory, MB", max(peak[name] for name in commands if name.startswith("ride") or " in," in name), 64.0),
        ]

        print("  goals:")
        for what, ratio, limit in goals:
            ok = ratio <= limit
            failed |= not ok
            print(f"    {what:<40}{ratio:>8.2f}  (at most {limit:g}) {'ok' if ok else 'MISSED'}")

    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
