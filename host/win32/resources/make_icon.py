#!/usr/bin/env python3
"""Writes app_icon.ico: one 256x256 32-bit image (PNG-compressed), drawn here.

A rounded indigo square with a white medical cross. Run it to regenerate the icon."""
import os
import struct
import zlib

SIZE = 256
INDIGO = (0x4F, 0x46, 0xE5)
WHITE = (0xFF, 0xFF, 0xFF)


def coverage(x, y, radius=48, inset=8):
    """Anti-aliased coverage of the rounded square at the pixel centre (x, y)."""
    lo, hi = inset + radius, SIZE - inset - radius
    cx = min(max(x, lo), hi)
    cy = min(max(y, lo), hi)
    distance = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
    return max(0.0, min(1.0, radius - distance + 0.5))


def in_cross(x, y):
    arm, reach = 30, 84
    c = SIZE / 2
    return (abs(x - c) <= arm and abs(y - c) <= reach) or (abs(y - c) <= arm and abs(x - c) <= reach)


def pixels():
    rows = []
    for j in range(SIZE):
        row = bytearray([0])  # PNG filter: none
        for i in range(SIZE):
            x, y = i + 0.5, j + 0.5
            alpha = coverage(x, y)
            colour = WHITE if in_cross(x, y) else INDIGO
            row += bytes(colour) + bytes([int(round(alpha * 255))])
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png():
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels(), 9))
            + chunk(b"IEND", b""))


def ico(image):
    directory = struct.pack("<HHH", 0, 1, 1)
    # width and height 0 mean 256; 32 bits per pixel
    entry = struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


if __name__ == "__main__":
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "app_icon.ico")
    with open(target, "wb") as out:
        out.write(ico(png()))
