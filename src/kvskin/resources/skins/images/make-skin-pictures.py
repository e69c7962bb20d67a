#!/usr/bin/env python3
"""Draws the pictures of the built-in overlay skins.

Usage: make-skin-pictures.py   (writes the PNG files next to this script)

Every shape is a signed distance function (negative inside); a pixel's coverage is taken
from the distance at its centre, which gives one pixel of smooth edge without
supersampling. The three fill pictures are RGB without alpha (they are seen through
masks); every other picture is RGBA. The output is the same byte for byte on every run.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.append(os.path.join(HERE, "..", "..", "..", "..", "..", "scripts"))
from picturekit import box, capsule, disc, intersect, minus, polygon, ring, union  # noqa: E402
import picturekit  # noqa: E402


def png(name, width, height, rows, alpha):
    picturekit.png(os.path.join(HERE, name), width, height, b"".join(rows), alpha)


def sector(cx, cy, start, end):
    """Directions from start to end degrees, counter-clockwise from 3 o'clock, y up."""
    def d(x, y):
        angle = math.degrees(math.atan2(cy - y, x - cx)) % 360
        if (angle - start) % 360 <= (end - start) % 360:
            return -1e3
        # Distance to the nearer of the two edges.
        r = math.hypot(x - cx, y - cy)
        edges = []
        for a in (start, end):
            ux, uy = math.cos(math.radians(a)), -math.sin(math.radians(a))
            along = (x - cx) * ux + (y - cy) * uy
            edges.append(abs((x - cx) * uy - (y - cy) * ux) if along > 0 else r)
        return min(edges)
    return d


def heart(cx, cy, size):
    """A heart about size wide, its middle at (cx, cy)."""
    s = size / 2
    lobes = union(disc(cx - 0.48 * s, cy - 0.32 * s, 0.52 * s), disc(cx + 0.48 * s, cy - 0.32 * s, 0.52 * s))
    point = polygon([(cx - 0.955 * s, cy - 0.14 * s), (cx, cy + 0.92 * s), (cx + 0.955 * s, cy - 0.14 * s),
                     (cx, cy - 0.5 * s)])
    return union(lobes, point)


def coverage(d):
    return 0.0 if d >= 0.5 else 1.0 if d <= -0.5 else 0.5 - d


def channel(value):
    return max(0, min(255, int(value * 255 + 0.5)))


def draw(name, width, height, layers):
    """layers: (shape, colour (r, g, b, a in 0..1)[, box]) painted in order over
    transparency; a layer with a box (x0, y0, x1, y1) covers nothing outside it."""
    layers = [(layer[0], layer[1], layer[2] if len(layer) > 2 else (0, 0, width, height)) for layer in layers]
    rows = []
    for y in range(height):
        row = bytearray()
        py = y + 0.5
        active = [layer for layer in layers if layer[2][1] <= py <= layer[2][3]]
        for x in range(width):
            px = x + 0.5
            r = g = b = a = 0.0
            for shape, colour, box in active:
                if px < box[0] or px > box[2]:
                    continue
                c = coverage(shape(px, py)) * colour[3]
                if c:
                    r, g, b = (colour[0] * c + r * a * (1 - c), colour[1] * c + g * a * (1 - c),
                               colour[2] * c + b * a * (1 - c))
                    a = c + a * (1 - c)
                    if a:
                        r, g, b = r / a, g / a, b / a
            row += bytes((channel(r), channel(g), channel(b), channel(a)))
        rows.append(row)
    png(name, width, height, rows, True)


def around(cx, cy, r):
    """The box of a disc of radius r, with a pixel to spare."""
    return (cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1)


def fill(name, size, colour_at):
    """An opaque RGB picture, colour_at(x, y) in 0..1 per channel."""
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            row += bytes(channel(c) for c in colour_at(x + 0.5, y + 0.5))
        rows.append(row)
    png(name, size, size, rows, False)


def rgb(hex_text, alpha=1.0):
    value = int(hex_text, 16)
    return ((value >> 16) / 255, ((value >> 8) & 255) / 255, (value & 255) / 255, alpha)


DARK = rgb("262626")
TRACK = rgb("1e1e1e", 0.45)
WHITE = rgb("ffffff")
ACCENT = rgb("ff7a1a")
HEART_DIM = (0.42, 0.10, 0.12)
HEART_BRIGHT = (0.98, 0.16, 0.22)


def speed():
    # The dial turns about the middle of the 768 x 768 picture; the gauge arc runs from
    # 9 o'clock clockwise over the top for 143 degrees (to 37 degrees above 3 o'clock).
    c, outer, inner = 384.0, 330.0, 262.0
    arc = intersect(minus(disc(c, c, outer), disc(c, c, inner)), sector(c, c, 37, 180))
    ticks = []
    for i in range(11):
        a = math.radians(180 - 14.3 * i)
        ticks.append(capsule(c + math.cos(a) * (inner - 34), c - math.sin(a) * (inner - 34),
                             c + math.cos(a) * (inner - 14), c - math.sin(a) * (inner - 14), 4))
    draw("overlay_4KR_speed_base.png", 768, 768, [
        (arc, TRACK, around(c, c, outer)),
        (intersect(ring(c, c, outer + 6, 6), sector(c, c, 37, 180)), rgb("ffffff", 0.85), around(c, c, outer + 10)),
        (union(*ticks), rgb("ffffff", 0.9), around(c, c, inner)),
    ])
    # Seen through the mask: the lower half of the disc, which turned clockwise about the
    # middle shows the arc from 9 o'clock to the needle.
    draw("overlay_4KR_speed_fill.png", 768, 768, [(intersect(disc(c, c, 360), box(0, c, 768, 768)), ACCENT,
                                                     around(c, c, 360))])
    draw("overlay_4KR_speed_mask.png", 768, 768, [
        (intersect(minus(disc(c, c, outer - 4), disc(c, c, inner + 4)), sector(c, c, 37, 180)), WHITE,
         around(c, c, outer))])
    draw("overlay_4KR_speed_needle.png", 768, 768, [
        (capsule(c - 350, c, c - inner + 24, c, 9), DARK, (c - 362, c - 12, c - inner + 36, c + 12)),
        (capsule(c - 346, c, c - inner + 28, c, 5), WHITE, (c - 362, c - 12, c - inner + 36, c + 12)),
    ])


def gforce():
    # At full size the disc stays left of the number (the picture is drawn at half size).
    c = 288.0
    draw("overlay_4KR_gforce_base.png", 576, 576, [
        (disc(c, c, 96), TRACK, around(c, c, 96)),
        (ring(c, c, 96, 5), rgb("ffffff", 0.85), around(c, c, 100)),
        (ring(c, c, 48, 3), rgb("ffffff", 0.5), around(c, c, 50)),
    ])
    draw("overlay_4KR_gforce_fill.png", 576, 576, [(disc(c, c, 88), ACCENT, around(c, c, 88))])
    draw("overlay_4KR_gforce_mask.png", 576, 576, [(disc(c, c, 90), WHITE, around(c, c, 90))])
    draw("overlay_4KR_gforce_dot.png", 576, 576, [(ring(c, c, 86, 6), WHITE, around(c, c, 90)),
                                                  (disc(c, c, 9), WHITE, around(c, c, 9))])


def altitude():
    column = box(152, 28, 232, 356, 40)
    draw("overlay_4KR_altitude_base.png", 384, 384, [
        (box(138, 14, 246, 370, 54), TRACK),
        (minus(box(138, 14, 246, 370, 54), box(146, 22, 238, 362, 46)), rgb("ffffff", 0.85)),
    ])
    fill("overlay_4KR_altitude_fill.png", 384,
         lambda x, y: (1.0, 0.35 + 0.4 * y / 384, 0.1 + 0.1 * y / 384))
    draw("overlay_4KR_altitude_mask.png", 384, 384, [(column, WHITE)])
    draw("overlay_4KR_altitude_icon.png", 96, 96, [
        (polygon([(6, 84), (38, 22), (56, 56), (66, 42), (90, 84)]), DARK),
        (polygon([(31, 36), (38, 22), (45, 36), (38, 42)]), WHITE),
    ])


def heart_rate():
    c = 228.0
    fill("overlay_4kr_hr_fill_min.png", 456, lambda x, y: HEART_DIM)
    fill("overlay_4kr_hr_fill_max.png", 456, lambda x, y: HEART_BRIGHT)
    draw("overlay_4kr_hr_mask_max.png", 456, 456, [(heart(c, c, 440), WHITE)])
    draw("overlay_4kr_hr_crop.png", 456, 456, [(heart(c, c + 6, 250), WHITE, around(c, c + 6, 130))])
    pulse = union(capsule(148, 228, 186, 228, 6), capsule(186, 228, 206, 186, 6), capsule(206, 186, 236, 272, 6),
                  capsule(236, 272, 258, 210, 6), capsule(258, 210, 272, 228, 6), capsule(272, 228, 308, 228, 6))
    draw("overlay_4kr_hr_icon.png", 456, 456, [(heart(c, c + 6, 236), rgb("ffffff", 0.9), around(c, c + 6, 125)),
                                               (pulse, DARK, (140, 178, 316, 280))])


def g_force_3d():
    # The dial of the ball at (192, 192), radius 168; the slot of the vertical bar from
    # x 386 to 430.
    draw("overlay_4KR_3Dgforce_base.png", 456, 384, [
        (disc(192, 192, 168), TRACK, around(192, 192, 168)),
        (ring(192, 192, 168, 5), rgb("ffffff", 0.85), around(192, 192, 172)),
        (ring(192, 192, 84, 3), rgb("ffffff", 0.5), around(192, 192, 87)),
        (union(capsule(36, 192, 348, 192, 1.5), capsule(192, 36, 192, 348, 1.5)), rgb("ffffff", 0.5),
         around(192, 192, 158)),
        (box(386, 24, 430, 360, 22), TRACK, (384, 22, 432, 362)),
        (minus(box(386, 24, 430, 360, 22), box(390, 28, 426, 356, 18)), rgb("ffffff", 0.85), (384, 22, 432, 362)),
    ])


def gps():
    chevron = polygon([(122, 78), (44, 124), (62, 78), (44, 32)])
    draw("overlay_4kr_gps_chevron.png", 156, 156, [(chevron, WHITE),
                                                   (minus(chevron, polygon([(112, 78), (56, 111), (69, 78),
                                                                            (56, 45)])), DARK)])
    shade = polygon([(138, 78), (34, 140), (54, 78), (34, 16)])
    draw("overlay_4kr_gps_chevronshade.png", 156, 156, [(shade, rgb("000000", 0.35))])


def main():
    speed()
    gforce()
    altitude()
    heart_rate()
    g_force_3d()
    gps()


if __name__ == "__main__":
    main()
