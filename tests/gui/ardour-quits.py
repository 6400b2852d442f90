#!/usr/bin/env python3
"""Ardour quits cleanly with Tolvane found twice on the LV2 path, as on a machine with the package
installed and a per-user copy elsewhere: each round opens a session with Tolvane as LV2 (and as
VST3) in Ardour 7's GUI, opens and closes the LV2 editor, and quits as a user does. Ardour must
exit with status 0 every time; a library unloaded while a thread of its own ran on crashed it.

Not in the default run (each round is a whole Ardour); run by hand for a count:

usage: ardour-quits.py LAYOUT_PROBE LV2_FOLDER VST3_BUNDLE [ROUNDS]
"""
import importlib.util
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "hosts"))
import hostlib  # noqa: E402
from hostlib import check  # noqa: E402

_spec = importlib.util.spec_from_file_location("ardour_edits", os.path.join(HERE, "ardour-edits.py"))
edits = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(edits)


def attempt_note(log):
    return "Ardour lost its JACK server" if "JACK HALTED" in log else "the session did not open"


def main():
    probe, lv2_folder, vst3_bundle = sys.argv[1:4]
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 20
    processes = hostlib.Processes()
    with tempfile.TemporaryDirectory() as work:
        try:
            # Every bundle twice: a "package" folder and a user's folder, both on the path.
            copies = [os.path.join(work, "package-lv2"), os.path.join(work, "user-lv2")]
            for folder in copies:
                for bundle in sorted(os.listdir(lv2_folder)):
                    if bundle.endswith(".lv2"):
                        hostlib.install_bundle(os.path.join(lv2_folder, bundle), folder)
            desktop = edits.set_up(processes, work, probe, vst3_bundle, copies, (), "tolvane-ardour-quits")
            if desktop is None:
                return hostlib.finish("Ardour's quits")

            # A round whose JACK server went away under Ardour (it happens on this kind of machine
            # without any plug-in) says nothing of quitting: it is done again, on a new server.
            clean = counted = attempts = 0
            while counted < rounds and attempts < 2 * rounds:
                attempts += 1
                jack = [p for p in processes.running if p.args[0] == "jackd"][-1]
                failed_before = len(hostlib.failures)
                ardour = edits.Ardour(processes, desktop, work)
                opened = ardour.open_editor("lv2") if ardour.main is not None else None
                if opened is not None:
                    hostlib.run(["wmctrl", "-i", "-c", opened[1]], env=desktop.env)
                    time.sleep(1.0)
                if ardour.main is not None:
                    ardour.quit()
                else:
                    processes.stop(ardour.process)
                status = ardour.process.returncode
                with open(os.path.join(work, "ardour.log"), errors="replace") as f:
                    log = f.read()
                if ardour.lost_jack(work) or ardour.main is None:
                    # What failed in it failed for want of a server, and counts for nothing.
                    del hostlib.failures[failed_before:]
                    print("void  attempt %d: %s" % (attempts, attempt_note(log)), flush=True)
                    processes.stop(jack)
                    if not hostlib.start_jack(processes, desktop.env, "tolvane-ardour-quits-%d-%d" % (os.getpid(), attempts),
                                              edits.RATE, edits.PERIOD):
                        break
                    continue
                counted += 1
                ok = check(status == 0 and opened is not None,
                           "round %d: the LV2 editor %s, and Ardour quit with status %s%s"
                           % (counted, "opened and closed" if opened else "did not open", status,
                              "" if status == 0 else " (%s)" % log.strip()[-300:].replace("\n", "; ")))
                clean += 1 if ok else 0
            check(counted == rounds, "%d rounds in %d attempts" % (counted, attempts))
            print("Ardour quit cleanly %d times in %d" % (clean, counted))
        finally:
            processes.stop_all()
    return hostlib.finish("Ardour's quits")


if __name__ == "__main__":
    sys.exit(main())
