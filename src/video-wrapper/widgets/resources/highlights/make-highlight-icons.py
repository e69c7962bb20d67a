#!/usr/bin/env python3
"""Draws the play bar's highlight type icons: eight 32 x 32 white glyphs on transparency,
meant to sit on the disc in the highlight type's colour.

Usage: make-highlight-icons.py   (writes the PNG files next to this script)

Every glyph is a union of simple shapes (discs, rings, capsules, polygons) rendered with
4 x 4 supersampling into an RGBA PNG; no image library is needed.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.append(os.path.join(HERE, "..", "..", "..", "..", "scripts"))
from picturekit import png  # noqa: E402

SAMPLES = 4
SIZE = 32
WHITE = (255, 255, 255)


# Shapes are predicates: true for a point inside.
def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) <= r


def arc(cx, cy, r, width, start, end):
    """Ring segment from angle start to end (degrees, counter-clockwise, 0 = right, y up)."""
    def inside(x, y):
        if abs(math.hypot(x - cx, y - cy) - r) > width / 2:
            return False
        angle = math.degrees(math.atan2(cy - y, x - cx)) % 360
        return (angle - start) % 360 <= (end - start) % 360
    return inside


def capsule(ax, ay, bx, by, r):
    def inside(x, y):
        px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
        t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy or 1)))
        return math.hypot(px - vx * t, py - vy * t) <= r
    return inside


def polygon(points):
    def inside(x, y):
        crossings = False
        for i in range(len(points)):
            (x0, y0), (x1, y1) = points[i], points[(i + 1) % len(points)]
            if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
                crossings = not crossings
        return crossings
    return inside


def polyline(points, width):
    return union(*[capsule(*points[i], *points[i + 1], width / 2) for i in range(len(points) - 1)])


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(shape, cut):
    return lambda x, y: shape(x, y) and not cut(x, y)


def draw(name, shape):
    pixels = bytearray(SIZE * SIZE * 4)
    for y in range(SIZE):
        for x in range(SIZE):
            hits = sum(1 for sy in range(SAMPLES) for sx in range(SAMPLES)
                       if shape(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES))
            if hits:
                pixels[(y * SIZE + x) * 4:(y * SIZE + x) * 4 + 4] = bytes(
                    WHITE + (round(255 * hits / (SAMPLES * SAMPLES)),))
    png(os.path.join(HERE, name), SIZE, SIZE, pixels)


def star(cx, cy, outer, inner):
    points = []
    for i in range(10):
        r = outer if i % 2 == 0 else inner
        angle = math.radians(90 + 36 * i)
        points.append((cx + r * math.cos(angle), cy - r * math.sin(angle)))
    return polygon(points)


def chevrons(direction):
    """Two chevrons pointing left (-1) or right (+1), with a bar behind them."""
    def chevron(tip):
        back = tip - direction * 6
        return polyline([(back, 9), (tip, 16), (back, 23)], 3.2)
    centre = 16 + direction * 2
    bar = capsule(16 - direction * 9, 9, 16 - direction * 9, 23, 1.6)
    return union(chevron(centre), chevron(centre + direction * 6), bar)


def icons():
    # A user's highlight: a five-pointed star.
    draw("ic_player_highlight_manual.png", star(16, 16.8, 10.5, 4.4))
    # Top speed: a gauge with its needle near the end of the scale.
    gauge = arc(16, 18, 9.5, 2.8, -30, 210)
    needle = union(capsule(16, 18, 22.5, 11.5, 1.5), disc(16, 18, 2.6))
    draw("ic_player_highlight_maxspeed.png", union(gauge, needle))
    # Top heart rate: a heart.
    heart = union(disc(12, 13, 5), disc(20, 13, 5), polygon([(7.3, 14.8), (24.7, 14.8), (16, 25)]))
    draw("ic_player_highlight_maxheartrate.png", heart)
    # Top deceleration and acceleration: chevrons backward or forward.
    draw("ic_player_highlight_maxdec.png", chevrons(-1))
    draw("ic_player_highlight_maxacc.png", chevrons(1))
    # Top vertical speed: an arrow up over an arrow down.
    up = union(polygon([(16, 5.5), (22, 12.5), (10, 12.5)]), capsule(16, 12, 16, 15, 1.6))
    down = union(polygon([(16, 26.5), (22, 19.5), (10, 19.5)]), capsule(16, 17, 16, 20, 1.6))
    draw("ic_player_highlight_maxverticalspeed.png", union(up, down))
    # Top rotation: a circular arrow.
    turn = arc(16, 16, 8.5, 2.8, 110, 20)
    head = polygon([(19.5, 10.5), (27.5, 9.0), (25.5, 17.0)])
    draw("ic_player_highlight_maxrates.png", union(turn, head))
    # Top G-force: a "G".
    g = union(arc(16, 16, 8.5, 3.0, 40, 320), capsule(17, 17, 24.2, 17, 1.5), capsule(22.8, 17, 22.8, 21.5, 1.5))
    draw("ic_player_highlight_maxgforce.png", g)


def main():
    icons()


if __name__ == "__main__":
    main()
