#!/usr/bin/env python3
"""Draws the program's pictures and writes its tick sound. Standard library only.

Run from anywhere: python3 assets/make_assets.py. The outputs are committed; rerunning gives
the same bytes.
"""
import math
import os
import struct
import wave
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# The sixteen colours of the classic VGA palette, for the small icons.
VGA = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def png(path, width, height, rows, mode):
    """rows: list of lists of tuples (RGBA or RGB) or palette indices; mode 'RGBA', 'RGB', 'P'."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    colour_type = {"RGBA": 6, "RGB": 2, "P": 3}[mode[0] if isinstance(mode, tuple) else mode]
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for px in row:
            if colour_type == 3:
                raw.append(px)
            else:
                raw.extend(px)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    if colour_type == 3:
        palette, alpha = mode[1], mode[2]
        out += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
        out += chunk(b"tRNS", bytes(alpha))
    out += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(out)


def render(size, shade, samples=4):
    """Supersamples shade(x, y) -> (r, g, b, a) over a size x size picture, x and y in 0..1."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    r, g, b, a = shade((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = samples * samples
            a = acc[3] / n
            if a > 0:
                row.append(tuple(int(round(c / acc[3])) for c in acc[:3]) + (int(round(a * 255)),))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def icon_shade(x, y):
    """A yellow ball in a cyan ring on a black board tile, as a drawn number is on the board."""
    cx, cy = x - 0.5, y - 0.5
    # Rounded tile.
    corner = 0.16
    qx, qy = max(abs(cx) - (0.5 - corner), 0), max(abs(cy) - (0.5 - corner), 0)
    if math.hypot(qx, qy) > corner:
        return (0, 0, 0, 0)
    d = math.hypot(cx, cy)
    if 0.36 <= d <= 0.45:
        return (0, 255, 255, 1)
    if d < 0.31:
        # Lit from the upper left.
        lx, ly = cx + 0.11, cy + 0.11
        if math.hypot(lx, ly) < 0.08:
            return (255, 255, 255, 1)
        if cx + cy > 0.16:
            return (128, 128, 0, 1)
        return (255, 255, 0, 1)
    return (0, 0, 0, 1)


def acorn_shade(x, y):
    """An acorn of the white oak on a cream ground."""
    ground = (250, 244, 226, 1)
    # Stem.
    if 0.47 <= x <= 0.55 and 0.06 <= y <= 0.2:
        return (96, 62, 30, 1)
    # Cap: the upper half of a flat ellipse, with a knurled band.
    cx, cy = (x - 0.5) / 0.34, (y - 0.38) / 0.17
    if cx * cx + cy * cy <= 1 and y <= 0.44:
        knurl = (int(x * 14) + int(y * 14)) % 2
        return (112, 76, 38, 1) if knurl else (138, 96, 52, 1)
    # Nut.
    nx, ny = (x - 0.5) / 0.27, (y - 0.6) / 0.33
    if nx * nx + ny * ny <= 1 and y > 0.4:
        if (x - 0.42) ** 2 + (y - 0.58) ** 2 < 0.004:
            return (236, 180, 110, 1)
        return (150, 84, 28, 1) if nx > 0.35 else (196, 118, 42, 1)
    return ground


def quantize(rows, palette):
    """Nearest palette colour; pixels less than half covered become transparent (index 16)."""
    out = []
    for row in rows:
        line = []
        for r, g, b, a in row:
            if a < 128:
                line.append(len(palette))
                continue
            best = min(range(len(palette)),
                       key=lambda i: (palette[i][0] - r) ** 2 + (palette[i][1] - g) ** 2 + (palette[i][2] - b) ** 2)
            line.append(best)
        out.append(line)
    return out


def tick(path):
    """A short, crisp tick: two high partials under a fast decay, 30 ms at 48 kHz."""
    rate, length = 48000, 48000 * 30 // 1000
    frames = bytearray()
    for i in range(length):
        t = i / rate
        attack = min(1.0, i / (0.0004 * rate))
        env = attack * math.exp(-t / 0.0045)
        v = env * (0.6 * math.sin(2 * math.pi * 2400 * t) + 0.4 * math.sin(2 * math.pi * 3700 * t))
        frames += struct.pack("<h", int(round(0.8 * 32767 * v)))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


def raw_icons(path, pictures):
    """The window's icons as the program builds them without decoding: for each size, the size
    as one byte and then size x size pixels of straight R, G, B, A bytes, row by row."""
    out = bytearray()
    for size, rows in pictures:
        out.append(size)
        for row in rows:
            for px in row:
                out.extend(px)
    with open(path, "wb") as f:
        f.write(bytes(out))


def ico(path, pictures):
    """The program file's icon: pictures are (size, rows, palette); with a palette the rows are
    indices (len(palette) transparent) and the image a 4-bit bitmap, the 16 colours of old; with
    None the rows are RGBA and the image 32-bit, or PNG from 256 px up, as Windows reads them."""
    images = []
    for size, rows, palette in pictures:
        if palette is None and size >= 256:
            path_png = path + ".tmp.png"
            png(path_png, size, size, rows, "RGBA")
            with open(path_png, "rb") as f:
                images.append((size, 0, 32, f.read()))
            os.remove(path_png)
            continue
        bits = 4 if palette else 32
        # Bitmaps run bottom-up, each row padded to four bytes; the AND mask follows the colours.
        xor, mask = bytearray(), bytearray()
        for row in reversed(rows):
            line = bytearray()
            if palette:
                for i in range(0, size, 2):
                    hi, lo = (row[i] if row[i] < len(palette) else 0,
                              row[i + 1] if row[i + 1] < len(palette) else 0)
                    line.append(hi << 4 | lo)
            else:
                for r, g, b, a in row:
                    line += bytes((b, g, r, a))
            xor += line + bytes(-len(line) % 4)
            transparent = [(px >= len(palette)) if palette else (px[3] == 0) for px in row]
            line = bytearray((size + 7) // 8)
            for x, clear in enumerate(transparent):
                if clear:
                    line[x // 8] |= 0x80 >> (x % 8)
            mask += line + bytes(-len(line) % 4)
        header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bits, 0, len(xor) + len(mask),
                             0, 0, len(palette) if palette else 0, 0)
        colours = b"".join(bytes((b, g, r, 0)) for r, g, b in palette) if palette else b""
        images.append((size, len(palette) if palette else 0, bits, header + colours + xor + mask))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = len(out) + 16 * len(images)
    for size, colours, bits, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, _, _, data in images)
    with open(path, "wb") as f:
        f.write(out)


def main():
    window_icons = []
    program_icons = []
    for size in (16, 32):
        rows = quantize(render(size, icon_shade, 8), VGA)
        alpha = [255] * len(VGA) + [0]
        png(os.path.join(HERE, "icons", str(size), "tamakazu.png"), size, size, rows,
            ("P", VGA + [(0, 0, 0)], alpha))
        window_icons.append((size, [[VGA[i] + (alpha[i],) if i < len(VGA) else (0, 0, 0, 0)
                                     for i in row] for row in rows]))
        program_icons.append((size, rows, VGA))
    for size in (48, 64, 128, 256):
        rows = render(size, icon_shade)
        png(os.path.join(HERE, "icons", str(size), "tamakazu.png"), size, size, rows, "RGBA")
        if size <= 64:
            window_icons.append((size, rows))
        if size in (48, 256):
            program_icons.append((size, rows, None))
    raw_icons(os.path.join(HERE, "icons", "window-icons.rgba"), window_icons)
    ico(os.path.join(HERE, "icons", "tamakazu.ico"), program_icons)
    # The About picture, drawn for the band's height at scale 1, 1.5 and 2 (384 twips are 26,
    # 39 and 52 pixels).
    for size in (26, 39, 52):
        rows = [[px[:3] for px in row] for row in render(size, acorn_shade)]
        png(os.path.join(HERE, "about", "acorn-%d.png" % size), size, size, rows, "RGB")
    tick(os.path.join(HERE, "tamakazu.wav"))


if __name__ == "__main__":
    main()
