#!/usr/bin/python3
"""From a press of START to the first cyan pixel of cell 01 on the X server: pressed with the
mouse and through the accessibility action, as a screen reader presses it. The mouse's press is
timed twice: from the start of an `xdotool click` command (whose own start is in the figure), and
from the button's release sent through xdotool's library (libxdo) in this process.

Each run is a fresh program with the desktop's accessibility switch on, for both kinds of
press; its first and second sweeps are timed. Run inside tests/session.sh (X11):

    TAMAKAZU_PROGRAM=$PWD/build/tamakazu tests/session.sh /usr/bin/python3 benchmark/pressdelay.py \\
        build/tests/watchcell [runs]
"""
import ctypes
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from accessibility import PROGRAM, Atspi, OnTheBus, enable_accessibility, spin, states  # noqa: E402

SWEEPS = 2
KINDS = {"xdotool": "xdotool click, from its start", "release": "mouse release (libxdo)",
         "action": "accessibility action"}
XDO = ctypes.CDLL("libxdo.so.3")
XDO.xdo_new.restype = ctypes.c_void_p
XDO.xdo_mouse_down.argtypes = XDO.xdo_mouse_up.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
CURRENT_WINDOW = 0
MOUSE = XDO.xdo_new(None)


class Program(OnTheBus):
    """The program started afresh, found on the accessibility bus, its window up."""

    def __init__(self):
        self.process = subprocess.Popen([PROGRAM], cwd=os.path.dirname(PROGRAM))
        self.app = None
        try:
            if not spin(20, self.find_app):
                raise RuntimeError("the program did not appear on the accessibility bus")
            self.start = self.one(Atspi.Role.PUSH_BUTTON, "START(S)")
            self.cell = self.one(Atspi.Role.LABEL, "01")
            if not spin(10, lambda: {"showing", "enabled"} <= states(self.start)):
                raise RuntimeError("START is not shown")
        except Exception:
            self.end()
            raise
        spin(0.5)  # the first frame painted

    def assertEqual(self, first, second, message=None):
        if first != second:
            raise RuntimeError(message)

    def end(self):
        self.process.kill()
        self.process.wait()


def centre(node):
    r = node.get_extents(Atspi.CoordType.SCREEN)
    return r.x + r.width // 2, r.y + r.height // 2


def press(program, how):
    """Presses START, returns the press's moment and how long the press's own call took."""
    if how == "release":
        XDO.xdo_mouse_down(MOUSE, CURRENT_WINDOW, 1)
        time.sleep(0.05)
    pressed = time.monotonic()
    if how == "xdotool":
        subprocess.run(["xdotool", "click", "1"], check=True)
    elif how == "release":
        XDO.xdo_mouse_up(MOUSE, CURRENT_WINDOW, 1)
    else:
        program.start.do_action(0)
    return pressed, time.monotonic() - pressed


def sweep(program, how, watcher):
    r = program.cell.get_extents(Atspi.CoordType.SCREEN)
    watch = subprocess.Popen([watcher, str(r.x), str(r.y), str(r.width), str(r.height)],
                             stdout=subprocess.PIPE, text=True)
    assert watch.stdout.readline().strip() == "watching"
    pressed, call = press(program, how)
    lit = float(watch.communicate(timeout=20)[0])
    # The sweep over: START available again.
    if not spin(10, lambda: "enabled" in states(program.start)):
        raise RuntimeError("START did not come back")
    spin(0.3)
    return (lit - pressed) * 1000, call * 1000


def fresh_program(watcher, how, sweeps):
    """The sweeps of a fresh program, each pressed so, with the pointer over START."""
    program = Program()
    try:
        x, y = centre(program.start)
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True)
        spin(0.2)
        return [sweep(program, how, watcher) for _ in range(sweeps)]
    finally:
        program.end()


def main():
    watcher = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    enable_accessibility()
    Atspi.init()
    # The session's first sweep also waits for the sound server's first stream: not counted.
    fresh_program(watcher, "release", 1)
    delays = {}
    calls = {}
    for _ in range(runs):
        for how in KINDS:
            for n, (delay, call) in enumerate(fresh_program(watcher, how, SWEEPS)):
                delays.setdefault((how, n), []).append(delay)
                calls.setdefault(how, []).append(call)
    print("Press of START to the first cyan pixel of cell 01, ms (%d fresh programs each):" % runs)
    for how, name in KINDS.items():
        for n in range(SWEEPS):
            values = delays[how, n]
            print("  %-30s sweep %d: median %6.1f, %6.1f to %6.1f   (%s)" % (
                name, n + 1, statistics.median(values), min(values), max(values),
                " ".join("%.1f" % v for v in values)))
    for how, name in KINDS.items():
        print("  %-30s the press's own call: median %.1f, %.1f to %.1f ms" % (
            name, statistics.median(calls[how]), min(calls[how]), max(calls[how])))


if __name__ == "__main__":
    main()
