#!/usr/bin/env python3
"""Draws the pictures of the video library's resource set (video_wrapper.qrc) beside this
script. Pure Python, no third-party modules: one block (function) per area, each writing its
own files. Run it after changing a drawing and commit the outputs."""

import os

HERE = os.path.dirname(os.path.abspath(__file__))


# --- Renderer -------------------------------------------------------------------------------
# The renderer draws no pictures: its two shaders under shaders/gl2/ are hand-written text
# files listed in video_wrapper.qrc, so there is nothing to generate for this area.
def draw_renderer():
    pass


def main():
    draw_renderer()


if __name__ == "__main__":
    main()
