#!/usr/bin/env python3
"""The editor under a real mouse and keyboard: the Standalone on an X server of the test's own
with the openbox window manager, driven with xdotool (XTEST input, as a user's), and checked
where the input lands: preset files in a scratch HOME, and the plug-in state the Standalone
saves when it is closed.

The LV2 cases run jalv.gtk3 instead, with the LV2 bundle in a scratch LV2_PATH, and the VST3
cases a bare host with a window of its own (Vst3WindowHost.cpp).

usage: real-input.py STANDALONE LAYOUT_PROBE TOLVANE_RENDER TOLVANE_JACK_LOOP LV2_BUNDLE
                     VST3_WINDOW_HOST VST3_LIBRARY [CASE ...]
"""
import os
import re
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "hosts"))
import hostlib  # noqa: E402
from hostlib import check  # noqa: E402

SCREEN = (1280, 900)
LARGE_SCREEN = (1920, 1200)  # room for a host window larger than the editor's own size
RATE, PERIOD = 48000, 1024
JACK_SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="%d" audioDeviceBufferSize="%d"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
""" % (RATE, PERIOD)
JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64_decode(text):
    """juce::MemoryBlock::fromBase64Encoding: "size." then 6 bits a character, low bits first."""
    size, chars = text.split(".", 1)
    out = bytearray(int(size))
    bit = 0
    for c in chars:
        value = JUCE_BASE64.index(c)
        for b in range(6):
            if value >> b & 1 and (bit + b) // 8 < len(out):
                out[(bit + b) // 8] |= 1 << ((bit + b) % 8)
        bit += 6
    return bytes(out)


class Desktop:
    """Xvfb and openbox, each of the test's own."""

    def __init__(self, processes, home, screen=SCREEN):
        self.xvfb, self.display = hostlib.start_xvfb(processes, "%dx%dx24" % screen)
        self.env = dict(os.environ, DISPLAY=self.display, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
        processes.start(["openbox", "--sm-disable"], env=self.env)
        hostlib.wait_until(lambda: "Openbox" in self.x(["wmctrl", "-m"]), 20, "openbox to manage the screen")

    def x(self, command):
        return hostlib.run(command, env=self.env).stdout

    def xdotool(self, *args):
        return self.x(["xdotool"] + [str(a) for a in args])

    def window(self, name, seconds=20):
        """The id of the first window with this exact title, once it is mapped."""
        found = []

        def look():
            ids = self.xdotool("search", "--onlyvisible", "--name", "^%s$" % re.escape(name)).split()
            found[:] = ids
            return bool(ids)

        hostlib.wait_until(look, seconds, "a window named %r" % name)
        return found[0] if found else None

    def focused_window(self, name, seconds=10):
        """Waits for a window of this title to appear and to hold the keyboard focus, as the
        window manager gives it: keys typed before that would go elsewhere."""
        window = self.window(name)
        if window is not None:
            hostlib.wait_until(lambda: self.xdotool("getwindowfocus", "getwindowname").strip() == name, seconds,
                               "the %r window to have the keyboard focus" % name)
        return window

    def geometry(self, window):
        out = self.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=") for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def click(self, x, y):
        self.xdotool("mousemove", "--sync", x, y, "click", "1")

    def choose(self, x, y):
        """Clicks a menu item as a user does: a menu takes no input in its first moments, and an
        item takes a click only once the pointer has rested on it."""
        time.sleep(0.4)
        self.xdotool("mousemove", "--sync", x, y)
        time.sleep(0.4)
        self.click(x + 1, y)

    def menus(self, count):
        """The geometry of the open pop-up menu windows, once there are this many, oldest first."""
        found = []

        def look():
            found[:] = [self.geometry(w) for w in self.xdotool("search", "--onlyvisible", "--name", "^menu$").split()]
            return len(found) >= count

        hostlib.wait_until(look, 10, "%d menu window(s)" % count)
        return found

    def drag(self, x, y, dx, dy, steps=10):
        self.xdotool("mousemove", "--sync", x, y, "mousedown", "1")
        for i in range(1, steps + 1):
            self.xdotool("mousemove", "--sync", x + dx * i // steps, y + dy * i // steps)
        self.xdotool("mouseup", "1")

    KEYSYMS = {" ": "space", "-": "minus", "/": "slash", ".": "period"}

    def type(self, text):
        """Types text key by key, each character as the key a keyboard has for it. xdotool's own
        "type" delivers plain ASCII to the framework's windows as well; only characters outside
        the keymap, which it sends through a temporary remapping, are unreliable there. Keys
        keep the suite to what a keyboard can do."""
        self.key(*[self.KEYSYMS.get(c, c) for c in text])

    def key(self, *keys):
        self.xdotool("key", "--delay", 40, *keys)

    def enter(self, text):
        """Replaces what the focused text box holds with the text, and presses Return."""
        self.key("ctrl+a")
        self.type(text)
        self.key("Return")


class EditorOnScreen:
    """Where the editor's controls are on the screen: the layout probe's rectangles (for the
    probe's arguments) from the editor's top left corner."""

    def __init__(self, desktop, probe, probe_args, origin=(0, 0)):
        self.desktop, self.origin = desktop, origin
        self.layout = dict((line.split()[0], [int(v) for v in line.split()[1:]])
                           for line in hostlib.run([probe] + [str(a) for a in probe_args]).stdout.splitlines())

    def centre(self, name):
        x, y, w, h = self.layout[name]
        return self.origin[0] + x + w // 2, self.origin[1] + y + h // 2

    def click(self, name):
        self.desktop.click(*self.centre(name))

    def background(self):
        """A point of the panel with no control: between the power button and the title."""
        x, y, w, h = self.layout["power"]
        return self.origin[0] + x - 2 * w, self.origin[1] + y + h // 2


class Standalone(EditorOnScreen):
    """One run of the Standalone in the desktop's HOME; closed through the window manager, as a
    user closes it, so that it saves the plug-in's state."""

    def __init__(self, processes, desktop, binary, probe):
        super().__init__(desktop, probe, ["--screen", SCREEN[0], SCREEN[1]])
        self.processes = processes
        self.settings = os.path.join(desktop.env["HOME"], ".config", "Tolvane.settings")
        self.process = processes.start([binary], env=desktop.env)
        self.id = desktop.window("Tolvane")
        desktop.xdotool("windowactivate", "--sync", self.id)
        wx, wy, ww, wh = desktop.geometry(self.id)
        ew, eh = self.layout["editor"][2:]
        # The editor fills the window's content at its bottom, inside a border as wide below as
        # at the sides; the title bar and any notice sit above it.
        border = (ww - ew) // 2
        self.origin = (wx + border, wy + wh - border - eh)
        time.sleep(0.5)  # the first paint

    def close(self):
        """Closes the window as a user does and returns the state the Standalone saved."""
        hostlib.run(["wmctrl", "-i", "-c", self.id], env=self.desktop.env)
        hostlib.wait_for_exit(self.process, 20)
        if not check(self.process.poll() is not None, "the Standalone closed when asked"):
            self.processes.stop(self.process)
            return None
        text = ET.parse(self.settings).getroot().find("VALUE[@name='filterState']").get("val")
        data = juce_base64_decode(text)
        size = int.from_bytes(data[4:8], "little")
        return ET.fromstring(data[8:8 + size].rstrip(b"\0").decode("utf-8"))


def parameter(state, name):
    return float(state.find("PARAM[@id='%s']" % name).get("value"))


def presets_folder(home):
    return os.path.join(home, "Library", "Application Support", "QuendalAudio", "Tolvane", "version_1.0.0", "Presets")


# The cases: each gets a fresh Standalone and returns what it checked.

def save_typing(app, desktop, home, typed, stored):
    """Clicks Save, types a name as soon as the dialog has the focus, and presses Return;
    returns whether the preset file came out under the stored name."""
    app.click("save")
    if desktop.focused_window("Save Preset") is None:
        return False
    desktop.type(typed)
    desktop.key("Return")
    path = os.path.join(presets_folder(home), stored + ".xml")
    return hostlib.wait_until(lambda: os.path.exists(path), 10, "the preset file %r" % os.path.basename(path))


def case_save_dialog_takes_typing(app, desktop, home):
    """Fault 1: the Save dialog's name field has the keyboard focus when it opens."""
    check(save_typing(app, desktop, home, "Vocal Take 1", "Vocal Take 1"), "Save: the typed name is the preset's name")


def case_rename_dialog_takes_typing(app, desktop, home):
    """Fault 1, for the Rename dialog: reached through the preset menu with the keyboard."""
    os.makedirs(presets_folder(home), exist_ok=True)
    app.click("save")
    if desktop.window("Save Preset") is None:
        return
    desktop.key("Return")  # saves "MyPreset", whatever has the focus
    hostlib.wait_until(lambda: os.path.exists(os.path.join(presets_folder(home), "MyPreset.xml")), 10, "MyPreset")
    success = desktop.window("Success")
    if success is not None:
        desktop.key("Return")
    app.click("presets")
    # The menu lists the user preset last; its submenu offers Load, Rename and Delete.
    menus = desktop.menus(1)
    if not menus:
        return
    x, y, w, h = menus[0]
    time.sleep(0.4)  # a menu takes no input in its first moments
    desktop.xdotool("mousemove", "--sync", x + w // 3, y + h - 10)
    submenus = desktop.menus(2)
    if len(submenus) < 2:
        return
    x, y, w, h = submenus[-1]
    desktop.choose(x + w // 3, y + h // 2)
    if desktop.focused_window("Rename Preset") is None:
        return
    desktop.type("Renamed Take")
    desktop.key("Return")
    path = os.path.join(presets_folder(home), "Renamed Take.xml")
    hostlib.wait_until(lambda: os.path.exists(path), 10, "the renamed preset file")
    check(os.path.exists(path), "Rename: the typed name is the new name (%s)" % sorted(os.listdir(presets_folder(home))))


def open_user_preset_item(app, desktop, item, items=3):
    """Opens the preset menu, then the last (user) preset's submenu, and chooses its item-th
    entry of `items` (Load, Rename, Delete)."""
    app.click("presets")
    menus = desktop.menus(1)
    if not menus:
        return False
    x, y, w, h = menus[0]
    time.sleep(0.4)  # a menu takes no input in its first moments
    desktop.xdotool("mousemove", "--sync", x + w // 3, y + h - 10)
    submenus = desktop.menus(2)
    if len(submenus) < 2:
        return False
    x, y, w, h = submenus[-1]
    desktop.choose(x + w // 3, y + h * (2 * item - 1) // (2 * items))
    return True


def wait_closed(desktop, name, seconds=10):
    return hostlib.wait_until(lambda: not desktop.xdotool("search", "--onlyvisible", "--name", "^%s$" % re.escape(name)).split(),
                              seconds, "the %r window to close" % name)


def case_return_on_ringed_cancel(app, desktop, home):
    """Issue item: a quick Return on Cancel, ringed by Tab, cancels; it once deleted or saved,
    as the other button's Return shortcut fired on the key's release."""
    if not save_typing(app, desktop, home, "Keep", "Keep"):
        return
    if desktop.window("Success") is not None:
        desktop.key("Return")
        wait_closed(desktop, "Success")
    keep = os.path.join(presets_folder(home), "Keep.xml")
    rounds, kept = 5, 0
    for _ in range(rounds):
        if not open_user_preset_item(app, desktop, 3) or desktop.focused_window("Delete Preset?") is None:
            break
        desktop.key("Tab")  # the ring goes from Delete to Cancel
        time.sleep(0.2)
        desktop.xdotool("key", "--delay", 0, "Return")  # a quick tap: down and up at once
        wait_closed(desktop, "Delete Preset?")
        time.sleep(0.3)
        kept += os.path.exists(keep)
        if not os.path.exists(keep):
            break
    check(kept == rounds, "Delete prompt: Return on the ringed Cancel kept the preset %d times in %d" % (kept, rounds))

    saved = 0
    for i in range(rounds):
        app.click("save")
        if desktop.focused_window("Save Preset") is None:
            break
        desktop.key("ctrl+a")
        desktop.type("Nope")
        desktop.key("Tab", "Tab")  # from the name to Save, then to Cancel
        time.sleep(0.2)
        desktop.xdotool("key", "--delay", 0, "Return")
        wait_closed(desktop, "Save Preset")
        time.sleep(0.3)
        saved += os.path.exists(os.path.join(presets_folder(home), "Nope.xml"))
    check(saved == 0, "Save dialog: Return on the ringed Cancel saved %d times in %d" % (saved, rounds))


def case_return_after_strip_click(app, desktop, home):
    """Issue item: a click on the preset button or Save leaves no focus behind, so a stray
    Return after Escape opens neither the menu nor the Save dialog again."""
    app.click("presets")
    if not desktop.menus(1):
        return
    desktop.key("Escape")
    time.sleep(0.5)
    desktop.key("Return")
    time.sleep(1.0)
    menus = desktop.xdotool("search", "--onlyvisible", "--name", "^menu$").split()
    check(not menus, "Return after the preset menu's Escape opened no menu (%d open)" % len(menus))
    desktop.key("Escape")

    app.click("save")
    if desktop.focused_window("Save Preset") is None:
        return
    desktop.key("Escape")
    wait_closed(desktop, "Save Preset")
    time.sleep(0.5)
    desktop.key("Return")
    time.sleep(1.0)
    reopened = bool(desktop.xdotool("search", "--onlyvisible", "--name", "^Save Preset$").split())
    check(not reopened, "Return after the Save dialog's Escape did not open it again")
    if reopened:
        desktop.key("Escape")


def case_return_after_power_click(app, desktop, home):
    """Fault 2 (mended): a Return after clicking Power, elsewhere or not, leaves Power alone."""
    app.click("power")
    desktop.xdotool("mousemove", "--sync", *app.background())
    desktop.key("Return")
    desktop.click(*app.background())
    desktop.key("Return", "space")
    state = app.close()
    if state is not None:
        check(parameter(state, "power") == 0.0, "Power: one click switched it off, and Return and Space did nothing")


def region_pixels(app, desktop, name):
    """The pixels of one control on the screen, as PPM bytes."""
    x, y, w, h = app.layout[name]
    return subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, app.origin[0] + x, app.origin[1] + y), "ppm:-"],
                          env=desktop.env, capture_output=True).stdout


def shows_the_notice(pixels):
    """Whether the device notice's amber outline is among these PPM pixels."""
    magic, size, maxval, body = pixels.split(b"\n", 3)
    if int(maxval) > 255:  # two bytes a sample, the high one first
        body = body[0::2]
    return any(r > 230 and 160 < g < 205 and b < 130 for r, g, b in zip(body[0::3], body[1::3], body[2::3]))


def case_no_device_is_said(app, desktop, home):
    """With no audio device open (this desktop has none), the Standalone's window says so."""
    time.sleep(0.5)
    check(shows_the_notice(region_pixels(app, desktop, "device-notice")), "the window says that no audio device is open")


def case_tab_and_space_switch_power(app, desktop, home):
    """The keyboard reaches Power: Tab brings the focus ring to it, and Space switches it."""
    # Tab moves on from what has the focus: a click on the panel's background gives it the focus,
    # as a user's first click in the window does.
    desktop.click(*app.background())
    time.sleep(0.3)
    unfocused = region_pixels(app, desktop, "power")
    reached = False
    for _ in range(16):
        desktop.key("Tab")
        time.sleep(0.3)
        if region_pixels(app, desktop, "power") != unfocused:
            reached = True
            break
    if not check(reached, "Tab brought a focus ring to the power button"):
        return
    desktop.key("space")
    time.sleep(0.5)
    state = app.close()
    if state is not None:
        check(parameter(state, "power") == 0.0, "Space switched Power off")


def case_click_that_closes_the_menu(app, desktop, home):
    """Fault 3: the click that closes the preset menu does not also press the control below."""
    app.click("presets")
    time.sleep(0.5)
    app.click("power")
    time.sleep(0.5)
    state = app.close()
    if state is not None:
        check(parameter(state, "power") == 1.0, "the click that closed the menu left Power on")


def case_changed_name_shown_as_listed(app, desktop, home):
    """Fault 6 (mended): "Lead/Vox" is saved and recorded as "LeadVox"."""
    save_typing(app, desktop, home, "Lead/Vox", "LeadVox")
    state = app.close()
    if state is not None:
        check(state.get("uiCurrentPresetName") == "LeadVox", "the current preset is recorded as listed: %r"
              % state.get("uiCurrentPresetName"))


def case_knob_drag(app, desktop, home):
    """Dragging the Target knob up raises Target."""
    x, y = app.centre("target")
    desktop.drag(x, y, 0, -80)
    state = app.close()
    if state is not None:
        check(parameter(state, "target") > -14.0, "a drag up raised Target from -14 to %g" % parameter(state, "target"))


def case_typed_entry(app, desktop, home):
    """Typing a value into the Target readout sets Target."""
    app.click("target-readout")
    time.sleep(0.3)
    desktop.enter("-18")
    state = app.close()
    if state is not None:
        check(parameter(state, "target") == -18.0, "typed -18 into Target: %g" % parameter(state, "target"))


def ride_through_jack(tools, desktop, home, settings, what):
    """Plays a test file into the Standalone's JACK ports and compares what comes back with
    tolvane-render at the given settings."""
    render, loop = tools
    wav, out, reference = (os.path.join(home, n) for n in ("in.wav", "out.wav", "reference.wav"))
    hostlib.write_test_wav(wav, RATE)
    hostlib.render_reference(render, wav, reference, settings)
    ports = ["Tolvane:in_1", "Tolvane:in_2", "--", "Tolvane:out_1", "Tolvane:out_2"]
    run = hostlib.run([loop, wav, out] + ports, env=desktop.env, timeout=300)
    if check(run.returncode == 0, "%s: the file went through JACK (%s)" % (what, (run.stdout + run.stderr).strip())):
        hostlib.compare_aligned(out, reference, PERIOD, what)


def case_standalone_on_jack(app, desktop, home, tools):
    """Fault 7: the Standalone offers JACK, and on it rides what it is fed, as the renderer does."""
    check(not shows_the_notice(region_pixels(app, desktop, "device-notice")), "with JACK open, no word of a missing device")
    ride_through_jack(tools, desktop, home, None, "the Standalone on JACK")


def case_typed_entry_rides(app, desktop, home, tools):
    """A value typed into the Target readout changes what the Standalone does to the audio."""
    app.click("target-readout")
    desktop.enter("-18")
    ride_through_jack(tools, desktop, home, {"target": -18}, "the Standalone on JACK after typing -18 into Target")


def jalv_plugin_window(desktop, host):
    """The plug-in's own X window inside a host's window (jalv.gtk3's): its largest child."""
    tree = desktop.x(["xwininfo", "-tree", "-id", host])
    children = [(int(w) * int(h), wid) for wid, w, h in re.findall(r"^\s+(0x[0-9a-f]+) .*?\s(\d+)x(\d+)\+", tree, re.M)]
    return max(children)[1] if children else None


def painted_extent(desktop, window):
    """The width and height of what is painted in the window, from its top left: the framework
    paints black wherever the editor is not."""
    shot = os.path.join(desktop.env["HOME"], "plugin.png")
    hostlib.run(["import", "-window", window, shot], env=desktop.env)
    if os.environ.get("TOLVANE_GUI_SHOTS"):
        hostlib.run(["cp", shot, os.path.join(os.environ["TOLVANE_GUI_SHOTS"], "plugin-window.png")])
    info = hostlib.run(["convert", shot, "-bordercolor", "black", "-border", "1", "-fuzz", "1%", "-trim", "info:"],
                       env=desktop.env).stdout
    fields = info.split()  # name, format, the trimmed size, then the page and the trim's offset
    w, h = (int(v) for v in fields[2].split("x"))
    x, y = (int(v) for v in re.search(r"\+(-?\d+)\+(-?\d+)$", fields[3]).groups())
    return x - 1 + w, y - 1 + h


def case_jalv_window_enlarged(desktop, home, bundle, uri):
    """Fault 5: when jalv.gtk3's window is made larger, the editor keeps its shape and fits."""
    host = desktop.window("Tolvane", 30)
    if host is None:
        return
    plugin = jalv_plugin_window(desktop, host)
    time.sleep(1.0)  # the first paint
    # What the editor paints at its own size has the shape to keep; part of an editor cut off
    # at an edge changes it.
    before = painted_extent(desktop, plugin)
    desktop.xdotool("windowsize", "--sync", host, 1400, 950)
    hostlib.wait_until(lambda: desktop.geometry(plugin)[2] >= 1300, 10, "the plug-in's window to grow with jalv's")
    time.sleep(1.0)  # the host's and the editor's resizing, and the repaint
    _, _, width, height = desktop.geometry(plugin)
    after = painted_extent(desktop, plugin)
    check(width >= 1300 and after[0] <= width and after[1] <= height
          and abs(after[0] / after[1] - before[0] / before[1]) < 0.01 and after[0] > before[0],
          "in a %dx%d area the editor grew from %dx%d to %dx%d: inside it, and of the same shape"
          % (width, height, *before, *after))

    # And back: the host may shrink the window again, down to the editor's own minimum.
    hints = desktop.x(["xprop", "-id", plugin, "WM_NORMAL_HINTS"])
    minimum = re.search(r"minimum size: (\d+) by (\d+)", hints)
    check(minimum is not None and int(minimum.group(1)) < 1000,
          "the plug-in's window asks for a minimum of the editor's, not of its present size (%s)" % hints.strip().replace("\n", "; "))
    for w, h in ((1024, 700), (800, 500)):
        desktop.xdotool("windowsize", host, w, h)
        hostlib.wait_until(lambda: desktop.geometry(host)[2] <= w + 10, 10, "jalv's window to shrink to %dx%d" % (w, h))
        time.sleep(1.0)
        _, _, host_width, _ = desktop.geometry(host)
        _, _, width, height = desktop.geometry(plugin)
        check(host_width <= w + 10 and width <= w, "asked for %dx%d, jalv's window is %d wide and the editor's %dx%d"
              % (w, h, host_width, width, height))


def case_jalv_typed_entry_after_menu(desktop, home, bundle, uri):
    """Fault 4: in jalv.gtk3, typing into a readout still works after a preset was chosen from
    the menu: the audio ridden through jalv then matches the renderer at that preset with the
    typed Target. (The plug-in sends the host no parameter messages to read instead.)"""
    host = desktop.window("Tolvane", 30)
    if host is None:
        return
    plugin = jalv_plugin_window(desktop, host)
    time.sleep(1.0)  # the first paint
    x0, y0, w, h = desktop.geometry(plugin)
    editor = EditorOnScreen(desktop, desktop.probe, [w, h], (x0, y0))

    def preset_button():
        """The strip's preset button as it shows with the mouse away from it."""
        desktop.xdotool("mousemove", "--sync", *editor.background())
        time.sleep(0.2)
        return region_pixels(editor, desktop, "presets")

    # "Pop Control": the second item under the factory presets' heading; a miss is tried again.
    # The button shows the preset's name once it is chosen.
    unchosen = preset_button()
    item = editor.layout["menu-item"][3]
    chosen = False
    for _ in range(3):
        if not desktop.menus(0):
            editor.click("presets")
        menus = desktop.menus(1)
        if not menus:
            break
        mx, my, mw, _ = menus[0]
        desktop.choose(mx + mw // 3, my + 10 + 2 * item + item // 2)
        chosen = hostlib.wait_until(lambda: preset_button() != unchosen, 3, None)
        if chosen:
            break
    if not check(chosen, "Pop Control was chosen from the menu"):
        return
    editor.click("target-readout")
    # A user looks at the open box before typing. Typed at once, the keys got through even
    # before the mend; after this pause they were lost.
    time.sleep(0.5)
    desktop.enter("-18")
    time.sleep(0.5)

    render, loop = desktop.tools
    wav, out, reference = (os.path.join(home, n) for n in ("in.wav", "out.wav", "reference.wav"))
    hostlib.write_test_wav(wav, RATE)
    hostlib.render_reference(render, wav, reference, {"preset": "Pop Control", "target": -18})
    ports = ["tolvane:audio_in_1", "tolvane:audio_in_2", "--", "tolvane:audio_out_1", "tolvane:audio_out_2"]
    what = "jalv.gtk3 after Pop Control from the menu and -18 typed into Target"
    run = hostlib.run([loop, wav, out] + ports, env=desktop.env, timeout=300)
    if check(run.returncode == 0, "%s: the file went through JACK (%s)" % (what, (run.stdout + run.stderr).strip())):
        hostlib.compare_aligned(out, reference, PERIOD, what)
    # The values went through the control ports; no patch:Set of an undeclared property (jalv -d
    # prints what the plug-in sends), which Ardour warns of.
    with open(desktop.jalv_log, errors="replace") as f:
        told = [line.strip() for line in f if "patch:value" in line]
    check(not told, "the plug-in sent jalv no parameter messages (%s)" % "; ".join(told[:3]))


def case_vst3_keyboard_taken_back(desktop, home, host, library):
    """A VST3 host's window that takes the keyboard a moment after the click that opened a
    readout (a busy Ardour does) loses nothing typed next: -18 typed into Target reaches the
    host as an edit. The host embeds the editor's window and passes it no keys."""
    process = desktop.processes.start([host, library], env=desktop.env, stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    line = process.stdout.readline()
    if not check(line.startswith("window "), "the VST3 host showed the editor (%r)" % line):
        return
    window = desktop.window("Tolvane VST3 host", 20)
    if window is None:
        return
    hostlib.wait_until(lambda: desktop.xdotool("getwindowfocus", "-f").strip() == str(int(window, 0)), 10,
                       "the host's window to have the keyboard focus")
    plugin = jalv_plugin_window(desktop, window)
    time.sleep(1.0)  # the first paint
    x0, y0, w, h = desktop.geometry(plugin)
    editor = EditorOnScreen(desktop, desktop.probe, [w, h], (x0, y0))
    editor.click("target-readout")
    time.sleep(0.15)
    desktop.xdotool("windowfocus", "--sync", window)
    taken = desktop.xdotool("getwindowfocus", "-f").strip()
    time.sleep(0.5)
    desktop.enter("-18")
    time.sleep(0.5)
    out, err = process.communicate(timeout=30)
    values = dict((fields[0], fields[1:]) for fields in (row.split("\t") for row in out.splitlines()) if len(fields) == 3)
    target = values.get("Target", ["?", "-"])
    check(taken == str(int(window, 0)), "the host's window took the keyboard after the click (%s)" % taken)
    check(target == ["-18.0 dB", "-18.0 dB"],
          "typed -18 into Target: the host was sent %s, the controller holds %s (%s)" % (target[1], target[0], err.strip()))


JACK_CASES = {case_standalone_on_jack, case_typed_entry_rides}
VST3_CASES = {case_vst3_keyboard_taken_back}
LV2_CASES = {case_jalv_window_enlarged, case_jalv_typed_entry_after_menu}
CASES = {name[5:]: fn for name, fn in globals().items() if name.startswith("case_")}


def run_in_jalv(processes, desktop, home, case, bundle):
    """jalv.gtk3 with the plug-in, on a JACK server of its own, for a case to drive."""
    lv2 = os.path.join(home, "plugins")
    hostlib.install_bundle(bundle, lv2)
    uri = re.search(r"<(https?://[^>]+)>\s+a lv2:Plugin", open(os.path.join(bundle, "manifest.ttl")).read()).group(1)
    desktop.env["LV2_PATH"] = lv2
    if check(hostlib.start_jack(processes, desktop.env, "tolvane-gui-%d" % os.getpid(), RATE, PERIOD),
             "a dummy JACK server started"):
        # -d: jalv prints what the plug-in tells it, parameter changes among it; line by line.
        desktop.jalv_log = os.path.join(home, "jalv.log")
        processes.start(["stdbuf", "-oL", "jalv.gtk3", "-d", "-n", "tolvane", uri], env=desktop.env, stdin=subprocess.PIPE,
                        stdout=open(desktop.jalv_log, "w"))
        case(desktop, home, bundle, uri)


def main():
    standalone, probe, render, loop, bundle, vst3_host, vst3_library = sys.argv[1:8]
    chosen = sys.argv[8:] or list(CASES)
    processes = hostlib.Processes()
    try:
        for name in chosen:
            with tempfile.TemporaryDirectory() as home:
                print("--- " + name, flush=True)
                case = CASES[name]
                desktop = Desktop(processes, home, LARGE_SCREEN if case is case_jalv_window_enlarged else SCREEN)
                desktop.probe = probe
                desktop.tools = (render, loop)
                desktop.processes = processes
                extra = ()
                if case in VST3_CASES:
                    case(desktop, home, vst3_host, vst3_library)
                    processes.stop_all()
                    continue
                if case in LV2_CASES:
                    run_in_jalv(processes, desktop, home, case, bundle)
                    processes.stop_all()
                    continue
                if case in JACK_CASES:
                    # A dummy-driver JACK server of the case's own, chosen in the saved settings.
                    os.makedirs(os.path.join(home, ".config"), exist_ok=True)
                    with open(os.path.join(home, ".config", "Tolvane.settings"), "w") as f:
                        f.write(JACK_SETTINGS)
                    if not check(hostlib.start_jack(processes, desktop.env, "tolvane-gui-%d" % os.getpid(), RATE, PERIOD),
                                 "a dummy JACK server started"):
                        continue
                    extra = ((render, loop),)
                app = Standalone(processes, desktop, standalone, probe)
                if check(app.id is not None, "the Standalone's window appeared"):
                    case(app, desktop, home, *extra)
                if app.process.poll() is None:
                    app.close()
                processes.stop_all()
    finally:
        processes.stop_all()
    return hostlib.finish("real input")


if __name__ == "__main__":
    sys.exit(main())
