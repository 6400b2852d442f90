#!/usr/bin/env python3
"""Tolvane in a headless Ardour 7 session, as LV2 and as VST3. Ardour runs on a dummy JACK server;
a track with Tolvane inserted and its settings made monitors its input, a test WAV is ridden
through it and must match tolvane-render sample for sample once aligned. The session is saved,
reloaded and saved again: the settings read back the same, and the plug-in's state (parameters
and preset record) comes back byte for byte.

usage: ardour-session.py LV2_BUNDLE VST3_BUNDLE TOLVANE_RENDER TOLVANE_JACK_LOOP
"""
import base64
import glob
import os
import re
import shutil
import sys
import tempfile

import hostlib
from hostlib import check, normalised, plain

PERIOD = 1024
RATE = 48000
SETTINGS = {"target": -20.0, "speed": 80.0, "range": 12.0, "output": 2.0}
HOST_PRESET = "Tolvane test"  # the first save's state, as an Ardour user preset
OTHER_TARGET = -8.0
AUTOMATE_AT, AUTOMATED_OUTPUT = 4.0, -6.0  # LV2: automation steps Output there, in a second export
EXPORT_PRESET = "5c0d3f6e-7a1b-4c2d-9e8f-0a1b2c3d4e5f"  # ours: Ardour's own 32-bit float WAV format
SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ardour-session.lua")
ARDOUR_LIBS = "/usr/lib/ardour7"


def ardour(processes, env, work, kind, mode, settings="", **extra):
    lua_env = dict(env, TOLVANE_WORK=work, TOLVANE_KIND=kind, TOLVANE_MODE=mode, TOLVANE_SETTINGS=settings,
                   TOLVANE_EXPORT_PRESET=EXPORT_PRESET, LD_LIBRARY_PATH=ARDOUR_LIBS, **extra)
    log = open(os.path.join(work, mode + ".log"), "w")
    return processes.start(["ardour7-lua", SCRIPT], env=lua_env, stdout=log), log.name


def read_back(path, kind):
    try:
        with open(path, errors="replace") as f:
            text = f.read()
    except FileNotFoundError:
        text = ""
    values = {m.group(1): float(m.group(2)) for m in re.finditer(r"^param (\w+) (\S+)$", text, re.M)}
    if kind == "vst3":
        values = {n: plain(n, v) for n, v in values.items()}
    ports = re.findall(r"^port (\S+ \d) (\S+ \d)$", text, re.M)
    return values, ports, text


def juce_base64(text):
    """JUCE's own base-64 form of a memory block: "size." then six bits a character, low bits first."""
    size, _, digits = text.partition(".")
    alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    out = bytearray(int(size))
    bit = 0
    for ch in digits:
        value = alphabet.index(ch)
        for i in range(6):
            if value >> i & 1 and bit // 8 < len(out):
                out[bit // 8] |= 1 << (bit % 8)
            bit += 1
    return bytes(out)


def saved_states(session, kind):
    """The plug-in's state as the first save (now the .bak) and the save after the reload left it,
    as XML text. Ardour keeps an LV2 state in a folder of its own, and points at the old folder
    when the plug-in's new state equals it; a VST3 state is inline."""
    states = []
    for name in ("session.ardour.bak", "session.ardour"):
        with open(os.path.join(session, name)) as f:
            text = f.read()
        blob = None
        if kind == "lv2":
            folder = re.search(r'<lv2 [^>]*state-dir="([^"]+)"', text)
            ttl = glob.glob(os.path.join(session, "plugins", "*", folder.group(1), "state.ttl")) if folder else []
            if ttl:
                with open(ttl[0]) as f:
                    found = re.search(r'tolvane:StateString> "([^"]+)"', f.read())
                blob = juce_base64(found.group(1)) if found else None
        else:
            found = re.search(r"<chunk>([^<]+)</chunk>", text)
            blob = base64.b64decode(found.group(1)) if found else None
        xml = re.search(rb"<\?xml.*?</PARAMETERS>", blob or b"", re.S)
        if xml:
            states.append(xml.group(0).decode())
    return states


ATTEMPTS = 8
SKIPPED = 77  # the test's SKIP_RETURN_CODE

# An export preset of the test's own: Ardour's "BWAV 32float Export" format, named by the label.
PRESET_TEXT = """<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="%s" name="Tolvane test">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="1"/>
  </ExportFilename>
</ExportPreset>
""" % EXPORT_PRESET


def ardour_alone_keeps_jack(work, env, processes):
    """Whether Ardour keeps its JACK connection through a session's first second without the
    plug-in, each of three times, after every attempt with the plug-in has lost it. Only an
    Ardour that keeps it every time alone lets the loss be laid on the plug-in: on a machine
    where it drops now and then, one lucky control run told nothing."""
    control = os.path.join(work, "control")
    for attempt in range(3):
        shutil.rmtree(control, ignore_errors=True)
        os.makedirs(control)
        if not hostlib.start_jack(processes, env, "tolvane-ardour-control-%d-%d" % (os.getpid(), attempt), RATE, PERIOD):
            processes.stop_all()
            return False
        host, _ = ardour(processes, env, control, "none", "control")
        ready = os.path.join(control, "ready")
        hostlib.wait_until(lambda: os.path.exists(ready) or host.poll() is not None, 120, None)
        running = "engine running" in read_back(ready, "lv2")[2]
        hostlib.wait_for_exit(host, 60)
        processes.stop_all()
        if not running:
            return False
    return True


def environment_lost(what, work, env, processes):
    """After every attempt lost Ardour's JACK connection: a skip, not a failure, when Ardour
    loses it without the plug-in too, even once in three (a race of Ardour's and libjack's own,
    in which jackd reads two of Ardour's requests run together), so the plug-in's part cannot
    be told."""
    if ardour_alone_keeps_jack(work, env, processes):
        return False
    print("skip  %s: Ardour lost its JACK connection in all %d attempts, and without the plug-in too"
          % (what, ATTEMPTS))
    skipped.append(what)
    return True


skipped = []


def create_and_ride(kind, work, env, processes, wav, loop):
    """One attempt at the session: made, its settings read back, the file ridden through it and
    recorded, the take exported and the session saved. None when Ardour lost its JACK connection,
    which it does now and then on its own (seen without any plug-in on the track), or crashed,
    so that the caller can start again."""
    what = "Ardour, " + kind.upper()
    for folder in ("session", "export", "export-automated"):
        shutil.rmtree(os.path.join(work, folder), ignore_errors=True)
    os.makedirs(os.path.join(work, "export"))
    os.makedirs(os.path.join(work, "export-automated"))
    for name in ("ready", "done", "exported"):
        if os.path.exists(os.path.join(work, name)):
            os.remove(os.path.join(work, name))
    if not hostlib.start_jack(processes, env, "tolvane-ardour-%s-%d" % (kind, os.getpid()), RATE, PERIOD):
        return None
    values = SETTINGS if kind == "lv2" else {n: normalised(n, v) for n, v in SETTINGS.items()}
    host, log = ardour(processes, env, work, kind, "create", ",".join("%s=%.9g" % kv for kv in values.items()),
                       TOLVANE_AUTOMATE_AT="%g" % AUTOMATE_AT, TOLVANE_AUTOMATE_OUTPUT="%g" % AUTOMATED_OUTPUT)
    ready = os.path.join(work, "ready")
    # A session that never comes up is one of the failures the attempts are there for.
    hostlib.wait_until(lambda: os.path.exists(ready) or host.poll() is not None, 120, None)
    settings, ports, text = read_back(ready, kind)
    if "engine running" not in text:
        processes.stop_all()
        with open(log, errors="replace") as f:
            print("note: %s, no session with the plug-in running: %s" % (what, " ".join(f.read().split()[-30:])))
        return None

    if kind == "lv2":
        check_printed_values(text)

    out = os.path.join(work, "ardour.wav")
    run = hostlib.run([loop, wav, out] + [p[0] for p in ports] + ["--"] + [p[1] for p in ports], env=env, timeout=300)
    open(os.path.join(work, "done"), "w").close()
    hostlib.wait_for_exit(host, 120)
    processes.stop_all()
    if run.returncode != 0 and "cannot connect" in run.stderr:
        return None
    check(run.returncode == 0, "%s: the file went through the track (%s)" % (what, (run.stdout + run.stderr).strip()))
    # Ardour 7.3 now and then corrupts its heap in this record-export-save sequence and crashes
    # while saving (seen with its own a-comp in place of Tolvane too): such a run starts again.
    if host.returncode is not None and host.returncode < 0:
        print("note: Ardour crashed (signal %d) after the take; starting again" % -host.returncode)
        return None
    log_text = read_back(log, kind)[2]
    check(host.returncode == 0 and "closed" in log_text,
          "%s: the session saved and closed (exit %s%s)" % (what, host.returncode, "" if "closed" in log_text else ": " + log_text[-500:]))
    return settings, out if run.returncode == 0 else None


def check_printed_values(text):
    """Ardour's generic controls print an LV2 port's value with the port's unit's format: it
    must give what the editor's readout shows."""
    formats = dict(re.findall(r"^format (\w+) ?(.*)$", text, re.M))
    for name, shown in (("target", "-20.0 dB"), ("range", "12.0 dB"), ("output", "+2.0 dB")):
        fmt = formats.get(name, "")
        printed = fmt % SETTINGS[name] if fmt else "%.2f (no format)" % SETTINGS[name]
        check(printed == shown, "Ardour, LV2: %s prints as %s (%s)" % (name, shown, printed))


def compare_export(kind, work, render):
    """The take Ardour recorded, exported through the plug-in, against the renderer on that take."""
    what = "Ardour, " + kind.upper()
    exported = glob.glob(os.path.join(work, "export", "*.wav"))
    automated = glob.glob(os.path.join(work, "export-automated", "*.wav"))
    if not check(read_back(os.path.join(work, "exported"), kind)[2].startswith("exported") and len(exported) == 1,
                 "%s: the session's audio was exported (%s)" % (what, ", ".join(map(os.path.basename, exported)))):
        return
    take = [glob.glob(os.path.join(work, "session", "interchange", "*", "audiofiles", "*%%%s.wav" % side))
            for side in "LR"]
    if not check(all(len(t) == 1 for t in take), "%s: the take is recorded, one file a channel" % what):
        return
    recorded = os.path.join(work, "take.wav")
    # Ardour writes each channel's file on its own and may end one a little earlier than the
    # other; the take is what both hold.
    channels = [hostlib.read_float_wav(t[0])[0] for t in take]
    frames = min(len(c) for c in channels)
    hostlib.write_float_wav(recorded, [c[:frames] for c in channels], RATE)
    reference = os.path.join(work, "take-reference.wav")
    hostlib.render_reference(render, recorded, reference, SETTINGS)
    lag = hostlib.compare_aligned(exported[0], reference, PERIOD, what + ", the export of the recorded take")

    # Automation moves the ride: the automated export is the plain one up to the step, and the
    # plain one at the new Output once Output's 40 ms ramp is done.
    if kind == "lv2" and lag is not None and check(len(automated) == 1, "%s: the take was exported again with Output automated" % what):
        host, ref = hostlib.read_float_wav(automated[0]), hostlib.read_float_wav(reference)
        step = int(AUTOMATE_AT * RATE)
        gain = 10.0 ** ((AUTOMATED_OUTPUT - SETTINGS["output"]) / 20.0)
        before = max(abs(host[c][i + lag] - ref[c][i]) for c in range(2) for i in range(0, step - RATE // 10))
        after = max(abs(host[c][i + lag] - gain * ref[c][i]) for c in range(2)
                    for i in range(step + RATE // 10, min(len(ref[0]), len(host[0]) - lag)))
        check(before <= 1e-6 and after <= 1e-5,
              "%s, automation of Output to %g dB at %g s: the ride as before it (largest difference %.3g), %g dB lower after it (%.3g)"
              % (what, AUTOMATED_OUTPUT, AUTOMATE_AT, before, SETTINGS["output"] - AUTOMATED_OUTPUT, after))


def save_host_preset(session, env):
    """The session's VST3 state, which Ardour writes in the form of a .vstpreset, as a host
    preset where Ardour looks for the user's own."""
    with open(os.path.join(session, "session.ardour")) as f:
        found = re.search(r"<chunk>([^<]+)</chunk>", f.read())
    folder = os.path.join(env["HOME"], ".vst3", "presets", "Quendal Audio", "Tolvane")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, HOST_PRESET + ".vstpreset"), "wb") as f:
        f.write(base64.b64decode(found.group(1)) if found else b"")


def reload(kind, work, env, processes):
    """The saved session opened again and saved again: its settings, or "froze" when Ardour
    hung on the host preset, or None when it lost its connection."""
    if not hostlib.start_jack(processes, env, "tolvane-ardour-%s-reload-%d" % (kind, os.getpid()), RATE, PERIOD):
        return None
    reloaded, loaded = os.path.join(work, "reloaded"), os.path.join(work, "loaded")
    for name in (reloaded, loaded):
        if os.path.exists(name):
            os.remove(name)
    other = {"TOLVANE_PRESET": HOST_PRESET, "TOLVANE_OTHER_TARGET": "%.9g" % normalised("target", OTHER_TARGET)}
    host, log = ardour(processes, env, work, kind, "reload", **(other if kind == "vst3" else {}))
    hostlib.wait_for_exit(host, 120)
    hung = host.poll() is None
    processes.stop_all()
    text = read_back(log, kind)[2]
    if hung and os.path.exists(loaded) and not os.path.exists(reloaded):
        return "froze"
    if host.returncode != 0 or "closed" not in text:
        return None
    return read_back(reloaded, kind)


def session_in(kind, scratch, env, processes, wav, render, loop):
    work = os.path.join(scratch, "session-" + kind)
    os.makedirs(work)
    what = "Ardour, " + kind.upper()

    for attempt in range(1, ATTEMPTS + 1):
        result = create_and_ride(kind, work, env, processes, wav, loop)
        if result is not None:
            break
    if result is None and environment_lost(what, work, env, processes):
        return
    if not check(result is not None, "%s: a session with the plug-in running, in attempt %d of %d"
                 % (what, attempt, ATTEMPTS)):
        return
    settings, out = result
    for name, value in SETTINGS.items():
        check(abs(settings.get(name, float("nan")) - value) <= 0.01,
              "%s: %s reads back %g after it was set to %g" % (what, name, settings.get(name, float("nan")), value))

    if out:
        reference = os.path.join(work, "reference.wav")
        hostlib.render_reference(render, wav, reference, SETTINGS)
        hostlib.compare_aligned(out, reference, PERIOD, what + ", " + " ".join("%s=%g" % kv for kv in SETTINGS.items()))

    compare_export(kind, work, render)

    # Reloaded: the settings and the whole state come back, as often as TOLVANE_ARDOUR_RELOADS
    # says (once in the suite; more to look for a reload that loses them now and then).
    shutil.copy(os.path.join(work, "session", "session.ardour"), os.path.join(work, "saved.ardour"))
    if kind == "vst3":
        save_host_preset(os.path.join(work, "session"), env)
    reloads = int(os.environ.get("TOLVANE_ARDOUR_RELOADS", "1"))
    for number in range(1, reloads + 1):
        if not reload_and_check(kind, work, env, processes, what if reloads == 1 else "%s, reload %d" % (what, number)):
            return


def reload_and_check(kind, work, env, processes, what):
    for attempt in range(1, ATTEMPTS + 1):
        reloaded = reload(kind, work, env, processes)
        if reloaded is not None:
            break
        shutil.copy(os.path.join(work, "saved.ardour"), os.path.join(work, "session", "session.ardour"))
    if kind == "vst3" and not check(reloaded != "froze", "%s: Ardour keeps responding while it loads a host preset" % what):
        return False
    if reloaded is None and environment_lost(what + ", reloaded", work, env, processes):
        return False
    if not check(reloaded is not None, "%s: the session reloaded, in attempt %d of %d" % (what, attempt, ATTEMPTS)):
        return False
    shutil.copy(os.path.join(work, "session", "session.ardour"), os.path.join(work, "saved.ardour"))
    reloaded, _, text = reloaded
    if kind == "vst3":
        preset_target = re.search(r"^presettarget (\S+)$", text, re.M)
        check("preset loaded" in text and preset_target is not None
              and abs(plain("target", float(preset_target.group(1))) - SETTINGS["target"]) <= 0.01,
              "%s: the host preset brings Target back from %g to %g (%s)"
              % (what, OTHER_TARGET, SETTINGS["target"], " ".join(text.split()[-4:])))
        # Ardour shows a "*" beside a preset it has seen changed since it was loaded.
        with open(os.path.join(work, "session", "session.ardour")) as f:
            mark = re.search(r'<vst3 [^>]*last-preset-label="%s"[^>]*parameter-changed-since-last-preset="(\d)"'
                             % re.escape(HOST_PRESET), f.read())
        check(mark is not None and mark.group(1) == "0", "%s: the loaded host preset is not marked modified (%s)"
              % (what, mark.group(0) if mark else "no preset in the saved session"))
    expected = dict(SETTINGS, power=1.0)
    for name, value in expected.items():
        check(abs(reloaded.get(name, float("nan")) - value) <= 0.01,
              "%s, reloaded: %s reads back %g" % (what, name, reloaded.get(name, float("nan"))))

    states = saved_states(os.path.join(work, "session"), kind)
    if check(len(states) >= 2, "%s: the plug-in's state is in both saves of the session (%d found)" % (what, len(states))):
        check(states[0] == states[-1], what + ": the reloaded plug-in saves the same state it was given")
        record = re.search(r'<PARAMETERS ([^>]*)>', states[-1])
        check(record is not None and 'uiCurrentPresetModified="1"' in record.group(1),
              "%s: the preset record came back, marked modified by the settings (%s)"
              % (what, record.group(1) if record else "none"))
        for name, value in expected.items():
            check('<PARAM id="%s" value="%s"/>' % (name, repr(float(value))) in states[-1],
                  "%s: the state holds %s = %g" % (what, name, value))
    return True


def main():
    lv2_bundle, vst3_bundle, render, loop = sys.argv[1:5]
    processes = hostlib.Processes()

    with tempfile.TemporaryDirectory() as scratch:
        try:
            # Ardour's configuration, caches and plug-in folders all live in the scratch folder.
            home = os.path.join(scratch, "home")
            vst3_path = os.path.join(scratch, "vst3")
            lv2_path = os.path.join(scratch, "lv2")
            installed_vst3 = hostlib.install_bundle(vst3_bundle, vst3_path)
            hostlib.install_bundle(lv2_bundle, lv2_path)
            os.makedirs(os.path.join(home, ".config", "ardour7", "export"))
            with open(os.path.join(home, ".config", "ardour7", "export", "tolvane.preset"), "w") as f:
                f.write(PRESET_TEXT)
            with open(os.path.join(home, ".config", "ardour7", "config"), "w") as f:
                f.write('<?xml version="1.0" encoding="UTF-8"?>\n<Ardour>\n  <Config>\n'
                        '    <Option name="plugin-path-vst3" value="%s"/>\n  </Config>\n</Ardour>\n' % vst3_path)
            env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                       XDG_CACHE_HOME=os.path.join(home, ".cache"), LV2_PATH=lv2_path, JACK_NO_AUDIO_RESERVATION="1")
            env.pop("DISPLAY", None)

            scan = hostlib.run([os.path.join(ARDOUR_LIBS, "ardour-vst3-scanner"), "-f", "-v", installed_vst3],
                               env=dict(env, LD_LIBRARY_PATH=ARDOUR_LIBS))
            check(scan.returncode == 0 and "Found Plugin: Tolvane" in scan.stdout + scan.stderr,
                  "ardour-vst3-scanner loads and indexes the .vst3")

            wav = os.path.join(scratch, "in.wav")
            hostlib.write_test_wav(wav, RATE)
            for kind in ("lv2", "vst3"):
                session_in(kind, scratch, env, processes, wav, render, loop)
        finally:
            processes.stop_all()

    status = hostlib.finish("Ardour")
    # Nothing failed, but a session could not be checked: CTest shows the test as skipped.
    return SKIPPED if status == 0 and skipped else status


if __name__ == "__main__":
    sys.exit(main())
