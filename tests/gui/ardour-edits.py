#!/usr/bin/env python3
"""Tolvane in Ardour's own GUI, as an engineer meets it: a session with Tolvane as LV2 on one
track and as VST3 on another, Power on, other settings made and Touch automation on Power,
Target and Speed, opened in Ardour 7 on an X server and a JACK server of the test's own, with the
openbox window manager, driven with xdotool. Checked where it lands, in the session file Ardour
saves:
- saved straight after it opens, the session still holds every setting with Power on;
- opening each editor changes nothing;
- a value typed into the Range readout reaches Ardour's own control;
- during playback a value typed into the Target readout, two clicks on the power button and a
  drag of the Speed knob in Tolvane's own editor are recorded as automation.

usage: ardour-edits.py LAYOUT_PROBE LV2_BUNDLE VST3_BUNDLE
"""
import base64
import importlib.util
import os
import re
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "hosts"))
import hostlib  # noqa: E402
from hostlib import check  # noqa: E402

_spec = importlib.util.spec_from_file_location("real_input", os.path.join(HERE, "real-input.py"))
real_input = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(real_input)

ARDOUR_LIBS = "/usr/lib/ardour7"
SCREEN = (1600, 1000)
RATE, PERIOD = 48000, 1024
SETTINGS = {"power": 1.0, "target": -20.0, "speed": 80.0, "range": 12.0, "output": 2.0}
TOUCHED = ("power", "target", "speed")
TYPED_TARGET, TYPED_RANGE = -9.0, 5.0
SKIPPED = 77  # CTest's SKIP_RETURN_CODE for the case

# Where Ardour 7.3 draws what the test clicks, from its main window's top left, on this screen.
PLAY, STOP, MIXER = (156, 44), (181, 44), (1325, 72)
FIRST_PROCESSOR = {"lv2": (335, 207), "vst3": (441, 207)}

# Ardour's own settings: the JACK engine already chosen, so that no set-up dialog comes first.
CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="plugin-path-vst3" value="%s"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="JACK" driver="" device="" input-device="" output-device="" sample-rate="%d"
               buffer-size="%d" n-periods="2" input-latency="0" output-latency="0" lm-input=""
               lm-output="" active="1" use-buffered-io="0" midi-option="" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
"""

MAKE_SESSION = """
AudioEngine:set_backend("JACK", "ardour", "")
assert(create_session("%(session)s", "session", %(rate)d), "no session")
for _, kind in ipairs({"lv2", "vst3"}) do
	local track = Session:new_audio_track(2, 2, nil, 1, kind, ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true):front()
	local proc = kind == "lv2"
		and ARDOUR.LuaAPI.new_plugin(Session, "https://quendalaudio.example/tolvane", ARDOUR.PluginType.LV2, "")
		or ARDOUR.LuaAPI.new_plugin(Session, "Tolvane", ARDOUR.PluginType.VST3, "")
	assert(not proc:isnil(), "Tolvane not found")
	track:add_processor_by_index(proc, 0, nil, true)
	local a = proc:to_automatable()
	for param in a:all_automatable_params():iter() do
		local c = a:automation_control(param, false)
		local settings = kind == "lv2" and %(plain)s or %(normalised)s
		local value = settings[string.lower(c:name())]
		if value then
			c:set_value(value, PBD.GroupControlDisposition.NoGroup)
		end
		if (%(touched)s)[string.lower(c:name())] then
			c:set_automation_state(ARDOUR.AutoState.Touch)
		end
	end
end
ARDOUR.LuaAPI.usleep(500000)
Session:save_state("", false, false, false, false, false)
close_session()
print("made")
"""


def lua_table(values):
    return "{ " + ", ".join("%s = %.9g" % kv for kv in values.items()) + " }"


def plain(kind, name, value):
    """A value as Ardour saved it (normalised for VST3), in the parameter's own units."""
    return value if kind == "lv2" else hostlib.plain(name, value)


def saved_session(work):
    """Each plug-in's controls and automation in the saved session, in plain values, by kind."""
    root = ET.parse(os.path.join(work, "session", "session.ardour")).getroot()
    found = {}
    for proc in root.iter("Processor"):
        kind = proc.get("type")
        if kind not in ("lv2", "vst3"):
            continue
        names, values, lists = {}, {}, {}
        for c in proc.iter("Controllable"):
            name = (c.get("name") or "").lower()
            if name in hostlib.PARAMETERS:
                names[c.get("parameter")] = name
                values[name] = plain(kind, name, float(c.get("value")))
        for al in proc.iter("AutomationList"):
            name = names.get(al.get("automation-id", "").split("-")[-1])
            events = al.find("events")
            numbers = (events.text or "").split() if events is not None else []
            if name:
                lists[name] = [plain(kind, name, float(v)) for v in numbers[1::2]]
        found[kind] = (values, lists, own_state(proc))
    return found


def own_state(proc):
    """The plug-in's own values, from the state Ardour saved for it (a VST3 chunk), by name."""
    chunk = proc.find(".//chunk")
    if chunk is None or not (chunk.text or "").strip():
        return {}
    data = base64.b64decode(chunk.text.strip())
    return {m.group(1).decode(): float(m.group(2)) for m in re.finditer(rb'<PARAM id="(\w+)" value="([^"]+)"', data)}


class Ardour:
    def __init__(self, processes, desktop, work):
        self.desktop = desktop
        env = dict(desktop.env, LD_LIBRARY_PATH=ARDOUR_LIBS)
        self.process = processes.start(["ardour", "-n", "-a", os.path.join(work, "session")], env=env,
                                       stdout=open(os.path.join(work, "ardour.log"), "w"), stderr=subprocess.STDOUT)
        self.main = desktop.window("session - Ardour", 90)
        time.sleep(3.0)  # the session's first paint and its plug-ins' set-up
        self.shot("opened")

    def shot(self, name):
        """A screenshot where TOLVANE_GUI_SHOTS names a folder, to see what the test saw."""
        if os.environ.get("TOLVANE_GUI_SHOTS"):
            hostlib.run(["import", "-window", "root", os.path.join(os.environ["TOLVANE_GUI_SHOTS"], "ardour-%s.png" % name)],
                        env=self.desktop.env)

    def quit(self):
        self.desktop.xdotool("windowactivate", "--sync", self.main)
        self.desktop.key("ctrl+q")
        hostlib.wait_for_exit(self.process, 30)
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def at(self, point):
        """A point of the main window, from its top left as xwininfo has it (xdotool counts the
        window manager's frame in)."""
        info = self.desktop.x(["xwininfo", "-id", self.main])
        x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
        y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
        return x + point[0], y + point[1]

    def click(self, point):
        self.desktop.click(*self.at(point))

    def lost_jack(self, work):
        """Whether Ardour's log says it lost its JACK server."""
        with open(os.path.join(work, "ardour.log"), errors="replace") as f:
            return "JACK HALTED" in f.read()

    def save(self, work):
        before = os.path.getmtime(os.path.join(work, "session", "session.ardour"))
        self.desktop.xdotool("windowactivate", "--sync", self.main)
        self.desktop.key("ctrl+s")
        return hostlib.wait_until(lambda: os.path.getmtime(os.path.join(work, "session", "session.ardour")) > before,
                                  10, "Ardour to save the session")

    def open_editor(self, kind):
        """The editor by a double click on the plug-in in the mixer strip; as a user would, the
        test tries again when Ardour was still busy and let the clicks pass."""
        title = "%s: Tolvane (by Quendal Audio) [%s]" % (kind, kind.upper())
        window = None
        for attempt in range(3):
            self.click(MIXER)
            time.sleep(1.0)
            self.shot("mixer-%s-%d" % (kind, attempt))
            x, y = self.at(FIRST_PROCESSOR[kind])
            self.desktop.xdotool("mousemove", "--sync", x, y, "click", "--repeat", 2, "--delay", 80, 1)
            window = self.desktop.window(title, 10)
            if window is not None:
                break
        if window is None:
            return None
        # Below the transport buttons, which the test clicks; the window manager moves it a
        # moment later.
        self.desktop.x(["wmctrl", "-i", "-r", window, "-e", "0,0,300,-1,-1"])
        plugin = real_input.jalv_plugin_window(self.desktop, window)
        hostlib.wait_until(lambda: self.desktop.geometry(plugin)[1] >= 300, 10, "the editor's window to move")
        time.sleep(1.5)
        x0, y0, w, h = self.desktop.geometry(plugin)
        return real_input.EditorOnScreen(self.desktop, self.desktop.probe, [w, h], (x0, y0)), window, plugin

    def focus(self, plugin):
        """Which window holds the keyboard focus, named against the editor's own X window."""
        focused = self.desktop.xdotool("getwindowfocus", "-f").strip()  # the window itself, not its top level
        if not focused:
            return "none"
        if int(focused) == int(plugin, 16):
            return "the editor"
        tree = self.desktop.x(["xwininfo", "-tree", "-id", plugin])
        inside = any(int(wid, 16) == int(focused) for wid in re.findall(r"^\s+(0x[0-9a-f]+) ", tree, re.M))
        name = self.desktop.xdotool("getwindowname", focused).strip()
        return "%s %r (%s)" % ("a child of the editor" if inside else "another window", name, hex(int(focused)))


def edits_in(ardour, kind, work):
    """The user's edits in one editor during playback; then what the session holds."""
    what = "Ardour, %s editor" % kind.upper()
    failed_before = len(hostlib.failures)
    opened = ardour.open_editor(kind)
    if opened is None and ardour.lost_jack(work):
        # This happens here with or without the plug-in; such a run tells nothing of the edits,
        # and its waits for the editor count for nothing.
        del hostlib.failures[failed_before:]
        print("void  %s: Ardour lost its JACK server before the editor opened" % what, flush=True)
        return "void"
    if not check(opened is not None, what + " opened"):
        return
    editor, window, plugin = opened
    # Where the keys went, for a typed value that did not arrive.
    focus = {}

    def type_into(readout, value):
        editor.click(readout)
        time.sleep(0.5)
        focus[readout] = ardour.focus(plugin)
        ardour.desktop.enter("%g" % value)
        time.sleep(1.5)

    # Range has no automation: a value typed with the transport stopped stays in Ardour's control.
    type_into("range-readout", TYPED_RANGE)
    ardour.shot(kind + "-range-typed")
    ardour.click(PLAY)
    time.sleep(1.5)
    type_into("target-readout", TYPED_TARGET)
    for _ in range(2):
        editor.click("power")
        time.sleep(1.5)
    x, y = editor.centre("speed")
    ardour.desktop.drag(x, y, 0, -60, steps=20)
    time.sleep(1.0)
    ardour.shot(kind + "-edited")
    ardour.click(STOP)
    time.sleep(1.5)
    ardour.desktop.x(["wmctrl", "-i", "-c", window])
    time.sleep(0.5)
    if not check(ardour.save(work), what + ": the session saved"):
        return
    values, lists, own = saved_session(work)[kind]
    # Where it did not, the plug-in's own value tells the two faults apart: the typed value there
    # means the edit never reached the host; the old one, that the keys never reached the readout.
    check(abs(values.get("range", 0) - TYPED_RANGE) <= 0.01,
          "%s: the typed Range reached Ardour's control (%s; the plug-in's own state holds %s; "
          "the keyboard focus was on %s)" % (what, values.get("range"), own.get("range", "no value"),
                                             focus.get("range-readout")))
    # Touch records while the control is touched, then returns to what was there before.
    check(any(abs(v - TYPED_TARGET) <= 0.01 for v in lists.get("target", [])),
          "%s: the typed Target is recorded in Touch (%s; the keyboard focus was on %s)"
          % (what, lists.get("target"), focus.get("target-readout")))
    check(0.0 in lists.get("power", []) and lists["power"][-1] == 1.0,
          "%s: both clicks on Power are recorded (%s)" % (what, lists.get("power")))
    check(max(lists.get("speed", [0])) > SETTINGS["speed"] + 1,
          "%s: the Speed knob's drag is recorded (up to %s)" % (what, max(lists.get("speed", [0]))))


def set_up(processes, work, probe, vst3_bundle, lv2_folders, touched, server):
    """Everything before Ardour opens: a HOME with no first-run wizard and the JACK engine chosen,
    the VST3 bundle scanned, the LV2 folders (already filled) on the path, an X server and a
    JACK server of the test's own, and the session, made with Tolvane as LV2 and as VST3 at
    SETTINGS. Returns the desktop, or None when something failed (said as a failed check)."""
    home = os.path.join(work, "home")
    config = os.path.join(home, ".config", "ardour7")
    os.makedirs(config)
    open(os.path.join(config, ".a7"), "w").close()
    vst3_path = os.path.join(work, "vst3")
    installed_vst3 = hostlib.install_bundle(vst3_bundle, vst3_path)
    with open(os.path.join(config, "config"), "w") as f:
        f.write(CONFIG % (vst3_path, RATE, PERIOD))

    desktop = real_input.Desktop(processes, home, SCREEN)
    desktop.probe = probe
    desktop.env.update(XDG_CACHE_HOME=os.path.join(home, ".cache"), LV2_PATH=":".join(lv2_folders),
                       JACK_NO_AUDIO_RESERVATION="1")
    if not check(hostlib.start_jack(processes, desktop.env, "%s-%d" % (server, os.getpid()), RATE, PERIOD),
                 "a dummy JACK server started"):
        return None
    libs = dict(desktop.env, LD_LIBRARY_PATH=ARDOUR_LIBS)
    hostlib.run([os.path.join(ARDOUR_LIBS, "ardour-vst3-scanner"), "-f", installed_vst3], env=libs)

    script = os.path.join(work, "make.lua")
    with open(script, "w") as f:
        f.write(MAKE_SESSION % {
            "session": os.path.join(work, "session"), "rate": RATE, "plain": lua_table(SETTINGS),
            "normalised": lua_table({n: hostlib.normalised(n, v) for n, v in SETTINGS.items()}),
            "touched": "{ " + ", ".join("%s = true" % n for n in touched) + " }"})
    made = hostlib.run(["ardour7-lua", script], env=libs, timeout=120)
    if not check("made" in made.stdout, "the session was made (%s)" % (made.stdout + made.stderr)[-300:]):
        return None
    # The dummy server sometimes drops the headless session's client ("JACK HALTED" in its
    # output), with or without the plug-in, and Ardour's GUI then loses it too before an editor
    # opens. A fresh server, as a user would start one.
    running = hostlib.run(["jack_wait", "-c"], env=dict(desktop.env, JACK_NO_START_SERVER="1")).stdout.strip()
    if "JACK HALTED" in made.stdout + made.stderr or running != "running":
        print("note  the JACK server dropped the session's client (%s); a fresh one started" % running, flush=True)
        for process in [p for p in processes.running if p.args[0] == "jackd"]:
            processes.stop(process)
        if not check(hostlib.start_jack(processes, desktop.env, "%s-%d-again" % (server, os.getpid()), RATE, PERIOD),
                     "a dummy JACK server started again"):
            return None
    return desktop


def main():
    probe, lv2_bundle, vst3_bundle = sys.argv[1:4]
    processes = hostlib.Processes()
    void = False
    with tempfile.TemporaryDirectory() as work:
        try:
            lv2_path = os.path.join(work, "lv2")
            hostlib.install_bundle(lv2_bundle, lv2_path)
            desktop = set_up(processes, work, probe, vst3_bundle, [lv2_path], TOUCHED, "tolvane-ardour-gui")
            if desktop is None:
                return hostlib.finish("Ardour's GUI")

            # Opened and saved at once: nothing may have changed, Power least of all. As often as
            # TOLVANE_ARDOUR_REOPENS says, each time from the last save; 0 opens it unchecked.
            reopens = int(os.environ.get("TOLVANE_ARDOUR_REOPENS", "1"))
            for number in range(1, max(reopens, 1) + 1):
                if number > 1:
                    ardour.quit()
                ardour = Ardour(processes, desktop, work)
                what = "Ardour, reopened" + (" %d of %d" % (number, reopens) if reopens > 1 else "")
                if not check(ardour.main is not None, what + ": the session is open"):
                    return hostlib.finish("Ardour's GUI")
                if reopens > 0 and check(ardour.save(work), what + ": saved again"):
                    for kind, (values, _, _) in sorted(saved_session(work).items()):
                        for name, value in SETTINGS.items():
                            check(abs(values.get(name, float("nan")) - value) <= 0.01,
                                  "%s, %s: %s is %s (saved as %g)" % (what, kind.upper(), name, values.get(name), value))

            for kind in ("lv2", "vst3"):
                if edits_in(ardour, kind, work) == "void":
                    void = True
                    break
            # Quit as a user does: a JACK client killed takes its server down uncleanly.
            ardour.quit()
        finally:
            processes.stop_all()
    status = hostlib.finish("Ardour's GUI")
    return SKIPPED if status == 0 and void else status


if __name__ == "__main__":
    sys.exit(main())
