#!/usr/bin/env python3
"""Writes placeholder.ico: the Windows build's stand-in icon (an orange disc
with clock hands) in the ten sizes the program carries, each stored as PNG.
Used only while resources/zestwatch.ico does not exist."""
import math
import struct
import sys
import zlib

SIZES = [256, 128, 72, 64, 60, 40, 32, 24, 20, 16]


def png(size):
    rows = []
    c = (size - 1) / 2.0
    r = size * 0.46
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            # 4x4 supersampling for smooth edges.
            cover = disc = 0
            for sy in range(4):
                for sx in range(4):
                    px = x + (sx + 0.5) / 4 - 0.5
                    py = y + (sy + 0.5) / 4 - 0.5
                    dx, dy = px - c, py - c
                    if math.hypot(dx, dy) <= r:
                        cover += 1
                        w = max(1.0, size / 14)
                        # Hands: up to twelve o'clock and to three o'clock.
                        up = abs(dx) <= w / 2 and -r * 0.72 <= dy <= w / 2
                        right = abs(dy) <= w / 2 and -w / 2 <= dx <= r * 0.55
                        if up or right:
                            disc += 1
            a = cover * 255 // 16
            white = disc / 16
            rgb = [int(245 * (1 - white) + 255 * white), int(130 * (1 - white) + 255 * white),
                   int(20 * (1 - white) + 255 * white)]
            row += bytes(rgb + [a])
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(out):
    images = [png(s) for s in SIZES]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for s, data in zip(SIZES, images):
        entries += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(out, "wb") as f:
        f.write(header + entries + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "placeholder.ico")
