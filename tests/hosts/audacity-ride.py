#!/usr/bin/env python3
"""Tolvane in Audacity 3.2, driven through its mod-script-pipe module under an X server of the
test's own, with a scratch HOME: Audacity must register both LV2 plug-ins as valid by itself,
and a stereo track ridden by "Tolvane" and a mono track ridden by "Tolvane Mono", exported as
32-bit float WAV, must equal tolvane-render on the same files sample for sample, at settings
that Audacity sets through the parameters' control ports: a user preset of Audacity's own,
applied by the script. (Audacity 3.2 ignores parameter values given in a scripted command for
every LV2 plug-in; Use_Preset="User Preset:NAME" works.)

usage: audacity-ride.py BUNDLE MONO_BUNDLE TOLVANE_RENDER
"""
import base64
import datetime
import os
import select
import shutil
import sys
import tempfile
import time

import hostlib
from hostlib import check

RATE = 48000
MODULE = "/usr/lib/audacity/modules/mod-script-pipe.so"
FLOAT_WAV = 0x010006  # libsndfile's WAV container with 32-bit float samples
VENDOR = "Quendal Audio"
SETTINGS = {"target": -18, "speed": 80, "range": 12, "output": -6}
PRESET = "Ride"


def write_config(home, temp):
    """Preferences that enable the scripting module and keep every first-run dialog away.
    Audacity resets a module it has not seen at this path and with this file date, and all
    preferences when they carry no version."""
    folder = os.path.join(home, ".config", "audacity")
    os.makedirs(folder)
    stamp = datetime.datetime.fromtimestamp(os.path.getmtime(MODULE)).strftime("%Y-%m-%dT%H:%M:%S")
    with open(os.path.join(folder, "audacity.cfg"), "w") as f:
        f.write("PrefsVersion=1.1.1r1\n"
                "[Version]\nMajor=3\nMinor=2\nMicro=4\n"
                "[Module]\nmod-script-pipe=1\n"
                "[ModulePath]\nmod-script-pipe=%s\n"
                "[ModuleDateTime]\nmod-script-pipe=%s\n"
                "[GUI]\nShowSplashScreen=0\n"
                "[Directories]\nTempDir=%s\n"
                "[FileFormats]\nExportFormat_SF1=%d\n"
                "[FileFormats/ExportFormat_SF1_Type]\nWAV_10000=%d\n" % (MODULE, stamp, temp, FLOAT_WAV, FLOAT_WAV & 0xFFFF))

    # A user preset of each plug-in, as Audacity keeps them: under the plug-in's settings ID,
    # the control ports by name (blanks as underscores).
    ports = 'Enabled="1" Free_Wheeling="0" Power="1" ' + " ".join('%s="%g"' % (k.capitalize(), v) for k, v in SETTINGS.items())
    with open(os.path.join(folder, "pluginsettings.cfg"), "w") as f:
        f.write("pluginsettingsversion=1.0\n[pluginsettings]\n")
        for name in ("Tolvane", "Tolvane Mono"):
            key = base64.b64encode(("Effect_LV2_%s_%s" % (VENDOR, name)).encode()).decode().replace("=", "\\=")
            f.write("[pluginsettings/base64\\:%s/private/UserPresets/%s]\nParameters=%s\n" % (key, PRESET, ports))
    return folder


class ScriptPipe:
    """Audacity's command pipes. They are named after the user id, so only one Audacity per user
    can be driven at a time."""

    def __init__(self):
        uid = os.getuid()
        self.to_path = "/tmp/audacity_script_pipe.to.%d" % uid
        self.from_path = "/tmp/audacity_script_pipe.from.%d" % uid
        self.to_pipe = self.from_pipe = None
        self.pending = b""

    def remove_stale(self):
        for path in (self.to_path, self.from_path):
            if os.path.exists(path):
                os.remove(path)

    def open(self, audacity, seconds):
        if not hostlib.wait_until(lambda: os.path.exists(self.from_path) or audacity.poll() is not None, seconds,
                                  "Audacity's script pipes") or audacity.poll() is not None:
            return False
        self.to_pipe = open(self.to_path, "w")
        self.from_pipe = os.open(self.from_path, os.O_RDONLY)
        self.pending = b""
        return True

    def read_line(self, seconds):
        """The next line of the reply, or None when none came within the time (None: no limit)."""
        while b"\n" not in self.pending:
            ready, _, _ = select.select([self.from_pipe], [], [], seconds)
            if not ready:
                return None
            data = os.read(self.from_pipe, 65536)
            if not data:
                return None
            self.pending += data
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode("utf-8", "replace")

    def command(self, text, patience=None):
        """Sends a command; returns (succeeded, its output). A reply is an empty line, then the
        output and a line saying how the command finished. A command sent before Audacity is
        ready gets the empty line alone: given patience (seconds), that counts as not taken."""
        self.to_pipe.write(text + "\n")
        self.to_pipe.flush()
        lines = []
        while True:
            line = self.read_line(patience if not lines else None)
            if line is None:
                return False, "\n".join(lines) + "(no reply)"
            if line.startswith("BatchCommand finished:"):
                return "OK" in line, "\n".join(lines)
            if line or lines:
                lines.append(line)

    def close(self):
        if self.to_pipe is not None:
            self.to_pipe.close()
        if self.from_pipe is not None:
            os.close(self.from_pipe)


def registered(config_folder, name):
    """How Audacity's own plug-in registry records the plug-in: (enabled, valid)."""
    with open(os.path.join(config_folder, "pluginregistry.cfg"), encoding="utf-8") as f:
        sections = f.read().split("\n[")
    for section in sections:
        lines = section.splitlines()
        if "Name=" + name in lines:
            return "Enabled=1" in lines, "Valid=1" in lines
    return False, False


def ride(pipe, wav, out, effect, channels):
    """Imports the file into a project of its own, rides it with the effect and exports it."""
    steps = [("Import2: Filename=%s" % wav, "import"), ("SelectAll:", "select"), (effect + ': Use_Preset="User Preset:%s"' % PRESET, "apply " + effect),
             ("Export2: Filename=%s NumChannels=%d" % (out, channels), "export")]
    for command, what in steps:
        ok, output = pipe.command(command)
        if not check(ok, "Audacity: %s (%s)" % (what, output.strip()[-200:])):
            return False
    ok, output = pipe.command("RemoveTracks:")
    return check(ok, "Audacity: close the tracks")


def main():
    bundle, mono_bundle, render = sys.argv[1:4]
    if shutil.which("audacity") is None:
        check(False, "Audacity is installed")
        return hostlib.finish("Audacity")

    processes = hostlib.Processes()
    pipe = ScriptPipe()
    with tempfile.TemporaryDirectory() as scratch:
        try:
            # Audacity also searches a folder named "lv2" in its working directory, and lilv
            # crashes on that relative path; so the plug-ins lie in "plugins".
            plugins = os.path.join(scratch, "plugins")
            hostlib.install_bundle(bundle, plugins)
            hostlib.install_bundle(mono_bundle, plugins)
            home = os.path.join(scratch, "home")
            config = write_config(home, os.path.join(scratch, "projects"))

            stereo_wav, mono_wav = os.path.join(scratch, "stereo.wav"), os.path.join(scratch, "mono.wav")
            hostlib.write_test_wav(stereo_wav, RATE)
            hostlib.write_test_wav(mono_wav, RATE, channels=1)
            references = {}
            for wav in (stereo_wav, mono_wav):
                references[wav] = wav + ".reference.wav"
                hostlib.render_reference(render, wav, references[wav], SETTINGS)

            xvfb, display = hostlib.start_xvfb(processes)
            env = dict(os.environ, HOME=home, DISPLAY=display, LV2_PATH=plugins,
                       XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                       XDG_CACHE_HOME=os.path.join(home, ".cache"))
            pipe.remove_stale()
            log = open(os.path.join(scratch, "audacity.log"), "w")
            audacity = processes.start(["audacity"], env=env, cwd=scratch, stdout=log)
            if not check(pipe.open(audacity, 120), "Audacity started with its scripting module"):
                return hostlib.finish("Audacity")

            # Commands sent while Audacity still starts up get empty replies; Help answers once
            # it is ready (the first start also searches for plug-ins, which takes a while).
            deadline = time.monotonic() + 120
            while not pipe.command("Help: Command=Help", patience=3)[0] and time.monotonic() < deadline:
                pass

            for name in ("Tolvane", "Tolvane Mono"):
                enabled, valid = registered(config, name)
                check(enabled and valid, "Audacity registered %s as a valid, enabled effect" % name)

            cases = [(stereo_wav, "Tolvane", 2, "Tolvane on a stereo track"),
                     (mono_wav, "TolvaneMono", 1, "Tolvane Mono on a mono track")]
            for wav, effect, channels, what in cases:
                out = os.path.join(scratch, effect + "-out.wav")
                if ride(pipe, wav, out, effect, channels) and check(os.path.exists(out), what + ": exported"):
                    with open(out, "rb") as f:
                        header = f.read(64)
                    check(b"fmt " in header and header[header.index(b"fmt ") + 8] == 3,
                          what + ": exported as 32-bit float")
                    host, reference = hostlib.read_float_wav(out), hostlib.read_float_wav(references[wav])
                    if check(len(host) == channels and len(host[0]) == len(reference[0]),
                             "%s: %d channel(s) of %d frames back" % (what, len(host), len(host[0]))):
                        worst = hostlib.max_difference(host, reference, 0)
                        check(worst == 0.0, "%s, %s: equal to tolvane-render (largest difference %.3g over %d frames)"
                              % (what, " ".join("%s=%s" % kv for kv in SETTINGS.items()), worst, len(reference[0])))
        finally:
            pipe.close()
            processes.stop_all()
            pipe.remove_stale()

    return hostlib.finish("Audacity")


if __name__ == "__main__":
    sys.exit(main())
