#!/usr/bin/env python3
"""Writes the demo's generated media: media/chime.wav, three short notes."""
import math
import os
import struct
import sys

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

def main():
    demo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    media = os.path.join(demo, "media")
    os.makedirs(media, exist_ok=True)
    chime(os.path.join(media, "chime.wav"))
    return 0

if __name__ == "__main__":
    sys.exit(main())
