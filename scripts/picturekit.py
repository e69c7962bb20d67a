"""Shared drawing kit of the picture generators (src/*/resources/**/make-*.py).

Shapes are signed distance functions of a point (negative inside). `draw` renders layers of
shapes with supersampling into an RGBA PNG; `png` writes raw pixels. No image library is
needed, and the output is the same byte for byte on every run.

A generator finds this module through its own path inside the source tree, or through
PYTHONPATH when it runs from a copy (the reproduction tests do that).
"""
import math
import os
import struct
import zlib


def png(path, width, height, pixels, alpha=True):
    """Writes pixels (rows of RGBA, or RGB when alpha is false, top to bottom) as a PNG."""
    stride = width * (4 if alpha else 3)
    assert len(pixels) == height * stride
    raw = b"".join(b"\0" + bytes(pixels[y * stride:(y + 1) * stride]) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    folder = os.path.dirname(path)
    if folder:
        os.makedirs(folder, exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - width / 2


def capsule(ax, ay, bx, by, r):
    def d(x, y):
        px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
        t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy or 1)))
        return math.hypot(px - vx * t, py - vy * t) - r
    return d


def box(x0, y0, x1, y1, radius=0.0):
    def d(x, y):
        cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
        hx, hy = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - radius
    return d


def polygon(points):
    """Signed distance to a closed polygon (inside by the even-odd rule)."""
    def d(x, y):
        best = float("inf")
        inside = False
        n = len(points)
        for i in range(n):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
            px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
            t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy or 1)))
            best = min(best, math.hypot(px - vx * t, py - vy * t))
            if (ay > y) != (by > y) and x < ax + (y - ay) * vx / vy:
                inside = not inside
        return -best if inside else best
    return d


def convex_polygon(points):
    """Convex polygon given clockwise on screen (y down); distance is exact enough inside."""
    edges = []
    for i in range(len(points)):
        (ax, ay), (bx, by) = points[i], points[(i + 1) % len(points)]
        length = math.hypot(bx - ax, by - ay) or 1
        edges.append((ax, ay, (by - ay) / length, -(bx - ax) / length))
    return lambda x, y: max((x - ax) * nx + (y - ay) * ny for ax, ay, nx, ny in edges)


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def intersect(*shapes):
    return lambda x, y: max(s(x, y) for s in shapes)


def minus(shape, cut):
    return lambda x, y: max(shape(x, y), -cut(x, y))


def polyline(points, width):
    return union(*[capsule(*points[i], *points[i + 1], width / 2) for i in range(len(points) - 1)])


def rounded(shape, radius):
    return lambda x, y: shape(x, y) - radius


# Half the diagonal of a pixel, with room for rounding: no point of a pixel is farther than
# this from its centre.
_PIXEL_REACH = 0.75
# Room for rounding in the distances a centre tells about its row.
_ROUNDING = 1e-6


def draw(path, size, layers, samples=4):
    """layers: list of (shape, (r, g, b, a)) painted in order over transparency, each pixel's
    coverage counted on samples x samples points.

    A shape's value changes by no more than the distance moved (every shape here, and what
    union, intersect, minus and offsets make of them, keeps that), so a pixel whose centre lies
    farther than half its diagonal from a shape's edge is wholly inside or outside it: its
    points are only counted one by one near an edge. For the same reason a centre at distance d
    from the edge tells the next pixels of its row up to d - 1 away: they are wholly on the same
    side, and their centres need no look of their own. The count, and so the picture, is the
    same as from counting every point."""
    w, h = size
    pixels = bytearray(w * h * 4)
    full = samples * samples
    offsets = [((sx + 0.5) / samples, (sy + 0.5) / samples) for sy in range(samples) for sx in range(samples)]
    for y in range(h):
        # Per layer: the first pixel of this row whose side is not known yet, and the count of
        # the pixels before it.
        known_until = [0] * len(layers)
        known_hits = [0] * len(layers)
        for x in range(w):
            r = g = b = a = 0.0
            for index, (shape, colour) in enumerate(layers):
                if x < known_until[index]:
                    hits = known_hits[index]
                else:
                    centre = shape(x + 0.5, y + 0.5)
                    if centre > _PIXEL_REACH:
                        hits = 0
                        known_until[index] = x + 1 + int(centre - _PIXEL_REACH - _ROUNDING)
                        known_hits[index] = 0
                    elif centre < -_PIXEL_REACH:
                        hits = full
                        known_until[index] = x + 1 + int(-centre - _PIXEL_REACH - _ROUNDING)
                        known_hits[index] = full
                    else:
                        hits = 0
                        for ox, oy in offsets:
                            if shape(x + ox, y + oy) <= 0:
                                hits += 1
                cover = hits / full * colour[3] / 255.0
                if cover <= 0:
                    continue
                out_a = cover + a * (1 - cover)
                r = (colour[0] * cover + r * a * (1 - cover)) / out_a
                g = (colour[1] * cover + g * a * (1 - cover)) / out_a
                b = (colour[2] * cover + b * a * (1 - cover)) / out_a
                a = out_a
            pixels[(y * w + x) * 4:(y * w + x) * 4 + 4] = bytes(
                (round(r), round(g), round(b), round(a * 255)))
    png(path, w, h, pixels)
