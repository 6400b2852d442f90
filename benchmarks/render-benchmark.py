#!/usr/bin/env python3
"""tolvane-render against ffmpeg's speechnorm and loudnorm on long 48 kHz stereo speech-like
files, and its loudness deliveries checked by ffmpeg's ebur128.

Every command runs under GNU time, which gives the whole process's wall time, CPU time (user +
system) and peak memory; `cp` of the input shows the floor that reading and writing the files
set. The commands take turns, RUNS times over, and the medians are compared, so that a
busy moment of the machine falls on all of them alike. Prints each figure and each goal's ratio.
ffmpeg's one-pass loudnorm, what a podcaster would otherwise use, runs on files of up to 10
minutes only: on an hour it alone would take most of the benchmark's time.

The delivery table then rides programme-like material of 10 s to 10 minutes (speech, a gentle
conversation, clips with hard transients, music, music at 44.1 kHz) to -16 and -23 LUFS in every
output format, and reads each file back with ffmpeg's ebur128 (Opus through libopus, as players
decode it): the target is reached when the integrated loudness is within 0.1 LU, and the ceiling
held when the true peak is at most -1 dBTP + 0.05 dB.

    python3 benchmarks/render-benchmark.py [--minutes 10 60] [--runs 5] [--build build] [--no-delivery | --delivery-only]

It needs tolvane-render and tolvane-ebur128-cost built (./scripts/test.sh builds both), ffmpeg
and GNU time (both in scripts/install-deps.sh). Files go to BUILD/render-benchmark.
"""

import argparse
import json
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


# name, seconds, sample rate, ffmpeg source and filter: programme-like material with the faults
# that stopped a static gain short (overshoot where quiet turns loud, peaks far above the body).
SPEECH = "anoisesrc=color=pink:sample_rate={rate}:amplitude=0.5:seed={seed}:duration={seconds}"
MATERIAL = [
    ("speech, 10 min", 600, 48000, SPEECH,
     f"lowpass=5000,volume='{LEVELS}':eval=frame,pan=stereo|c0=c0|c1=0.9*c0"),
    ("gentle conversation, 3 min", 180, 48000, SPEECH,
     "lowpass=4000,volume='0.02+0.12*gt(sin(t*0.5),0)*abs(sin(t*2.7))+0.06*gt(sin(t*0.5+3.1),0.2)*abs(sin(t*3.3))':eval=frame,"
     "pan=stereo|c0=c0|c1=c0"),
    ("clips with hard transients, 10 s", 10, 48000, SPEECH,
     "lowpass=6000,volume='0.03+0.9*lt(mod(t,1.7),0.004)+0.2*gt(sin(t*2.1),0.3)':eval=frame,pan=stereo|c0=c0|c1=0.8*c0"),
    ("music, 2 min", 120, 48000,
     "sine=f=110:sample_rate={rate}:duration={seconds},aformat=sample_fmts=flt",
     "aeval='0.25*sin(2*PI*110*t)+0.15*sin(2*PI*165*t)+0.12*sin(2*PI*220.5*t)+0.7*exp(-30*mod(t,0.5))*sin(2*PI*55*t)"
     "+0.08*(random(0)-0.5)*exp(-60*mod(t+0.25,0.5))':c=stereo"),
    ("music at 44.1 kHz, 30 s", 30, 44100,
     "sine=f=220:sample_rate={rate}:duration={seconds},aformat=sample_fmts=flt",
     "aeval='0.2*sin(2*PI*220*t)+0.2*sin(2*PI*277.2*t)+0.2*sin(2*PI*329.6*t)+0.6*exp(-25*mod(t,0.6))*sin(2*PI*70*t)':c=stereo"),
]
FORMATS = [("float.wav", []), ("pcm16.wav", ["--format", "wav16"]), ("flac24.flac", []),
           ("out.mp3", []), ("out.ogg", []), ("out.opus", [])]
TARGETS = [-16.0, -23.0]


def make_material(folder, name, seconds, rate, source, filters):
    path = os.path.join(folder, name.split(",")[0].replace(" ", "-") + f"-{seconds}s-{rate}.wav")
    if not os.path.exists(path):
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                        source.format(rate=rate, seconds=seconds, seed=11), "-af", filters,
                        "-c:a", "pcm_f32le", "-y", path], check=True)
    return path


def ffmpeg_reading(path):
    """Integrated loudness and true peak of a file, as ffmpeg's ebur128 reads it."""
    command = ["ffmpeg", "-nostdin", "-hide_banner", "-nostats"]
    if path.endswith(".opus"):
        command += ["-c:a", "libopus"]
    result = subprocess.run(command + ["-i", path, "-af", "ebur128=peak=true", "-f", "null", "-"],
                            capture_output=True, text=True, check=True)
    summary = result.stderr.rsplit("Summary:", 1)[1]
    integrated = float(summary.split("I:", 1)[1].split()[0])
    true_peak = float(summary.split("True peak:", 1)[1].split("Peak:", 1)[1].split()[0])
    return integrated, true_peak


def delivery_table(render, folder):
    """Every material to every target in every format; returns the share of deliveries that met
    both goals."""
    print("\nloudness deliveries, --loudness T (ceiling -1 dBTP), read back by ffmpeg's ebur128")
    print(f"  {'material':<34}{'target':>7}  {'format':<12}{'LUFS':>7}{'dBTP':>7}{'limiter dB':>11}  result")
    met, total = 0, 0
    for name, seconds, rate, source, filters in MATERIAL:
        wav = make_material(folder, name, seconds, rate, source, filters)
        for target in TARGETS:
            for output, options in FORMATS:
                out = os.path.join(folder, "delivery-" + output)
                command = [render, wav, out, "--quiet", "-y", "--json", "--loudness", str(target)] + options
                if output.endswith(".opus") and rate not in (8000, 12000, 16000, 24000, 48000):
                    command += ["--rate", "48000"]
                result = subprocess.run(command, capture_output=True, text=True)
                summary = json.loads(result.stdout) if result.stdout.strip() else {"ok": False}
                if result.returncode != 0 or not summary.get("ok"):
                    print(f"  {name:<34}{target:>7.1f}  {output:<12}  failed: {result.stderr.strip()}")
                    total += 1
                    continue
                integrated, true_peak = ffmpeg_reading(out)
                ok = abs(integrated - target) <= 0.1 + 1e-9 and true_peak <= -1.0 + 0.05 + 1e-9
                met += ok
                total += 1
                reduction = summary.get("limiter", {}).get("largest_reduction_db", 0.0)
                print(f"  {name:<34}{target:>7.1f}  {output:<12}{integrated:>7.1f}{true_peak:>7.1f}{reduction:>11.1f}  "
                      f"{'ok' if ok else 'MISSED'}")
    share = met / total if total else 0.0
    print(f"  met: {met} of {total} ({100.0 * share:.0f} %)")
    return share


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
    parser.add_argument("--no-delivery", action="store_true", help="skip the delivery table")
    parser.add_argument("--delivery-only", action="store_true", help="only the delivery table")
    args = parser.parse_args()

    render = os.path.join(args.build, "tools", "tolvane-render")
    ebur128_cost = os.path.join(args.build, "benchmarks", "tolvane-ebur128-cost")

    for tool in (render, ebur128_cost):
        if not os.access(tool, os.X_OK):
            sys.exit(f"{tool} is not built: run ./scripts/test.sh first")

    folder = os.path.join(args.build, "render-benchmark")
    os.makedirs(folder, exist_ok=True)
    failed = False

    if args.delivery_only:
        args.minutes = []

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
            "ffmpeg loudnorm -16": ["ffmpeg", "-nostdin", "-v", "error", "-i", wav, "-af", "loudnorm=I=-16:TP=-1",
                                    "-ar", "48000", "-c:a", "pcm_f32le", "-y", out],
            "FLAC in, no analysis": [render, flac, out, "--quiet", "-y", "--no-analysis"],
            "16-bit in, no analysis": [render, pcm16, out, "--quiet", "-y", "--no-analysis"],
        }
        if minutes > 10:
            del commands["ffmpeg loudnorm -16"]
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
            *([("loudnorm wall / --loudness wall, at least 10", 10.0 / (median_wall["ffmpeg loudnorm -16"] / median_wall["ride, --loudness -16"]), 1.0),
               ("(loudnorm wall / --loudness wall)", median_wall["ffmpeg loudnorm -16"] / median_wall["ride, --loudness -16"], float("inf"))]
              if "ffmpeg loudnorm -16" in commands else []),
            ("peak memory, MB", max(peak[name] for name in commands if name.startswith("ride") or " in," in name), 64.0),
        ]

        print("  goals:")
        for what, ratio, limit in goals:
            ok = ratio <= limit
            failed |= not ok
            print(f"    {what:<40}{ratio:>8.2f}  (at most {limit:g}) {'ok' if ok else 'MISSED'}")

    if not args.no_delivery and delivery_table(render, folder) < 1.0:
        failed = True

    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
