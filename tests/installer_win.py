#!/usr/bin/python3
"""The Windows installer and the portable zip, as a Windows user meets them, under Wine.

Run inside tests/session.sh (a private X display and sound server). Arguments: the installer
(.exe) and the zip that CPack made. In a fresh Wine prefix: the installer installs silently, its
Start menu entry starts the program in the folder of its tick, and the program plays the tick
(not the alert); Apps & features lists the uninstaller, which takes away every file, folder,
shortcut and registry key the installer made. The zip, unpacked to a folder of any name, runs
the same. What the folder holds: every DLL the program loads and no other, all stripped.
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

import pefile

INSTALLER, ZIP = sys.argv[1], sys.argv[2]
CAPTION = "タマカズ Ver1.0"
INSTALL_DIR = r"C:\Program Files\Tamakazu"
UNINSTALL_KEY = r"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tamakazu"
SESSION_MANAGER = r"System\\CurrentControlSet\\Control\\Session Manager"
SHORTCUT = "ProgramData/Microsoft/Windows/Start Menu/Programs/タマカズ.lnk"
# A folder name no program expects: Japanese, with a space.
ZIP_FOLDER = "ダウンロード 先"
RATE = 48000
LOUD = 2000  # of 32767: a tick peaks near 26000, the silence of the null sink is 0


def wine(*args, check=True, **kwargs):
    return subprocess.run(["wine", *args], check=check, **kwargs)


def settle():
    """Waits until every program of the prefix has ended and Wine has written its registry."""
    subprocess.run(["wineserver", "-w"], check=True, timeout=120)


def unix_path(windows_path):
    assert windows_path[:3].upper() == "C:\\"
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", *windows_path[3:].split("\\"))


def unescape(text):
    """A string as Wine's registry files write it: backslash escapes, \\xHHHH beyond ASCII."""
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c != "\\":
            out.append(c)
            i += 1
        elif text[i + 1] == "x":
            digits = 0
            while digits < 4 and i + 2 + digits < len(text) and text[i + 2 + digits] in "0123456789abcdefABCDEF":
                digits += 1
            out.append(chr(int(text[i + 2:i + 2 + digits], 16)))
            i += 2 + digits
        else:
            out.append({"n": "\n", "r": "\r", "t": "\t", "0": "\0"}.get(text[i + 1], text[i + 1]))
            i += 2
    return "".join(out)


def registry(path):
    """A Wine registry file as {key: {value name: data}}; strings unquoted and unescaped."""
    keys, key, pending = {}, None, ""
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        for line in f:
            line = pending + line.rstrip("\n")
            if line.endswith("\\") and not line.startswith("["):
                pending = line[:-1]
                continue
            pending = ""
            if line.startswith("["):
                key = line[1:line.rindex("]")]
                keys[key] = {}
            elif key is not None and line and not line.startswith("#"):
                name, _, data = line.partition("=") if line.startswith("@") else line[1:].partition('"=')
                if data.startswith(('"', 'str(7):"')) and data.endswith('"'):  # a string, or a list of them
                    data = unescape(data[data.index('"') + 1:-1])
                keys[key][unescape(name)] = data
    return keys


# What the system itself writes as it goes, in the registry files' own spelling: the devices
# Wine finds as it starts, the sound devices once a program plays, and Wine's own settings.
WINE_DEVICES = ("System\\\\CurrentControlSet\\\\Control\\\\Class\\\\", "System\\\\CurrentControlSet\\\\Enum\\\\",
                "System\\\\CurrentControlSet\\\\Control\\\\DeviceClasses\\\\",
                "Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\NetworkCards",
                "Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\MMDevices\\\\", "Software\\\\Wine\\\\")


def snapshot():
    """Every file and folder of the prefix's drive, and every key and value of its registry."""
    settle()
    prefix = os.environ["WINEPREFIX"]
    drive = os.path.join(prefix, "drive_c")
    files = set()
    for folder, folders, names in os.walk(drive):
        for name in folders + names:
            files.add(os.path.relpath(os.path.join(folder, name), drive))
    entries = set()
    for hive in ("system.reg", "user.reg"):
        for key, values in registry(os.path.join(prefix, hive)).items():
            if key.startswith(WINE_DEVICES):
                continue
            entries.add((hive, key, None))
            entries.update((hive, key, name) for name in values)
    return files, entries


def shortcut(path):
    """The target, the working folder and the icon a shell link (.lnk) names."""
    with open(path, "rb") as f:
        data = f.read()
    flags = struct.unpack_from("<I", data, 20)[0]
    at = 76
    if flags & 0x1:  # a target ID list
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = None
    if flags & 0x2:  # link info, with the target's local path
        size, header = struct.unpack_from("<II", data, at)
        base = struct.unpack_from("<I", data, at + 16)[0]
        if header >= 0x24:
            base_unicode = struct.unpack_from("<I", data, at + 28)[0]
            end = data.index(b"\0\0", at + base_unicode)
            target = data[at + base_unicode:end + (end - at - base_unicode) % 2].decode("utf-16-le")
        else:
            target = data[at + base:data.index(b"\0", at + base)].decode("mbcs" if os.name == "nt" else "latin-1")
        at += size
    strings = {}
    unicode = flags & 0x80
    for bit, name in ((0x4, "name"), (0x8, "relative"), (0x10, "folder"), (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            count = struct.unpack_from("<H", data, at)[0]
            width = 2 if unicode else 1
            # Wine counts the string's terminating zero as well.
            strings[name] = data[at + 2:at + 2 + count * width].decode("utf-16-le" if unicode else "latin-1").rstrip("\0")
            at += 2 + count * width
    return target, strings.get("folder"), strings.get("icon")


class Recording:
    """The null sink's monitor, recorded while the program plays."""

    def __init__(self, path):
        self.path = path
        self.process = subprocess.Popen(
            ["parec", "--device", os.environ.get("TAMAKAZU_MONITOR", "tamakazu_null.monitor"),
             "--format=s16le", f"--rate={RATE}", "--channels=1", "--latency-msec=20", path])

    def so_far(self):
        with open(self.path, "rb") as f:
            raw = f.read()
        return struct.unpack(f"<{len(raw) // 2}h", raw[:len(raw) // 2 * 2])

    def quiet_for(self):
        """Seconds since the last loud sample, or None while nothing has been heard."""
        samples = self.so_far()
        for i in range(len(samples) - 1, -1, -1):
            if abs(samples[i]) > LOUD:
                return (len(samples) - i) / RATE
        return None

    def samples(self):
        self.process.terminate()
        self.process.wait()
        return self.so_far()


def band_power(samples, frequency):
    """The recording's power at one frequency (Goertzel)."""
    coefficient = 2 * math.cos(2 * math.pi * frequency / RATE)
    total, s1, s2 = 0.0, 0.0, 0.0
    for i, x in enumerate(samples):
        s0 = x + coefficient * s1 - s2
        s2, s1 = s1, s0
        if i % 480 == 479:  # 10 ms blocks, so a short tick counts fully
            total += s1 * s1 + s2 * s2 - coefficient * s1 * s2
            s1 = s2 = 0.0
    return total


def onsets(samples):
    """Where sounds start: 1 ms blocks rising above a threshold after 20 ms of quiet."""
    found, quiet = 0, 20
    for i in range(0, len(samples) - 48, 48):
        loud = max(abs(x) for x in samples[i:i + 48]) > LOUD
        if loud and quiet >= 20:
            found += 1
        quiet = 0 if loud else quiet + 1
    return found


def window(name, timeout=60):
    # xdotool ends with an X error when a window it looks at goes away meanwhile, as Wine's
    # short-lived start-up windows do: asked again until the window is there or the time is up.
    end = time.monotonic() + timeout
    while (left := end - time.monotonic()) > 0:
        result = subprocess.run(["timeout", str(left), "xdotool", "search", "--sync", "--onlyvisible", "--name",
                                 name], capture_output=True, text=True)
        ids = result.stdout.split()
        if ids:
            return ids[0]
        time.sleep(0.2)
    return None


def gone(window_id, timeout=20):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if subprocess.run(["xdotool", "getwindowname", window_id], capture_output=True).returncode != 0:
            return True
        time.sleep(0.1)
    return False


def frame_icon_sizes(window_id):
    """The sizes of the icons the window's frame shows (_NET_WM_ICON, as Wine sets it)."""
    text = subprocess.run(["xprop", "-notype", "-id", window_id, "32c", "_NET_WM_ICON"], capture_output=True,
                          text=True).stdout
    values = [int(v) for v in text.partition("=")[2].replace(",", " ").split()]
    sizes, at = set(), 0
    while at + 2 <= len(values):
        width, height = values[at], values[at + 1]
        sizes.add((width, height))
        at += 2 + width * height
    return sizes


def press(window_id, key):
    # Wine takes keys from the X server's input (XTEST), not from events sent to a window.
    subprocess.run(["xdotool", "windowactivate", "--sync", window_id], check=True, timeout=10)
    subprocess.run(["xdotool", "key", key], check=True, timeout=10)


def wait_until(condition, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.2)
    return False


def tamakazu_sweep(test, start):
    """Starts the program with start(), plays one sweep with START and ends it with CLOSE; returns
    what the sink heard."""
    recording = Recording(os.path.join(os.environ["TAMAKAZU_TEST_DIR"], "sink.raw"))
    process = start()
    main = window(CAPTION)
    test.assertIsNotNone(main, "the program opened no window")
    test.assertLessEqual({(16, 16), (32, 32)}, frame_icon_sizes(main), "the frame shows no icon")
    # START until the sweep is heard (a key may come before the window takes keys), then the
    # sweep's end: a second of quiet.
    for _ in range(3):
        press(main, "alt+s")
        if wait_until(lambda: recording.quiet_for() is not None, 5):
            break
    wait_until(lambda: (recording.quiet_for() or 0) > 1, 20)
    # CLOSE, again while a slow sweep still holds the commands.
    for _ in range(5):
        press(main, "alt+c")
        if gone(main, 4):
            break
    test.assertTrue(gone(main, 0.1), "CLOSE did not end the program")
    test.assertEqual(process.wait(timeout=20), 0)
    return recording.samples()


def assert_own_tick(test, samples):
    # The tick's partials (2400 and 3700 Hz) against the built-in alert's notes (880, 1318.5 Hz).
    tick = band_power(samples, 2400) + band_power(samples, 3700)
    alert = band_power(samples, 880) + band_power(samples, 1318.5)
    heard = onsets(samples)
    print(f"heard {heard} sounds; the tick's partials {tick / max(alert, 1):.0f} times the alert's notes",
          file=sys.stderr)
    test.assertGreater(heard, 0, "the sink heard nothing")
    test.assertGreater(tick, 20 * alert, "the sink heard something other than the program's tick")


class Installer(unittest.TestCase):
    """One round trip in a fresh prefix, in order: install, the entry, the box, uninstall; then
    the zip."""

    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="tamakazu-installer.")
        os.environ["TAMAKAZU_TEST_DIR"] = cls.dir
        os.environ["WINEPREFIX"] = os.path.join(cls.dir, "prefix")
        os.environ["WINEDEBUG"] = "-all"
        # No menu entries of the host's own for the Start menu's, no .NET or browser engine.
        os.environ["WINEDLLOVERRIDES"] = "winemenubuilder.exe=d;mscoree,mshtml="
        # The window manager, without which Wine waits on each window's close.
        cls.wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        started = time.monotonic()
        subprocess.run(["wineboot", "-i"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.before = snapshot()
        print(f"fresh prefix: {time.monotonic() - started:.1f} s", file=sys.stderr)
        started = time.monotonic()
        cls.install_status = wine(INSTALLER, "/S", check=False).returncode
        cls.installed = snapshot()
        cls.install_seconds = time.monotonic() - started

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], check=False)
        cls.wm.terminate()
        cls.wm.wait()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def test_1_installs_silently(self):
        self.assertEqual(self.install_status, 0)
        with zipfile.ZipFile(ZIP) as archive:
            carried = {name.split("/", 1)[1].rstrip("/") for name in archive.namelist() if "/" in name.rstrip("/")}
        installed_dir = os.path.relpath(unix_path(INSTALL_DIR), os.path.join(os.environ["WINEPREFIX"], "drive_c"))
        files, entries = self.installed
        made = {path for path in files - self.before[0]}
        # The zip's folder, its uninstaller and the Start menu entry: nothing else on the drive.
        expected = {installed_dir} | {os.path.join(installed_dir, path) for path in carried}
        expected |= {os.path.join(installed_dir, "Uninstall.exe"), SHORTCUT}
        self.assertEqual(made, expected)
        print(f"install: {self.install_seconds:.1f} s", file=sys.stderr)

    def test_2_registers_its_uninstaller(self):
        keys = registry(os.path.join(os.environ["WINEPREFIX"], "system.reg"))
        values = keys.get(UNINSTALL_KEY)
        self.assertIsNotNone(values, "no entry in Apps & features")
        expected = {"DisplayName": "タマカズ", "DisplayVersion": "1.0.0", "Publisher": "白樫のソフト",
                    "DisplayIcon": INSTALL_DIR + r"\tamakazu.exe,0",
                    "UninstallString": f'"{INSTALL_DIR}\\Uninstall.exe"',
                    "QuietUninstallString": f'"{INSTALL_DIR}\\Uninstall.exe" /S'}
        self.assertEqual({name: values.get(name) for name in expected}, expected)
        # The registry has the uninstall entry and nothing else of the installer's.
        made = {(hive, key) for hive, key, _ in self.installed[1] - self.before[1]}
        self.assertEqual(made, {("system.reg", UNINSTALL_KEY)})

    def test_3_start_menu_entry_starts_it_beside_its_tick(self):
        target, folder, icon = shortcut(os.path.join(os.environ["WINEPREFIX"], "drive_c", SHORTCUT))
        self.assertEqual(target, INSTALL_DIR + r"\tamakazu.exe")
        self.assertEqual(folder, INSTALL_DIR)
        self.assertEqual(icon, INSTALL_DIR + r"\tamakazu.exe")
        self.assertTrue(os.path.isfile(os.path.join(unix_path(folder), "tamakazu.wav")))
        link = "C:\\" + SHORTCUT.replace("/", "\\")
        samples = tamakazu_sweep(self, lambda: subprocess.Popen(["wine", "start", "/wait", link]))
        assert_own_tick(self, samples)

    def test_4_answers_the_command_line_in_a_message_box(self):
        # Started as the Start menu starts it, without a console: a message box titled with the
        # program's name (Qt's for --version, the program's own for what it refuses); OK ends the
        # program with the status the answer has.
        for arguments, status in ((["--version"], 0), (["--frobnicate"], 2), (["numbers.txt"], 2)):
            with self.subTest(arguments=arguments):
                process = subprocess.Popen(["wine", "start", "/wait", "/d", INSTALL_DIR, "tamakazu.exe", *arguments])
                box = window("^tamakazu$")
                self.assertIsNotNone(box, "no message box")
                press(box, "Return")
                self.assertEqual(process.wait(timeout=20), status)

    def test_5_uninstaller_leaves_nothing_behind(self):
        started = time.monotonic()
        wine(unix_path(INSTALL_DIR + r"\Uninstall.exe"), "/S")
        files, entries = snapshot()
        print(f"uninstall: {time.monotonic() - started:.1f} s", file=sys.stderr)
        # Nothing of the installer's is left, and nothing else has gone.
        self.assertEqual(sorted(self.before[0] - files), [])
        self.assertEqual(sorted(self.before[1] - entries, key=str), [])
        # Only the uninstaller's own copy, which it ran from (as every NSIS uninstaller does, so
        # that it can delete itself), in the user's temporary folder, and Windows told to delete
        # it at the next restart.
        left = sorted(files - self.before[0])
        self.assertEqual([os.path.basename(path) for path in left][1:], ["Un.exe"])
        self.assertRegex(left[0], r"^users/[^/]+/Temp/~nsu\w*\.tmp$")
        pending = registry(os.path.join(os.environ["WINEPREFIX"], "system.reg"))[SESSION_MANAGER]
        self.assertEqual(pending["PendingFileRenameOperations"].split("\0\0")[:2],
                         ["\\??\\C:\\" + path.replace("/", "\\") for path in left])
        self.assertEqual(sorted(entries - self.before[1], key=str),
                         [("system.reg", SESSION_MANAGER, "PendingFileRenameOperations")])

    def test_6_zip_runs_from_any_folder(self):
        folder = os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", ZIP_FOLDER)
        with zipfile.ZipFile(ZIP) as archive:
            archive.extractall(folder)
            top = {name.split("/")[0] for name in archive.namelist()}
        self.assertEqual(len(top), 1)
        unpacked = "C:\\users\\" + ZIP_FOLDER + "\\" + top.pop()
        # As Explorer starts a program: in the program's folder.
        samples = tamakazu_sweep(
            self, lambda: subprocess.Popen(["wine", "start", "/wait", "/d", unpacked, "tamakazu.exe"]))
        assert_own_tick(self, samples)


class Folder(unittest.TestCase):
    """What the zip (and so the installer) carries: the DLLs the program loads, and no more."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="tamakazu-zip.")
        with zipfile.ZipFile(ZIP) as archive:
            archive.extractall(cls.dir)
        cls.root = os.path.join(cls.dir, os.listdir(cls.dir)[0])
        cls.files = {}
        for folder, _, names in os.walk(cls.root):
            for name in names:
                if name.lower().endswith((".exe", ".dll")):
                    cls.files[os.path.relpath(os.path.join(folder, name), cls.root)] = pefile.PE(
                        os.path.join(folder, name), fast_load=True)
        for pe in cls.files.values():
            pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def imports(self, pe):
        return {entry.dll.decode().lower() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}

    def test_every_dll_is_needed_and_found(self):
        beside = {path.lower() for path in self.files if os.sep not in path}
        wanted = set().union(*(self.imports(pe) for pe in self.files.values()))
        # The system's own DLLs, as Windows has them (checked against Wine's own list).
        # API sets ("api-ms-win-...") are names Windows resolves itself.
        system = {name.lower() for name in os.listdir("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows")}
        wanted = {name for name in wanted if not name.startswith(("api-ms-win-", "ext-ms-win-"))}
        self.assertEqual(sorted(wanted - beside - system), [], "DLLs the program needs and lacks")
        # Loaded by name, not imported: the platform and style plugins and the sound module.
        folders = {os.path.dirname(path).replace(os.sep, "/") for path in self.files if os.sep in path}
        self.assertLessEqual(folders, {"platforms", "styles", "lib/tamakazu/modules"})
        self.assertIn(os.path.join("platforms", "qwindows.dll"), self.files)
        self.assertEqual(sorted(beside - wanted - {"tamakazu.exe"}), [], "DLLs nothing loads")

    def test_everything_is_stripped(self):
        for path, pe in self.files.items():
            with self.subTest(path=path):
                header = pe.FILE_HEADER
                self.assertEqual(header.NumberOfSymbols, 0)
                # Long section names ("/4") are offsets into the string table after the symbols.
                strings = header.PointerToSymbolTable + 18 * header.NumberOfSymbols
                names = []
                for section in pe.sections:
                    name = section.Name.rstrip(b"\0").decode()
                    if name.startswith("/"):
                        at = strings + int(name[1:])
                        name = bytes(pe.__data__[at:at + 256]).split(b"\0")[0].decode()
                    names.append(name)
                self.assertEqual([name for name in names if name.startswith(".debug")], [])


if __name__ == "__main__":
    # Further arguments name the tests to run (Installer.test_3_...).
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
