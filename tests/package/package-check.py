#!/usr/bin/env python3
"""The Debian package as a user meets it: built with CPack from this build, checked by lintian,
unpacked into a scratch root and used from there (lv2ls, jalv riding a file exactly as the
renderer does, tolvane-render --version, the manual pages, the desktop entry and the AppStream
metadata), then, when run as root on a machine without it, installed with dpkg, found by lv2ls
in the system folder, and removed again without a file left behind.

usage: package-check.py BUILD_DIR VERSION LV2_URI MONO_URI TOLVANE_JACK_LOOP
"""
import glob
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "hosts"))
import hostlib  # noqa: E402
from hostlib import check  # noqa: E402


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def files_in(deb):
    """The paths of the regular files and links the package holds, as installed."""
    listing = run(["dpkg-deb", "-c", deb]).stdout.splitlines()
    return [line.split(None, 5)[5].split(" -> ")[0].lstrip(".") for line in listing if line[0] in "-l"]


def lv2ls(env):
    return run(["lv2ls"], env=env).stdout.split()


def main():
    build, version, uri, mono_uri, loop = sys.argv[1:6]

    with tempfile.TemporaryDirectory(prefix="tolvane-package-") as work:
        made = run(["cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", work], cwd=build)
        deb = os.path.join(work, "tolvane_%s_amd64.deb" % version)
        if not check(made.returncode == 0 and os.path.exists(deb), "CPack made %s (%s)" % (os.path.basename(deb), made.stderr[-300:])):
            return hostlib.finish("package")

        fields = {f: run(["dpkg-deb", "-f", deb, f]).stdout.strip() for f in ("Package", "Version", "Depends", "Recommends")}
        check(fields["Package"] == "tolvane" and fields["Version"] == version, "the package is tolvane %s (%s)" % (version, fields))
        check(re.search(r"\blibc6 \(>=", fields["Depends"]) is not None and "libsndfile1" in fields["Depends"],
              "its dependencies are computed from the binaries (%s)" % fields["Depends"])
        # What the framework opens at run time, which the computed list cannot see.
        depends = [d.strip().split()[0] for d in fields["Depends"].split(",")]
        missing = [lib for lib in ("libx11-6", "libxext6", "libxrandr2", "libxcursor1", "libxinerama1", "libxss1") if lib not in depends]
        check(not missing, "it depends on the X libraries the editor opens at run time (missing %s)" % missing)
        check("libjack-jackd2-0" in fields["Recommends"], "it recommends the JACK library (%s)" % fields["Recommends"])

        lintian = run(["lintian", "--pedantic", deb])
        errors = [line for line in lintian.stdout.splitlines() if line.startswith("E:")]
        others = [line for line in lintian.stdout.splitlines() if line[:2] in ("W:", "I:", "P:")]
        check(not errors, "lintian reports no errors (%s)" % errors)
        for line in others:
            print("      lintian:", line)

        root = os.path.join(work, "root")
        check(run(["dpkg-deb", "-x", deb, root]).returncode == 0, "the package unpacks")
        usr = os.path.join(root, "usr")

        env = dict(os.environ, LV2_PATH=os.path.join(usr, "lib", "lv2"))
        found = lv2ls(env)
        check(uri in found and mono_uri in found, "lv2ls finds both plug-ins in the package's lib/lv2 (%s)" % found)

        render = os.path.join(usr, "bin", "tolvane-render")
        shown = run([render, "--version"]).stdout.strip()
        check(shown == "tolvane-render " + version, "tolvane-render --version says %r" % shown)

        # Every manual page renders without a warning, and tolvane-render's names every option.
        pages = sorted(glob.glob(os.path.join(usr, "share", "man", "man1", "*.1.gz")))
        check([os.path.basename(p) for p in pages] == ["tolvane-render.1.gz", "tolvane.1.gz"], "both manual pages are there (%s)" % pages)
        texts = {}
        for page in pages:
            shown = run(["man", "--warnings", "-l", page], env=dict(os.environ, MANPAGER="cat", MANWIDTH="100"))
            texts[os.path.basename(page)] = shown.stdout
            check(shown.returncode == 0 and "NAME" in shown.stdout and not shown.stderr.strip(),
                  "man -l renders %s without a warning (%s)" % (os.path.basename(page), shown.stderr.strip()[:300]))
        options = re.findall(r"^  (-[-\w]+)(?:, (-[-\w]+))?", run([render, "--help"]).stdout, re.M)
        flags = sorted({f for pair in options for f in pair if f} | {"--version"})
        page = texts.get("tolvane-render.1.gz", "").replace("\u2010", "-")
        missing = [f for f in flags if f not in page]
        check(len(flags) > 20 and not missing, "tolvane-render(1) names every option of --help (missing: %s)" % missing)

        desktop = glob.glob(os.path.join(usr, "share", "applications", "*.desktop"))
        shown = run(["desktop-file-validate"] + desktop)
        check(len(desktop) == 1 and shown.returncode == 0 and "error" not in shown.stdout.lower(),
              "desktop-file-validate passes %s (%s)" % (desktop, shown.stdout.strip()))
        metainfo = glob.glob(os.path.join(usr, "share", "metainfo", "*.metainfo.xml"))
        shown = run(["appstreamcli", "validate", "--no-net", "--pedantic"] + metainfo)
        check(len(metainfo) == 1 and shown.returncode == 0, "appstreamcli validate passes %s (%s)" % (metainfo, shown.stdout.strip()[-400:]))
        # Debian 12's appstream shows a developer only from <developer_name>.
        if metainfo:
            named = re.search(r"<developer_name>([^<]+)</developer_name>", open(metainfo[0]).read())
            check(named is not None and named.group(1).strip() != "", "the AppStream file names its developer for Debian 12 (%s)" % (named.group(1) if named else None))

        # The installed bundles ride a file in jalv exactly as the installed renderer does.
        rode = subprocess.run([sys.executable, os.path.join(HERE, "..", "hosts", "jalv-ride.py"),
                               os.path.join(usr, "lib", "lv2", "Tolvane.lv2"), uri, render, loop,
                               os.path.join(work, "jalv.png"), os.path.join(usr, "lib", "lv2", "TolvaneMono.lv2"), mono_uri])
        check(rode.returncode == 0, "jalv rides a file with the packaged bundles as the packaged renderer does")

        # On the machine itself: dpkg installs it where every host looks, and removes it whole.
        installed_before = run(["dpkg-query", "-W", "-f", "${Status}", "tolvane"]).stdout
        if os.geteuid() != 0 or "installed" in installed_before:
            print("      skipped installing on this machine: %s" % ("not root" if os.geteuid() != 0 else "tolvane is installed already"))
        else:
            try:
                shown = run(["dpkg", "-i", deb])
                if check(shown.returncode == 0, "dpkg installs the package (%s)" % shown.stderr.strip()[-300:]):
                    env = {k: v for k, v in os.environ.items() if k != "LV2_PATH"}
                    env["HOME"] = work  # no ~/.lv2 of the user's
                    found = lv2ls(env)
                    check(uri in found and mono_uri in found, "lv2ls finds both plug-ins in the system folder")
                    check(os.path.exists("/usr/lib/vst3/Tolvane.vst3/Contents/x86_64-linux/Tolvane.so"), "the VST3 bundle is in /usr/lib/vst3")
            finally:
                shown = run(["dpkg", "--purge", "tolvane"])
            check(shown.returncode == 0, "dpkg removes the package (%s)" % shown.stderr.strip()[-300:])
            left = [f for f in files_in(deb) if os.path.lexists(f)]
            check(not left, "no file of the package is left behind (%s)" % left[:5])
            left = [d for d in ("/usr/lib/lv2/Tolvane.lv2", "/usr/lib/lv2/TolvaneMono.lv2", "/usr/lib/vst3/Tolvane.vst3", "/usr/share/doc/tolvane") if os.path.lexists(d)]
            check(not left, "nor a folder of its own (%s)" % left)

    return hostlib.finish("package")


if __name__ == "__main__":
    sys.exit(main())
