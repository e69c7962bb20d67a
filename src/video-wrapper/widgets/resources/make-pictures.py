#!/usr/bin/env python3
"""Draws the video library's pictures (player controls and the like).

Usage: make-pictures.py   (writes the PNG files next to this script)

Every picture is a union of simple shapes (discs, rings, capsules, boxes, convex polygons)
rendered with 4 x 4 supersampling into an RGBA PNG; no image library is needed, and the
output is the same byte for byte on every run.
"""
import os
import runpy
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.append(os.path.join(HERE, "..", "..", "..", "scripts"))
from picturekit import box, capsule, disc, intersect, polyline, ring, rounded, union  # noqa: E402
from picturekit import convex_polygon as polygon  # noqa: E402
import picturekit  # noqa: E402


def draw(path, size, layers):
    """layers: list of (shape, (r, g, b, a)) painted in order over transparency."""
    picturekit.draw(os.path.join(HERE, path), size, layers)


DARK = (38, 38, 38, 255)


# ---------------------------------------------------------------------------------------
# Player controls: the 32 x 32 buttons of the control bar (play, pause, sound on and off,
# full screen and back). Dark glyphs for the half-transparent white bar.
# ---------------------------------------------------------------------------------------

PLAYER_CTRLS = "player-ctrls/resources/"


def speaker():
    return union(box(6, 12.5, 11, 19.5, 1), polygon([(10, 12.5), (17, 7), (17, 25), (10, 19.5)]))


def corners(inward):
    arms = []
    for sx, sy in ((0, 0), (1, 0), (0, 1), (1, 1)):
        cx, cy = 8 + 16 * sx, 8 + 16 * sy
        dx, dy = (1 if sx == 0 else -1) * 5.5, (1 if sy == 0 else -1) * 5.5
        if inward:
            arms.append(polyline([(cx + dx, cy), (cx + dx, cy + dy), (cx, cy + dy)], 2.4))
        else:
            arms.append(polyline([(cx + dx, cy), (cx, cy), (cx, cy + dy)], 2.4))
    return union(*arms)


def player_controls():
    size = (32, 32)
    play = rounded(polygon([(11, 8.5), (24, 16), (11, 23.5)]), 0.8)
    draw(PLAYER_CTRLS + "ic_player_play.png", size, [(play, DARK)])
    pause = union(box(9.5, 8.5, 14, 23.5, 1), box(18, 8.5, 22.5, 23.5, 1))
    draw(PLAYER_CTRLS + "ic_player_pause.png", size, [(pause, DARK)])
    waves = union(intersect(ring(16, 16, 5, 2), box(18.5, 0, 32, 32)),
                  intersect(ring(16, 16, 9.5, 2), box(18.5, 0, 32, 32)))
    draw(PLAYER_CTRLS + "ic_player_soundon.png", size, [(union(speaker(), waves), DARK)])
    cross = union(capsule(20, 12.5, 27, 19.5, 1.1), capsule(27, 12.5, 20, 19.5, 1.1))
    draw(PLAYER_CTRLS + "ic_player_soundoff.png", size, [(union(speaker(), cross), DARK)])
    draw(PLAYER_CTRLS + "ic_player_fullscreen.png", size, [(corners(False), DARK)])
    draw(PLAYER_CTRLS + "ic_player_minimize.png", size, [(corners(True), DARK)])


# ---- Photo pages: the back arrow of the page headers (32 x 32) ----
def photo_pages():
    dim = (68, 68, 68, 255)
    arrow = union(capsule(9, 16, 24, 16, 1.4), polyline([(15.5, 9.5), (9, 16), (15.5, 22.5)], 2.8))
    draw("player-back.png", (32, 32), [(arrow, dim)])


# ---- Highlight type icons of the play bar (highlights/) ----
def highlight_icons():
    # Drawn by their own script, which also runs alone.
    runpy.run_path(os.path.join(HERE, "highlights", "make-highlight-icons.py"), run_name="__main__")


# ---------------------------------------------------------------------------------------
# Story view: the play and pause button drawn in the middle of the story picture (72 x 72,
# a dark translucent disc with a white ring and glyph; pressed: darker, glyph dimmed) and
# the add sign of the overlay corner placeholders (24 x 24, white).
# ---------------------------------------------------------------------------------------

STORY = "story/"


def story_view():
    size = (72, 72)
    white = (255, 255, 255, 255)
    pressed_white = (214, 214, 214, 255)
    back = disc(36, 36, 34)
    rim = ring(36, 36, 33, 2.5)
    play = rounded(polygon([(28, 21.5), (52, 36), (28, 50.5)]), 1.2)
    pause = union(box(24.5, 22, 32.5, 50, 1.5), box(39.5, 22, 47.5, 50, 1.5))
    for name, glyph in (("play", play), ("pause", pause)):
        draw(STORY + "bt_mystory_%s_normal.png" % name, size,
             [(back, (0, 0, 0, 110)), (rim, white), (glyph, white)])
        draw(STORY + "bt_mystory_%s_pressed.png" % name, size,
             [(back, (0, 0, 0, 170)), (rim, pressed_white), (glyph, pressed_white)])
    plus = union(capsule(12, 6, 12, 18, 1.3), capsule(6, 12, 18, 12, 1.3))
    draw(STORY + "ic_addoverlay.png", (24, 24), [(ring(12, 12, 10.5, 1.6), white), (plus, white)])


def main():
    player_controls()
    photo_pages()
    highlight_icons()
    story_view()


if __name__ == "__main__":
    main()
