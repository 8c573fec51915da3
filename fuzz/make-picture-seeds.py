#!/usr/bin/env python3
"""Writes the seed corpus of the picture_intake fuzz target: small PNG, TGA,
BMP and JPEG files of several sizes and channel counts, each after one byte
that picks the settings (bit 0 resize, bits 1-2 DXT1/DXT5/auto, bit 3 fast).
JPEG seeds are made with ImageMagick's convert. Usage: make-picture-seeds.py"""
import os, struct, subprocess, zlib

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "picture_intake")
os.makedirs(out, exist_ok=True)


def pixels(w, h, n):
    rows = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            rgba = (x * 255 // max(w - 1, 1), y * 255 // max(h - 1, 1), 40 if (x + y) % 2 else 200, 255 - (x * 9) % 256)
            row += bytes({1: rgba[:1], 2: (rgba[0], rgba[3]), 3: rgba[:3], 4: rgba}[n])
        rows.append(bytes(row))
    return rows


def png(w, h, n):
    colour = {1: 0, 2: 4, 3: 2, 4: 6}[n]
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
    raw = b"".join(b"\0" + r for r in pixels(w, h, n))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, colour, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def tga(w, h, n):
    kind = 3 if n == 1 else 2
    head = struct.pack("<BBBHHBHHHHBB", 0, 0, kind, 0, 0, 0, 0, 0, w, h, n * 8, 8 if n == 4 else 0)
    body = b""
    for r in reversed(pixels(w, h, n)):  # bottom row first
        if n >= 3:
            r = b"".join(bytes((r[i + 2], r[i + 1], r[i]) + tuple(r[i + 3:i + n])) for i in range(0, len(r), n))
        body += r
    return head + body


def bmp(w, h, n):
    stride = (w * n + 3) & ~3
    body = b""
    for r in reversed(pixels(w, h, n)):
        r = b"".join(bytes((r[i + 2], r[i + 1], r[i]) + tuple(r[i + 3:i + n])) for i in range(0, len(r), n))
        body += r + b"\0" * (stride - len(r))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, n * 8, 0, len(body), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + len(body), 0, 0, 54) + info + body


def put(name, choice, data):
    with open(os.path.join(out, name if name.startswith("edge-") else "seed-" + name), "wb") as f:
        f.write(bytes([choice]) + data)


put("png-grey-8x8", 0, png(8, 8, 1))
put("png-grey-alpha-16x4", 6, png(16, 4, 2))
put("png-rgb-30x20-resize", 1, png(30, 20, 3))
put("png-rgba-8x8-dxt5", 4, png(8, 8, 4))
put("png-rgba-1x1-fast", 8, png(1, 1, 4))
put("tga-grey-4x4", 2, tga(4, 4, 1))
put("tga-rgb-12x12-resize", 1, tga(12, 12, 3))
put("tga-rgba-8x2", 6, tga(8, 2, 4))
put("bmp-rgb-8x8", 0, bmp(8, 8, 3))
put("bmp-rgba-5x3-resize", 9, bmp(5, 3, 4))
for name, size, extra in (("jpeg-rgb-16x16", "16x16", []), ("jpeg-grey-24x8-resize", "24x8", ["-colorspace", "Gray"])):
    jpg = subprocess.run(["convert", "-size", size, "gradient:red-blue", *extra, "-quality", "80", "jpg:-"],
                         capture_output=True, check=True).stdout
    put(name, 1 if "resize" in name else 0, jpg)
put("edge-declares-20000-wide", 1, png(1, 1, 3)[:16] + struct.pack(">II", 20000, 1) + png(1, 1, 3)[24:])
put("edge-png-cut-off", 0, png(16, 16, 4)[:60])
put("edge-no-picture", 0, b"hello, not a picture")
