#!/usr/bin/env python3
"""Tolvane in jalv on a JACK server with the dummy driver: a test WAV is ridden through the LV2
bundle and must match tolvane-render sample for sample once the two are aligned. Once with
console jalv with -c target=-18, once with jalv.gtk3 under Xvfb, its controls set by -c and
the plug-in's own editor open in the host window, which is captured to a PNG. Then "Tolvane Mono"
on a mono file, in console jalv.

usage: jalv-ride.py BUNDLE URI TOLVANE_RENDER TOLVANE_JACK_LOOP SCREENSHOT.png MONO_BUNDLE MONO_URI
"""
import os
import subprocess
import sys
import tempfile
import time

import hostlib
from hostlib import check

PERIOD = 1024
RATE = 48000
CLIENT = "tolvane"
GTK_SETTINGS = {"target": -20, "speed": 80, "range": 12, "output": 2}
CONSOLE_SETTINGS = {"target": -18}


def ride(processes, env, loop, host_command, wav, out, label, screenshot=None, channels=2):
    """Starts the host, feeds it the file through JACK, and records what comes back."""
    # jalv quits at the end of its standard input, so it gets a pipe that stays open.
    log = open(out + ".log", "w")
    host = processes.start(host_command, env=env, stdin=subprocess.PIPE, stdout=log)
    ports = ["%s:audio_%s_%d" % (CLIENT, way, c + 1) for way in ("in", "out") for c in range(channels)]

    if not hostlib.wait_until(lambda: all(p in hostlib.jack_ports(env) for p in ports) or host.poll() is not None, 30,
                              "%s to register its ports" % label) or host.poll() is not None:
        with open(log.name, errors="replace") as f:
            check(False, "%s started (%s)" % (label, f.read()[-400:]))
        return False

    # Controls given with -c reach the plug-in on its first cycles; let them land.
    time.sleep(1.0)

    if screenshot:
        take_screenshot(env, screenshot)

    run = hostlib.run([loop, wav, out] + ports[:channels] + ["--"] + ports[channels:], env=env, timeout=300)
    # Console jalv quits at the end of its input, jalv.gtk3 when asked to; either frees the
    # plug-in on the way out, which a plug-in thread that does not stop would block.
    if host_command[0] == "jalv":
        host.stdin.close()
    else:
        host.terminate()
    hostlib.wait_for_exit(host, 15)
    check(host.poll() is not None, "%s quit, the plug-in freed" % label)
    processes.stop(host)
    return check(run.returncode == 0, "%s: the file went through JACK (%s)" % (label, (run.stdout + run.stderr).strip()))


def take_screenshot(env, path):
    found = hostlib.wait_until(lambda: "Tolvane" in hostlib.run(["xwininfo", "-root", "-tree"], env=env).stdout, 30,
                               "the host window")
    if not found:
        return
    time.sleep(2.0)  # the editor's first paint
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    window = hostlib.run(["xwininfo", "-name", "Tolvane"], env=env).stdout
    window_id = next((line.split()[3] for line in window.splitlines() if "Window id:" in line), "root")
    shot = hostlib.run(["import", "-window", window_id, path], env=env)
    check(shot.returncode == 0 and os.path.getsize(path) > 10000, "captured the host window to %s" % path)


def main():
    bundle, uri, render, loop, screenshot, mono_bundle, mono_uri = sys.argv[1:8]
    processes = hostlib.Processes()

    with tempfile.TemporaryDirectory() as scratch:
        try:
            lv2_path = os.path.join(scratch, "lv2")
            hostlib.install_bundle(bundle, lv2_path)
            hostlib.install_bundle(mono_bundle, lv2_path)
            wav = os.path.join(scratch, "in.wav")
            hostlib.write_test_wav(wav, RATE)

            # A server of our own, so nothing else on the machine is touched or can interfere.
            env = dict(os.environ, LV2_PATH=lv2_path, JACK_NO_AUDIO_RESERVATION="1")
            if not hostlib.start_jack(processes, env, "tolvane-hosts-%d" % os.getpid(), RATE, PERIOD):
                check(False, "a dummy JACK server started")
                return hostlib.finish("jalv")

            default = os.path.join(scratch, "reference-default.wav")
            hostlib.render_reference(render, wav, default)
            out = os.path.join(scratch, "jalv.wav")
            reference = os.path.join(scratch, "reference-console.wav")
            hostlib.render_reference(render, wav, reference, CONSOLE_SETTINGS)
            controls = [a for name, value in CONSOLE_SETTINGS.items() for a in ("-c", "%s=%g" % (name, value))]
            if ride(processes, env, loop, ["jalv", "-n", CLIENT] + controls + [uri], wav, out, "console jalv"):
                hostlib.compare_aligned(out, reference, PERIOD, "console jalv, target=-18")

            mono_wav = os.path.join(scratch, "mono.wav")
            hostlib.write_test_wav(mono_wav, RATE, channels=1)
            out = os.path.join(scratch, "jalv-mono.wav")
            reference = os.path.join(scratch, "reference-mono.wav")
            hostlib.render_reference(render, mono_wav, reference)
            if ride(processes, env, loop, ["jalv", "-n", CLIENT, mono_uri], mono_wav, out, "Tolvane Mono in jalv",
                    channels=1):
                hostlib.compare_aligned(out, reference, PERIOD, "Tolvane Mono in console jalv, a mono file")

            xvfb, display = hostlib.start_xvfb(processes)
            gtk_env = dict(env, DISPLAY=display)
            controls = []
            for name, value in GTK_SETTINGS.items():
                # The controls are the parameters' control ports, by symbol: the parameter ID.
                controls += ["-c", "%s=%g" % (name, value)]
            out = os.path.join(scratch, "jalv-gtk3.wav")
            reference = os.path.join(scratch, "reference-gtk3.wav")
            if ride(processes, gtk_env, loop, ["jalv.gtk3", "-n", CLIENT] + controls + [uri], wav, out, "jalv.gtk3", screenshot):
                hostlib.render_reference(render, wav, reference, GTK_SETTINGS)
                lag = hostlib.compare_aligned(out, reference, PERIOD, "jalv.gtk3 with " + " ".join(controls[1::2]))
                # The same comparison must fail at the default settings, or the controls never arrived.
                check(hostlib.max_difference(hostlib.read_float_wav(out), hostlib.read_float_wav(default), lag or 0) > 1e-3,
                      "jalv.gtk3 did not ride at the default settings")
        finally:
            processes.stop_all()

    return hostlib.finish("jalv")


if __name__ == "__main__":
    sys.exit(main())
