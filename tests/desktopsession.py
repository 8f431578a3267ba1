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

from accessibility import RESULT, Atspi, GLib, enable_accessibility, spin, states, walk

PROGRAM = os.environ.get("TAMAKAZU_PROGRAM", "")
PLUGIN = os.environ.get("TAMAKAZU_PLATFORM_PLUGIN", "")
RATE = 48000


def onsets(pcm):
    """Sound starts after at least 15 ms of quiet, as tests/tickrecorder.cpp counts them."""
    samples = memoryview(pcm).cast("h")
    found, quiet, needed = [], RATE * 15 // 1000, RATE * 15 // 1000
    for i, sample in enumerate(samples):
        if abs(sample) >= 2000:
            if quiet >= needed:
                found.append(i * 1000.0 / RATE)
            quiet = 0
        else:
            quiet += 1
    return found


@unittest.skipUnless(PROGRAM and PLUGIN and os.environ.get("WAYLAND_DISPLAY"), "needs tests/session.sh")
class WaylandDesktop(unittest.TestCase):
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

    def find_app(self):
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == self.process.pid and app.get_child_count() > 0:
                    self.app = app
                    return True
            except GLib.Error:
                pass
        return False

    def one(self, role, name):
        found = []
        for node in walk(self.app):
            try:
                if node.get_role() == role and node.get_name() == name:
                    found.append(node)
            except GLib.Error:
                pass
        self.assertEqual(len(found), 1, "%s %r: %d found" % (role.value_nick, name, len(found)))
        return found[0]

    def result(self):
        for node in walk(self.app):
            try:
                if node.get_role() == Atspi.Role.LABEL and node.get_description() == "Result":
                    return node.get_name()
            except GLib.Error:
                pass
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
