"""What the host checks share: reporting, scratch plug-in folders, test audio and comparison."""
import math
import os
import random
import shutil
import struct
import subprocess
import time
import wave

failures = []

PARAMETERS = {  # id: (label, minimum, maximum, default)
    "power": ("Power", 0, 1, 1),
    "target": ("Target", -24, -6, -14),
    "speed": ("Speed", 0, 100, 52),
    "range": ("Range", 1, 18, 8),
    "output": ("Output", -12, 12, 0),
}


def normalised(name, value):
    """A plain value as a VST3 host holds it, 0 to 1 over the parameter's range."""
    low, high = PARAMETERS[name][1:3]
    return (value - low) / (high - low)


def plain(name, value):
    low, high = PARAMETERS[name][1:3]
    return low + value * (high - low)


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def finish(name):
    print("%s: %s" % (name, "%d check(s) failed" % len(failures) if failures else "as expected"))
    return 1 if failures else 0


def install_bundle(bundle, folder):
    """Copies a built bundle into a scratch plug-in folder, never into the user's own."""
    os.makedirs(folder, exist_ok=True)
    installed = os.path.join(folder, os.path.basename(bundle.rstrip("/")))
    shutil.copytree(bundle, installed)
    return installed


def write_test_wav(path, rate=48000, seed=7, channels=2):
    """Noise shaped like speech, in passages at very different levels with a silent gap, as 24-bit
    PCM: every sample is exactly a float, so a host and the renderer read the same numbers."""
    rng = random.Random(seed)
    passages = [(1.5, -20.0), (1.5, -38.0), (1.5, -8.0), (0.7, None), (2.0, -26.0)]
    frames = bytearray()
    full_scale = (1 << 23) - 1

    for seconds, level in passages:
        amplitude = 0.0 if level is None else math.sqrt(3.0) * 10.0 ** (level / 20.0)
        for i in range(int(seconds * rate)):
            envelope = 0.6 + 0.4 * math.sin(2.0 * math.pi * 3.1 * i / rate)
            for _ in range(channels):
                sample = int(amplitude * envelope * (2.0 * rng.random() - 1.0) * full_scale)
                frames += struct.pack("<i", sample)[:3]

    with wave.open(path, "wb") as f:
        f.setnchannels(channels)
        f.setsampwidth(3)
        f.setframerate(rate)
        f.writeframes(bytes(frames))


def read_float_wav(path):
    """Channels of a 32-bit float WAV, as lists."""
    with open(path, "rb") as f:
        data = f.read()
    pos, channels, samples = 12, 0, b""
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if chunk == b"fmt ":
            channels = struct.unpack("<H", data[pos + 10:pos + 12])[0]
        elif chunk == b"data":
            samples = data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    values = struct.unpack("<%df" % (len(samples) // 4), samples)
    return [values[c::channels] for c in range(channels)]


def write_float_wav(path, channels, rate):
    """Channels (lists of equal length) as a 32-bit float WAV."""
    frames = len(channels[0])
    data = struct.pack("<%df" % (frames * len(channels)), *[v for frame in zip(*channels) for v in frame])
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + \
        struct.pack("<IHHIIHH", 16, 3, len(channels), rate, rate * 4 * len(channels), 4 * len(channels), 32) + \
        b"data" + struct.pack("<I", len(data))
    with open(path, "wb") as f:
        f.write(header + data)


def max_difference(host, reference, lag, start=0):
    """The largest difference between the host's output delayed by lag and the reference."""
    frames = len(reference[0])
    if len(host[0]) < frames + lag:
        return float("inf")
    return max(abs(host[c][i + lag] - reference[c][i]) for c in range(len(reference)) for i in range(start, frames))


def compare_aligned(host_wav, reference_wav, period, what, tolerance=1e-5):
    """Finds the host's latency, then requires the match sample by sample."""
    host, reference = read_float_wav(host_wav), read_float_wav(reference_wav)
    if not check(len(host) == len(reference), "%s: %d channels back, %d rendered" % (what, len(host), len(reference))):
        return None
    # A coarse look at every 97th sample is enough to tell the right lag from the wrong ones. The
    # candidates: whole periods, and where the first sound lands (some hosts delay by less).
    step = 97
    coarse = {}
    first = [next((i for i, v in enumerate(signal[0]) if v != 0.0), 0) for signal in (host, reference)]
    for lag in sorted({p * period for p in range(5)} | {max(0, first[0] - first[1])}):
        if len(host[0]) >= len(reference[0]) + lag:
            coarse[lag] = max(abs(host[c][i + lag] - reference[c][i]) for c in range(len(reference))
                              for i in range(0, len(reference[0]), step))
    lag = min(coarse, key=coarse.get)
    worst = max_difference(host, reference, lag)
    check(worst <= tolerance, "%s: aligned at a lag of %d samples, largest difference %.3g over %d frames"
          % (what, lag, worst, len(reference[0])))
    return lag


def wait_until(condition, seconds, what):
    """Waits for the condition; running out of time is a failed check, unless what is None (the
    caller then judges the outcome itself, as a retried attempt does)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.1)
    return False if what is None else check(False, "waited %g s for %s" % (seconds, what))


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def jack_ports(env):
    """The ports on env's JACK server. A time limit, since a query now and then waits on the
    server for good."""
    return run(["jack_lsp"], env=env, timeout=20).stdout.split()


def bundle_library(bundle):
    """The plug-in's shared library in a bundle."""
    return next(os.path.join(bundle, f) for f in sorted(os.listdir(bundle)) if f.endswith(".so"))


def start_jack(processes, env, server, rate, period):
    """A dummy-driver JACK server of the test's own, which env then points at. A generous client
    timeout: hosts on a busy machine are slow to answer while they set up."""
    env["JACK_DEFAULT_SERVER"] = server
    processes.start(["jackd", "-n", server, "--no-realtime", "-t", "30000", "-d", "dummy", "-r", str(rate),
                     "-p", str(period)], env=env)
    return run(["jack_wait", "-w", "-t", "20"], env=env).returncode == 0


def start_xvfb(processes, screen="1280x900x24"):
    """An X server of the test's own; returns it and its display name."""
    read_end, write_end = os.pipe()
    xvfb = processes.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp"],
                           pass_fds=(write_end,))
    os.close(write_end)
    with os.fdopen(read_end) as f:
        display = f.readline().strip()
    return xvfb, ":" + display


def render_reference(render, wav, out, settings=None):
    """tolvane-render on the file, with the settings (name: value) as its options."""
    options = []
    for name, value in (settings or {}).items():
        options += ["--" + name, str(value)]
    run([render, wav, out, "--quiet", "-y"] + options, check=True)


def wait_for_exit(process, seconds):
    """Waits, without raising when the time runs out (the caller checks the exit code)."""
    try:
        process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        pass


class Processes:
    """Everything started here is stopped again, whatever happens."""

    def __init__(self):
        self.running = []

    def start(self, command, **kwargs):
        kwargs.setdefault("stdout", subprocess.DEVNULL)
        kwargs.setdefault("stderr", subprocess.STDOUT)
        process = subprocess.Popen(command, **kwargs)
        self.running.append(process)
        return process

    def stop(self, process):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def stop_all(self):
        for process in reversed(self.running):
            self.stop(process)
        self.running = []
