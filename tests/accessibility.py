#!/usr/bin/python3
"""What a screen reader finds of the running program, read through AT-SPI.

Run inside tests/session.sh with TAMAKAZU_PROGRAM set. Debian's python3-pyatspi.
"""
import os
import re
import subprocess
import sys
import time
import unittest

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

PROGRAM = os.environ.get("TAMAKAZU_PROGRAM", "")
RESULT = re.compile(r"^\d\d(  \d\d){5}$")


def enable_accessibility():
    # What a screen reader does when it starts: toggles the desktop's accessibility switch.
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                    "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                    "variant:boolean:true"], check=True, stdout=subprocess.DEVNULL)


def walk(node, depth=0):
    yield node
    if depth > 12:
        return
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child, depth + 1)


def states(node):
    s = node.get_state_set()
    return {name for name, state in (("enabled", Atspi.StateType.ENABLED), ("checked", Atspi.StateType.CHECKED),
                                      ("showing", Atspi.StateType.SHOWING), ("focusable", Atspi.StateType.FOCUSABLE))
            if s.contains(state)}


def spin(seconds, until=None):
    """Runs the GLib main loop (so events arrive) for up to seconds, or until until() holds."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        if until and until():
            return True
        time.sleep(0.01)
    return bool(until and until())


class OnTheBus:
    """Finds the program started as self.process on the accessibility bus, and its nodes."""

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

    def nodes(self, role=None, name=None):
        found = []
        for node in walk(self.app):
            try:
                if (role is None or node.get_role() == role) and (name is None or node.get_name() == name):
                    found.append(node)
            except GLib.Error:
                pass
        return found

    def one(self, role, name):
        found = self.nodes(role, name)
        self.assertEqual(len(found), 1, "%s %r: %d found" % (role.value_nick, name, len(found)))
        return found[0]

    def result_line(self):
        labels = [n for n in self.nodes(Atspi.Role.LABEL) if n.get_description() == "Result"]
        self.assertEqual(len(labels), 1)
        return labels[0]


@unittest.skipUnless(PROGRAM and os.environ.get("TAMAKAZU_MONITOR"), "needs tests/session.sh")
class Accessibility(OnTheBus, unittest.TestCase):
    def setUp(self):
        enable_accessibility()
        Atspi.init()
        self.process = subprocess.Popen([PROGRAM], cwd=os.path.dirname(PROGRAM))
        self.app = None
        self.assertTrue(spin(20, self.find_app), "the program did not appear on the accessibility bus")

    def tearDown(self):
        self.process.kill()
        self.process.wait()

    def test_controls_by_caption(self):
        for name in ("START(S)", "CLOSE(C)"):
            self.assertIn("enabled", states(self.one(Atspi.Role.PUSH_BUTTON, name)))
        sound = self.one(Atspi.Role.CHECK_BOX, "SOUND")
        self.assertEqual(states(sound) & {"enabled", "checked"}, {"enabled", "checked"})
        for name in ("CLOSE(C)", "START(S)", "Version(V)"):
            self.assertIn("enabled", states(self.one(Atspi.Role.MENU_ITEM, name)))
        self.one(Atspi.Role.LABEL, "タマカズ Ver1.0")
        for n in range(1, 44):
            self.one(Atspi.Role.LABEL, "%02d" % n)
        self.assertEqual(self.result_line().get_name(), "")

    def test_working_storage_is_not_exposed(self):
        names = set()
        for node in walk(self.app):
            try:
                names.add(node.get_name())
            except GLib.Error:
                pass
        self.assertNotIn("00", names)
        self.assertFalse({" %d" % n for n in range(1, 44)} & names)
        self.assertNotIn("0", names)

    def test_sweep_announces_the_result_once(self):
        result = self.result_line()
        announced = []

        def on_change(event):
            if event.source == result and event.source.get_name():
                announced.append(event.source.get_name())

        listener = Atspi.EventListener.new(on_change)
        listener.register("object:property-change:accessible-name")
        start = self.one(Atspi.Role.PUSH_BUTTON, "START(S)")
        start.do_action(0)
        # Pressed at once, as a click is: the sweep has begun by the time the press returns.
        self.assertNotIn("enabled", states(start))
        # The commands are unavailable while the sweep runs.
        spin(0.5)
        self.assertNotIn("enabled", states(start))
        self.assertNotIn("enabled", states(self.one(Atspi.Role.MENU_ITEM, "Version(V)")))
        self.assertTrue(spin(6, lambda: announced), "the result was not announced")
        spin(1.0)  # anything further would come now
        listener.deregister("object:property-change:accessible-name")
        self.assertEqual(len(announced), 1, announced)
        self.assertRegex(announced[0], RESULT)
        self.assertEqual(result.get_name(), announced[0])
        self.assertIn("enabled", states(start))


if __name__ == "__main__":
    unittest.main(verbosity=2)
