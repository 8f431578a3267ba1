#!/usr/bin/python3
"""The program on a Wayland desktop, natively or through XWayland, driven through AT-SPI.

Run inside tests/session.sh with TAMAKAZU_DISPLAY=wayland or xwayland, TAMAKAZU_PROGRAM set,
and TAMAKAZU_PLATFORM_PLUGIN naming the Qt platform plugin the program should choose itself.
"""
import os
import subprocess
import tempfile
import time
import unittest

from accessibility import RESULT, Atspi, GLib, OnTheBus, enable_accessibility, spin, states

PROGRAM = os.environ.get("TAMAKAZU_PROGRAM", "")
PLUGIN = os.environ.get("TAMAKAZU_PLATFORM_PLUGIN", "")
RATE = 48000
TICKONSETS = os.environ.get("TAMAKAZU_TICKONSETS", "")


def onsets(pcm):
    """The tick starts in a recording, found as the C++ tests find them (tests/tickonsets)."""
    found = subprocess.run([TICKONSETS], input=pcm, stdout=subprocess.PIPE, check=True).stdout
    return [float(line) for line in found.split()]


@unittest.skipUnless(PROGRAM and PLUGIN and TICKONSETS and os.environ.get("WAYLAND_DISPLAY"), "needs tests/session.sh")
class WaylandDesktop(OnTheBus, unittest.TestCase):
    def setUp(self):
        enable_accessibility()
        Atspi.init()
        # As a desktop starts it: no platform chosen, the desktop's variables as they are.
        environment = dict(os.environ, XDG_SESSION_TYPE="wayland")
        environment.pop("QT_QPA_PLATFORM", None)
        self.process = subprocess.Popen([PROGRAM], cwd=os.path.dirname(PROGRAM), env=environment)
        self.app = None
        self.assertTrue(spin(30, self.find_app), "the program did not appear on the accessibility bus")

    def tearDown(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()

    def result(self):
        try:
            return self.result_line().get_name()
        except (AssertionError, GLib.Error):
            return None

    def test_window_draw_ticks_and_close(self):
        with open("/proc/%d/maps" % self.process.pid) as maps:
            self.assertTrue(PLUGIN in maps.read(), "the program chose another platform than " + PLUGIN)
        window = self.one(Atspi.Role.FRAME, "タマカズ Ver1.0")
        self.assertIn("showing", states(window))

        with tempfile.TemporaryFile() as recording:
            parec = subprocess.Popen(["parec", "--device=" + os.environ["TAMAKAZU_MONITOR"], "--format=s16le",
                                      "--rate=%d" % RATE, "--channels=1", "--latency-msec=10", "--raw"],
                                     stdout=recording)
            # An idle null sink renders in long blocks; wait until the monitor really flows.
            self.assertTrue(spin(10, lambda: os.fstat(recording.fileno()).st_size > RATE * 2 // 5))
            self.one(Atspi.Role.PUSH_BUTTON, "START(S)").do_action(0)
            self.assertTrue(spin(10, lambda: RESULT.match(self.result() or "")), "no result")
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


if __name__ == "__main__":
    unittest.main(verbosity=2)
