#!/usr/bin/env python3
"""Draws the video library's pictures (player controls and their neighbours).

Usage: make-pictures.py   (writes the PNG files next to this script)

Every picture is a union of simple shapes rendered with 4 x 4 supersampling into an RGBA
PNG; no image library is needed. Each area keeps its pictures in a block of its own.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4


def png(path, width, height, pixels):
    raw = b"".join(b"\0" + bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


# Signed distances (negative inside).
def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def capsule(ax, ay, bx, by, r):
    def d(x, y):
        px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
        t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy or 1)))
        return math.hypot(px - vx * t, py - vy * t) - r
    return d


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def polyline(points, width):
    return union(*[capsule(*points[i], *points[i + 1], width / 2) for i in range(len(points) - 1)])


def draw(path, size, layers):
    """layers: list of (shape, (r, g, b, a)) painted in order over transparency."""
    w, h = size
    pixels = bytearray(w * h * 4)
    for y in range(h):
        for x in range(w):
            r = g = b = a = 0.0
            for shape, colour in layers:
                hits = 0
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        if shape(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES) <= 0:
                            hits += 1
                cover = hits / (SAMPLES * SAMPLES) * colour[3] / 255.0
                if cover <= 0:
                    continue
                out_a = cover + a * (1 - cover)
                r = (colour[0] * cover + r * a * (1 - cover)) / out_a
                g = (colour[1] * cover + g * a * (1 - cover)) / out_a
                b = (colour[2] * cover + b * a * (1 - cover)) / out_a
                a = out_a
            pixels[(y * w + x) * 4:(y * w + x) * 4 + 4] = bytes(
                (round(r), round(g), round(b), round(a * 255)))
    png(os.path.join(HERE, path), w, h, pixels)


DIM = (68, 68, 68, 255)


# ---- Photo pages: the back arrow of the page headers (32 x 32) ----

def photo_pages():
    arrow = union(capsule(9, 16, 24, 16, 1.4), polyline([(15.5, 9.5), (9, 16), (15.5, 22.5)], 2.8))
    draw("player-back.png", (32, 32), [(arrow, DIM)])


def main():
    photo_pages()


if __name__ == "__main__":
    main()
