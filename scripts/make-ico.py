#!/usr/bin/env python3
"""Writes a Windows .ico from PNG files, one image per size.

Every size is stored as PNG, which Windows reads at any size since Vista (the
program needs Windows 10): a third of a 32-bit bitmap's size even at 16 px.
The PNGs are written again, pixel for pixel, with only the chunks that an
icon reader uses and the filtering that compresses best: the .ico goes whole
into the Windows executable, whose size is budgeted.
Usage: make-ico.py OUT.ico IN.png...
"""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"make-ico: {path} is not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 6 or interlace != 0:
        sys.exit(f"make-ico: {path} must be 8-bit RGBA, not interlaced")
    return data, width, height, zlib.decompress(idat)


def unfilter(raw, width, height):
    stride, rows, prev = width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b = prev[x]
            c = prev[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + b) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pred) & 0xFF
        rows.append(bytes(line))
        prev = line
    return rows


def filtered(line, prev, kind):
    out = bytearray(len(line))
    for x in range(len(line)):
        a = line[x - 4] if x >= 4 else 0
        b = prev[x]
        c = prev[x - 4] if x >= 4 else 0
        if kind == 0:
            pred = 0
        elif kind == 1:
            pred = a
        elif kind == 2:
            pred = b
        elif kind == 3:
            pred = (a + b) // 2
        else:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
        out[x] = (line[x] - pred) & 0xFF
    return bytes(out)


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def repacked(width, height, rows):
    """The smallest PNG of the image found: one filter for every row, or each
    row's filter chosen by the least sum of its bytes' magnitudes."""
    best = None
    for choice in ("each", 0, 1, 2, 3, 4):
        prev, stream = bytes(width * 4), bytearray()
        for row in rows:
            if choice == "each":
                lines = [filtered(row, prev, kind) for kind in range(5)]
                costs = [sum(v if v < 128 else 256 - v for v in line) for line in lines]
                kind = costs.index(min(costs))
                line = lines[kind]
            else:
                kind, line = choice, filtered(row, prev, choice)
            stream += bytes([kind]) + line
            prev = row
        for strategy in (zlib.Z_DEFAULT_STRATEGY, zlib.Z_FILTERED):
            packer = zlib.compressobj(9, zlib.DEFLATED, 15, 9, strategy)
            idat = packer.compress(bytes(stream)) + packer.flush()
            if best is None or len(idat) < len(best):
                best = idat
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", best) +
            chunk(b"IEND", b""))


def main():
    out, inputs = sys.argv[1], sys.argv[2:]
    images = []
    for path in inputs:
        data, width, height, raw = read_png(path)
        body = min(data, repacked(width, height, unfilter(raw, width, height)), key=len)
        images.append((width, height, body))
    offset = 6 + 16 * len(images)
    head, bodies = struct.pack("<HHH", 0, 1, len(images)), b""
    for width, height, body in images:
        head += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(body), offset)
        offset += len(body)
        bodies += body
    open(out, "wb").write(head + bodies)


main()
