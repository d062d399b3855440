#!/usr/bin/python3
# GNOME's thumbnail factory, as GNOME Files asks it, makes the thumbnail of
# each photo in FOLDER (written by make_thumbnail_photos, with photos.txt)
# through the installed tamberlin.thumbnailer, in its sandbox: each the
# size and the way round photos.txt says, and none where it says none.
# Exits 77 (skipped) with the reason where the sandbox cannot start.
#
#   gnome-thumbnail-factory.py FOLDER
import os
import subprocess
import sys

import gi

gi.require_version("GnomeDesktop", "3.0")
from gi.repository import Gio, GLib, GnomeDesktop  # noqa: E402

folder = sys.argv[1]
sandbox = subprocess.run(["bwrap", "--ro-bind", "/usr", "/usr", "--symlink", "usr/lib", "/lib",
                          "--symlink", "usr/lib64", "/lib64", "--unshare-all", "/usr/bin/true"],
                         capture_output=True, text=True)
if sandbox.returncode != 0:
    print(f"skipped: the factory's sandbox cannot start here: {sandbox.stderr.strip()}")
    sys.exit(77)

factory = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.LARGE)
failed = 0
with open(os.path.join(folder, "photos.txt"), encoding="utf-8") as listing:
    for line in listing:
        name, width, height, what = line.rstrip("\n").split(" ", 3)
        path = os.path.join(folder, name)
        uri = Gio.File.new_for_path(path).get_uri()
        if not factory.can_thumbnail(uri, "image/x-sigma-x3f", int(os.stat(path).st_mtime)):
            print(f"FAILED: the factory finds no thumbnailer for {name}")
            failed += 1
            continue
        try:
            made = factory.generate_thumbnail(uri, "image/x-sigma-x3f", None)
            got = (made.get_width(), made.get_height())
        except GLib.Error as error:
            got = (0, 0)
            why = error.message
        want = (int(width), int(height))
        if got == want:
            print(f"ok: {name} {got[0]}x{got[1]} ({what})")
        else:
            print(f"FAILED: {name} ({what}): {got[0]}x{got[1]}, not {want[0]}x{want[1]}"
                  + (f": {why}" if got == (0, 0) else ""))
            failed += 1
sys.exit(1 if failed else 0)
