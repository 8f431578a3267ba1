#!/usr/bin/python3
"""The program on a Wayland desktop, natively or through XWayland, driven through AT-SPI.

Run inside tests/session.sh with TAMAKAZU_DISPLAY set (wayland or xwayland: weston; gnome or kde:
the desktops' own compositors), TAMAKAZU_PROGRAM set, and TAMAKAZU_PLATFORM_PLUGIN naming the Qt
platform plugin the program should choose itself (or, with TAMAKAZU_QT_PLATFORM, the one the user
chose for it). On gnome and kde the compositor's own view is asked too: its window list (X11's
for windows on Xwayland, a KWin script's for KWin's native windows) and its pictures of them.
"""
import json
import os
import struct
import subprocess
import tempfile
import time
import unittest

from accessibility import RESULT, Atspi, GLib, OnTheBus, enable_accessibility, spin, states

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio  # noqa: E402

PROGRAM = os.environ.get("TAMAKAZU_PROGRAM", "")
PLUGIN = os.environ.get("TAMAKAZU_PLATFORM_PLUGIN", "")
CHOSEN = os.environ.get("TAMAKAZU_QT_PLATFORM", "")
DESKTOP = os.environ.get("TAMAKAZU_DISPLAY", "")
SCALE = int(os.environ.get("TAMAKAZU_SCALE", "1"))
RATE = 48000
TICKONSETS = os.environ.get("TAMAKAZU_TICKONSETS", "")
TITLE = "タマカズ Ver1.0"


def onsets(pcm):
    """The tick starts in a recording, found as the C++ tests find them (tests/tickonsets)."""
    found = subprocess.run([TICKONSETS], input=pcm, stdout=subprocess.PIPE, check=True).stdout
    return [float(line) for line in found.split()]


def output(*command):
    return subprocess.run(command, stdout=subprocess.PIPE, check=True, text=True).stdout


def numbers(text):
    """The decimal and hexadecimal numbers in xprop's answer."""
    words = text.replace(",", " ").split()
    return [int(w, 16) if w.startswith("0x") else int(w) for w in words if w.lstrip("-").isdigit() or w.startswith("0x")]


def sharpness(image, rect, block):
    """How a picture (width, BGRA bytes, stride) was drawn in the rectangle: how many block x block
    squares are not one colour, and how many neighbouring pixels differ by more than 60% of
    black to white. Blown up from a lower resolution, a picture has either no such squares (the
    pixels copied) or no such steps (the pixels blended)."""
    width, pixels, stride = image
    x0, y0, w, h = rect
    assert 0 <= x0 and x0 + w <= width and 0 <= y0 and (y0 + h) * stride <= len(pixels), (rect, width)

    def luma(x, y):
        i = y * stride + x * 4
        return (pixels[i] * 29 + pixels[i + 1] * 150 + pixels[i + 2] * 77) >> 8

    squares = sum(len({luma(x + dx, y + dy) for dy in range(block) for dx in range(block)}) > 1
                  for y in range(y0 - y0 % block, y0 + h - block + 1, block)
                  for x in range(x0 - x0 % block, x0 + w - block + 1, block))
    steps = sum(abs(luma(x + 1, y) - luma(x, y)) > 153 or abs(luma(x, y + 1) - luma(x, y)) > 153
                for y in range(y0, y0 + h - 1) for x in range(x0, x0 + w - 1))
    return squares, steps


class X11WindowList:
    """What an X11 window manager (mutter or KWin on Xwayland) knows of the program's windows."""

    def __init__(self, pid):
        self.pid = pid
        # Window positions are in the X screen's pixels: the screen's own at GNOME's scale, the
        # desktop's units where KWin scales X11 programs up itself.
        self.pixels = SCALE if DESKTOP == "gnome" else 1

    def window(self, title):
        """The window's frame, its client area (x, y, width, height), and whether the window
        manager drew the frame, or None while it has no such window."""
        found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.pid), "--name",
                                "^%s$" % title], stdout=subprocess.PIPE, text=True).stdout.split()
        listed = numbers(output("xprop", "-root", "_NET_CLIENT_LIST").split("#", 1)[-1])
        if len(found) != 1 or int(found[0]) not in listed:
            return None
        info = output("xwininfo", "-id", found[0])
        value = {line.split(":")[0].strip(): line.split(":")[1].strip() for line in info.splitlines() if ":" in line}
        client = (int(value["Absolute upper-left X"]), int(value["Absolute upper-left Y"]), int(value["Width"]),
                  int(value["Height"]))
        left, right, top, bottom = (numbers(output("xprop", "-id", found[0], "_NET_FRAME_EXTENTS").split("=")[-1])
                                    or [0, 0, 0, 0])
        name = output("xprop", "-id", found[0], "-notype", "_NET_WM_NAME").split("=", 1)[-1].strip().strip('"')
        return {"caption": name, "id": found[0], "client": client, "decorated": top > 0,
                "frame": (client[0] - left, client[1] - top, client[2] + left + right, client[3] + top + bottom),
                "area": self.area()}

    @staticmethod
    def area():
        # The work area where the window manager gives one (mutter does, KWin on Xwayland does
        # not), else the whole screen, as Qt takes it.
        area = numbers(output("xprop", "-root", "_NET_WORKAREA").split("=")[-1])[:4]
        root = output("xwininfo", "-root")
        size = [int(line.split(":")[1]) for line in root.splitlines() if line.strip().startswith(("Width:", "Height:"))]
        return tuple(area) if len(area) == 4 else (0, 0, *size)

    def picture(self, window):
        """The client area in the screen's pixels: (width, BGRA bytes, stride)."""
        data = subprocess.run(["xwd", "-silent", "-id", window["id"]], stdout=subprocess.PIPE, check=True).stdout
        header = struct.unpack(">25I", data[:100])
        width, stride, colours = header[4], header[12], header[19]
        return width, data[header[0] + colours * 12:], stride


class KWinWindowList:
    """What KWin knows of its native windows, asked through a script, and its screenshots."""

    SCRIPT = """
    var windows = workspace.clientList();
    for (var i = 0; i < windows.length; ++i) {
        var w = windows[i];
        var area = workspace.clientArea(KWin.PlacementArea, w);
        var f = w.frameGeometry, b = w.bufferGeometry;
        print("%s " + JSON.stringify({pid: w.pid, caption: w.caption, id: w.internalId.toString(),
            frame: [f.x, f.y, f.width, f.height], client: [b.x, b.y, b.width, b.height],
            decorated: !w.noBorder && f.height > b.height, area: [area.x, area.y, area.width, area.height]}));
    }
    """
    pixels = 1

    def __init__(self, pid):
        self.pid = pid
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION)
        self.asked = 0

    def call(self, path, interface, method, arguments=None, reply=None):
        return self.bus.call_sync("org.kde.KWin" if path != "/org/kde/KWin/ScreenShot2" else "org.kde.KWin.ScreenShot2",
                                  path, interface, method, arguments, reply, Gio.DBusCallFlags.NONE, 10000, None)

    def windows(self):
        self.asked += 1
        marker = "tamakazu-window-%d" % self.asked
        with tempfile.NamedTemporaryFile("w", suffix=".js") as script:
            script.write(self.SCRIPT % marker)
            script.flush()
            self.call("/Scripting", "org.kde.kwin.Scripting", "loadScript", GLib.Variant("(ss)", (script.name, marker)))
            self.call("/Scripting", "org.kde.kwin.Scripting", "start")
            # The script prints to KWin's log, in its own time.
            time.sleep(0.3)
            self.call("/Scripting", "org.kde.kwin.Scripting", "unloadScript", GLib.Variant("(s)", (marker,)))
        with open(os.environ["TAMAKAZU_COMPOSITOR_LOG"], encoding="utf-8", errors="replace") as log:
            return [json.loads(line.split(marker + " ", 1)[1]) for line in log if marker + " " in line]

    def window(self, title):
        found = [w for w in self.windows() if w["pid"] == self.pid and w["caption"] == title]
        return found[0] if len(found) == 1 else None

    def picture(self, window):
        readable, writable = os.pipe()
        fds = Gio.UnixFDList.new()
        handle = fds.append(writable)
        os.close(writable)
        options = {"include-decoration": GLib.Variant("b", False), "native-resolution": GLib.Variant("b", True)}
        reply, _ = self.bus.call_with_unix_fd_list_sync(
            "org.kde.KWin.ScreenShot2", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureWindow",
            GLib.Variant("(sa{sv}h)", (window["id"], options, handle)), GLib.VariantType("(a{sv})"),
            Gio.DBusCallFlags.NONE, 10000, fds, None)
        # The list holds a copy of the pipe's end; the picture ends when every copy is closed.
        for fd in fds.steal_fds():
            os.close(fd)
        with os.fdopen(readable, "rb") as pipe:
            data = pipe.read()
        results = reply.unpack()[0]
        return results["width"], data, results["stride"]


@unittest.skipUnless(PROGRAM and PLUGIN and TICKONSETS and os.environ.get("WAYLAND_DISPLAY"), "needs tests/session.sh")
class WaylandDesktop(OnTheBus, unittest.TestCase):
    def setUp(self):
        enable_accessibility()
        Atspi.init()
        # As a desktop starts it: no platform chosen unless the test chooses one, the desktop's
        # variables as they are.
        environment = dict(os.environ, XDG_SESSION_TYPE="wayland")
        environment.pop("QT_QPA_PLATFORM", None)
        if CHOSEN:
            environment["QT_QPA_PLATFORM"] = CHOSEN
        self.process = subprocess.Popen([PROGRAM], cwd=os.path.dirname(PROGRAM), env=environment)
        self.app = None
        self.assertTrue(spin(30, self.find_app), "the program did not appear on the accessibility bus")
        with open("/proc/%d/maps" % self.process.pid) as maps:
            self.assertTrue(PLUGIN in maps.read(), "the program chose another platform than " + PLUGIN)
        self.desktop = (X11WindowList if PLUGIN == "libqxcb.so" else KWinWindowList)(self.process.pid)

    def tearDown(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()

    def result(self):
        try:
            return self.result_line().get_name()
        except (AssertionError, GLib.Error):
            return None

    def draw(self):
        self.one(Atspi.Role.PUSH_BUTTON, "START(S)").do_action(0)
        self.assertTrue(spin(10, lambda: RESULT.match(self.result() or "")), "no result")

    def test_window_draw_ticks_and_close(self):
        window = self.one(Atspi.Role.FRAME, TITLE)
        self.assertIn("showing", states(window))

        with tempfile.TemporaryFile() as recording:
            parec = subprocess.Popen(["parec", "--device=" + os.environ["TAMAKAZU_MONITOR"], "--format=s16le",
                                      "--rate=%d" % RATE, "--channels=1", "--latency-msec=10", "--raw"],
                                     stdout=recording)
            # An idle null sink renders in long blocks; wait until the monitor really flows.
            self.assertTrue(spin(10, lambda: os.fstat(recording.fileno()).st_size > RATE * 2 // 5))
            self.draw()
            spin(0.5)  # the last tick's sound is still on its way
            parec.terminate()
            parec.wait()
            recording.seek(0)
            ticks = onsets(recording.read())
        self.assertEqual(len(ticks), 44, ticks)

        self.one(Atspi.Role.PUSH_BUTTON, "CLOSE(C)").do_action(0)
        deadline = time.monotonic() + 5
        while self.process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.process.poll(), 0)

    def listed(self, title):
        """The window as the desktop lists it, once it does."""
        found = []
        self.assertTrue(spin(5, lambda: found.append(self.desktop.window(title)) or found[-1] is not None),
                        "the desktop does not list " + title)
        return found[-1]

    def assertFramedAndCentred(self, title):
        # The compositor lists the window with its whole title and drew the frame itself, and
        # the frame is in the middle of the free area, to a pixel of the desktop's units.
        self.listed(title)
        # The frame may still be on its way; where it is placed matters once it is there.
        spin(1.2)
        window = self.listed(title)
        self.assertEqual(window["caption"], title)
        self.assertTrue(window["decorated"], "the desktop drew no frame round %s: %s" % (title, window))
        x, y, width, height = window["frame"]
        left, top, area_width, area_height = window["area"]
        offset = (x - (left + (area_width - width) / 2), y - (top + (area_height - height) / 2))
        print("%s: frame %s, %.1f, %.1f off the centre of %s" % (title, window["frame"], *offset, window["area"]))
        self.assertLessEqual(max(abs(offset[0]), abs(offset[1])), self.desktop.pixels, window)

    @unittest.skipUnless(DESKTOP in ("gnome", "kde"), "on the desktops' own compositors")
    def test_framed_whole_and_centred(self):
        self.assertFramedAndCentred(TITLE)
        self.one(Atspi.Role.MENU_ITEM, "Version(V)").do_action(0)
        self.assertFramedAndCentred("Version")

    @unittest.skipUnless(DESKTOP in ("gnome", "kde") and SCALE > 1 and not CHOSEN,
                         "at a scale above 1, on the platform the program chooses")
    def test_result_drawn_at_screen_resolution(self):
        self.draw()
        spin(0.3)  # the last step's paint
        # Where the line is in the window, in the program's units (AT-SPI's window coordinates
        # are wrong on X11 at a scale, its screen coordinates right on both platforms).
        line = self.result_line().get_extents(Atspi.CoordType.SCREEN)
        window = self.one(Atspi.Role.FRAME, TITLE).get_extents(Atspi.CoordType.SCREEN)
        rect = tuple(v * SCALE for v in (line.x - window.x, line.y - window.y, line.width, line.height))
        picture = self.desktop.picture(self.listed(TITLE))
        # Six numbers in a serif face, white on black: drawn for the screen's pixels, they have
        # hundreds of both (KWin's blown-up X11 window: over 3,000 squares, no step).
        squares, steps = sharpness(picture, rect, SCALE)
        print("result line: %d squares of %d pixels not one colour, %d sharp steps" % (squares, SCALE, steps))
        self.assertGreater(squares, 100)
        self.assertGreater(steps, 100)


if __name__ == "__main__":
    unittest.main(verbosity=2)
