#!/usr/bin/python3
"""What Windows reads from the program file itself: its icon, its version and its manifest, read
back from the built tamakazu.exe. Debian's python3-pefile; no Wine needed.

Arguments: the program file and the window icons' raw pixels (assets/icons/window-icons.rgba).
"""
import struct
import sys
import unittest
import xml.etree.ElementTree as ElementTree

import pefile

PROGRAM, WINDOW_ICONS = sys.argv[1], sys.argv[2]
RT_ICON, RT_GROUP_ICON, RT_MANIFEST = 3, 14, 24


def resources(pe, kind):
    """(name or id, data) of each resource of a kind, in the file's order."""
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id == kind:
            for item in entry.directory.entries:
                for language in item.directory.entries:
                    data = pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
                    yield (str(item.name) if item.name is not None else item.id), data


def icon_group(data):
    """The images a group names: (width, height, colour count, bits per pixel, icon id)."""
    _, kind, count = struct.unpack_from("<HHH", data)
    assert kind == 1
    images = []
    for i in range(count):
        width, height, colours, _, _, bits, _, icon_id = struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i)
        images.append((width or 256, height or 256, colours, bits, icon_id))
    return images


def decode_bitmap(data):
    """An icon's bitmap image as rows of straight RGBA, top row first."""
    header_size, width, height, _, bits, compression = struct.unpack_from("<IiiHHI", data)
    assert compression == 0 and height == 2 * width
    colours = 1 << bits if bits <= 8 else 0
    palette = [tuple(data[header_size + 4 * i + j] for j in (2, 1, 0)) for i in range(colours)]
    pixels = header_size + 4 * colours
    stride = (width * bits + 31) // 32 * 4
    mask = pixels + stride * width
    mask_stride = (width + 31) // 32 * 4
    rows = []
    for y in range(width - 1, -1, -1):
        row = []
        for x in range(width):
            clear = data[mask + y * mask_stride + x // 8] & (0x80 >> (x % 8))
            if bits == 4:
                byte = data[pixels + y * stride + x // 2]
                colour = palette[byte >> 4 if x % 2 == 0 else byte & 15]
                row.append((0, 0, 0, 0) if clear else colour + (255,))
            else:
                b, g, r, a = data[pixels + y * stride + 4 * x:pixels + y * stride + 4 * x + 4]
                row.append((r, g, b, a))
        rows.append(row)
    return rows


def window_icons():
    """The windows' own icons by size, as the program reads them (a size byte, then RGBA)."""
    with open(WINDOW_ICONS, "rb") as f:
        raw = f.read()
    icons, at = {}, 0
    while at < len(raw):
        size = raw[at]
        at += 1
        pixels = raw[at:at + size * size * 4]
        at += size * size * 4
        icons[size] = [[tuple(pixels[(y * size + x) * 4:(y * size + x) * 4 + 4]) for x in range(size)]
                       for y in range(size)]
    return icons


class ProgramFile(unittest.TestCase):
    """What Explorer, the Start menu, Qt's windows and Windows' loader read from tamakazu.exe."""

    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(PROGRAM)

    def test_a_window_program_without_console(self):
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem, pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"])

    def test_icon_has_the_windows_pictures_and_the_larger_sizes(self):
        groups = list(resources(self.pe, RT_GROUP_ICON))
        # Explorer shows the first group; Qt's windows load the one named IDI_ICON1.
        self.assertEqual([name for name, _ in groups], ["IDI_ICON1"])
        images = icon_group(groups[0][1])
        self.assertEqual({(w, colours, bits) for w, _, colours, bits, _ in images},
                         {(16, 16, 4), (32, 16, 4), (48, 0, 32), (256, 0, 32)})
        icons = dict(resources(self.pe, RT_ICON))
        windows = window_icons()
        for width, _, _, _, icon_id in images:
            with self.subTest(size=width):
                data = icons[icon_id]
                if width == 256:
                    self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
                    continue
                rows = decode_bitmap(data)
                if width in (16, 32):
                    # The same picture as the windows' own icon, pixel for pixel.
                    self.assertEqual(rows, windows[width])
                else:
                    self.assertTrue(any(px[3] == 255 for row in rows for px in row))
                    self.assertTrue(any(px[3] == 0 for row in rows for px in row))

    def test_version(self):
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x10000, 0))
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (0x10000, 0))
        strings, translations = {}, []
        for info in self.pe.FileInfo[0]:
            for table in getattr(info, "StringTable", []):
                strings[table.LangID.decode()] = {k.decode(): v.decode() for k, v in table.entries.items()}
            for var in getattr(info, "Var", []):
                translations += var.entry.values()
        self.assertEqual(len(strings), 1)
        language, table = next(iter(strings.items()))
        # The string table is the one its translation names: Japanese, in Unicode.
        self.assertEqual(translations, ["0x0411 0x04b0"])
        self.assertEqual(language.lower(), "041104b0")
        expected = {"ProductName": "タマカズ", "FileDescription": "タマカズ", "ProductVersion": "1.0.0",
                    "FileVersion": "1.0.0", "OriginalFilename": "tamakazu.exe", "CompanyName": "白樫のソフト"}
        self.assertEqual({k: table.get(k) for k in expected}, expected)

    def test_manifest(self):
        manifests = list(resources(self.pe, RT_MANIFEST))
        # Resource 1 is the one Windows reads for a program file.
        self.assertEqual([name for name, _ in manifests], [1])
        root = ElementTree.fromstring(manifests[0][1])
        ns = {"v1": "urn:schemas-microsoft-com:asm.v1", "v3": "urn:schemas-microsoft-com:asm.v3",
              "ws2005": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
              "ws2016": "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
              "ws2019": "http://schemas.microsoft.com/SMI/2019/WindowsSettings"}
        settings = root.find("v3:application/v3:windowsSettings", ns)
        self.assertEqual(settings.findtext("ws2016:dpiAwareness", namespaces=ns).replace(" ", ""),
                         "PerMonitorV2,PerMonitor")
        self.assertEqual(settings.findtext("ws2005:dpiAware", namespaces=ns), "true/pm")
        self.assertEqual(settings.findtext("ws2019:activeCodePage", namespaces=ns), "UTF-8")
        dependencies = [(a.get("name"), a.get("version")) for a in
                        root.iterfind("v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", ns)]
        self.assertEqual(dependencies, [("Microsoft.Windows.Common-Controls", "6.0.0.0")])
        level = root.find("v3:trustInfo/v3:security/v3:requestedPrivileges/v3:requestedExecutionLevel", ns)
        self.assertEqual(level.get("level"), "asInvoker")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
