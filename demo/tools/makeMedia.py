#!/usr/bin/env python3
"""Writes the demo's generated media: media/chime.wav, three short notes;
media/blocks.png, a sheet of 32 x 32 cells in four columns and two rows:
six block faces, then the arena's floor and a spare empty cell;
media/stars.png, a 64 x 64 tile of night sky that repeats seamlessly; and
media/beacon.png, four 32 x 32 frames of a ring glowing brighter and
growing, for the beacon's and the drop bursts' animations; and
media/window.png, the pieces of the options window's frame: title buttons,
title bars, edges and corners in one row, magenta between them; and
media/check.png, the inspector's check box off and on, up and pressed; and
media/scroll.png, the 37 pieces of the lists' scroll bars."""
import math
import os
import struct
import sys
import zlib

# Block colours: red, amber, blue, violet, cyan, white.
BLOCK_COLOURS = [(230, 70, 60), (240, 180, 40), (70, 130, 240),
                 (170, 90, 220), (60, 210, 210), (235, 235, 235)]
CELL = 32
FLOOR = (36, 44, 70)
COLUMNS = 4
ROWS = 2

def chime(path):
    rate = 22050
    notes = [(523.25, 0.18), (659.25, 0.18), (783.99, 0.30)]
    samples = []
    for freq, length in notes:
        count = int(rate * length)
        for i in range(count):
            t = i / rate
            envelope = math.exp(-4.0 * t / length) * min(1.0, i / 200.0)
            samples.append(int(12000 * envelope * math.sin(2 * math.pi * freq * t)))
    data = struct.pack("<%dh" % len(samples), *samples)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16)
    header += b"data" + struct.pack("<I", len(data))
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(header + data)
    os.replace(tmp, path)

def write_png(path, width, height, rows):
    """Writes 8-bit RGBA rows (each a bytes of width * 4) as a PNG file."""
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + row for row in rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(png)
    os.replace(tmp, path)

def write_strip(path, pieces, magenta):
    """Pieces (width, height, paint) in one row, 16 high at most, each framed
    by a magenta line above, below and after it: a profile's bitmap array."""
    width = sum(w + 1 for w, _, _ in pieces)
    height = 18
    rows = []
    for y in range(height):
        row = bytearray()
        for w, h, paint in pieces:
            for x in range(w):
                row.extend(paint(x, y - 1) if 1 <= y <= h else magenta)
            row.extend(magenta)
        rows.append(bytes(row))
    write_png(path, width, height, rows)

def block_pixel(colour, x, y):
    """One pixel of a block face: a dark rim, a lit top-left bevel, a shaded
    bottom-right bevel and a plain middle with a small shine."""
    def scale(c, k):
        return tuple(max(0, min(255, int(v * k))) for v in c)
    last = CELL - 1
    if x == 0 or y == 0 or x == last or y == last:
        return (20, 20, 20, 255)
    if x <= 3 or y <= 3:
        if x >= last - 3 and x - (last - 3) > 3 - y:
            return scale(colour, 0.6) + (255,)
        if y >= last - 3 and y - (last - 3) > 3 - x:
            return scale(colour, 0.6) + (255,)
        return tuple(min(255, v + 60) for v in colour) + (255,)
    if x >= last - 3 or y >= last - 3:
        return scale(colour, 0.6) + (255,)
    if 7 <= x <= 11 and 7 <= y <= 11:
        return tuple(min(255, v + 40) for v in colour) + (255,)
    return colour + (255,)

def blocks(path):
    width = CELL * COLUMNS
    height = CELL * ROWS
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            cell = (y // CELL) * COLUMNS + x // CELL
            if cell < len(BLOCK_COLOURS):
                row.extend(block_pixel(BLOCK_COLOURS[cell], x % CELL, y % CELL))
            elif cell == len(BLOCK_COLOURS):
                row.extend(FLOOR + (255,))
            else:
                row.extend((0, 0, 0, 0))
        rows.append(bytes(row))
    write_png(path, width, height, rows)

def stars(path):
    """Dark blue sky with a scatter of stars (fixed positions, so the tile
    is the same on every build)."""
    size = 64
    points = {}
    seed = 12345
    for _ in range(28):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        x = seed % size
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        y = seed % size
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        points[(x, y)] = 140 + seed % 116
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            if (x, y) in points:
                v = points[(x, y)]
                row.extend((v, v, min(255, v + 20), 255))
            else:
                row.extend((8, 10, 28 + y // 8, 255))
        rows.append(bytes(row))
    write_png(path, size, size, rows)

def beacon(path):
    """Four frames of a ring: each frame a little larger and brighter."""
    frames = 4
    rows = []
    for y in range(CELL):
        row = bytearray()
        for x in range(CELL * frames):
            frame = x // CELL
            dx = (x % CELL) - 15.5
            dy = y - 15.5
            distance = math.sqrt(dx * dx + dy * dy)
            radius = 7 + 2.5 * frame
            glow = max(0.0, 1.0 - abs(distance - radius) / 3.0)
            if glow > 0:
                level = 0.55 + 0.15 * frame
                row.extend((int(255 * level), int(230 * level), int(90 * level), int(255 * glow)))
            else:
                row.extend((0, 0, 0, 0))
        rows.append(bytes(row))
    write_png(path, CELL * frames, CELL, rows)

def window(path):
    """The window frame's 23 pieces: close, maximize, restore and minimize
    buttons (normal, pressed, spare), the title bar's ends and middle focused
    and unfocused, the side edges and the bottom corners and edge."""
    magenta = (255, 0, 255, 255)
    frame = (70, 84, 120, 255)

    def button(face, mark):
        def paint(x, y):
            inside = 3 <= x <= 12 and 3 <= y <= 12
            if mark == "close" and inside and (x == y or x == 15 - y):
                return (255, 255, 255, 255)
            if mark in ("max", "restore") and inside and (x in (3, 12) or y in (3, 12)):
                small = mark == "restore" and (x < 5 or y > 10)
                return face if small else (255, 255, 255, 255)
            if mark == "min" and 3 <= x <= 12 and y in (11, 12):
                return (255, 255, 255, 255)
            return face
        return (16, 16, paint)

    def plain(w, h, colour):
        return (w, h, lambda x, y: colour)

    red, red_down = (200, 50, 50, 255), (140, 30, 30, 255)
    grey, grey_down = (90, 100, 130, 255), (60, 66, 90, 255)
    pieces = [button(red, "close"), button(red_down, "close"), plain(16, 16, red),
              button(grey, "max"), button(grey_down, "max"), plain(16, 16, grey),
              button(grey, "restore"), button(grey_down, "restore"), plain(16, 16, grey),
              button(grey, "min"), button(grey_down, "min"), plain(16, 16, grey)]
    for title in ((40, 90, 170, 255), (60, 64, 80, 255)):
        pieces += [plain(6, 16, title), plain(6, 16, title), plain(6, 16, title)]
    pieces += [plain(4, 16, frame), plain(4, 16, frame),
               plain(6, 4, frame), plain(6, 4, frame), plain(6, 4, frame)]
    write_strip(path, pieces, magenta)

def check(path):
    """The inspector's check box: four 14 x 14 boxes in one row, magenta
    between them: off, on, off pressed, on pressed (an amber square when on)."""
    magenta = (255, 0, 255, 255)

    def box(on, down):
        def paint(x, y):
            if x in (0, 13) or y in (0, 13):
                return (200, 210, 255, 255)
            if on and 3 <= x <= 10 and 3 <= y <= 10:
                return (250, 220, 90, 255)
            return (60, 66, 90, 255) if down else (20, 24, 44, 255)
        return paint

    pieces = [box(False, False), box(True, False), box(False, True), box(True, True)]
    rows = []
    for y in range(16):
        row = bytearray()
        for paint in pieces:
            for x in range(14):
                row.extend(paint(x, y - 1) if 1 <= y <= 14 else magenta)
            row.extend(magenta)
        rows.append(bytes(row))
    write_png(path, 15 * len(pieces), 16, rows)

def scroll(path):
    """The scroll bars' 37 pieces in one row, magenta between them: up and
    down arrows (normal, pressed, disabled), the vertical thumb's top, middle
    and bottom (normal, pressed, spare), the vertical track (normal, pressed,
    disabled), then the same for the horizontal bar (left and right arrows,
    the thumb's left, middle and right, the track), and the corner."""
    magenta = (255, 0, 255, 255)
    face, face_down, face_off = (90, 100, 140, 255), (60, 66, 96, 255), (50, 54, 70, 255)
    thumb, thumb_down = (150, 170, 230, 255), (200, 215, 255, 255)
    track, track_down, track_off = (30, 36, 60, 255), (44, 52, 84, 255), (26, 28, 36, 255)
    white, grey = (255, 255, 255, 255), (110, 112, 120, 255)

    def arrow(direction, colour, mark):
        # A 16 x 16 button with a triangle pointing up, down, left or right.
        def paint(x, y):
            u, v = {"up": (x, y), "down": (x, 15 - y), "left": (y, x), "right": (y, 15 - x)}[direction]
            if 5 <= v <= 10 and abs(u - 7.5) <= (v - 4):
                return mark
            if x in (0, 15) or y in (0, 15):
                return (200, 210, 255, 255)
            return colour
        return (16, 16, paint)

    def plain(w, h, colour):
        return (w, h, lambda x, y: colour)

    pieces = []
    for direction in ("up", "down"):
        pieces += [arrow(direction, face, white), arrow(direction, face_down, white),
                   arrow(direction, face_off, grey)]
    for h in (6, 4, 6):
        pieces += [plain(16, h, thumb), plain(16, h, thumb_down), plain(16, h, thumb)]
    pieces += [plain(16, 4, track), plain(16, 4, track_down), plain(16, 4, track_off)]
    for direction in ("left", "right"):
        pieces += [arrow(direction, face, white), arrow(direction, face_down, white),
                   arrow(direction, face_off, grey)]
    for w in (6, 4, 6):
        pieces += [plain(w, 16, thumb), plain(w, 16, thumb_down), plain(w, 16, thumb)]
    pieces += [plain(4, 16, track), plain(4, 16, track_down), plain(4, 16, track_off)]
    pieces.append(plain(16, 16, face_off))
    write_strip(path, pieces, magenta)

def main():
    demo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    media = os.path.join(demo, "media")
    os.makedirs(media, exist_ok=True)
    chime(os.path.join(media, "chime.wav"))
    blocks(os.path.join(media, "blocks.png"))
    stars(os.path.join(media, "stars.png"))
    beacon(os.path.join(media, "beacon.png"))
    window(os.path.join(media, "window.png"))
    check(os.path.join(media, "check.png"))
    scroll(os.path.join(media, "scroll.png"))
    return 0

if __name__ == "__main__":
    sys.exit(main())
